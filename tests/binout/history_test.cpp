// The generic history reader and the readers the typed query uses.

#include <gtest/gtest.h>

#include "binout/history_engine.h"
#include "tests/binout/binout_test_util.h"

using namespace zqtest;
using namespace binouttest;

namespace {

// Expected history of one id position and component, one value per state. States count from 1,
// while position and component count from 0, so Planted(4, 1, 1) is states 1 to 4 of the second
// id's "y_displacement".
std::vector<double> Planted(int states, int position, int component) {
    std::vector<double> v;
    for (int s = 1; s <= states; ++s) v.push_back(BinoutPlanted(s, position, component));
    return v;
}

}  // namespace

// Follows one selection through setters that succeed and setters that fail. Each refusal is
// checked on the reader's own fields, and for the position also by reading the history again,
// since a setter could answer false and still have moved the selection.
TEST(BinoutHistory, GenericReaderByPositionAndId) {
    BinoutBuilder b;
    BinoutBranchSpec spec;
    spec.ids = {10, 20, 20, 30};
    spec.states = 4;
    AddBinoutBranch(b, spec);
    OpenFamily f(b);
    std::vector<double> y;
    ASSERT_TRUE(f.r().SetBranch("/nodout"));
    ASSERT_TRUE(f.r().SetComponent("y_displacement"));
    ASSERT_TRUE(f.r().SetId(20u));  // the first of the duplicates
    EXPECT_EQ(f.imp().m_idIndex, 1u);
    EXPECT_EQ(f.imp().m_id, 20u);
    ASSERT_TRUE(f.r().GetYArray(y));
    EXPECT_EQ(y, Planted(4, 1, 1));
    // 25 lies between stored ids but is not one of them. The lookup must match exactly, and
    // position 1 from SetId(20) stays selected.
    EXPECT_FALSE(f.r().SetId(25u));
    EXPECT_EQ(f.imp().m_idIndex, 1u);
    ASSERT_TRUE(f.r().SetIdIndex(3));
    ASSERT_TRUE(f.r().GetYArray(y));
    EXPECT_EQ(y, Planted(4, 3, 1));
    // Past the id list: no such position, the selection stays where it was.
    EXPECT_FALSE(f.r().SetIdIndex(4));
    EXPECT_EQ(f.imp().m_idIndex, 3u);
    ASSERT_TRUE(f.r().GetYArray(y));
    EXPECT_EQ(y, Planted(4, 3, 1));
    // No such component: false, and the selection stays.
    EXPECT_FALSE(f.r().SetComponent("z_displacement"));
    EXPECT_EQ(f.imp().m_component, "y_displacement");
}

// A later state shorter than the first, or without the component, disagrees with the branch:
// the history is refused, never answered with zeros standing in.
TEST(BinoutHistory, ShortOrMissingLaterStatesAreRefused) {
    // Position 2 fails at state 2, which holds a single value. Position 0 gets past that state
    // with 4 and fails at state 3, which has no "v". State 4 is whole again, so a reader that
    // merely skipped bad states would return a shortened list instead of refusing.
    BinoutBuilder b;
    b.Ints("/nodout/metadata/ids", {1, 2, 3});
    b.Reals("/nodout/d000001/v", {1, 2, 3});
    b.Reals("/nodout/d000002/v", {4});
    b.Reals("/nodout/d000003/other", {1});
    b.Reals("/nodout/d000004/v", {7, 8, 9});
    // Every state gets a time, so the refusals below come from "v" and not from a state that lacks
    // its time.
    for (int s = 1; s <= 4; ++s) b.Reals("/nodout/" + BinoutStateName(6, s) + "/time", {BinoutPlantedTime(s)});
    // A branch with metadata and no states at all: its history is refused too, not answered as an
    // empty list.
    b.Ints("/metaonly/metadata/ids", {1});
    OpenFamily f(b);
    std::vector<double> y;
    ASSERT_TRUE(f.r().SetBranch("/nodout"));
    f.r().SetComponent("v");
    f.r().SetIdIndex(2);
    // A refusal leaves the caller's list as it was.
    y = {5.0};
    EXPECT_FALSE(f.r().GetYArray(y));
    EXPECT_EQ(y, std::vector<double>{5.0});
    f.r().SetIdIndex(0);
    EXPECT_FALSE(f.r().GetYArray(y));
    EXPECT_EQ(y, std::vector<double>{5.0});
    ASSERT_TRUE(f.r().SetBranch("/metaonly"));
    EXPECT_FALSE(f.r().GetYArray(y));
    EXPECT_EQ(y, std::vector<double>{5.0});
}

