// The reader on hand-made files: encodings, redirection, parts, missing objects and bounds.
#include "hdf5_test_util.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <zqreader/readerimp.h>

#include "fixtures/hdf5_file_builder.h"
#include "fixtures/request_params.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"
#include "hdf5/hdf5_reader.h"
#include "hdf5_samples.h"

namespace {

// Holds one hand-written file in a folder of its own. The builder is local to the constructor, so
// it is gone before Open can be called. The member dir is declared last, yet it is ready when the
// constructor body runs, because members are initialised first. Declare a File before the reader
// it opens, as the tests do, so that the reader is destroyed before the folder object.
struct File {
    explicit File(bool reductionFlag = true) {
        zqtest::Hdf5FileBuilder b(dir.file("hand.h5"));
        hdf5_test::HandMadeFile(b, reductionFlag);
    }
    V7plotReader Open() { return V7plotReader(dir.file("hand.h5").c_str(), "v7hdf5"); }
    zqtest::TempDir dir{"hdf5_reader"};
};

using zqtest::At;

// Reads an item raw into n slots that start out holding fill, so one comparison shows both the
// values written and where writing stopped. GetData is given no buffer size: n must cover the
// whole answer, and T must have the width of the item's values. Where GetData fails by throwing,
// the exception passes through and *ok keeps its earlier value.
template <class T>
std::vector<T> Get(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p, std::size_t n, bool* ok = nullptr,
                   T fill = T(-99)) {
    std::vector<T> out(n, fill);
    const bool answered = r.GetData(type, reinterpret_cast<char*>(out.data()), p, false);
    if (ok != nullptr) *ok = answered;
    return out;
}

TEST(ReaderFiles, SameValueAndReductionWithAndWithoutTheFlag) {
    File f;
    V7plotReader r = f.Open();
    EXPECT_EQ(Get<float>(r, V7P_NODE_TEMPERATURE_DIVIDE_TIME, At(1), 4), (std::vector<float>{1.5f, 1.5f, 1.5f, 1.5f}));
    // The two kept values, 7 and 9, land at places 1 and 3 of five. The gaps come back as 0 rather
    // than as the -99 fill, so the reader writes the whole length and not just the kept places.
    EXPECT_EQ(Get<float>(r, V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, At(1, 0), 5), (std::vector<float>{0, 7, 0, 9, 0}));
    File unflagged(false);
    V7plotReader u = unflagged.Open();
    // Without the flag the same item is answered as stored: 7 and 9 packed at the front, with the
    // last three slots never written.
    EXPECT_EQ(Get<float>(u, V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, At(1, 0), 5),
              (std::vector<float>{7, 9, -99, -99, -99}));
}

TEST(ReaderFiles, ReferenceRedirectAndConnectivity) {
    File f;
    V7plotReader r = f.Open();
    int n = 0;
    ASSERT_TRUE(r.GetData(V7P_NUM_SOLID, reinterpret_cast<char*>(&n), At(1), false));
    EXPECT_EQ(n, 5);
    EXPECT_EQ(Get<int>(r, V7P_BEAM_CONNECTIVITY_THIRD_MAT, At(1), 6), (std::vector<int>{1, 2, 50, 40, 30, 7}));
    // One shell is answered as nine ints: its four nodes, four zeros, and 9 in the last place.
    EXPECT_EQ(Get<int>(r, V7P_SHELL_CONNECTIVITY_MAT, At(1), 9), (std::vector<int>{1, 2, 3, 4, 0, 0, 0, 0, 9}));
    char title[80];
    // The buffer is filled with a non-zero character so that the string comparison also proves the
    // terminator was written; otherwise the x characters would follow HAND.
    std::memset(title, 'x', sizeof title);
    ASSERT_TRUE(r.GetData(V7P_TITLE, title, At(0), false));
    EXPECT_STREQ(title, "HAND");
}

TEST(ReaderFiles, PartsConcatenateInListOrder) {
    File f;
    V7plotReader r = f.Open();
    V7P_Parameter p = At(0, 0);
    // The set takes part ids, not indices. Part 12 holds 1, 2, 3 and part 7 holds 4, 5, so the
    // list {12, 7} gives 1 to 5, and {7} alone fills two slots and leaves three at the fill.
    p.ipart_set = {12, 7};
    EXPECT_EQ(Get<float>(r, V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, p, 5), (std::vector<float>{1, 2, 3, 4, 5}));
    p.ipart_set = {7};
    EXPECT_EQ(Get<float>(r, V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, p, 5), (std::vector<float>{4, 5, -99, -99, -99}));
    V7P_Parameter one = At(0, 0);
    one.ipart = 1;  // the second id, 7
    EXPECT_EQ(Get<float>(r, V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, one, 2), (std::vector<float>{4, 5}));
    // ipart is a zero-based index into the ids {12, 7}, so 2 is the first value past the end. It
    // is refused with code 3, unlike an id that is not in the file, which gives code 8 below.
    one.ipart = 2;
    EXPECT_TRUE(zqtest::FailsWith([&] { Get<float>(r, V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, one, 5); }, 3));
    V7P_Parameter user = At(0, 0);
    // Both fields are set, and they name different parts: ipart_user names part 12, while index 1
    // is part 7. The answer 1, 2, 3 shows that ipart_user wins.
    user.ipart_user = 12;
    user.ipart = 1;
    EXPECT_EQ(Get<float>(r, V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, user, 3), (std::vector<float>{1, 2, 3}));
    // A part without its group in a file that holds part groups: the part is not in the file.
    user.ipart_user = 99;
    EXPECT_TRUE(zqtest::FailsWith([&] { Get<float>(r, V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, user, 5); }, 8,
                                  "Part 99 is not in the file (V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN of states/0)!"));
}

TEST(ReaderFiles, MissingObjectsAnswerFalseOrCodeTwo) {
    File f;
    V7plotReader r = f.Open();
    // HDF5 keeps its error printing function and that function's data as process-wide settings in
    // a build without threads. They are noted here, before the queries, and compared at the end of
    // the test.
    H5E_auto2_t hostFunc = nullptr;
    void* hostData = nullptr;
    H5Eget_auto2(H5E_DEFAULT, &hostFunc, &hostData);
    bool ok = true;
    // Missing item, missing point, state without the item, whole-model read of a missing state.
    const std::vector<float> untouched(5, -99.0f);
    // State 1 holds this item at point 0, so asking for point 1 tests a missing point and not a
    // missing item. The buffer must stay as it was.
    EXPECT_EQ(Get<float>(r, V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, At(1, 1), 5, &ok), untouched);
    EXPECT_FALSE(ok);
    Get<float>(r, V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, At(1), 5, &ok);
    EXPECT_FALSE(ok);
    Get<float>(r, V7P_NODE_TEMPERATURE_DIVIDE_TIME, At(7), 4, &ok);
    EXPECT_FALSE(ok);
    Get<float>(r, V7P_GLOBAL_INTERNAL_ENERGY, At(1), 1, &ok);
    EXPECT_FALSE(ok);
    // A type outside the table.
    Get<float>(r, V7P_SOLID_VON_MISES_STRESS, At(1), 5, &ok);
    EXPECT_FALSE(ok);
    // A per-state item of a state past the last.
    Get<float>(r, V7P_GLOBAL_KINETIC_ENERGY, At(4), 1, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Get<float>(r, V7P_GLOBAL_KINETIC_ENERGY, At(1), 1), (std::vector<float>{3.25f}));
    // A type without a name: the text gives its value.
    EXPECT_TRUE(zqtest::FailsWith([&] { Get<float>(r, static_cast<V7P_DataType>(410), At(0), 1); }, 2,
                                  "Undefined datatype: type 410"));
    // want-double: the stored floats widened; a missing item still false; a type the widening
    // refuses is refused before the file is asked.
    std::vector<double> d(5, -99.0);
    EXPECT_TRUE(r.GetData(V7P_NODE_TEMPERATURE_DIVIDE_TIME, reinterpret_cast<char*>(d.data()), At(1), true));
    EXPECT_EQ(d, (std::vector<double>{1.5, 1.5, 1.5, 1.5, -99.0}));
    // The same item and type as above, but asked at state 0, which lacks it: the answer is false
    // and not a failure.
    EXPECT_FALSE(r.GetData(V7P_NODE_TEMPERATURE_DIVIDE_TIME, reinterpret_cast<char*>(d.data()), At(0), true));
    EXPECT_TRUE(zqtest::FailsWith(
        [&] { r.GetData(V7P_NODE_TEMPERATURE_DOUBLE, reinterpret_cast<char*>(d.data()), At(1), true); }, 2,
        "DataType error"));
    EXPECT_TRUE(zqtest::FailsWith(
        [&] { r.GetData(static_cast<V7P_DataType>(410), reinterpret_cast<char*>(d.data()), At(1), true); }, 2,
        "Undefined datatype: type 410"));
    // The host's error printing is back after every query, failed ones included.
    H5E_auto2_t func = nullptr;
    void* data = nullptr;
    H5Eget_auto2(H5E_DEFAULT, &func, &data);
    EXPECT_EQ(func, hostFunc);
    EXPECT_EQ(data, hostData);
    // Without this check the two comparisons above would also pass if printing had been off from
    // the start, and would then prove nothing.
    EXPECT_NE(func, nullptr);
}

// Each item asked for below breaks the limit its state's counts set, or holds a value its type
// cannot take, and must be refused with code 2. The counts matter as much as the datasets: raise
// V7P_NUM_NODES to 3, for example, and the three temperatures become a valid item.
TEST(ReaderFiles, NothingIsWrittenPastTheItemsCount) {
    zqtest::TempDir dir("hdf5_bounds");
    {
        zqtest::Hdf5FileBuilder b(dir.file("big.h5"));
        b.State(0, 0);
        b.IntAttribute("states/0", "V7P_NUM_NODES", 2);
        b.IntAttribute("states/0", "V7P_NUM_SOLID", 1);
        b.FloatDataset("states/0", "V7P_NODE_TEMPERATURE_DIVIDE_TIME", {1, 2, 3});  // 3 values, 2 nodes
        b.SameValueDataset("states/0", "V7P_NODE_CONTACT_ENERGY_DENSITY", 1.0f, 1000);
        // One solid has six stress values, and the places 0 to 5 fit it. Only the full length of
        // 600 goes past the count, so the check cannot rest on the stored values alone.
        b.ReducedDataset("states/0", "V7P_SOLID_STRESS_IPT_0", {1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5}, 600);
        b.IntAttribute("global", "reduction", 1);
        b.FloatDataset("states/0", "V7P_SOLID_CONNECTIVITY_MAT", std::vector<float>(18, 1.0f));
        b.FloatDataset("states/0", "V7P_SHELL_CONNECTIVITY_MAT", {1, 2, 3, 4, 5});
        // One value more than the 64 that a control item holds in the adaptive test below.
        b.FloatDataset("global", "V7P_CONTROL", std::vector<float>(65, 0.0f));
        b.IntAttribute("states/0", "V7P_NUM_SHELL", 1);
        // The number of values is right here, six for one beam. The last one is the trouble: 1e10
        // is beyond the largest 32-bit int, 2147483647, and this item is answered as ints.
        b.FloatDataset("states/0", "V7P_BEAM_CONNECTIVITY_THIRD_MAT", {1, 2, 3, 4, 5, 1e10f});
        b.IntAttribute("states/0", "V7P_NUM_BEAM", 1);
    }
    V7plotReader r(dir.file("big.h5").c_str(), "v7hdf5");
    // want-double too: the widening's own buffer is held to the item's count.
    std::vector<double> room(1200, 0.0);
    for (bool wantDouble : {false, true})
        for (V7P_DataType type : {V7P_NODE_TEMPERATURE_DIVIDE_TIME, V7P_NODE_CONTACT_ENERGY_DENSITY, V7P_SOLID_STRESS,
                                  V7P_SOLID_CONNECTIVITY_MAT, V7P_CONTROL, V7P_BEAM_CONNECTIVITY_THIRD_MAT}) {
            EXPECT_TRUE(zqtest::FailsWith(
                [&] { r.GetData(type, reinterpret_cast<char*>(room.data()), At(0, 0), wantDouble); }, 2))
                << type << " " << wantDouble;
        }
}

TEST(ReaderFiles, PathsAndAdaptiveControl) {
    zqtest::TempDir dir("hdf5_paths");
    {
        zqtest::Hdf5FileBuilder b(dir.file("adaptive.h5"));
        b.IntAttribute("global", "V7P_IS_ADAPTIVE", 1);
        // The two control items hold different values, 3 and 9, so the answer tells which one was
        // read. In an adaptive file, state 3 must be answered from V7P_CONTROL_3.
        b.FloatDataset("global", "V7P_CONTROL_3", std::vector<float>(64, 3.0f));
        b.FloatDataset("global", "V7P_CONTROL", std::vector<float>(64, 9.0f));
    }
    V7plotReader r(dir.file("adaptive.h5").c_str(), "v7hdf5");
    EXPECT_EQ(r.getImp()->IsAdaptive(), 1);
    EXPECT_EQ(Get<float>(r, V7P_CONTROL, At(3), 64), std::vector<float>(64, 3.0f));
    // A bare name is a file of the working folder (see WriterFailures.BareNameIsAFileOfTheWorkingFolder).
    EXPECT_TRUE(zqtest::FailsWith([&] { V7plotReader((dir.path() + "\\..\\adaptive.h5").c_str(), "v7hdf5"); }, 2));
    EXPECT_TRUE(zqtest::FailsWith([&] { V7plotReader(dir.file("missing.h5").c_str(), "v7hdf5"); }, 2));
    // The folder exists, so this is not the missing-file case: a path that is there but is not a
    // file is refused with code 2 as well.
    EXPECT_TRUE(zqtest::FailsWith([&] { V7plotReader(dir.path().c_str(), "v7hdf5"); }, 2));
    const std::string narrow = dir.file("adaptive.h5");
    // Widens the path one char at a time, which gives the same path only while it is plain ASCII.
    const std::wstring wide(narrow.begin(), narrow.end());
    V7plotReader w(wide.c_str(), "v7hdf5");
    // The file holds no V7P_CONTROL_0, and the length is 0 although a plain V7P_CONTROL of 64
    // values is there: an adaptive file does not fall back to it.
    EXPECT_EQ(w.getImp()->GetDataLength(V7P_CONTROL, At(0)), 0);
}

// A part request answers from the part's group, or refuses an item the file holds for the whole
// model only; items alike for every part answer as they are.
TEST(ReaderFiles, PartRequestsOfWholeModelItemsAreRefused) {
    File f;
    V7plotReader r = f.Open();
    // The same state and point asked for in the three ways a request can name parts: by index, by
    // id and by a list of ids. Each must meet the same rule.
    std::vector<V7P_Parameter> requests(3, At(1, 0));
    requests[0].ipart = 1;
    requests[1].ipart_user = 12;
    requests[2].ipart_set = {12, 7};
    for (const V7P_Parameter& p : requests) {
        for (V7P_DataType type :
             {V7P_NUM_SOLID, V7P_BEAM_CONNECTIVITY_THIRD_MAT, V7P_NODE_TEMPERATURE_DIVIDE_TIME, V7P_SHELL_DELETION}) {
            // Only the common part of the text is compared here, up to the words that say what the
            // request was for. The check below compares one whole text.
            EXPECT_TRUE(zqtest::FailsContaining([&] { Get<float>(r, type, p, 40); }, 8,
                                                "is stored for the whole model only, not for "))
                << type;
        }
        EXPECT_TRUE(zqtest::FailsWith([&] { r.GetDataIntArray(V7P_SHELL_IDS, p); }, 8,
                                      "V7P_SHELL_IDS is stored for the whole model only, not for a part!"));
        EXPECT_TRUE(zqtest::FailsWith([&] { r.GetDataInt(V7P_NUM_SHELL, p); }, 8));
        // These belong to the model and not to its elements or nodes, so naming a part changes
        // nothing and the usual answer comes back.
        EXPECT_EQ(Get<float>(r, V7P_GLOBAL_KINETIC_ENERGY, p, 1), (std::vector<float>{3.25f}));
        EXPECT_EQ(Get<int>(r, V7P_NUM_PARTS, p, 1), (std::vector<int>{2}));
        EXPECT_EQ(Get<int>(r, V7P_PART_IDS, p, 2), (std::vector<int>{12, 7}));
    }
}

// States past the last (or before the first) answer false with the buffer untouched; a state the
// file names but lacks is refused with a text naming it.
TEST(ReaderFiles, StatesOutsideTheFile) {
    File f;
    V7plotReader r = f.Open();
    // The file's states are 0 and 1, so 2 is the first one past the end. The last request also
    // names a part: it must answer false too, though V7P_NUM_SOLID for a part is refused with code
    // 8 at state 1. The state is therefore judged before the part.
    for (const V7P_Parameter& p : {At(2), At(2, 0), At(-1), At(1000000), At(2, 0).UserPart(12)}) {
        for (V7P_DataType type :
             {V7P_GLOBAL_KINETIC_ENERGY, V7P_NUM_SOLID, V7P_PART_IDS, V7P_NODE_TEMPERATURE_DIVIDE_TIME,
              V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, V7P_SHELL_CONNECTIVITY_MAT}) {
            bool ok = true;
            // Some of these items are ints, but reading them as floats does no harm, as the point
            // is that none of the 12 slots is written.
            EXPECT_EQ(Get<float>(r, type, p, 12, &ok), std::vector<float>(12, -99.0f)) << type << " " << p.ist;
            EXPECT_FALSE(ok) << type << " " << p.ist;
            std::vector<double> wide(12, -99.0);
            EXPECT_FALSE(r.GetData(type, reinterpret_cast<char*>(wide.data()), p, true)) << type << " " << p.ist;
        }
        EXPECT_TRUE(r.GetDataVectorArray(V7P_NODE_COORDINATES, p).empty());
        // This call returns a plain float and cannot report that nothing was held. Only the
        // absence of an exception is checked, not the value.
        EXPECT_NO_THROW(r.GetDataFloat(V7P_GLOBAL_KINETIC_ENERGY, p));
    }
    // Global items answer at any state.
    char title[80] = {};
    EXPECT_TRUE(r.GetData(V7P_TITLE, title, At(7), false));

    zqtest::TempDir dir("hdf5_states");
    {
        zqtest::Hdf5FileBuilder b(dir.file("short.h5"));
        // The file claims three states but gets groups for 0 and 1 only. State 2 is then inside
        // the count without a group, which is a failure, while state 3 is past the count and
        // answers false.
        b.IntAttribute("global", "V7P_NUM_STATES", 3);
        b.State(0, 0);
        b.State(1, 0);
        b.FloatAttribute("states/1", "V7P_GLOBAL_KINETIC_ENERGY", 2.5f);
        b.IntAttribute("states/0", "V7P_NUM_NODES", 4);
    }
    V7plotReader s(dir.file("short.h5").c_str(), "v7hdf5");
    EXPECT_EQ(Get<float>(s, V7P_GLOBAL_KINETIC_ENERGY, At(1), 1), (std::vector<float>{2.5f}));
    const zqtest::Failure missing{2, "State 2 is not in the file, which holds 3 states (states/2 is missing)!"};
    // The comparison covers both the code and the whole text, and the array call below must fail
    // in exactly the same way as this single value.
    EXPECT_EQ(zqtest::FailureOf([&] { s.GetDataFloat(V7P_GLOBAL_KINETIC_ENERGY, At(2)); }), missing);
    EXPECT_EQ(zqtest::FailureOf([&] { s.GetDataVectorArray(V7P_NODE_COORDINATES, At(2)); }), missing);
    bool ok = true;
    Get<float>(s, V7P_GLOBAL_KINETIC_ENERGY, At(3), 1, &ok);
    EXPECT_FALSE(ok);
}

}  // namespace

