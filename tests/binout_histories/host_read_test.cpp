// A host reads branch histories of a builder-made family through the public calls alone.

#include <gtest/gtest.h>

#include "fixtures/binout_element_builder.h"
#include "tests/binout/binout_test_util.h"

using namespace zqtest;
using namespace binouttest;

// Builds a three-state family with shell stresses, shell history variables and a set of amplitudes
// by frequency, then selects one curve from each branch and compares it with the planted numbers.
// Each selection starts with SetBranch and ends with GetYArray, which returns one value per state.
// SetIpt and SetNpl count from 1 while ElementPlanted counts from 0, so SetIpt(3) and SetNpl(2) on
// element 7 are expected at indexes 2 and 1.
TEST(BinoutHostRead, LayeredShellHistoryVariableAndAmplitude) {
    BinoutBuilder b;
    for (int s = 1; s <= 3; ++s) {
        AddEloutState(b, "/elout/shell", s, {{5, 2, 3}, {7, 3, 2}}, {{"sig_xy", true}}, true, false);
        BinoutElement h{4, 2};
        h.nhv = 3;
        AddHistState(b, "/elout/shell_hist", s, {{1, 1}, h}, 12);
        const std::string d = "/nodout_ssd/" + BinoutStateName(6, s) + "/";
        b.Reals(d + "frequency", {10.0 * s});
        std::vector<double> amplitude;
        // Two nodes with nine values each make 18 amplitudes for the single frequency of a state.
        for (int p = 0; p < 18; ++p) amplitude.push_back(BinoutPlanted(s, p, 0));
        b.Reals(d + "amplitude", amplitude);
        b.Reals(d + "angle", std::vector<double>(18, 0.0));
    }
    b.Ints("/nodout_ssd/metadata/uid", {21, 22});
    b.Ints("/nodout_ssd/metadata/n_node", {2});
    b.Ints("/nodout_ssd/metadata/n_mode", {1});
    b.Ints("/nodout_ssd/metadata/nfreq_ssd", {3});
    OpenFamily f(b);
    BinoutReader& r = f.r();
    BinoutStringArray names;
    std::vector<double> y;

    ASSERT_TRUE(r.SetBranch("/elout/shell"));
    ASSERT_TRUE(r.GetComponent(names));
    ASSERT_TRUE(r.SetComponent("sig_xy"));
    ASSERT_TRUE(r.SetId(7u));
    ASSERT_TRUE(r.SetIpt(3));
    ASSERT_TRUE(r.SetNpl(2));
    ASSERT_TRUE(r.GetYArray(y));
    EXPECT_EQ(y, (std::vector<double>{ElementPlanted(1, 7, 2, 1, 0), ElementPlanted(2, 7, 2, 1, 0),
                                      ElementPlanted(3, 7, 2, 1, 0)}));

    ASSERT_TRUE(r.SetBranch("/elout/shell_hist"));
    ASSERT_TRUE(r.GetComponent(names));
    ASSERT_TRUE(r.SetComponent("history2"));
    ASSERT_TRUE(r.SetId(4u));
    ASSERT_TRUE(r.SetIpt(2));
    ASSERT_TRUE(r.GetYArray(y));
    EXPECT_EQ(y, (std::vector<double>{ElementPlanted(1, 4, 1, 0, 2), ElementPlanted(2, 4, 1, 0, 2),
                                      ElementPlanted(3, 4, 1, 0, 2)}));

    ASSERT_TRUE(r.SetBranch("/nodout_ssd"));
    ASSERT_TRUE(r.SetDataSub(1));
    ASSERT_TRUE(r.SetId(22u));
    ASSERT_TRUE(r.SetComponent("translational-y-vel"));
    ASSERT_TRUE(r.GetYArray(y));
    // Node 22 is second in uid, so its nine values start at 9; three displacements and the x
    // velocity come before the y velocity, which gives 9 + 3 + 1 = 13.
    EXPECT_EQ(y, (std::vector<double>{BinoutPlanted(1, 13, 0), BinoutPlanted(2, 13, 0), BinoutPlanted(3, 13, 0)}));
}