// Writes the same kind of history in several stored types and reads each back as doubles. The
// integers (5, 41, 42) fit even a signed byte and -3 and -6 are exact in a float, so the loop can
// compare for equality. Only the last check uses a value that loses digits.
TEST(BinoutHistory, StoredTypesPassThroughFourBytes) {
    BinoutBuilder b;
    b.Ints("/x/metadata/ids", {1, 2});
    // Neighbouring floats near 1 are about 1e-7 apart, so the 1e-12 survives in a double but is
    // lost once the value passes through four bytes.
    const double fine = 1.0 + 1e-12;
    struct Case {
        const char* name;
        int type;
        bool real;
    } cases[] = {{"r8", ZQDA_R8, true},  {"i8", ZQDA_I8, false}, {"i1", ZQDA_I1, false},
                 {"i2", ZQDA_I2, false}, {"u4", ZQDA_U4, false}, {"u1", ZQDA_U1, false}};
    for (int s = 1; s <= 2; ++s) b.Reals("/x/" + BinoutStateName(6, s) + "/time", {BinoutPlantedTime(s)});
    for (int s = 1; s <= 2; ++s)
        for (const Case& c : cases) {
            const std::string p = "/x/" + BinoutStateName(6, s) + "/" + c.name;
            if (c.real)
                b.Reals(p, {fine, -3.0 * s}, c.type);
            else
                b.Ints(p, {5, 40 + s}, c.type);
        }
    OpenFamily f(b);
    ASSERT_TRUE(f.r().SetBranch("/x"));
    f.r().SetIdIndex(1);
    std::vector<double> y;
    for (const Case& c : cases) {
        f.r().SetComponent(c.name);
        ASSERT_TRUE(f.r().GetYArray(y)) << c.name;
        const std::vector<double> want = c.real ? std::vector<double>{-3.0, -6.0} : std::vector<double>{41, 42};
        EXPECT_EQ(y, want) << c.name;
    }
    f.r().SetIdIndex(0);
    f.r().SetComponent("r8");
    ASSERT_TRUE(f.r().GetYArray(y));
    EXPECT_EQ(y[0], static_cast<double>(static_cast<float>(fine)));
}

// The id list changes from state to state, so the position has to be looked up anew in each one.
// Id 3 sits at position 1, then 0, then 2, giving 30, 31 and 32. State 4 does not list it and
// contributes 0, unlike a missing component, which refuses the whole history.
TEST(BinoutHistory, ByIdReadsEachStatesOwnIds) {
    BinoutBuilder b;
    b.Ints("/rb/metadata/x", {0});
    b.Ints("/rb/d000001/ids", {5, 3});
    b.Reals("/rb/d000001/v", {50, 30});
    b.Ints("/rb/d000002/ids", {3, 7});
    b.Reals("/rb/d000002/v", {31, 71});
    b.Ints("/rb/d000003/ids", {7, 9, 3});
    b.Reals("/rb/d000003/v", {72, 92, 32});
    b.Ints("/rb/d000004/ids", {9});
    b.Reals("/rb/d000004/v", {93});
    OpenFamily f(b);
    ASSERT_TRUE(f.r().SetBranch("/rb"));
    // Written straight into the fields, past the checks of the public setters: this branch keeps
    // its ids in the states, not in its metadata.
    f.imp().m_id = 3;
    f.imp().m_component = "v";
    std::vector<double> y;
    ASSERT_TRUE(f.imp().ReadComponentHistory(y, "", true));
    EXPECT_EQ(y, (std::vector<double>{30, 31, 32, 0}));
    EXPECT_EQ(f.imp().m_idIndex, 2u);  // the last position found
    EXPECT_EQ(f.pwd(), "/rb");
}

