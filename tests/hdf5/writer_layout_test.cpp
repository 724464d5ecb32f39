// The layout the writer produces, read through the C API, from a reader whose answers are planted.
#include "hdf5_test_util.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "fixtures/scripted_reader.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/reader_access.h"

namespace {

using hdf5_test::Dataset;
using hdf5_test::Exists;
using hdf5_test::FloatAttribute;
using hdf5_test::HasAttribute;
using hdf5_test::IntAttribute;
using hdf5_test::OpenFile;
using zqtest::BytesOf;

// One message from the export under test, kept so that the order, text and percentage can be
// checked after the write has ended.
struct Progress {
    // An owned copy, because the pointer given to the callback need not outlive the call.
    std::string text;
    float value;
};
// Global because Record gets no context argument. Export empties it before each write, so it holds
// the messages of the latest export only.
std::vector<Progress> g_progress;
void Record(const char* text, float value) { g_progress.push_back({text, value}); }

// Sets the reader's answer for a type, replacing an earlier one. The length is a separate answer
// and counts elements, not values: solid stress has 18 floats but length 3. At the default of -1
// no length is set, and one planted before stays.
template <class T>
void Plant(zqtest::ScriptedReader& r, V7P_DataType type, std::initializer_list<T> values, long long length = -1) {
    r.answers[type] = {true, BytesOf<T>(values)};
    if (length >= 0) r.lengths[type] = length;
}

void Flag(zqtest::ScriptedReader& r, V7P_DataType type) { Plant<char>(r, type, {1}); }

// Two states (state 0 its own reference, state 1 not), 3 solids at 2 points, 2 shells at 1 point,
// 1 beam; the values are chosen to show each encoding.
std::shared_ptr<zqtest::ScriptedReader> Model() {
    auto r = std::make_shared<zqtest::ScriptedReader>();
    Plant<int>(*r, V7P_NUM_STATES, {2});
    Plant<int>(*r, V7P_NEW_GEOM_STATE, {0});
    // 64 words of 4 bytes. Apart from word 1 they hold their own index, which read as a float is
    // zero or a denormal, so any conversion by value would show.
    std::vector<char> control(256);
    for (int i = 0; i < 64; ++i) {
        const int word = i == 1 ? static_cast<int>(0x80000000u) : i;  // -0.0 as a float
        std::memcpy(control.data() + 4 * i, &word, 4);
    }
    r->answers[V7P_CONTROL] = {true, control};
    Plant<char>(*r, V7P_TITLE, {'S', 'C', 'R', 'I', 'P', 'T', 'E', 'D', 0}, 80);
    // The text and its zero take 9 bytes. Padding brings the buffer up to the 80 that the planted
    // length promises.
    r->answers[V7P_TITLE].bytes.resize(80, 0);
    Plant<int>(*r, V7P_NUM_SOLID, {3});
    Plant<int>(*r, V7P_SOLID_MAXINT, {2});
    // Eleven ints per solid: the second one is 2 to 9, two zeros and 1.
    Plant<int>(*r, V7P_SOLID_CONNECTIVITY_MAT, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1,
                                                3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 1});
    Flag(*r, V7P_HAS_SOLID_STRESS);
    // Six values per solid, with tens digits 0, 1 and 2, so a kept value tells which solid it came
    // from.
    Plant<float>(*r, V7P_SOLID_STRESS, {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 26}, 3);
    // One value per solid to drive the reduction. At ratio 0.5 the limit is half of the largest,
    // 5, so solid 0 with 1 goes and solids 1 and 2 with 10 and 6 stay.
    Plant<float>(*r, V7P_SOLID_VON_MISES_STRESS, {1, 10, 6}, 3);
    Plant<int>(*r, V7P_NUM_SHELL, {2});
    Plant<int>(*r, V7P_SHELL_MAXINT, {1});
    Plant<int>(*r, V7P_SHELL_CONNECTIVITY_MAT, {1, 2, 3, 4, 0, 0, 0, 0, 2, 2, 3, 4, 5, 0, 0, 0, 0, 2});
    Flag(*r, V7P_HAS_SHELL_STRAIN);
    Plant<float>(*r, V7P_SHELL_STRAIN, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 2);
    Flag(*r, V7P_HAS_SHELL_THICKNESS);
    Plant<float>(*r, V7P_SHELL_THICKNESS, {2.5f, 2.5f}, 2);
    Flag(*r, V7P_HAS_SHELL_MX);
    // Equal under ==, different in bits: a plain float comparison would wrongly fold them into one
    // value.
    Plant<float>(*r, V7P_SHELL_MX, {0.0f, -0.0f}, 2);
    Flag(*r, V7P_HAS_SHELL_MY);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The opposite case: the same bits twice, yet unequal under ==, so a comparison of bytes alone
    // would fold them.
    Plant<float>(*r, V7P_SHELL_MY, {nan, nan}, 2);
    Plant<int>(*r, V7P_NUM_BEAM, {1});
    // All six words differ, so the changed order in the file can be seen.
    Plant<int>(*r, V7P_BEAM_CONNECTIVITY_THIRD_MAT, {10, 20, 30, 40, 50, 7});
    return r;
}

