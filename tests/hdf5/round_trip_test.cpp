// Plot families exported and read back: every stored item answers what the plot reader answers.
#include "hdf5_test_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "fixtures/hdf5_file_builder.h"
#include "hdf5_samples.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"
#include "v7plotreader_cxx/core/datatype_names.h"

namespace {

using hdf5_test::FamilyWithIds;

struct Mode {
    bool compress, reduce;
};

class RoundTrip : public ::testing::TestWithParam<Mode> {};

// Exports the family in `mode` and compares every item the export holds with the plot reader's answer.
hdf5_test::ReadBackTally ExportAndReadBack(const zqtest::PlotFamilySpec& spec, const std::string& dir, Mode mode) {
    const std::string path = zqtest::ExportPlotFamily(spec, dir, mode.compress, mode.reduce, 0.5f);
    V7plotReader direct((dir + "/family_v7plot").c_str(), "v7plot");
    V7plotReader exported(path.c_str(), "v7hdf5");
    hdf5_test::ReadBack how;
    how.reduced = mode.reduce;
    return hdf5_test::CompareReadBack(direct, exported, how);
}

TEST_P(RoundTrip, EveryStoredItemAnswersAsThePlotReader) {
    zqtest::TempDir dir("hdf5_round_trip");
    const zqtest::PlotFamilySpec spec = FamilyWithIds();
    const hdf5_test::ReadBackTally tally = ExportAndReadBack(spec, dir.path(), GetParam());
    for (const char* name : {"V7P_TITLE", "V7P_CONTROL", "V7P_TIMES", "V7P_NUM_NODES", "V7P_NODE_COORDINATES",
                             "V7P_SOLID_CONNECTIVITY_MAT", "V7P_SHELL_CONNECTIVITY_MAT",
                             "V7P_BEAM_CONNECTIVITY_THIRD_MAT", "V7P_TSHELL_CONNECTIVITY_MAT", "V7P_SOLID_STRESS_IPT_0",
                             "V7P_SHELL_STRESS_IPT_2", "V7P_PART_IDS", "V7P_GLOBAL_KINETIC_ENERGY"})
        EXPECT_TRUE(tally.stored.count(name)) << name << " never read back";
    EXPECT_GT(tally.compared, 100);
}

// Classes larger than the windows the export stores its element datasets through (a plain window
// of 16,384 values, a compressed chunk of 262,144), by counts the windows do not divide, with
// several items at several points and history variables: every dataset written a slab at a time
// reads back what the plot reader answers whole, one-value datasets and reduced tensors included.
TEST_P(RoundTrip, ClassesLargerThanAWindowReadBackWhole) {
    zqtest::TempDir dir("hdf5_round_trip_slabs");
    zqtest::PlotFamilySpec spec;
    zqtest::MeshModel& m = spec.mesh;
    m.numNodes = 3000;
    m.numSolids = 45001;
    m.numShells = 50003;
    m.numBeams = m.numTshells = 0;
    m.shellIpt = 3;
    m.controlOverrides[35] = 3;  // shell history variables
    zqtest::FitRecordWords(m);
    m.numStates = 2;
    const hdf5_test::ReadBackTally tally = ExportAndReadBack(spec, dir.path(), GetParam());
    for (const char* name : {"V7P_SOLID_STRESS_IPT_0", "V7P_SHELL_STRESS_IPT_2", "V7P_SHELL_STRAIN_IPT_1",
                             "V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN_IPT_0", "V7P_SHELL_MX", "V7P_SOLID_STRAIN"})
        EXPECT_TRUE(tally.stored.count(name)) << name << " never read back";
    EXPECT_GT(tally.compared, 50);
}

INSTANTIATE_TEST_SUITE_P(Modes, RoundTrip,
                         ::testing::Values(Mode{false, false}, Mode{true, false}, Mode{false, true}, Mode{true, true}),
                         [](const auto& info) {
                             return std::string(info.param.compress ? "Compressed" : "Plain") +
                                    (info.param.reduce ? "Reduced" : "Whole");
                         });

// want-double on the export widens its answers as the plot reader widens those of a 4-byte family.
TEST(RoundTrip, WantDoubleAnswersAsThePlotReader) {
    zqtest::TempDir dir("hdf5_round_trip_double");
    const zqtest::PlotFamilySpec spec = FamilyWithIds();
    const std::string path = zqtest::ExportPlotFamily(spec, dir.path(), true, false, 0.0f);
    V7plotReader direct((dir.path() + "/family_v7plot").c_str(), "v7plot");
    V7plotReader exported(path.c_str(), "v7hdf5");
    hdf5_test::ReadBack how;
    how.wantDouble = true;
    const hdf5_test::ReadBackTally tally = hdf5_test::CompareReadBack(direct, exported, how);
    for (const char* name : {"V7P_TITLE", "V7P_CONTROL", "V7P_TIMES", "V7P_NUM_NODES", "V7P_NODE_COORDINATES",
                             "V7P_SOLID_CONNECTIVITY_MAT", "V7P_SHELL_CONNECTIVITY_MAT", "V7P_SOLID_STRESS_IPT_0",
                             "V7P_PART_IDS", "V7P_GLOBAL_KINETIC_ENERGY"})
        EXPECT_TRUE(tally.stored.count(name)) << name << " never read back";
    EXPECT_GT(tally.compared, 100);
    // Types the widening refuses, refused alike whether the file holds them or not.
    V7P_Parameter first;
    first.ist = 0;
    for (V7P_DataType type : {V7P_HAS_INF, V7P_HAS_RAW_NODE_COORDINATES, V7P_NODE_TEMPERATURE_DOUBLE}) {
        std::vector<char> buf(64);
        EXPECT_TRUE(zqtest::FailsWith([&] { direct.GetData(type, buf.data(), first, true); }, 2))
            << zqreader::DataTypeName(type);
        EXPECT_TRUE(zqtest::FailsWith([&] { exported.GetData(type, buf.data(), first, true); }, 2))
            << zqreader::DataTypeName(type);
    }
    // The widened values themselves: node coordinates as doubles of the stored floats.
    V7P_Parameter p;
    p.ist = 1;
    const std::vector<V7P_Vector> single = direct.GetDataVectorArray(V7P_NODE_COORDINATES, p);
    ASSERT_FALSE(single.empty());
    std::vector<double> wide(3 * single.size(), -1.0);
    ASSERT_TRUE(exported.GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(wide.data()), p, true));
    for (std::size_t i = 0; i < single.size(); ++i) {
        EXPECT_EQ(wide[3 * i], static_cast<double>(single[i].GetX())) << i;
        EXPECT_EQ(wide[3 * i + 2], static_cast<double>(single[i].GetZ())) << i;
    }
}