TEST(BinoutHistory, SubdirectoryAndTypedQueryReaders) {
    BinoutBuilder b;
    b.Ints("/ssstat/metadata/systems", {1, 2});
    b.Ints("/glstat/metadata/x", {0});
    for (int s = 1; s <= 3; ++s) {
        // Each state stores two records of 25 values end to end, and every value spells out its
        // origin: state * 1000 + system * 100 + offset.
        std::vector<double> rec;
        for (int sys = 0; sys < 2; ++sys)
            for (int k = 0; k < 25; ++k) rec.push_back(s * 1000 + sys * 100 + k);
        b.Reals("/ssstat/" + BinoutStateName(6, s) + "/subsystem_inertia_info", rec);
        b.Ints("/glstat/" + BinoutStateName(6, s) + "/nzc", {s * 11});
        b.Reals("/glstat/" + BinoutStateName(6, s) + "/bag_data/p", {s * 2.0, s * 3.0});
    }
    OpenFamily f(b);
    BinoutReaderImp& r = f.imp();
    ASSERT_TRUE(r.SetBranch("/ssstat"));
    r.SetComponent("subsystem_inertia_info");
    r.SetIdIndex(1);
    std::vector<double> y{5.0};
    // Offsets within a record run from 0 to 24. With the second record selected, 25 would land on
    // index 50 of 50 values, and 24 on index 49, which holds 1124 in state 1.
    EXPECT_FALSE(r.ReadRecordHistory(y, 25));
    EXPECT_FALSE(r.ReadRecordHistory(y, -1));
    EXPECT_EQ(y, std::vector<double>{5.0});
    ASSERT_TRUE(r.ReadRecordHistory(y, 24));
    EXPECT_EQ(y, (std::vector<double>{1124, 2124, 3124}));
    // The state argument counts from 0, so 2 is the third state. The whole dataset comes back, and
    // index 26 is offset 1 of the second record: 3000 + 100 + 1.
    ASSERT_TRUE(r.ReadStateValues(y, 2));
    EXPECT_EQ(y.size(), 50u);
    EXPECT_EQ(y[26], 3101);
    ASSERT_TRUE(r.SetBranch("/glstat"));
    r.SetComponent("nzc");
    r.SetIdIndex(0);
    std::vector<int> iv;
    ASSERT_TRUE(r.ReadIntHistory(iv));
    EXPECT_EQ(iv, (std::vector<int>{11, 22, 33}));
    // The name has to take effect here for the reads to be refused; with "nzc" still selected they
    // would succeed.
    r.SetComponent("absent");
    // Refused, the lists as they were.
    const std::vector<double> before = y;
    EXPECT_FALSE(r.ReadIntHistory(iv));
    EXPECT_EQ(iv, (std::vector<int>{11, 22, 33}));
    EXPECT_FALSE(r.ReadStateValues(y, 0));
    EXPECT_EQ(y, before);
    r.SetComponent("p");
    r.SetIdIndex(1);
    // The history readers below the lists add to the list they are handed (the lists start each
    // from empty).
    y.clear();
    // The prefix is a folder inside each state, and the final false reads by the selected position
    // instead of by id. Position 1 holds s * 3.0. The reader must still end up back at the branch.
    ASSERT_TRUE(r.ReadComponentHistory(y, "bag_data/", false));
    EXPECT_EQ(y, (std::vector<double>{3, 6, 9}));
    EXPECT_EQ(f.pwd(), "/glstat");
}

