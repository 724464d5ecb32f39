// The typed readers of branches with a layout of their own: subsystems, thermal output, boundary
// and constraint forces, particle vicinity.

#include <gtest/gtest.h>

#include <cmath>

#include "fixtures/failure.h"
#include "typed_test_util.h"

using namespace typedtest;

namespace {

// Opens a planted family and puts typed queries to it, checking the state counts, id lists,
// histories and refusals of branches that store their values in unusual ways. GoogleTest builds a
// new fixture object for each test, so the reader's current directory and selections never carry
// over from one test to another. Within a test, queries share one reader and often one destination
// list. Expected histories come from Planted(position, component), where a planted value is 1000
// times the state plus 10 times the position plus the component. A wrong position, component or
// state therefore shows up as a different number.
struct OwnFamily : ::testing::Test {
    binouttest::OpenFamily f{TypedBuilder()};
    BinoutReader& r() { return f.r(); }
};

// Subsystems are addressed by their number from 1, so number 2 reads position 1 and number 4 is
// refused because the family holds three.
TEST_F(OwnFamily, SubsystemsAreNumbered) {
    EXPECT_EQ(Count(r(), BINOUT_SSSTAT_STATE_NUM), 3);
    EXPECT_EQ(Count(r(), BINOUT_SSSTAT_SUBSYSTEM_NUM), 3);
    std::vector<unsigned int> numbers;
    ASSERT_TRUE(Get(r(), BINOUT_SSSTAT_SUBSYSTEMS, numbers));
    EXPECT_EQ(numbers, (std::vector<unsigned int>{1, 2, 3}));
    std::vector<double> y;
    ASSERT_TRUE(Get(r(), BINOUT_SSSTAT_KINETIC_ENERGY, y, Param(2)));
    EXPECT_EQ(y, Planted(1, zqtest::TypedComponentIndex(BINOUT_SSSTAT_KINETIC_ENERGY)));
    EXPECT_FALSE(Get(r(), BINOUT_SSSTAT_KINETIC_ENERGY, y, Param(4)));
    // Global values ignore the id.
    ASSERT_TRUE(Get(r(), BINOUT_SSSTAT_TIME_STEP, y, Param(3)));
    // Position 0 is expected although the query named subsystem 3; an id applied by mistake would
    // read position 2 instead.
    EXPECT_EQ(y, Planted(0, zqtest::TypedComponentIndex(BINOUT_SSSTAT_TIME_STEP)));
}

// These types share one flat record per state, so the subsystem and the type together give the
// position. The expected positions fit 25 values per subsystem: 33 is 25 + 8 for subsystem 2, and
// 74 is 2 * 25 + 24 for subsystem 3.
TEST_F(OwnFamily, InertiaRecordPositions) {
    struct Case {
        int type;
        int subsystem;
        int position;
    };
    // The offset inside a record does not simply follow the type number. Type 470 is six past 464
    // and sits at offset 6, but 471 is seven past and sits at 8, and 473 is nine past and sits at
    // 12. The cases straddle these jumps, so a plain subtraction would fail here.
    const Case cases[] = {{464, 1, 0}, {470, 1, 6}, {471, 2, 33}, {472, 2, 34}, {473, 1, 12}, {485, 3, 74}};
    for (const Case& c : cases) {
        std::vector<double> y;
        ASSERT_TRUE(Get(r(), c.type, y, Param(c.subsystem))) << c.type;
        EXPECT_EQ(y, Planted(c.position, 0)) << c.type;
    }
    std::vector<double> y;
    // Numbering starts at 1, so subsystem 0 must be refused and not turned into a position before
    // the record.
    EXPECT_FALSE(Get(r(), 471, y, Param(0)));
}

// Two id lists live in this branch, and the type decides which one an id is looked up in. Id 103
// is position 2 for a flux, material 8 is position 1 for the energy change, and 103 asked as a
// material is refused.
TEST_F(OwnFamily, ThermalGroupsAndReductions) {
    EXPECT_EQ(Count(r(), BINOUT_TPRINT_ID_NUM), 3);
    EXPECT_EQ(Count(r(), BINOUT_TPRINT_MAT_IDS_NUM), 2);
    std::vector<unsigned int> ids;
    ASSERT_TRUE(Get(r(), BINOUT_TPRINT_MAT_IDS, ids));
    EXPECT_EQ(ids, (std::vector<unsigned int>{7, 8}));
    std::vector<double> y;
    ASSERT_TRUE(Get(r(), BINOUT_TPRINT_X_FLUX, y, Param(103)));
    EXPECT_EQ(y, Planted(2, 1));
    ASSERT_TRUE(Get(r(), BINOUT_TPRINT_ENERGY_CHANGE, y, Param(8)));
    EXPECT_EQ(y, Planted(1, 7));
    EXPECT_FALSE(Get(r(), BINOUT_TPRINT_ENERGY_CHANGE, y, Param(103)));
    // Temperatures of state 2 (column 1): 2000, 2010, 2020.
    BINOUT_Parameter p = Param();
    p.column = 1;
    double v = 0;
    // The reductions answer a single double, so they go straight to GetData with the address of v
    // instead of through the list helper.
    ASSERT_TRUE(r().GetData(BINOUT_TPRINT_MIN, reinterpret_cast<char*>(&v), p));
    EXPECT_EQ(v, 2000.0);
    ASSERT_TRUE(r().GetData(BINOUT_TPRINT_MAX, reinterpret_cast<char*>(&v), p));
    EXPECT_EQ(v, 2020.0);
    ASSERT_TRUE(r().GetData(BINOUT_TPRINT_NORM, reinterpret_cast<char*>(&v), p));
    // The norm is the square root of a sum of squares and is compared with a rounding tolerance,
    // whereas the minimum and maximum are stored values and must match exactly.
    EXPECT_DOUBLE_EQ(v, std::sqrt(2000.0 * 2000 + 2010.0 * 2010 + 2020.0 * 2020));
    // Past the last state there is no state to read: refused, never a norm of 0 standing in.
    p.column = 3;
    // The value -1 replaces the 2020-sized result left by the earlier calls, so a refused query
    // that still wrote something would be seen.
    v = -1;
    EXPECT_FALSE(r().GetData(BINOUT_TPRINT_MAX, reinterpret_cast<char*>(&v), p));
    EXPECT_EQ(v, -1);
    EXPECT_FALSE(r().GetData(BINOUT_TPRINT_NORM, reinterpret_cast<char*>(&v), p));
    EXPECT_EQ(v, -1);
}

// The second Param argument picks the sub-directory, and the id is then looked up inside it. With
// 22, id 102 is position 1; 23 and 28 are refused for the two different reasons given beside them.
TEST_F(OwnFamily, BoundaryForcesBySubDirectory) {
    std::vector<double> y;
    ASSERT_TRUE(Get(r(), BINOUT_BNDOUT_Y_FORCE, y, Param(102, 22)));
    EXPECT_EQ(y, Planted(1, 1));
    EXPECT_FALSE(Get(r(), BINOUT_BNDOUT_Y_FORCE, y, Param(102, 23)));  // no such sub-directory stored
    EXPECT_FALSE(Get(r(), BINOUT_BNDOUT_Y_FORCE, y, Param(102, 28)));  // a kind of the other range
    // Totals are read at position 0 whatever the id.
    ASSERT_TRUE(Get(r(), BINOUT_BNDOUT_X_TOTAL, y, Param(999, 24)));
    EXPECT_EQ(y, Planted(0, zqtest::TypedComponentIndex(BINOUT_BNDOUT_X_TOTAL)));
    // The resultant is derived state by state from the three force components. For id 103,
    // position 2, state 1 gives the root of 1020² + 1021² + 1022², about 1768.42.
    ASSERT_TRUE(Get(r(), BINOUT_BNDOUT_RESULTANT, y, Param(103, 22)));
    // The size has to be asserted first, since the loop below indexes y by state and would read
    // past the end of a shorter list.
    ASSERT_EQ(y.size(), 3u);
    for (int s = 1; s <= 3; ++s) {
        const double x = zqtest::BinoutPlanted(s, 2, 0), yy = zqtest::BinoutPlanted(s, 2, 1),
                     z = zqtest::BinoutPlanted(s, 2, 2);
        EXPECT_DOUBLE_EQ(y[s - 1], std::sqrt(x * x + yy * yy + z * z));
    }
    EXPECT_EQ(Count(r(), BINOUT_NBNDOUT_ID_NUM, Param(0, 32)), 3);
    ASSERT_TRUE(Get(r(), BINOUT_NBNDOUT_ZMOMENT, y, Param(101, 32)));
    EXPECT_EQ(y, Planted(0, zqtest::TypedComponentIndex(BINOUT_NBNDOUT_ZMOMENT)));
    ASSERT_TRUE(Get(r(), BINOUT_NBNDOUT_ETOTAL, y, Param(101, 32)));
    EXPECT_EQ(y, Planted(0, zqtest::TypedComponentIndex(BINOUT_NBNDOUT_ETOTAL)));
}

// Kind 38 looks up a node id and kind 37 sums over a constraint set. Forces and moments keep
// separate id lists and separate set lists, so an id or set valid for one is refused for the
// other.
TEST_F(OwnFamily, ConstraintForces) {
    EXPECT_EQ(Count(r(), BINOUT_SPCFORC_FORCE_IDS_NUM), 3);
    EXPECT_EQ(Count(r(), BINOUT_SPCFORC_SPC_IDS_NUM), 2);
    std::vector<unsigned int> sets;
    ASSERT_TRUE(Get(r(), BINOUT_SPCFORC_SPC_IDS, sets));
    // Three force records belong to sets 5, 3 and 5, yet the answer names each set once and in
    // ascending order.
    EXPECT_EQ(sets, (std::vector<unsigned int>{3, 5}));
    ASSERT_TRUE(Get(r(), BINOUT_SPCFORC_SPC_MIDS, sets));
    EXPECT_EQ(sets, (std::vector<unsigned int>{7}));
    ASSERT_TRUE(Get(r(), BINOUT_SPCFORC_MOMENT_IDS, sets));
    EXPECT_EQ(sets, (std::vector<unsigned int>{20, 21}));
    std::vector<double> y;
    ASSERT_TRUE(Get(r(), BINOUT_SPCFORC_Y_FORCE, y, Param(12, 38)));
    EXPECT_EQ(y, Planted(2, 1));
    ASSERT_TRUE(Get(r(), BINOUT_SPCFORC_X_MOMENT, y, Param(21, 38)));
    EXPECT_EQ(y, Planted(1, 3));
    EXPECT_FALSE(Get(r(), BINOUT_SPCFORC_X_MOMENT, y, Param(12, 38)));
    EXPECT_FALSE(Get(r(), BINOUT_SPCFORC_X_FORCE, y, Param(12, 0)));  // neither 37 nor 38
    // Sums over a constraint set: set 5 holds records 0 and 2, set 3 record 1, set 7 both moments.
    struct SetCase {
        int type;
        int set;
        std::vector<int> records;
    };
    const SetCase sums[] = {
        {BINOUT_SPCFORC_X_FORCE, 5, {0, 2}}, {BINOUT_SPCFORC_Z_FORCE, 3, {1}}, {BINOUT_SPCFORC_Y_MOMENT, 7, {0, 1}}};
    for (const SetCase& c : sums) {
        // The sums start from zero and add the records of the set state by state. For set 5, state
        // 1 gives 1000 + 1020 plus twice the component index. Each record is narrowed to float
        // before being added in double, which is the arithmetic of summing stored 4-byte reals.
        std::vector<double> want(zqtest::kTypedStates, 0.0);
        for (int s = 1; s <= zqtest::kTypedStates; ++s)
            for (int k : c.records)
                want[s - 1] += static_cast<double>(
                    static_cast<float>(zqtest::BinoutPlanted(s, k, zqtest::TypedComponentIndex(c.type))));
        // Resetting the list keeps the result of the previous set from passing as the answer of
        // this one.
        y = {-1.0};
        ASSERT_TRUE(Get(r(), c.type, y, Param(c.set, 37))) << c.type;
        EXPECT_EQ(y, want) << c.type;
    }
    y = {-1.0};
    EXPECT_FALSE(Get(r(), BINOUT_SPCFORC_X_FORCE, y, Param(4, 37)));   // no such set
    EXPECT_FALSE(Get(r(), BINOUT_SPCFORC_X_MOMENT, y, Param(5, 37)));  // a force set, not a moment set
    // One comparison covers both refusals above: had either call written to the list, the -1 would
    // be gone.
    EXPECT_EQ(y, std::vector<double>{-1.0});
    // The resultant total is read at position 0 even for a negative id, unlike the forces and
    // moments, which need a known id or set.
    ASSERT_TRUE(Get(r(), BINOUT_SPCFORC_Z_RESULTANT, y, Param(-5)));
    EXPECT_EQ(y, Planted(0, 8));
}

// A missing dataset shortens the history here instead of failing the query. The count list has two
// entries against three output times, so the two lists cannot be paired by index.
TEST_F(OwnFamily, ParticleVicinityOutputs) {
    EXPECT_EQ(Count(r(), BINOUT_SPHVICINITY_OUTPUT_NUM), 3);
    EXPECT_EQ(Count(r(), BINOUT_SPHVICINITY_ID_NUM), 2);
    std::vector<double> v;
    ASSERT_TRUE(Get(r(), BINOUT_SPHVICINITY_OUTPUT_TIME, v, Param(2)));
    EXPECT_EQ(v, (std::vector<double>{0.25, 0.5, 0.75}));
    ASSERT_TRUE(Get(r(), BINOUT_SPHVICINITY_COUNT, v, Param(2)));
    EXPECT_EQ(v, (std::vector<double>{201, 203}));  // the output without "count" is skipped
    ASSERT_TRUE(Get(r(), BINOUT_SPHVICINITY_TOTAL_MASS, v, Param(1)));
    EXPECT_EQ(v, (std::vector<double>{1.5, 2.0, 2.5}));  // 4-byte reals, converted
    EXPECT_FALSE(Get(r(), BINOUT_SPHVICINITY_COUNT, v, Param(3)));
}

// A family whose one branch holds no first set is no family IsValid accepts: refused at open.
TEST(OwnFamilyEdges, VicinityWithoutFirstSet) {
    zqtest::BinoutBuilder b;
    b.Reals("/sphvicinity/s00000002/o00000001/count", {1.0}, ZQDA_R8);
    // The exception is thrown while OpenFamily is being constructed, so the construction itself
    // has to sit inside the lambda.
    const auto failure = zqtest::FailureOf<BinoutException>([&] { binouttest::OpenFamily f(b); });
    ASSERT_TRUE(failure);
    const std::string end = "/binout is an archive that holds no binout branch";
    // Between the fixed start and the fixed end of the message lies the path of the opened file,
    // which this test does not know in full; hence the two partial comparisons.
    EXPECT_EQ(failure->text.rfind("File Open Failure! /", 0), 0u) << failure->text;
    // The length check comes first because the subtraction is unsigned: a text shorter than the
    // ending would wrap to a huge offset and make substr throw. The empty string then simply fails
    // the comparison.
    EXPECT_EQ(failure->text.size() > end.size() ? failure->text.substr(failure->text.size() - end.size()) : "", end);
}

}  // namespace

