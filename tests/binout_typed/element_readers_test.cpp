// Element, frequency-domain and airbag typed readers: heads equal what the navigation calls give,
// and the gates by id_kind and data_sub refuse before anything is read.

#include <gtest/gtest.h>

#include "typed_test_util.h"

using namespace typedtest;

namespace {

struct SampleFamily : ::testing::Test {
    static zqtest::BinoutBuilder Build() {
        zqtest::BinoutBuilder b;
        zqtest::AddBinoutSampleBranches(b, 3);
        return b;
    }
    binouttest::OpenFamily f{Build()};
    BinoutReader& r() { return f.r(); }

    std::vector<unsigned int> NavList(const char* branch, bool (BinoutReader::*get)(std::vector<unsigned int>&)) {
        std::vector<unsigned int> list;
        EXPECT_TRUE(r().SetBranch(branch));
        (r().*get)(list);
        return list;
    }
};

TEST_F(SampleFamily, EloutHeadsByClass) {
    const BINOUT_Parameter shell = Param(0, 2);
    std::vector<double> times;
    ASSERT_TRUE(Get(r(), BINOUT_ELOUT_TIME, times, shell));
    std::vector<double> navTimes;
    r().GetXArray(navTimes);  // the branch the query left
    EXPECT_EQ(times, navTimes);
    EXPECT_FALSE(times.empty());
    std::vector<unsigned int> list;
    ASSERT_TRUE(Get(r(), BINOUT_ELOUT_IPTS, list, shell));
    EXPECT_EQ(list, NavList("/elout/shell", &BinoutReader::GetIpt));
    ASSERT_TRUE(Get(r(), BINOUT_ELOUT_NPLS, list, shell));
    EXPECT_EQ(list, NavList("/elout/shell", &BinoutReader::GetNpl));
    EXPECT_EQ(Count(r(), BINOUT_ELOUT_NPL_NUM, shell), static_cast<int>(list.size()));
    ASSERT_TRUE(Get(r(), BINOUT_ELOUT_IDS, list, shell));
    EXPECT_EQ(list, NavList("/elout/shell", &BinoutReader::GetId));
    std::vector<double> y{-1};
    EXPECT_FALSE(Get(r(), BINOUT_ELOUT_SIG_XX, y, Param(1, 5)));  // no element class 5
    BINOUT_Parameter strain = Param(1, 1);
    strain.data_sub = 8;
    EXPECT_FALSE(Get(r(), BINOUT_ELOUT_EPS_XX, y, strain));  // beams have no strain surfaces
    strain.id_kind = 2;
    strain.data_sub = 3;
    EXPECT_FALSE(Get(r(), BINOUT_ELOUT_EPS_XX, y, strain));  // neither lower nor upper
    EXPECT_EQ(y, (std::vector<double>{-1}));
}

TEST_F(SampleFamily, EloutdetGates) {
    EXPECT_EQ(Count(r(), BINOUT_ELOUTDET_STATE_NUM, Param(0, 48)), 3);
    std::vector<unsigned int> list;
    ASSERT_TRUE(Get(r(), BINOUT_ELOUTDET_NQTS, list, Param(0, 48)));
    EXPECT_EQ(list, NavList("/eloutdet/solid", &BinoutReader::GetNqt));
    bool answer = true;
    Count(r(), BINOUT_ELOUTDET_STATE_NUM, Param(0, 52), &answer);
    EXPECT_FALSE(answer);
    std::vector<double> y;
    EXPECT_FALSE(Get(r(), BINOUT_ELOUTDET_LOWER_SIG_XX, y, Param(1, 48)));  // nodal averages only
    BINOUT_Parameter p = Param(1, 48);
    p.data_sub = 2;
    EXPECT_FALSE(Get(r(), BINOUT_ELOUTDET_SIG_XX, y, p));  // no such point kind
    p.data_sub = 7;
    p.nqt = 12345;
    EXPECT_FALSE(Get(r(), BINOUT_ELOUTDET_SIG_XX, y, p));  // nqt value not in the list
}

TEST_F(SampleFamily, FrequencyHeads) {
    BINOUT_Parameter p = Param();
    p.data_sub = 1;
    BinoutStringArray names;
    ASSERT_TRUE(r().GetData(BINOUT_NODOUT_SSD_COMPONENTS, reinterpret_cast<char*>(&names), p));
    EXPECT_GT(names.size(), 0u);
    p.data_sub = 0;
    bool answer = true;
    Count(r(), BINOUT_NODOUT_SSD_COMPONENT_NUM, p, &answer);
    EXPECT_FALSE(answer);  // nodal responses need a data sub-kind 1 to 5
    std::vector<double> modes;
    ASSERT_TRUE(Get(r(), BINOUT_NODOUT_SSD_FREQUENCIES, modes));
    std::vector<double> nav;
    r().SetBranch("/nodout_ssd");
    r().GetFrequencyMode(nav);
    EXPECT_EQ(modes, nav);
    std::vector<double> y;
    p.data_sub = 1;
    EXPECT_FALSE(Get(r(), BINOUT_NODOUT_SSD_MOD_CTR_RX, y, p));        // per-mode values need 5
    EXPECT_FALSE(Get(r(), BINOUT_ELOUT_SSD_SIG_XX, y, Param(1, 43)));  // not an element class of the family
    EXPECT_FALSE(Get(r(), BINOUT_ELOUT_SSD_EPS_XX, y, Param(1, 44)));  // solids only
}

TEST_F(SampleFamily, AirbagGates) {
    std::vector<double> y{-1};
    EXPECT_FALSE(Get(r(), BINOUT_ABSTAT_CPM_INFLATOR_E, y, Param(1, 53)));  // bag values only
    EXPECT_FALSE(Get(r(), BINOUT_ABSTAT_CPM_NT_SPECIES, y, Param(1, 52)));  // species values only
    EXPECT_FALSE(Get(r(), BINOUT_ABSTAT_CPG_AREA, y, Param(1, 65)));
    EXPECT_FALSE(Get(r(), BINOUT_ABSTAT_CPG_PART_AREAS, y, Param(1, 64)));
    EXPECT_FALSE(Get(r(), BINOUT_PG_STAT_VALUE_42, y, Param(1)));
    EXPECT_EQ(y, (std::vector<double>{-1}));
}

}  // namespace
