/*
 * Pins the binout type table to literal values: how ranges split the numbers, which values carry a
 * component string and how it is spelled, and which role and target each kind of value has. The
 * tests share no state and can run in any order. They look values up by number through
 * FindBinoutType and BinoutComponentOf, so a renumbered or shifted entry shows up as a mismatch at
 * a known number. Enumerators and the parameter struct's size are checked at compile time, the
 * rest at run time.
 */
#include "binout/binout_type_table.h"

#include <zqreader/binout_types.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Walks the ranges in table order with `next` as the only value allowed to start the following
// one. A gap, an overlap or a range out of order breaks the equality: after a range whose last is
// 9, the next must have first 10. With the start at 0 and the end at 1293, the ranges cover 0 to
// 1292 exactly once.
TEST(BinoutTypeTable, EveryValueOnceInClosedRanges) {
    std::size_t count = 0;
    const BinoutTypeRange* ranges = BinoutTypeRanges(count);
    ASSERT_EQ(count, 58u);  // the whole-database pair and 57 branch ranges
    EXPECT_STREQ(ranges[0].word, "NONE");
    int next = 0;
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(ranges[i].first, next) << ranges[i].word;
        EXPECT_LE(ranges[i].first, ranges[i].last) << ranges[i].word;
        next = ranges[i].last + 1;
    }
    EXPECT_EQ(next, 1293);
    for (int v = 0; v < kBinoutTypeCount; ++v) ASSERT_EQ(FindBinoutType(v)->value, v);
    // The values just outside both ends must give null, not a neighbouring entry.
    EXPECT_EQ(FindBinoutType(-1), nullptr);
    EXPECT_EQ(FindBinoutType(1293), nullptr);
}

TEST(BinoutTypeTable, ComponentEntries) {
    int entries = 0, lowest = -1, highest = -1;
    // Values are visited in ascending order, so `lowest` is set once, while it still holds -1, and
    // `highest` ends as the last value with an entry.
    for (int v = 0; v < kBinoutTypeCount; ++v) {
        if (!BinoutComponentOf(v)) continue;
        ++entries;
        if (lowest < 0) lowest = v;
        highest = v;
    }
    EXPECT_EQ(entries, 859);
    EXPECT_EQ(lowest, 10);
    EXPECT_STREQ(BinoutComponentOf(10), "blocked_area");
    EXPECT_EQ(highest, 1286);
    EXPECT_STREQ(BinoutComponentOf(1286), "ICV_Volume");
    // 633 has an entry although it is computed; these have none.
    EXPECT_STREQ(BinoutComponentOf(633), "resultant_force");
    // Most of these lie between the lowest and highest entries, so a component cannot be inferred
    // from a value's position; 1287 and 1292 lie past the last one.
    for (int v : {197, 334, 445, 1254, 579, 795, 464, 485, 599, 601, 1287, 1292})
        EXPECT_EQ(BinoutComponentOf(v), nullptr) << v;
}