// Writes the model to model.h5 in the given directory and returns the path. The caller keeps its
// share of the scripted reader, so the recorded calls can still be examined once the V7plotReader
// is gone. A failed write is only noted here, as a gtest ASSERT cannot be used in a function that
// returns a value.
std::string Export(const std::shared_ptr<zqtest::ScriptedReader>& imp, const zqtest::TempDir& dir, bool compress,
                   bool reduce, float ratio) {
    V7plotReader reader = V7plotReaderAccess::Make(imp);
    reader.SetMessageCallback(&Record);
    g_progress.clear();
    const std::string path = dir.file("model.h5");
    EXPECT_TRUE(reader.WriteHdf5File(path.c_str(), compress, reduce, ratio));
    return path;
}

TEST(WriterLayout, GroupsReferenceStatesAndPoints) {
    // Declared before the open file and so destroyed after it: the HDF5 handle is released first.
    zqtest::TempDir dir("hdf5_layout");
    const auto imp = Model();
    OpenFile f(Export(imp, dir, false, false, 0.0f));
    EXPECT_EQ(IntAttribute(f.id(), "/states/0", "reference_frame"), 0);
    // The planted answer is the same for both states, so state 1 points back to state 0.
    EXPECT_EQ(IntAttribute(f.id(), "/states/1", "reference_frame"), 0);
    EXPECT_FALSE(HasAttribute(f.id(), "/global", "reduction"));
    // Kind 3 only where the state is its own reference.
    EXPECT_TRUE(HasAttribute(f.id(), "/states/0", "V7P_NUM_SOLID"));
    EXPECT_FALSE(HasAttribute(f.id(), "/states/1", "V7P_NUM_SOLID"));
    EXPECT_TRUE(Exists(f.id(), "/states/0/V7P_BEAM_CONNECTIVITY_THIRD_MAT"));
    EXPECT_FALSE(Exists(f.id(), "/states/1/V7P_BEAM_CONNECTIVITY_THIRD_MAT"));
    // Points of the class, and the surfaces of shell strain whatever the point count.
    for (const char* name :
         {"V7P_SOLID_STRESS_IPT_0", "V7P_SOLID_STRESS_IPT_1", "V7P_SHELL_STRAIN_IPT_1", "V7P_SHELL_STRAIN_IPT_2"})
        EXPECT_TRUE(Exists(f.id(), std::string("/states/1/") + name)) << name;
    EXPECT_FALSE(Exists(f.id(), "/states/1/V7P_SOLID_STRESS_IPT_2"));
    // Strain surfaces are numbered from 1, unlike the stress points above, which start at 0.
    EXPECT_FALSE(Exists(f.id(), "/states/1/V7P_SHELL_STRAIN_IPT_0"));
    // A refused answer of an item without a flag is never stored as the getter's "no data" value.
    EXPECT_FALSE(HasAttribute(f.id(), "/global", "V7P_NUM_MATERIAL_TYPE"));
    EXPECT_FALSE(HasAttribute(f.id(), "/states/0", "V7P_GLOBAL_KINETIC_ENERGY"));
    // No gate, no item; a type outside the table has no object.
    EXPECT_FALSE(Exists(f.id(), "/states/0/V7P_NODE_COORDINATES"));
    EXPECT_FALSE(Exists(f.id(), "/states/0/V7P_SOLID_VON_MISES_STRESS"));
    // The text without its terminating zero.
    std::string listing;
    // h5dump prints the extent of the attribute: 8 for SCRIPTED, not the 80 bytes planted.
    ASSERT_EQ(hdf5_test::Run("h5dump -a /global/V7P_TITLE '" + dir.file("model.h5") + "'", &listing), 0);
    EXPECT_NE(listing.find("( 8 )"), std::string::npos) << listing;
    // Items after the per-point loops are asked with ipt -1 again.
    bool askedWithoutPoint = false;
    for (const auto& call : imp->calls)
        if (call.type == V7P_SHELL_THICKNESS && call.param.ipt == -1 && call.param.ist == 1) askedWithoutPoint = true;
    EXPECT_TRUE(askedWithoutPoint);
}

