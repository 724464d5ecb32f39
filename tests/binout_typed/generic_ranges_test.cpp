// Every value of every generic range, end to end through GetData on a family the typed builder wrote.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "binout/binout_type_table.h"
#include "binout/typed_query.h"
#include "typed_test_util.h"

using namespace typedtest;

namespace {

// nodout_spcm answers one spectrum value per node, not a history over states: its values are
// proven by its reader's own test.
const std::set<std::string> kOwnLayoutBranches = {"nodout_spcm"};

struct TypedFamily : ::testing::Test {
    binouttest::OpenFamily f{TypedBuilder()};

    // The ids GetId gives on a branch for an id list, through the navigation calls.
    std::vector<unsigned int> IdsOf(const std::string& branch, const std::string& idName) {
        BinoutReaderImp& r = f.imp();
        r.m_archive.Cd("/");
        EXPECT_TRUE(r.SetBranch(branch));
        r.SetIdName(idName);
        std::vector<unsigned int> ids;
        r.GetId(ids);
        return ids;
    }
};

TEST_F(TypedFamily, EveryHistoryReadsItsPlantedComponent) {
    int checked = 0;
    for (const zqbinout::GenericRange& range : zqbinout::GenericRanges()) {
        const std::string branch = range.branch;
        if (branch == "jntforc") continue;
        const std::vector<unsigned int> rangeIds = IdsOf(branch, range.idName);
        ASSERT_GE(rangeIds.size(), 2u) << branch;
        const std::vector<unsigned int> icvIds = IdsOf("icvout", "ICV_ID.");
        for (int type = range.first; type <= range.last; ++type) {
            const BinoutTypeInfo* info = FindBinoutType(type);
            if (info->role != BinoutRole::HISTORY && info->role != BinoutRole::INT_HISTORY) continue;
            if (type >= 529 && type <= 538) continue;  // springs: their own test
            if (branch == "sbtout" && type < 774) continue;
            BinoutReaderImp& imp = f.imp();
            imp.m_archive.Cd("/");
            imp.SetBranch(branch);
            const bool global = zqbinout::IsGlobalType(imp, type);
            const int position = global ? 0 : 1;
            const std::vector<double> expected = Planted(position, zqtest::TypedComponentIndex(type));
            const std::vector<unsigned int>& ids = (type == 1285 || type == 1286) ? icvIds : rangeIds;
            const BINOUT_Parameter p = Param(static_cast<int>(ids[1]));
            if (info->role == BinoutRole::INT_HISTORY) {
                std::vector<int> y;
                ASSERT_TRUE(Get(f.r(), type, y, p)) << type;
                ASSERT_EQ(y.size(), expected.size()) << type;
                for (std::size_t i = 0; i < y.size(); ++i) EXPECT_EQ(y[i], static_cast<int>(expected[i])) << type;
            } else {
                std::vector<double> y{-1.0};
                const bool ok = Get(f.r(), type, y, p);
                if (kOwnLayoutBranches.count(branch)) continue;
                ASSERT_TRUE(ok) << type << " " << info->name;
                EXPECT_EQ(y, expected) << type << " " << info->name;
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 300);  // the loop reached the ranges
}

TEST_F(TypedFamily, HeadsOfEveryGenericRange) {
    for (const zqbinout::GenericRange& range : zqbinout::GenericRanges()) {
        const std::string branch = range.branch;
        if (branch == "jntforc" || branch == "nodout_spcm") continue;
        for (int type = range.first; type <= range.last; ++type) {
            const BinoutRole role = FindBinoutType(type)->role;
            if (role == BinoutRole::STATE_NUM) {
                EXPECT_EQ(Count(f.r(), type), zqtest::kTypedStates) << type;
            } else if (role == BinoutRole::TIME) {
                std::vector<double> x;
                ASSERT_TRUE(Get(f.r(), type, x)) << type;
                if (branch == "nodout_ssd" || branch == "nodout_psd")
                    EXPECT_EQ(x.size(), 3u) << type;
                else
                    EXPECT_EQ(x, (std::vector<double>{0.5, 1.0, 1.5})) << type;
            } else if (role == BinoutRole::ID_NUM) {
                EXPECT_EQ(Count(f.r(), type), 3) << type << " " << branch;
            } else if (role == BinoutRole::COMPONENTS) {
                BinoutStringArray names;
                ASSERT_TRUE(f.r().GetData(static_cast<BINOUT_DataType>(type), reinterpret_cast<char*>(&names), Param()))
                    << type;
                EXPECT_GT(names.size(), 0u) << type;
                EXPECT_EQ(Count(f.r(), type - 1), static_cast<int>(names.size())) << type;
            }
        }
    }
}

TEST_F(TypedFamily, IdListsOfSplitRows) {
    std::vector<unsigned int> ids;
    ASSERT_TRUE(Get(f.r(), BINOUT_ABSTAT_MAT_IDS, ids));
    EXPECT_EQ(ids, (std::vector<unsigned int>{7, 8, 9}));
    ASSERT_TRUE(Get(f.r(), BINOUT_SBTOUT_RETRACTOR_IDS, ids));
    EXPECT_EQ(ids, (std::vector<unsigned int>{301, 302, 303}));
    ASSERT_TRUE(Get(f.r(), BINOUT_ICVOUT_ICV_ID, ids));
    EXPECT_EQ(ids, (std::vector<unsigned int>{501, 502, 503}));
    ASSERT_TRUE(Get(f.r(), BINOUT_NODFOR_LEGEND_IDS, ids));
    EXPECT_EQ(ids, (std::vector<unsigned int>{103, 101, 102}));
    // A belt history by the belt list.
    std::vector<double> y;
    ASSERT_TRUE(Get(f.r(), BINOUT_SBTOUT_BELT_FORCE, y, Param(202, 19)));
    EXPECT_EQ(y, Planted(1, zqtest::TypedComponentIndex(BINOUT_SBTOUT_BELT_FORCE)));
    EXPECT_FALSE(Get(f.r(), BINOUT_SBTOUT_BELT_FORCE, y, Param(102, 19)));
}

TEST_F(TypedFamily, JointsBySubDirectory) {
    EXPECT_EQ(Count(f.r(), BINOUT_JNTFORC_ID_NUM, Param(0, -1)), 3);
    EXPECT_EQ(Count(f.r(), BINOUT_JNTFORC_ID_NUM, Param(0, 34)), 3);
    bool answer = true;
    EXPECT_EQ(Count(f.r(), BINOUT_JNTFORC_ID_NUM, Param(0, 35), &answer), -7);
    EXPECT_FALSE(answer);  // no jntforc/type0
    EXPECT_EQ(Count(f.r(), BINOUT_JNTFORC_ID_NUM, Param(0, 5), &answer), -7);
    EXPECT_FALSE(answer);  // no such sub-directory kind
    EXPECT_EQ(Count(f.r(), BINOUT_JNTFORC_BRANCH_NUM), 1);
    // jntforc holds sub-branches, not states: its count is that of its first sub-branch.
    EXPECT_EQ(Count(f.r(), BINOUT_JNTFORC_STATE_NUM, Param(0, -1)), 3);
}

TEST_F(TypedFamily, WholeDatabaseValuesListTheCurrentDirectory) {
    BinoutStringArray names;
    const int before = Count(f.r(), BINOUT_BRANCH_NUM);
    ASSERT_TRUE(f.r().GetData(BINOUT_BRANCHES, reinterpret_cast<char*>(&names), Param()));
    EXPECT_EQ(static_cast<int>(names.size()), before);
    EXPECT_GT(before, 30);
    // The state count leaves the first state directory of nodout current.
    EXPECT_EQ(Count(f.r(), BINOUT_NODOUT_STATE_NUM), 3);
    EXPECT_EQ(f.pwd(), "/nodout/d000001");
    BinoutStringArray state;
    ASSERT_TRUE(f.r().GetData(BINOUT_BRANCHES, reinterpret_cast<char*>(&state), Param()));
    EXPECT_EQ(Count(f.r(), BINOUT_BRANCH_NUM), static_cast<int>(state.size()));
    EXPECT_EQ(state.size(), zqtest::TypedComponents(354, 380).size() + 1);  // components and time
}

TEST_F(TypedFamily, RefusedQueries) {
    std::vector<double> y{4.0};
    const int outside[] = {-1, 1293, 100000};
    for (int type : outside) {
        int n = -7;
        EXPECT_FALSE(f.r().GetData(static_cast<BINOUT_DataType>(type), reinterpret_cast<char*>(&n), Param()));
        EXPECT_EQ(n, -7);
    }
    EXPECT_FALSE(f.r().GetData(BINOUT_NODOUT_STATE_NUM, nullptr, Param()));
    EXPECT_FALSE(Get(f.r(), BINOUT_PG_STAT_VALUE_42, y));
    EXPECT_FALSE(Get(f.r(), BINOUT_NODOUT_X_DISPLACEMENT, y, Param(999)));
    EXPECT_EQ(y, (std::vector<double>{4.0}));
    f.r().Close();
    EXPECT_FALSE(Get(f.r(), BINOUT_NODOUT_X_DISPLACEMENT, y, Param(101)));
}

TEST_F(TypedFamily, DerivedMatchesTheThreeInputs) {
    std::vector<double> y;
    ASSERT_TRUE(Get(f.r(), BINOUT_TRHIST_PRESSURE, y, Param(2)));
    std::vector<double> a, b, c;
    Get(f.r(), 570, a, Param(2));
    Get(f.r(), 571, b, Param(2));
    Get(f.r(), 572, c, Param(2));
    ASSERT_EQ(y.size(), 3u);
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_DOUBLE_EQ(y[i], -((a[i] + b[i]) + c[i]) / 3.0);
    ASSERT_TRUE(Get(f.r(), BINOUT_RCFORC_RESULTANT_FORCE, y, Param(102)));
    Get(f.r(), 630, a, Param(102));
    Get(f.r(), 631, b, Param(102));
    Get(f.r(), 632, c, Param(102));
    for (std::size_t i = 0; i < y.size(); ++i)
        EXPECT_DOUBLE_EQ(y[i], std::sqrt(a[i] * a[i] + b[i] * b[i] + c[i] * c[i]));
}

TEST_F(TypedFamily, CrossCheckWithNavigationCalls) {
    // The typed history equals what the public navigation calls give for the same selection.
    std::vector<double> typed, nav;
    ASSERT_TRUE(Get(f.r(), BINOUT_SECFORC_TOTAL_MOMENT, typed, Param(103)));
    BinoutReader& r = f.r();
    ASSERT_TRUE(r.SetBranch("/secforc"));
    ASSERT_TRUE(r.SetId(103u));
    ASSERT_TRUE(r.SetComponent("total_moment"));
    ASSERT_TRUE(r.GetYArray(nav));
    EXPECT_EQ(typed, nav);
    std::vector<double> x;
    ASSERT_TRUE(Get(f.r(), BINOUT_SECFORC_TIME, typed));
    ASSERT_TRUE(r.GetXArray(x));
    EXPECT_EQ(typed, x);
}

}  // namespace