namespace {

// More datasets than the reader keeps open: every answer stays right after it lets some go.
TEST(ReaderFiles, ManyStatesReadBackAfterTheReaderLetsDatasetsGo) {
    zqtest::TempDir dir("hdf5_many");
    const int states = 600;
    {
        zqtest::Hdf5FileBuilder b(dir.file("many.h5"));
        for (int ist = 0; ist < states; ++ist) {
            b.State(ist, 0);
            // The first value is the state's own number, so an answer taken from another state's
            // dataset shows at once.
            b.FloatDataset("states/" + std::to_string(ist), "V7P_NODE_TEMPERATURE_DIVIDE_TIME",
                           {static_cast<float>(ist), 0.5f});
        }
        b.IntAttribute("states/0", "V7P_NUM_NODES", 2);
    }
    V7plotReader r(dir.file("many.h5").c_str(), "v7hdf5");
    // The first pass reads all 600 states in order. The second goes back to the start and takes
    // every 37th, from 0 to 592, so it asks again for datasets read long before.
    for (int pass = 0; pass < 2; ++pass)
        for (int ist = 0; ist < states; ist += pass == 0 ? 1 : 37)
            ASSERT_EQ(Get<float>(r, V7P_NODE_TEMPERATURE_DIVIDE_TIME, At(ist), 2),
                      (std::vector<float>{static_cast<float>(ist), 0.5f}))
                << ist;
}

}  // namespace