// The branch path decides which reader GetYArray runs, so identical data gives different answers
// from row to row.
TEST(BinoutHistory, BranchRowsReachTheirReaders) {
    // Plain layouts on every row: readers that need per-state element lists or group codes refuse,
    // the others read the planted values (the frequency rows find no counts).
    BinoutBuilder b;
    struct Row {
        const char* path;
        bool answer;
        std::vector<double> y;
    };
    const std::vector<double> planted = {BinoutPlanted(1, 0, 0), BinoutPlanted(2, 0, 0)};
    const std::vector<Row> rows = {
        {"/elout/shell_hist", false, {}}, {"/elout/shell", false, {}},        {"/eloutdet/solid", false, {}},
        {"/nodout_ssd", true, {}},        {"/elout_spcm/beam", true, {0.0}},  {"/rbdout", true, planted},
        {"/ncforc/s_1", true, planted},   {"/jntforc/joints", true, planted}, {"/rwforc/forces", true, planted},
        {"/abstat_pbm", true, planted},   {"/pg_stat", true, planted},        {"/cpm_sensor", true, planted},
        {"/abstat_cpm", false, {}},       {"/abstat_cpg", false, {}}};
    for (const Row& r : rows) {
        BinoutBranchSpec s;
        s.path = r.path;
        s.states = 2;
        AddBinoutBranch(b, s);
    }
    OpenFamily f(b);
    for (const Row& r : rows) {
        ASSERT_TRUE(f.r().SetBranch(r.path)) << r.path;
        f.r().SetComponent("x_displacement");
        f.r().SetIdIndex(0);
        std::vector<double> y{1.0};
        EXPECT_EQ(f.r().GetYArray(y), r.answer) << r.path;
        // A true answer replaces the 1.0 put in beforehand, even when the result is an empty list;
        // a refusal leaves it there.
        EXPECT_EQ(y, r.answer ? r.y : std::vector<double>{1.0}) << r.path;
        EXPECT_EQ(f.pwd(), std::string(r.path));
    }
}

TEST(BinoutHistory, EnginePicksFromSeveralStateLists) {
    // A reader that finds its value through two per-state lists at once, as the element readers do.
    BinoutBuilder b;
    b.Ints("/e/metadata/x", {0});
    for (int s = 1; s <= 3; ++s) {
        const std::string d = "/e/" + BinoutStateName(6, s);
        b.Ints(d + "/ids", {7, 8, 9});
        // The middle count varies with the state, so the wanted index moves: 1 + s is 2, 3 and 4,
        // which picks 12, 23 and 34 from "v".
        b.Ints(d + "/nip", {1, s, 2});
        b.Reals(d + "/v", {10.0 * s, 10.0 * s + 1, 10.0 * s + 2, 10.0 * s + 3, 10.0 * s + 4, 10.0 * s + 5});
    }
    OpenFamily f(b);
    ASSERT_TRUE(f.r().SetBranch("/e"));
    zqbinout::HistorySpec spec;
    spec.dataset = "v";
    spec.pick = [](zqbinout::HistoryState& st) {
        const std::vector<int>* ids = st.Ints(6, "ids");
        // The pointer in ids is used again after these calls, so asking for further lists must not
        // move or free one already handed out.
        for (int k = 0; k < 4; ++k) st.Ints(6, "extra" + std::to_string(k));  // more lists on the way
        const std::vector<int>* nip = st.Ints(6, "nip");
        if (!ids || !nip || ids->size() != 3 || nip->size() != 3) return zqbinout::StatePick::Stop();
        // The first point of element 9: after the points of the elements before it.
        return zqbinout::StatePick::At(static_cast<std::size_t>((*nip)[0] + (*nip)[1]));
    };
    std::vector<double> y;
    ASSERT_TRUE(zqbinout::RunHistory(f.imp(), spec, y));
    EXPECT_EQ(y, (std::vector<double>{12, 23, 34}));
    EXPECT_EQ(f.pwd(), "/e");
}