namespace {

// An interface has a master and a slave side, each with its own ids. Interface 1 counts 3 + 2 = 5
// ids over both sides, while the S and M types answer one side. Interfaces 0 and 3 are refused,
// and so is id -1 on an interface that exists.
TEST_F(OwnFamily, ContactInterfaces) {
    EXPECT_EQ(Count(r(), BINOUT_NCFORC_BRANCH_NUM), 4);
    BINOUT_Parameter p = Param();
    p.interface_id = 1;
    EXPECT_EQ(Count(r(), BINOUT_NCFORC_ID_NUM, p), 5);  // both sides of interface 1
    std::vector<unsigned int> ids;
    ASSERT_TRUE(Get(r(), BINOUT_NCFORC_S_IDS, ids, p));
    EXPECT_EQ(ids, (std::vector<unsigned int>{201, 202}));
    ASSERT_TRUE(Get(r(), BINOUT_NCFORC_M_IDS, ids, p));
    EXPECT_EQ(ids, (std::vector<unsigned int>{101, 102, 103}));
    EXPECT_EQ(Count(r(), BINOUT_NCFORC_STATE_NUM, p), 3);
    // The directory is where the last query left the reader, so this check must directly follow
    // the state count.
    EXPECT_EQ(f.pwd(), "/ncforc/m_000001/d000001");  // the first match in listing order
    p.interface_id = 7;
    EXPECT_EQ(Count(r(), BINOUT_NCFORC_S_ID_NUM, p), 3);  // a name longer than 32 characters
    p.interface_id = 0;
    bool answer = true;
    Count(r(), BINOUT_NCFORC_ID_NUM, p, &answer);
    EXPECT_FALSE(answer);
    std::vector<double> y;
    p.interface_id = 1;
    p.id = -1;
    EXPECT_FALSE(Get(r(), BINOUT_NCFORC_X_FORCE, y, p));
    p.interface_id = 3;
    p.id = 101;
    EXPECT_FALSE(Get(r(), BINOUT_NCFORC_X_FORCE, y, p));  // no interface 3
    p.interface_id = 3;
    Count(r(), BINOUT_NCFORC_STATE_NUM, p, &answer);
    EXPECT_FALSE(answer);
}

// The kind selects which part of the branch is read, and some types exist under one kind and not
// another. The node set count is refused under 39 but answered under 40; the normal force is
// refused under 41, where the y force was just read.
TEST_F(OwnFamily, RigidWalls) {
    EXPECT_EQ(Count(r(), BINOUT_RWFORC_ID_NUM, Param(0, 39)), 3);
    std::vector<unsigned int> ids;
    ASSERT_TRUE(Get(r(), BINOUT_RWFORC_IDS, ids, Param(0, 39)));
    EXPECT_EQ(ids, (std::vector<unsigned int>{11, 12, 13}));
    BINOUT_Parameter p = Param(102, 41);
    // Kind 41 needs a wall number beside the id: wall 2 is found, and the same query with wall 3
    // is refused.
    p.wall_no = 2;
    EXPECT_EQ(Count(r(), BINOUT_RWFORC_STATE_NUM, p), 3);
    std::vector<double> y;
    ASSERT_TRUE(Get(r(), BINOUT_RWFORC_Y_FORCE, y, p));
    EXPECT_EQ(y, Planted(1, 2));
    EXPECT_FALSE(Get(r(), BINOUT_RWFORC_NORMAL_FORCE, y, p));  // forces branch only
    p.wall_no = 3;
    EXPECT_FALSE(Get(r(), BINOUT_RWFORC_Y_FORCE, y, p));
    bool answer = true;
    Count(r(), BINOUT_RWFORC_NODESET_NUM, Param(0, 39), &answer);
    EXPECT_FALSE(answer);
    EXPECT_EQ(Count(r(), BINOUT_RWFORC_NODESET_NUM, Param(0, 40)), 3);
    // The id narrows this list to the node set of one entry, 72 for id 103, although the count
    // above is 3.
    ASSERT_TRUE(Get(r(), BINOUT_RWFORC_NODESETS, ids, Param(103, 40)));
    EXPECT_EQ(ids, (std::vector<unsigned int>{72}));
    p = Param(101, 40);
    p.rigidwall_id = -1;
    EXPECT_FALSE(Get(r(), BINOUT_RWFORC_X_FORCE, y, p));
    EXPECT_FALSE(Get(r(), BINOUT_RWFORC_X_FORCE, y, Param(101, 42)));
}

}  // namespace