TEST(WriterLayout, SameValueOnlyForOneBitPattern) {
    zqtest::TempDir dir("hdf5_same");
    OpenFile f(Export(Model(), dir, false, false, 0.0f));
    EXPECT_FLOAT_EQ(FloatAttribute(f.id(), "/states/0/V7P_SHELL_THICKNESS", "same_value"), 2.5f);
    // The number of values the single one stands for, needed to restore the array.
    EXPECT_EQ(IntAttribute(f.id(), "/states/0/V7P_SHELL_THICKNESS", "all_length"), 2);
    const hid_t d = H5Dopen2(f.id(), "/states/0/V7P_SHELL_THICKNESS", H5P_DEFAULT);
    // The dataset exists but has no raw data; its value is in the attribute alone.
    EXPECT_EQ(H5Dget_storage_size(d), 0u);
    H5Dclose(d);
    // 0 and -0, and NaNs, stay whole.
    for (const char* name : {"/states/0/V7P_SHELL_MX", "/states/0/V7P_SHELL_MY"})
        EXPECT_FALSE(HasAttribute(f.id(), name, "same_value")) << name;
    const std::vector<float> mx = Dataset<float>(f.id(), "/states/0/V7P_SHELL_MX");
    ASSERT_EQ(mx.size(), 2u);
    // Checked by sign bit, since -0.0 == 0.0 would hide a lost sign.
    EXPECT_TRUE(std::signbit(mx[1]));
    // Control words keep their bits, -0.0 included.
    const std::vector<float> control = Dataset<float>(f.id(), "/global/V7P_CONTROL");
    ASSERT_EQ(control.size(), 64u);
    // Compared as ints, because as floats word 1 would equal plain zero.
    int words[64];
    std::memcpy(words, control.data(), sizeof words);
    EXPECT_EQ(words[1], static_cast<int>(0x80000000u));
    EXPECT_EQ(words[63], 63);
    // Beam words 0, 1, 4, 3, 2, 5.
    EXPECT_EQ(Dataset<float>(f.id(), "/states/0/V7P_BEAM_CONNECTIVITY_THIRD_MAT"),
              (std::vector<float>{10, 20, 50, 40, 30, 7}));
}

TEST(WriterLayout, ReductionKeepsElementsAboveTheRatio) {
    zqtest::TempDir dir("hdf5_reduce");
    OpenFile f(Export(Model(), dir, false, true, 0.5f));
    EXPECT_EQ(IntAttribute(f.id(), "/global", "reduction"), 1);
    const std::string stress = "/states/1/V7P_SOLID_STRESS_IPT_0";
    EXPECT_EQ(Dataset<float>(f.id(), stress), (std::vector<float>{11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 26}));
    EXPECT_EQ(IntAttribute(f.id(), stress, "is_reduction"), 1);
    // The size before reduction: 3 solids of 6 values.
    EXPECT_EQ(IntAttribute(f.id(), stress, "all_length"), 18);
    // Positions of single values, not of solids: solid 1 starts at 1 * 6 = 6 and solid 2 ends at
    // 17.
    EXPECT_EQ(Dataset<int>(f.id(), stress + "_reduction_output_idx"),
              (std::vector<int>{6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}));
    // No von Mises answer for shell strain: stored whole.
    EXPECT_FALSE(HasAttribute(f.id(), "/states/1/V7P_SHELL_STRAIN_IPT_1", "is_reduction"));
    EXPECT_EQ(Dataset<float>(f.id(), "/states/1/V7P_SHELL_STRAIN_IPT_1").size(), 12u);
}