TEST(RoundTrip, ToolsListTheExport) {
    zqtest::TempDir dir("hdf5_tools");
    const std::string path = zqtest::ExportPlotFamily(zqtest::PlotFamilySpec(), dir.path(), true, false, 0.0f);
    std::string listing;
    ASSERT_EQ(hdf5_test::Run("h5ls -r '" + path + "'", &listing), 0) << listing;
    for (const char* object : {"/global ", "/states/0 ", "/states/2/V7P_NODE_COORDINATES ", "/global/V7P_CONTROL ",
                               "/states/0/V7P_SHELL_CONNECTIVITY_MAT "})
        EXPECT_NE(listing.find(object), std::string::npos) << object << "\n" << listing;
    std::string dump;
    ASSERT_EQ(hdf5_test::Run("h5dump '" + path + "'", &dump), 0) << dump.substr(0, 2000);
    EXPECT_NE(dump.find("ATTRIBUTE \"reference_frame\""), std::string::npos);
    EXPECT_NE(dump.find("ATTRIBUTE \"V7P_TITLE\""), std::string::npos);
}

}  // namespace

namespace {

// The reduction keeps the solids whose von Mises stress is above the ratio of the largest, their
// six values each at their places; the family's von Mises values are computed, so an empty or
// refused answer is a failure. A family of a few solids, and one of a thousand, whose largest
// value is found among many.
TEST(RoundTrip, ReducedFamilyKeepsTheElementsAboveTheRatio) {
    zqtest::PlotFamilySpec many;
    many.mesh.numNodes = 1200;
    many.mesh.numSolids = 1003;
    // Values of every size and sign, so that the ratio keeps some solids and drops others.
    many.mesh.stateWord = [](int state, int64_t word) {
        const unsigned h = static_cast<unsigned>(word * 2654435761u + state * 40503u) >> 8;
        return (static_cast<float>(h % 20001) * 0.01f - 100.0f) * std::pow(10.0f, static_cast<float>(word / 7 % 4));
    };
    for (const zqtest::PlotFamilySpec& spec : {FamilyWithIds(), many}) {
        SCOPED_TRACE(spec.mesh.numSolids);
        zqtest::TempDir dir("hdf5_reduced_family");
        zqtest::WritePlotFamily(spec, dir.file("family_v7plot"));
        V7plotReader direct(dir.file("family_v7plot").c_str(), "v7plot");
        V7P_Parameter p;
        p.ist = 1;
        p.ipt = 0;
        const std::vector<float> vm = direct.GetDataFloatArray(V7P_SOLID_VON_MISES_STRESS, p);
        const auto tensors = direct.GetDataTensorArray(V7P_SOLID_STRESS, p);
        ASSERT_FALSE(vm.empty()) << "no von Mises values";
        ASSERT_EQ(tensors.size(), vm.size());
        const std::string path = zqtest::ExportPlotFamily(spec, dir.path(), false, true, 0.5f);
        float max = vm[0];
        for (float v : vm) max = std::max(max, v);
        const float threshold = static_cast<float>(static_cast<double>(max) * 0.5);
        std::vector<int> expected;
        std::vector<float> values;
        for (std::size_t i = 0; i < vm.size(); ++i)
            if (vm[i] > threshold)
                for (int k = 0; k < 6; ++k) {
                    expected.push_back(static_cast<int>(6 * i + k));
                    values.push_back(tensors[i].components[k]);
                }
        if (vm.size() > 100) ASSERT_LT(expected.size(), 6 * vm.size()) << "every solid kept: the ratio decides nothing";
        hdf5_test::OpenFile f(path);
        const std::string stress = "/states/1/V7P_SOLID_STRESS_IPT_0";
        EXPECT_EQ(hdf5_test::IntAttribute(f.id(), stress, "is_reduction"), 1);
        EXPECT_EQ(hdf5_test::IntAttribute(f.id(), stress, "all_length"), static_cast<int>(6 * vm.size()));
        if (!expected.empty()) {
            EXPECT_EQ(hdf5_test::Dataset<int>(f.id(), stress + "_reduction_output_idx"), expected);
            EXPECT_EQ(hdf5_test::Dataset<float>(f.id(), stress), values);
        }
        // Other element results of the state stay whole.
        EXPECT_FALSE(
            hdf5_test::HasAttribute(f.id(), "/states/1/V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN_IPT_0", "is_reduction"));
    }
}

}  // namespace
