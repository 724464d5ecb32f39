// Words the records of a sound family do not hold: strains where no record has room for them, and
// the ordinary shell results of records that hold acoustic field-point words, answered as not
// stored (code 8) through the front class in both word sizes and both precisions, by the items,
// the measures derived from them and the flags that announce them alike.
#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/acoustic_family_builder.h"
#include "fixtures/element_family.h"
#include "fixtures/failure.h"
#include "fixtures/interface_force_builder.h"
#include "fixtures/request_params.h"
#include "fixtures/sound_shapes.h"
#include "fixtures/temp_dir.h"

namespace {

using zqtest::At;

struct Shape {
    const char* what;
    std::function<std::string(const zqtest::TempDir&, int bytes)> write;
    V7P_DataType strain;  // the class's strain item
    const char* notStored;
};

std::function<std::string(const zqtest::TempDir&, int)> Element(const zqfix::ElementFamilySpec& spec) {
    return [spec](const zqtest::TempDir& dir, int bytes) {
        zqfix::ElementFamilySpec s = spec;
        s.format.wordBytes = bytes;
        return zqfix::WriteElementFamily(dir.path(), s);
    };
}

TEST(StoredWords, StrainsNoRecordHasRoomForAreNotStored) {
    // Thick shells of their points alone beside shells that hold the strains.
    zqfix::ElementFamilySpec thickWithout = zqfix::TensorFamily(1100, 12);
    thickWithout.tshellWords = 2 * 8;
    const Shape shapes[] = {
        // Shell records with five words past the thickness: words, but no strains.
        {"shells with spare words", Element(zqfix::TensorFamily(0, 5)), V7P_SHELL_STRAIN,
         "No strain data in database!"},
        {"shells with spare words before the tensors", Element(zqfix::TensorFamily(1100, 5)), V7P_SHELL_STRAIN,
         "No strain data in database!"},
        {"thick shells without strains", Element(thickWithout), V7P_TSHELL_STRAIN, "There is no strain data in v7plot"},
        // Segments in the shells' place: their records are no shell records.
        {"interface segments",
         [](const zqtest::TempDir& dir, int bytes) {
             zqfix::InterfaceFamilySpec s;
             s.format.wordBytes = bytes;
             return zqfix::WriteInterfaceFamily(dir.path(), s);
         },
         V7P_SHELL_STRAIN, "No strain data in database!"},
    };
    for (const Shape& shape : shapes)
        for (int bytes : {4, 8}) {
            SCOPED_TRACE(std::string(shape.what) + ", " + std::to_string(bytes) + "-byte words");
            zqtest::TempDir dir("stored_words");
            V7plotReader r(shape.write(dir, bytes).c_str(), "v7plot");
            r.SetMessageLevel(V7P_MESSAGE_NORMAL);
            const V7P_DataType flag = shape.strain == V7P_SHELL_STRAIN ? V7P_HAS_SHELL_STRAIN : V7P_HAS_TSHELL_STRAIN;
            EXPECT_FALSE(r.GetDataBool(flag, At(0)));
            // The strain and the six measures of it.
            for (int type = shape.strain; type <= shape.strain + 6; ++type)
                for (int ipt : {0, 1, 2})
                    for (bool wantDouble : {false, true}) {
                        std::vector<unsigned char> buffer(4096, 0xA5);
                        const auto failure = zqtest::FailureOf([&] {
                            r.GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(buffer.data()),
                                      At(0, ipt), wantDouble);
                        });
                        // A measure the double-precision reader does not compute is no answer here.
                        if (failure && failure->code == 2 && type != shape.strain) continue;
                        ASSERT_TRUE(failure) << "item " << type << " ipt " << ipt << " answered";
                        EXPECT_EQ(failure->code, 8) << "item " << type << ": " << failure->text;
                        EXPECT_NE(failure->text.find(shape.notStored), std::string::npos)
                            << "item " << type << ": " << failure->text;
                        EXPECT_EQ(buffer, std::vector<unsigned char>(4096, 0xA5)) << "item " << type;
                    }
        }
}

// Shell records of six words per acoustic field point (control word 36 counts the field points):
// the first point's words stand in the stresses' place; no other shell result is stored, and a
// second point is past the record.
TEST(StoredWords, FieldPointShellRecordsHoldNoOtherShellResult) {
    for (int bytes : {4, 8}) {
        SCOPED_TRACE(bytes);
        zqtest::TempDir dir("stored_words");
        zqfix::AcousticFamilySpec spec = zqfix::AccFamily({11, 12}, 4, 12);
        spec.format.wordBytes = bytes;
        V7plotReader r(zqfix::WriteAcousticFamily(dir.path(), "acc", spec).c_str(), "v7plot");
        r.SetMessageLevel(V7P_MESSAGE_NORMAL);
        const auto refusal = [&](V7P_DataType type, const V7P_Parameter& p) {
            std::vector<char> buffer(4096);
            return zqtest::FailureOf([&] { r.GetData(type, buffer.data(), p, false); });
        };
        EXPECT_EQ(r.GetDataTensorArray(V7P_SHELL_STRESS, At(0, 0)).size(), 4u);
        const auto second = refusal(V7P_SHELL_STRESS, At(0, 1));
        ASSERT_TRUE(second);
        EXPECT_EQ(second->code, 3) << second->text;
        const std::pair<V7P_DataType, V7P_DataType> absent[] = {
            {V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, V7P_HAS_SHELL_EFFECTIVE_PLASTIC_STRAIN},
            {V7P_SHELL_THICKNESS, V7P_HAS_SHELL_THICKNESS},
            {V7P_SHELL_MX, V7P_HAS_SHELL_MX},
            {V7P_SHELL_NXY, V7P_HAS_SHELL_NXY},
            {V7P_SHELL_INTERNAL_ENERGY_DENSITY, V7P_HAS_SHELL_INTERNAL_ENERGY_DENSITY},
            {V7P_SHELL_STRAIN, V7P_HAS_SHELL_STRAIN},
        };
        for (const auto& [type, flag] : absent) {
            const auto failure = refusal(type, At(0, 0));
            ASSERT_TRUE(failure) << type;
            EXPECT_EQ(failure->code, 8) << type << ": " << failure->text;
            EXPECT_FALSE(r.GetDataBool(flag, At(0))) << flag;
        }
    }
}

}  // namespace