namespace {

// A filter of the test's own that stores data as it is but refuses every read, counting the reads.
constexpr H5Z_filter_t kRefusingFilter = 300;
int g_refusedReads = 0;

// Follows the HDF5 filter contract: the return value is the number of valid bytes, and 0 means
// failure. Writing returns nbytes with the buffer untouched, so the data is stored unchanged.
// Reading sets H5Z_FLAG_REVERSE, is counted and then fails.
size_t RefuseReads(unsigned flags, size_t, const unsigned[], size_t nbytes, size_t*, void**) {
    if ((flags & H5Z_FLAG_REVERSE) == 0) return nbytes;
    ++g_refusedReads;
    return 0;
}

// A damaged item is refused with the same error each time it is asked, and the library is not
// made to read it again.
TEST(ReaderFiles, DamagedItemFailsAlikeWithoutASecondRead) {
    // The fields are positional: the two ones say that the filter both encodes and decodes, and
    // the two null callbacks mean the library applies it without asking whether it suits the
    // dataset.
    const H5Z_class2_t filter = {H5Z_CLASS_T_VERS, kRefusingFilter, 1,       1,
                                 "refuses reads",  nullptr,         nullptr, RefuseReads};
    ASSERT_GE(H5Zregister(&filter), 0);
    File f;
    {
        const hid_t file = H5Fopen(f.dir.file("hand.h5").c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        ASSERT_GE(file, 0);
        // All 12 values form a single chunk. The library runs the filter once per chunk, so one
        // read of the dataset counts as exactly one refusal.
        const hsize_t n = 12, chunk = 12;
        const hid_t space = H5Screate_simple(1, &n, nullptr);
        const hid_t plist = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(plist, 1, &chunk);
        // Mandatory, so the library may not quietly store the chunk without the filter.
        H5Pset_filter(plist, kRefusingFilter, H5Z_FLAG_MANDATORY, 0, nullptr);
        const hid_t set = H5Dcreate2(file, "states/0/V7P_NODE_INITIAL_COORDINATES", H5T_NATIVE_FLOAT, space,
                                     H5P_DEFAULT, plist, H5P_DEFAULT);
        const std::vector<float> coordinates(12, 1.0f);
        EXPECT_GE(H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, coordinates.data()), 0);
        // The dataset goes before the file: by default HDF5 keeps a file open underneath while an
        // object in it is open, and the chunk may still be waiting in the cache to be written.
        H5Dclose(set);
        H5Pclose(plist);
        H5Sclose(space);
        H5Fclose(file);
    }
    V7plotReader r = f.Open();
    g_refusedReads = 0;
    // The dataset was put in states/0 but is asked for at state 1, so the failure is met through
    // the state that state 1 refers to.
    const auto first = zqtest::FailureOf([&] { Get<float>(r, V7P_NODE_INITIAL_COORDINATES, At(1), 12); });
    EXPECT_TRUE(first && first->code == 2) << testing::PrintToString(first);
    EXPECT_EQ(g_refusedReads, 1);
    // The same code and text must come back while the counter stays at 1, which shows that the
    // second answer came from memory and not from the library.
    EXPECT_EQ(zqtest::FailureOf([&] { Get<float>(r, V7P_NODE_INITIAL_COORDINATES, At(1), 12); }), first);
    EXPECT_EQ(g_refusedReads, 1);
    // The rest of the file still answers.
    EXPECT_EQ(Get<int>(r, V7P_PART_IDS, At(1), 2), (std::vector<int>{12, 7}));
    H5Zunregister(kRefusingFilter);
}

// What the reader remembers is bounded: states past the last leave nothing behind, and of many
// damaged items only the most recent failures are kept, each still repeated without a second read.
TEST(ReaderFiles, RememberedFailuresAreBounded) {
    const H5Z_class2_t filter = {H5Z_CLASS_T_VERS, kRefusingFilter, 1,       1,
                                 "refuses reads",  nullptr,         nullptr, RefuseReads};
    ASSERT_GE(H5Zregister(&filter), 0);
    zqtest::TempDir dir("hdf5_bounded");
    // Has 44 more damaged items than the reader remembers, so after one pass over them the first
    // 44 failures must have been dropped. State 0 is among these and the last state is not.
    const int states = static_cast<int>(HDF5ReaderImp::kRememberedFailures) + 44;
    {
        zqtest::Hdf5FileBuilder b(dir.file("damaged.h5"));
        for (int ist = 0; ist < states; ++ist) b.State(ist, 0);
        b.IntAttribute("states/0", "V7P_NUM_NODES", 2);
    }
    {
        const hid_t file = H5Fopen(dir.file("damaged.h5").c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        ASSERT_GE(file, 0);
        const hsize_t n = 2;
        const hid_t space = H5Screate_simple(1, &n, nullptr);
        const hid_t plist = H5Pcreate(H5P_DATASET_CREATE);
        // One chunk holds both values, so the count of refused reads equals the count of datasets
        // read.
        H5Pset_chunk(plist, 1, &n);
        H5Pset_filter(plist, kRefusingFilter, H5Z_FLAG_MANDATORY, 0, nullptr);
        const float values[2] = {1.0f, 2.0f};
        for (int ist = 0; ist < states; ++ist) {
            const std::string path = "states/" + std::to_string(ist) + "/V7P_NODE_TEMPERATURE_DIVIDE_TIME";
            const hid_t set = H5Dcreate2(file, path.c_str(), H5T_NATIVE_FLOAT, space, H5P_DEFAULT, plist, H5P_DEFAULT);
            H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values);
            H5Dclose(set);
        }
        H5Pclose(plist);
        H5Sclose(space);
        H5Fclose(file);
    }
    {
        V7plotReader r(dir.file("damaged.h5").c_str(), "v7hdf5");
        // The count of remembered failures belongs to the HDF5 implementation class, so the cast
        // is needed to reach it.
        const auto* imp = dynamic_cast<const HDF5ReaderImp*>(r.getImp());
        ASSERT_NE(imp, nullptr);
        // Asks for 200000 different states past the end. If each left an entry behind, memory
        // would grow with whatever a host asks for; the count checked after the loop must be zero.
        for (int ist = states; ist < states + 200000; ++ist) {
            float value = -99.0f;
            ASSERT_FALSE(r.GetData(V7P_GLOBAL_KINETIC_ENERGY, reinterpret_cast<char*>(&value), At(ist), false));
        }
        EXPECT_EQ(imp->RememberedFailures(), 0u);
        g_refusedReads = 0;
        for (int ist = 0; ist < states; ++ist) Get<float>(r, V7P_NODE_TEMPERATURE_DIVIDE_TIME, At(ist), 2);
        EXPECT_EQ(g_refusedReads, states);
        EXPECT_EQ(imp->RememberedFailures(), HDF5ReaderImp::kRememberedFailures);
        // The latest failure is repeated from memory; the first, long forgotten, is read again.
        Get<float>(r, V7P_NODE_TEMPERATURE_DIVIDE_TIME, At(states - 1), 2);
        EXPECT_EQ(g_refusedReads, states);
        Get<float>(r, V7P_NODE_TEMPERATURE_DIVIDE_TIME, At(0), 2);
        EXPECT_EQ(g_refusedReads, states + 1);
        EXPECT_EQ(imp->RememberedFailures(), HDF5ReaderImp::kRememberedFailures);
    }
    // The reader's block has ended by now. HDF5 will not unregister a filter that an open dataset
    // still uses, so the reader has to be closed first.
    H5Zunregister(kRefusingFilter);
}

}  // namespace