// Compression would not pay for a chunk index on a few values (the chunk rule itself:
// export_chunks_test.cpp).
TEST(WriterLayout, CompressionLeavesSmallAndEmptyDatasetsContiguous) {
    zqtest::TempDir dir("hdf5_chunks");
    OpenFile f(Export(Model(), dir, true, true, 1.0f));  // ratio 1 keeps nothing
    hid_t d = H5Dopen2(f.id(), "/states/0/V7P_BEAM_CONNECTIVITY_THIRD_MAT", H5P_DEFAULT);
    hid_t plist = H5Dget_create_plist(d);
    // HDF5 filters need a chunked layout, so a contiguous dataset is stored uncompressed although
    // compression was asked for.
    EXPECT_EQ(H5Pget_layout(plist), H5D_CONTIGUOUS);
    EXPECT_EQ(H5Pget_nfilters(plist), 0);
    H5Pclose(plist);
    H5Dclose(d);
    EXPECT_EQ(Dataset<float>(f.id(), "/states/0/V7P_BEAM_CONNECTIVITY_THIRD_MAT"),
              (std::vector<float>{10, 20, 50, 40, 30, 7}));
    const std::string empty = "/states/0/V7P_SOLID_STRESS_IPT_0";
    // Even the solid with the largest value is dropped at ratio 1, so the limit itself does not
    // pass. The dataset is still made, with no values.
    EXPECT_TRUE(Dataset<float>(f.id(), empty).empty());
    EXPECT_EQ(IntAttribute(f.id(), empty, "all_length"), 18);
    // With nothing kept there are no positions to store; all_length alone tells the former size.
    EXPECT_FALSE(Exists(f.id(), empty + "_reduction_output_idx"));
    d = H5Dopen2(f.id(), empty.c_str(), H5P_DEFAULT);
    plist = H5Dget_create_plist(d);
    EXPECT_EQ(H5Pget_layout(plist), H5D_CONTIGUOUS);
    H5Pclose(plist);
    H5Dclose(d);
}

TEST(WriterLayout, ProgressPerRowAndState) {
    zqtest::TempDir dir("hdf5_progress");
    Export(Model(), dir, false, false, 0.0f);
    const std::size_t rows = Hdf5StorageTable().size();
    // One message per table row and state, including rows for which nothing is stored. It must
    // hold before the indexing below.
    ASSERT_EQ(g_progress.size(), 2 * rows);
    EXPECT_EQ(g_progress[0].value, 0.0f);
    // The first message of the second of two states: 100 * 1 / 2.
    EXPECT_EQ(g_progress[rows].value, 50.0f);
    // No closing message of 100 is sent.
    EXPECT_LT(g_progress.back().value, 100.0f);
    EXPECT_EQ(g_progress[rows].text.rfind("Doing write ", 0), 0u);
    for (const Progress& p : g_progress)
        if (p.text.find("V7P_NODE_COORDINATES") != std::string::npos && p.value < 50.0f) {
            EXPECT_EQ(p.text, "Doing write V7P_NODE_COORDINATES_ist_0.");
        }
}

TEST(WriterLayout, AdaptiveControlPerState) {
    zqtest::TempDir dir("hdf5_adaptive");
    auto imp = Model();
    // Replaces the two states of the model; the control answer stays the same for each state.
    Plant<int>(*imp, V7P_NUM_STATES, {3});
    Flag(*imp, V7P_IS_ADAPTIVE);
    OpenFile f(Export(imp, dir, false, false, 0.0f));
    for (const char* name : {"/global/V7P_CONTROL_0", "/global/V7P_CONTROL_1", "/global/V7P_CONTROL_2"})
        EXPECT_TRUE(Exists(f.id(), name)) << name;
    EXPECT_FALSE(Exists(f.id(), "/global/V7P_CONTROL"));
    std::vector<int> asked;
    for (const auto& call : imp->calls)
        if (call.type == V7P_CONTROL) asked.push_back(call.param.ist);
    // Exact equality also rules out a repeated question or one without a state.
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2}));
}

}  // namespace