TEST(BinoutTypeTable, SpellingsKept) {
    struct Case {
        int value;
        const char* component;
    };
    // Punctuation, spaces and letter case must survive exactly. Component strings are not unique
    // keys: 853, 867 and 883 all give "joint_energy", so a value cannot be recovered from its
    // component alone.
    const Case cases[] = {
        {105, "Trans_ke"},      {254, "coord#"},       {841, "d(phi)_dt"},    {596, "average part temperature"},
        {766, "Ptmp"},          {767, "PDt"},          {111, "pres+"},        {112, "pres-"},
        {1209, "slave+master"}, {853, "joint_energy"}, {867, "joint_energy"}, {883, "joint_energy"},
        {169, "pressure"},      {178, "pressure"},     {188, "pressure"},     {529, "displacement"},
        {534, "displacement"},  {1272, "freq"},        {262, "counts"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(BinoutComponentOf(c.value), nullptr) << c.value;
        EXPECT_STREQ(BinoutComponentOf(c.value), c.component) << c.value;
    }
}

TEST(BinoutTypeTable, EnumeratorNames) {
    static_assert(BINOUT_BRANCH_NUM == 0 && BINOUT_BRANCHES == 1, "");
    static_assert(BINOUT_NODOUT_STATE_NUM == 354, "");
    static_assert(BINOUT_NODOUT_RX_ACCELERATION == 360, "");
    static_assert(BINOUT_DEMFLOW_MFLOW_PLUS == 231, "");
    static_assert(BINOUT_JNTFORC_D_PHI_DT == 841, "");
    // Both values share the component "displacement", so the second enumerator takes a numeric
    // suffix to stay distinct.
    static_assert(BINOUT_DEFORC_DISPLACEMENT == 529 && BINOUT_DEFORC_DISPLACEMENT_2 == 534, "");
    static_assert(BINOUT_PG_STAT_VALUE_42 == 197, "");
    static_assert(BINOUT_DEMTRH_COORD_NUM == 254, "");
    static_assert(BINOUT_ABSTAT_CPM_PRES_MINUS == 112, "");
    static_assert(BINOUT_PG_STAT_PRESSURE_3 == 188, "");
    static_assert(BINOUT_SSSTAT_INERTIA_8 == 471, "");
    static_assert(BINOUT_DBSENSOR_STATE_NUM == 1254, "");
    static_assert(BINOUT_SPHVICINITY_TOTAL_MASS == 1292, "");
    EXPECT_STREQ(FindBinoutType(1209)->name, "SLEOUT_SLAVE_MASTER");
    EXPECT_STREQ(FindBinoutType(596)->name, "TPRINT_AVERAGE_PART_TEMPERATURE");
    std::set<std::string> names;
    // insert reports false in `second` when the name is already present, so a duplicate is
    // reported at the later of the two values.
    for (int v = 0; v < kBinoutTypeCount; ++v) EXPECT_TRUE(names.insert(FindBinoutType(v)->name).second) << v;
}

TEST(BinoutTypeTable, RolesAndTargets) {
    struct Case {
        int value;
        BinoutRole role;
        BinoutTarget target;
    };
    const Case cases[] = {
        {0, BinoutRole::BRANCH_NUM, BinoutTarget::INT},
        {1, BinoutRole::BRANCHES, BinoutTarget::STRINGS},
        {354, BinoutRole::STATE_NUM, BinoutTarget::INT},
        {355, BinoutRole::TIME, BinoutTarget::DOUBLES},
        {621, BinoutRole::ID_NUM, BinoutTarget::INT},
        {622, BinoutRole::IDS, BinoutTarget::UINTS},
        {8, BinoutRole::ID_NUM, BinoutTarget::INT},
        {9, BinoutRole::IDS, BinoutTarget::UINTS},
        {166, BinoutRole::COMPONENTS, BinoutTarget::STRINGS},
        {167, BinoutRole::COMPONENT_NUM, BinoutTarget::INT},
        {262, BinoutRole::INT_HISTORY, BinoutTarget::INTS},
        {629, BinoutRole::INT_HISTORY, BinoutTarget::INTS},
        {633, BinoutRole::DERIVED, BinoutTarget::DOUBLES},
        {579, BinoutRole::DERIVED, BinoutTarget::DOUBLES},
        {795, BinoutRole::DERIVED, BinoutTarget::DOUBLES},
        {334, BinoutRole::HISTORY_VAR, BinoutTarget::DOUBLES},
        {494, BinoutRole::SERIALS, BinoutTarget::UINTS},
        {559, BinoutRole::SERIAL_NUM, BinoutTarget::INT},
        {523, BinoutRole::SPRING_NUM, BinoutTarget::INT},
        {526, BinoutRole::SPRINGS, BinoutTarget::UINTS},
        {981, BinoutRole::SELECTORS, BinoutTarget::UINTS},
        {888, BinoutRole::MODE_NUM, BinoutTarget::INT},
        {889, BinoutRole::FREQUENCIES, BinoutTarget::DOUBLES},
        {1267, BinoutRole::FREQUENCY, BinoutTarget::DOUBLES},
        {600, BinoutRole::REDUCTION, BinoutTarget::DOUBLE},
        {485, BinoutRole::RECORD, BinoutTarget::DOUBLES},
        {1226, BinoutRole::IDS, BinoutTarget::UINTS},
        {1287, BinoutRole::OUTPUT_NUM, BinoutTarget::INT},
        {1291, BinoutRole::OUTPUT_VALUES, BinoutTarget::DOUBLES},
        {197, BinoutRole::NONE, BinoutTarget::NOTHING},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindBinoutType(c.value)->role, c.role) << c.value;
        // The target is derived from the expected role, not from the table's, so a wrong role in
        // the table fails only the check above.
        EXPECT_EQ(TargetOf(c.role), c.target) << c.value;
    }
    // Every value with a component is a history of some kind, and every plain history has one.
    for (int v = 0; v < kBinoutTypeCount; ++v) {
        const BinoutTypeInfo* t = FindBinoutType(v);
        if (t->role == BinoutRole::HISTORY || t->role == BinoutRole::INT_HISTORY) {
            EXPECT_NE(BinoutComponentOf(v), nullptr) << v;
        }
        // The reverse direction also admits DERIVED, for which a component is optional: 633 has
        // one, while 579 and 795 have none.
        if (BinoutComponentOf(v)) {
            EXPECT_TRUE(t->role == BinoutRole::HISTORY || t->role == BinoutRole::INT_HISTORY ||
                        t->role == BinoutRole::DERIVED)
                << v;
        }
    }
}

TEST(BinoutTypeTable, ParameterIsFourteenInts) {
    // Fourteen 4-byte ints leave no room for padding or an extra field, so the memcpy below fills
    // `raw` exactly. Finding 7 at index 13 then shows that data_sub is the last int; adding,
    // removing or reordering fields can break one of the two checks.
    static_assert(sizeof(BINOUT_Parameter) == 14 * 4, "");
    BINOUT_Parameter p{};
    p.data_sub = 7;
    int raw[14];
    std::memcpy(raw, &p, sizeof raw);
    EXPECT_EQ(raw[13], 7);
}

}  // namespace
