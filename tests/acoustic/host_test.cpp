// Through the front class: a host reads acoustic families with want-double false and true. The
// same model as 4-byte and 8-byte families answers the same bytes on both double roads (widened
// single answers on the 4-byte family, the double-precision reader on the 8-byte one).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/acoustic_family_builder.h"
#include "fixtures/answer_probe.h"
#include "fixtures/temp_dir.h"
#include "fixtures/request_params.h"

namespace {

using zqtest::Answer;
using zqtest::Ask;

using zqtest::At;

template <class T>
std::vector<T> As(const Answer& a, std::size_t n) {
    std::vector<T> out(n);
    EXPECT_GE(a.bytes.size(), n * sizeof(T));
    if (a.bytes.size() >= n * sizeof(T)) std::memcpy(out.data(), a.bytes.data(), n * sizeof(T));
    return out;
}

TEST(AcousticHost, ReadsShellContributionsSingleAndDouble) {
    zqtest::TempDir dir("acoustic-host");
    for (int bytes : {4, 8}) {
        zqfix::AcousticFamilySpec spec = zqfix::AccFamily({11, 12}, 4, 12);
        spec.format.wordBytes = bytes;
        spec.rigidOddShells = true;
        const std::string base = zqfix::WriteAcousticFamily(dir.path(), "acc" + std::to_string(bytes), spec);
        V7plotReader reader(base.c_str(), "v7plot");
        const V7P_Parameter p = At(1).FieldPoint(12);
        const int type = V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_IMAGINARY;
        const Answer single = Ask(reader, type, p, false);
        const Answer wide = Ask(reader, type, p, true);
        ASSERT_TRUE(single.ok) << single.code;
        ASSERT_TRUE(wide.ok) << wide.code;
        const auto f = As<float>(single, 4);
        const auto d = As<double>(wide, 4);
        for (int i = 0; i < 4; ++i) {
            const double expected = i % 2 ? 0.0 : zqfix::AcousticShellValue(1, i, 7);
            EXPECT_EQ(f[static_cast<std::size_t>(i)], expected) << bytes << "-byte shell " << i;
            EXPECT_EQ(d[static_cast<std::size_t>(i)], expected) << bytes << "-byte shell " << i;
        }
        EXPECT_EQ(As<std::int64_t>(Ask(reader, V7P_ACC_FIELD_POINTS, V7P_Parameter(), true), 2),
                  (std::vector<std::int64_t>{11, 12}));
        EXPECT_EQ(As<std::int32_t>(Ask(reader, V7P_ACC_FIELD_POINTS, V7P_Parameter(), false), 2),
                  (std::vector<std::int32_t>{11, 12}));
        // A host sizes its buffers from the answer lengths.
        EXPECT_EQ(reader.GetDataLength(static_cast<V7P_DataType>(type), p), 4);
        EXPECT_EQ(reader.GetDataLength(V7P_ACC_FIELD_POINTS, V7P_Parameter()), 2);
        const Answer missing = Ask(reader, type, At(1).FieldPoint(13), true);
        EXPECT_FALSE(missing.ok);
        EXPECT_EQ(missing.code, 2);
    }
}

// Every acoustic and eigenvector value, asked of each kind as a 4-byte and an 8-byte family.
TEST(AcousticHost, BothDoubleRoadsAgree) {
    zqtest::TempDir dir("acoustic-roads");
    std::vector<zqfix::AcousticFamilySpec> kinds;
    for (int ft : {11, 26, 28, 29, 30}) {
        zqfix::AcousticFamilySpec s;
        s.fileType = ft;
        kinds.push_back(s);
    }
    kinds.push_back(zqfix::AtvFamily({101, 101, 205, 205}));
    kinds.push_back(zqfix::AccFamily({11, 12}, 3, 12));
    const std::vector<V7P_Parameter> params = {At(1), At(1).FieldPoint(205), At(0).FieldPoint(12), At(-1),
                                               At(0).FieldPoint(99)};
    int index = 0;
    for (zqfix::AcousticFamilySpec spec : kinds) {
        const std::string tag = std::to_string(index++);
        spec.format.wordBytes = 4;
        const std::string narrowBase = zqfix::WriteAcousticFamily(dir.path(), "narrow" + tag, spec);
        spec.format.wordBytes = 8;
        spec.format.bigEndian = index % 2 == 0;
        const std::string wideBase = zqfix::WriteAcousticFamily(dir.path(), "wide" + tag, spec);
        V7plotReader narrow(narrowBase.c_str(), "v7plot");
        V7plotReader wide(wideBase.c_str(), "v7plot");
        int answered = 0;
        // Want-double outermost: each change of road rebuilds the adapter's chain.
        for (bool wantDouble : {false, true})
            for (const V7P_Parameter& p : params)
                for (int type = V7P_ACS_ACOUSTIC_PRESSURE_REAL;
                     type <= V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_PERCENTAGE; ++type) {
                    const Answer a = Ask(narrow, type, p, wantDouble);
                    const Answer b = Ask(wide, type, p, wantDouble);
                    const std::string where = "kind " + std::to_string(spec.fileType) + " type " +
                                              std::to_string(type) + " double " + std::to_string(wantDouble);
                    EXPECT_EQ(a.ok, b.ok) << where;
                    EXPECT_EQ(a.code, b.code) << where;
                    // The widening road writes zeros where the chain left an absent block unwritten.
                    if (b.bytes.empty() && wantDouble)
                        EXPECT_EQ(a.bytes, std::vector<unsigned char>(a.bytes.size(), 0)) << where;
                    else
                        EXPECT_EQ(a.bytes, b.bytes) << where;
                    answered += a.ok ? 1 : 0;
                }
        EXPECT_GT(answered, 0) << "kind " << spec.fileType;
    }
}

}  // namespace
