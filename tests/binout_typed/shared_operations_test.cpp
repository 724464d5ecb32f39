// Operations every typed reader shares, on small families built for each case.

#include <gtest/gtest.h>

#include "binout/typed_query.h"
#include "typed_test_util.h"

using namespace typedtest;
using zqtest::BinoutBranchSpec;
using zqtest::BinoutBuilder;

namespace {

// Checks the rules the typed readers have in common: how ids become positions, how derived values
// are formed, and what a refusal leaves behind. Tests build a small family with Branch,
// PlantRcforc or direct builder calls, open it, and query it through Count and Get. In a branch
// made by Branch, the order of the ids gives the position and the order of the components gives
// the component index, the two arguments of Planted. Lists often start with a value no answer
// would contain, so that an untouched destination can be told from a written one.
BinoutBranchSpec Branch(const std::string& path, std::vector<std::string> components,
                        std::vector<long long> ids = {101, 102, 103}, int states = 3) {
    BinoutBranchSpec s;
    s.path = path;
    s.components = std::move(components);
    s.ids = std::move(ids);
    s.states = states;
    return s;
}

// rcforc forces 3, 4 and 0 of id 1 at three states; without `firstZ` the first state lacks its
// z_force.
void PlantRcforc(BinoutBuilder& b, bool firstZ = true) {
    b.Ints("/rcforc/metadata/ids", {1});
    for (int s = 1; s <= 3; ++s) {
        const std::string d = "/rcforc/" + zqtest::BinoutStateName(6, s) + "/";
        b.Reals(d + "time", {0.5 * s});
        b.Reals(d + "x_force", {3});
        b.Reals(d + "y_force", {4});
        // Leaving z_force out of the first state makes the three force histories disagree in
        // length; with it, the resultant is 5 from 3, 4 and 0.
        if (firstZ || s > 1) b.Reals(d + "z_force", {0});
    }
}

// The "irot" flags split the springs by position: 0 is translational, and both 1 and 2 count as
// rotational. Flags 0, 1, 0, 2 over ids 11 to 14 give 11 and 13 on one side and 12 and 14 on the
// other.
TEST(TypedShared, SpringSplitAndHistories) {
    BinoutBuilder b;
    b.Ints("/deforc/metadata/irot", {0, 1, 0, 2});
    zqtest::AddBinoutBranch(b, Branch("/deforc", {"displacement", "resultant_force"}, {11, 12, 13, 14}));
    binouttest::OpenFamily f(b);
    EXPECT_EQ(Count(f.r(), BINOUT_DEFORC_TRANSLATIONAL_NUM), 2);
    EXPECT_EQ(Count(f.r(), BINOUT_DEFORC_ROTATIONAL_NUM), 2);
    std::vector<unsigned int> ids{99};
    ASSERT_TRUE(Get(f.r(), BINOUT_DEFORC_TRANSLATIONAL, ids));
    EXPECT_EQ(ids, (std::vector<unsigned int>{11, 13}));
    ASSERT_TRUE(Get(f.r(), BINOUT_DEFORC_ROTATIONAL, ids));
    EXPECT_EQ(ids, (std::vector<unsigned int>{12, 14}));
    std::vector<double> y{-1};
    // A rotational spring has no translational values: true, an empty history (the file holds
    // nothing for it), never the list as it was.
    EXPECT_TRUE(Get(f.r(), BINOUT_DEFORC_RESULTANT_FORCE, y, Param(12)));
    EXPECT_TRUE(y.empty());
    // Both resultant types read the same stored component; they differ in which springs they
    // answer for, so spring 12 has values here and none just above.
    ASSERT_TRUE(Get(f.r(), BINOUT_DEFORC_RESULTANT_FORCE_2, y, Param(12)));
    EXPECT_EQ(y, Planted(1, 1));
    ASSERT_TRUE(Get(f.r(), BINOUT_DEFORC_DISPLACEMENT, y, Param(13)));
    EXPECT_EQ(y, Planted(2, 0));
    // An id the branch does not hold is a refusal, in contrast to spring 12, which exists and
    // answers true with an empty list.
    EXPECT_FALSE(Get(f.r(), BINOUT_DEFORC_DISPLACEMENT, y, Param(77)));
}

TEST(TypedShared, DerivedValuesNeedEqualLengths) {
    BinoutBuilder b;
    // trhist: sx, sy, sz of one tracer; sz lacks the first state, so its history is empty.
    b.Ints("/trhist/metadata/num_tracer", {1});
    for (int s = 1; s <= 3; ++s) {
        const std::string d = "/trhist/" + zqtest::BinoutStateName(6, s) + "/";
        b.Reals(d + "time", {0.5 * s});
        b.Reals(d + "fiop", {1});
        b.Reals(d + "sx", {1.0 * s});
        b.Reals(d + "sy", {2.0});
        // The gap has to be at the first state. Two later states do hold sz, yet the history comes
        // out empty and not two values long.
        if (s > 1) b.Reals(d + "sz", {3.0});
        b.Reals(d + "x_force", {3});
        b.Reals(d + "y_force", {4});
        b.Reals(d + "z_force", {0});
    }
    PlantRcforc(b);
    binouttest::OpenFamily f(b);
    std::vector<double> y{42};
    ASSERT_TRUE(Get(f.r(), BINOUT_RCFORC_RESULTANT_FORCE, y, Param(1)));
    EXPECT_EQ(y, (std::vector<double>{5, 5, 5}));
    // Lengths 3, 3 and 0: false, the destination as it was.
    EXPECT_FALSE(Get(f.r(), BINOUT_TRHIST_PRESSURE, y, Param(1)));
    // The list still holds the rcforc resultant from the successful query above, which shows that
    // the refused one did not clear it.
    EXPECT_EQ(y, (std::vector<double>{5, 5, 5}));
}

// A true answer is exactly the list its ids and lengths say; a false one leaves the caller's
// destination (a list or a count) as it was.
TEST(TypedShared, ListsAreWholeOrLeftAsTheyWere) {
    // One family carries three separate kinds of damage or absence: too few flags, a component
    // missing at the first state, and a component never stored.
    BinoutBuilder b;
    // Four springs, but "irot" sorts only three of them.
    b.Ints("/deforc/metadata/irot", {0, 1, 0});
    zqtest::AddBinoutBranch(b, Branch("/deforc", {"displacement"}, {11, 12, 13, 14}));
    // rcforc: the first state's z_force is missing, so the three histories differ in length.
    PlantRcforc(b, false);
    zqtest::AddBinoutBranch(b, Branch("/sphout", {"neigh"}));
    binouttest::OpenFamily f(b);

    for (int type : {BINOUT_DEFORC_TRANSLATIONAL_NUM, BINOUT_DEFORC_ROTATIONAL_NUM}) {
        bool answer = true;
        // With no flag for the fourth spring neither count can be right, so both types are
        // refused. The -7 is a count the reader never wrote, not an error code from it.
        EXPECT_EQ(Count(f.r(), type, Param(), &answer), -7) << type;
        EXPECT_FALSE(answer) << type;
    }
    for (int type : {BINOUT_DEFORC_TRANSLATIONAL, BINOUT_DEFORC_ROTATIONAL}) {
        std::vector<unsigned int> ids{99};
        EXPECT_FALSE(Get(f.r(), type, ids)) << type;
        EXPECT_EQ(ids, std::vector<unsigned int>{99}) << type;
    }
    std::vector<double> y{42};
    EXPECT_FALSE(Get(f.r(), BINOUT_RCFORC_RESULTANT_FORCE, y, Param(1)));
    EXPECT_EQ(y, std::vector<double>{42});

    // An integer history the branch does not hold.
    std::vector<int> values{9};
    // The branch is there and id 103 is valid, so the refusal comes from the missing "act"
    // component alone.
    EXPECT_FALSE(Get(f.r(), BINOUT_SPHOUT_ACT, values, Param(103)));
    EXPECT_EQ(values, std::vector<int>{9});
}

// x_force of the last state retyped from six 4-byte reals to three 8-byte ones (the same bytes):
// the x history of the fourth to sixth ids cannot be read there, while their y and z histories
// hold every state. Lengths that disagree are damage: refused, the caller's list as it was, never
// true with nothing written.
TEST(TypedShared, DerivedValuesOfARetypedComponentAreRefused) {
    // Six 4-byte reals and three 8-byte reals both take 24 bytes, so the byte size alone does not
    // reveal the change. The last state then has x values for positions 0 to 2, while ids 40 and
    // 60 sit at positions 3 and 5.
    BinoutBuilder b;
    b.Ints("/rcforc/metadata/ids", {10, 20, 30, 40, 50, 60});
    for (int s = 1; s <= 3; ++s) {
        const std::string d = "/rcforc/" + zqtest::BinoutStateName(6, s) + "/";
        b.Reals(d + "time", {0.5 * s});
        if (s < 3)
            b.Reals(d + "x_force", {3, 3, 3, 3, 3, 3});
        else
            b.Reals(d + "x_force", {3, 3, 3}, ZQDA_R8);
        b.Reals(d + "y_force", {4, 4, 4, 4, 4, 4});
        b.Reals(d + "z_force", {0, 0, 0, 0, 0, 0});
    }
    binouttest::OpenFamily f(b);
    for (int id : {40, 60}) {
        SCOPED_TRACE(id);
        std::vector<double> y{42};
        EXPECT_FALSE(Get(f.r(), BINOUT_RCFORC_RESULTANT_FORCE, y, Param(id)));
        EXPECT_EQ(y, (std::vector<double>{42}));
        // Repeated with a list that starts empty, because there an unchanged list looks just like
        // an empty history; the false answer is what tells them apart.
        std::vector<double> empty;
        EXPECT_FALSE(Get(f.r(), BINOUT_RCFORC_RESULTANT_FORCE, empty, Param(id)));
        EXPECT_TRUE(empty.empty());
    }
    // An id whose three histories are whole still answers.
    std::vector<double> y;
    ASSERT_TRUE(Get(f.r(), BINOUT_RCFORC_RESULTANT_FORCE, y, Param(20)));
    // Id 20 is position 1, which the shortened last state still covers, and the 8-byte value there
    // combines with the 4-byte ones to the same 5.
    EXPECT_EQ(y, (std::vector<double>{5, 5, 5}));
}

TEST(TypedShared, PartnerNamesOfDbfsi) {
    BinoutBuilder b;
    zqtest::AddBinoutBranch(b, Branch("/dbfsi", {"pleak", "flux"}));
    binouttest::OpenFamily f(b);
    std::vector<double> y;
    ASSERT_TRUE(Get(f.r(), BINOUT_DBFSI_MOUT, y, Param(102)));
    EXPECT_EQ(y, Planted(1, 0));
    ASSERT_TRUE(Get(f.r(), BINOUT_DBFSI_OBSOLETE, y, Param(103)));
    EXPECT_EQ(y, Planted(2, 1));
    ASSERT_TRUE(Get(f.r(), BINOUT_DBFSI_FLUX, y, Param(101)));
    EXPECT_EQ(y, Planted(0, 1));
    EXPECT_FALSE(Get(f.r(), BINOUT_DBFSI_FX, y, Param(101)));
}

// The component name is built from the number in ihv, padded to two digits: 7 reads "hv07" and 12
// reads "hv12". Both widths are tested because an unpadded "hv7" would not be found.
TEST(TypedShared, HistoryVariableNames) {
    BinoutBuilder b;
    b.Ints("/traleh/metadata/iop", {101, 102});
    zqtest::AddBinoutBranch(b, Branch("/traleh", {"hv07", "hv12"}, {101, 102}));
    binouttest::OpenFamily f(b);
    BINOUT_Parameter p = Param(102);
    p.ipt = 1;
    p.ihv = 7;
    std::vector<double> y;
    ASSERT_TRUE(Get(f.r(), BINOUT_TRALEH_HISTORY_VAR, y, p));
    EXPECT_EQ(y, Planted(1, 0));
    p.ihv = 12;
    ASSERT_TRUE(Get(f.r(), BINOUT_TRALEH_HISTORY_VAR, y, p));
    EXPECT_EQ(y, Planted(1, 1));
    p.id = 5;
    EXPECT_FALSE(Get(f.r(), BINOUT_TRALEH_HISTORY_VAR, y, p));
}

// Interfaces flagged as single-sided have no master values, so the position of an id is its index
// less the flagged interfaces before it.
TEST(TypedShared, SingleSidedInterfaces) {
    struct Case {
        std::vector<long long> flags;
        int id;
        bool answer;
        int position;
    };
    // With flags 0, 1, 0, id 103 has index 2 but position 1, because 102 is skipped. In the second
    // case 101 is itself flagged and is refused, so its position of -1 is never used. In the last
    // case no flags are stored, and 102 keeps its plain index 1.
    const Case cases[] = {
        {{0, 1, 0}, 103, true, 1},
        {{1, 0}, 101, false, -1},
        {{1, 0, 0}, 103, true, 1},
        {{}, 102, true, 1},
    };
    for (const Case& c : cases) {
        BinoutBuilder b;
        // The dataset is left out altogether when there are no flags, which is a different case
        // from one filled with zeros.
        if (!c.flags.empty()) b.Ints("/sleout/metadata/single_sided", c.flags);
        zqtest::AddBinoutBranch(b, Branch("/sleout", {"master"}));
        binouttest::OpenFamily f(b);
        std::vector<double> y;
        EXPECT_EQ(Get(f.r(), BINOUT_SLEOUT_MASTER, y, Param(c.id)), c.answer) << c.id;
        if (c.answer) {
            EXPECT_EQ(y, Planted(c.position, 0)) << c.id;
        }
    }
}

// Global types read position 0 whatever the id, and -3 is used because it matches nothing a lookup
// could find. Types of the same branch can still differ: the frequency answers for -3, while the
// pressure needs a real id.
TEST(TypedShared, GlobalTypes) {
    BinoutBuilder b;
    zqtest::AddBinoutBranch(b, Branch("/glstat", {"kinetic_energy", "stonewall_energy"}));
    zqtest::AddBinoutBranch(b, Branch("/dbbemac", {"freq", "pres"}));
    zqtest::AddBinoutBranch(b, Branch("/sleout", {"total_energy"}));
    binouttest::OpenFamily f(b);
    std::vector<double> y;
    ASSERT_TRUE(Get(f.r(), BINOUT_GLSTAT_KINETIC_ENERGY, y, Param(-3)));
    EXPECT_EQ(y, Planted(0, 0));
    ASSERT_TRUE(Get(f.r(), BINOUT_GLSTAT_STONEWALL_ENERGY, y, Param(3)));  // stonewalls 1 to n
    EXPECT_EQ(y, Planted(2, 1));
    EXPECT_EQ(Count(f.r(), BINOUT_GLSTAT_WALL_NUM), 3);
    ASSERT_TRUE(Get(f.r(), BINOUT_DBBEMAC_FREQUENCY, y, Param(-3)));
    EXPECT_EQ(y, Planted(0, 0));
    ASSERT_TRUE(Get(f.r(), BINOUT_DBBEMAC_PRES, y, Param(102)));
    EXPECT_EQ(y, Planted(1, 1));
    EXPECT_FALSE(Get(f.r(), BINOUT_DBBEMAC_PRES, y, Param(-3)));
    ASSERT_TRUE(Get(f.r(), BINOUT_SLEOUT_TOTAL_ENERGY, y, Param(-3)));
    EXPECT_EQ(y, Planted(0, 0));
}

TEST(TypedShared, SelectIdByKind) {
    BinoutBuilder b;
    // The metadata lists use separate number ranges, so a kind that searched the wrong list would
    // find nothing instead of passing by chance.
    b.Ints("/secforc/metadata/types", {0, 1, 6});
    b.Ints("/secforc/metadata/mat_ids", {7, 8, 9});
    b.Ints("/secforc/metadata/pid", {17, 18, 19});
    b.Ints("/secforc/metadata/legend_ids", {27, 28, 29});
    b.Ints("/secforc/metadata/side", {0, 1, 1});
    b.Ints("/secforc/metadata/node_id", {37, 38, 39});
    b.Ints("/secforc/metadata/group_id", {47, 48, 49});
    // Id 101 is planted twice on purpose, at positions 0 and 2. The id alone is ambiguous, and the
    // types or sides list has to decide between the two.
    zqtest::AddBinoutBranch(b, Branch("/secforc", {"x_force"}, {101, 102, 101}));
    binouttest::OpenFamily f(b);
    struct Case {
        int kind;
        int id;
        bool answer;
        int position;
    };
    // Kinds 17 and 18 tell the two entries of 101 apart by side: side 1 gives position 2 and side
    // 0 gives position 0. Kinds 12, 14, 16, 42 and 43 search another list altogether, as when 18
    // is found in "pid" at position 1. Kind 0 compares plain ids, and the last case fails because
    // 103 is not among them.
    const Case cases[] = {
        {5, 101, true, 0},  {6, 102, true, 1}, {10, 101, true, 2}, {7, 101, false, -1}, {11, 102, true, 1},
        {12, 9, true, 2},   {14, 18, true, 1}, {16, 27, true, 0},  {13, 9, false, -1},  {17, 101, true, 2},
        {18, 101, true, 0}, {42, 38, true, 1}, {43, 49, true, 2},  {0, 102, true, 1},   {99, 103, false, -1},
    };
    for (const Case& c : cases) {
        std::vector<double> y;
        EXPECT_EQ(Get(f.r(), BINOUT_SECFORC_X_FORCE, y, Param(c.id, c.kind)), c.answer) << c.kind;
        if (c.answer) {
            EXPECT_EQ(y, Planted(c.position, 0)) << c.kind;
        }
    }
    // An id and side that are not there: refused, never the history of another entity.
    std::vector<double> y{1.0};
    EXPECT_FALSE(Get(f.r(), BINOUT_SECFORC_X_FORCE, y, Param(555, 17)));
}

// Kind 54 passes a part and an extra number along with the id. The test looks at what the reader's
// implementation keeps after the query, since the history by itself would not show that part and
// extra had been taken over.
TEST(TypedShared, IdAndPartSelection) {
    BinoutBuilder b;
    b.Ints("/secforc/metadata/pid", {17, 18});
    zqtest::AddBinoutBranch(b, Branch("/secforc", {"x_force"}, {101, 102}));
    binouttest::OpenFamily f(b);
    BINOUT_Parameter p = Param(102, 54);
    p.part_id = 18;
    p.extra = 2;
    std::vector<double> y;
    ASSERT_TRUE(Get(f.r(), BINOUT_SECFORC_X_FORCE, y, p));
    EXPECT_EQ(f.imp().m_partId, 18);
    EXPECT_EQ(f.imp().m_extra, 2);
    // Id 102 and part 18 both stand at position 1, so this is the index of the matching entry,
    // counted from 0.
    EXPECT_EQ(f.imp().m_idIndex, 1u);
    p.id = 5;
    EXPECT_FALSE(Get(f.r(), BINOUT_SECFORC_X_FORCE, y, p));
}

// State directories may number their states with different widths, and the reader has to find the
// width from the branch itself. Each count is followed at once by a look at the directory it left
// the reader in, because the next query moves it.
TEST(TypedShared, StateCountAndNaming) {
    BinoutBuilder b;
    zqtest::AddBinoutBranch(b, Branch("/nodout", {"x_displacement"}, {1}, 100));
    BinoutBranchSpec eight = Branch("/matsum", {"mass"}, {1}, 2);
    eight.digits = 8;
    zqtest::AddBinoutBranch(b, eight);
    // Twelve states outgrow the single digit, so names of two lengths occur. In text order "d10"
    // comes before "d2", but the history read back further down must run by state number.
    BinoutBranchSpec one = Branch("/swforc", {"axial"}, {1}, 12);
    one.digits = 1;
    zqtest::AddBinoutBranch(b, one);
    b.Ints("/curvout/metadata/ids", {1});
    binouttest::OpenFamily f(b);
    EXPECT_EQ(Count(f.r(), BINOUT_NODOUT_STATE_NUM), 100);
    EXPECT_EQ(f.pwd(), "/nodout/d000001");
    EXPECT_EQ(Count(f.r(), BINOUT_MATSUM_STATE_NUM), 2);
    EXPECT_EQ(f.pwd(), "/matsum/d00000001");
    EXPECT_EQ(Count(f.r(), BINOUT_SWFORC_STATE_NUM), 12);
    EXPECT_EQ(f.pwd(), "/swforc/d1");
    std::vector<double> y;
    ASSERT_TRUE(Get(f.r(), BINOUT_MATSUM_MASS, y, Param(1)));
    EXPECT_EQ(y, Planted(0, 0, 2));
    ASSERT_TRUE(Get(f.r(), BINOUT_SWFORC_AXIAL, y, Param(1)));
    EXPECT_EQ(y, Planted(0, 0, 12));
    // Only "metadata": no states.
    EXPECT_EQ(Count(f.r(), BINOUT_CURVOUT_STATE_NUM), 0);
    // A branch without states answers 0, whereas a branch that does not exist is refused; the flag
    // is what separates the two.
    bool answer = true;
    Count(f.r(), BINOUT_ICVOUT_STATE_NUM, Param(), &answer);
    EXPECT_FALSE(answer);  // no such branch
}

// Integer histories follow the same position and component rule as the real ones. Id 103 is
// position 2 and "neigh" component 0, so state 1 reads 1000 + 20 + 0 = 1020.
TEST(TypedShared, IntegerHistoryWithoutDatasetFails) {
    BinoutBuilder b;
    zqtest::AddBinoutBranch(b, Branch("/sphout", {"neigh"}));
    binouttest::OpenFamily f(b);
    std::vector<int> v{9};
    ASSERT_TRUE(Get(f.r(), BINOUT_SPHOUT_NEIGH, v, Param(103)));
    EXPECT_EQ(v, (std::vector<int>{1020, 2020, 3020}));
    EXPECT_FALSE(Get(f.r(), BINOUT_SPHOUT_ACT, v, Param(103)));
}

}  // namespace
