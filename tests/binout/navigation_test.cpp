// Branches, state names and the x axis.

#include <gtest/gtest.h>

#include "binout/state_names.h"
#include "tests/binout/binout_test_util.h"

using namespace zqtest;
using namespace binouttest;

namespace {

// Describes a test branch by path, number of states and digits in its state names; the remaining
// fields keep the defaults of the spec unless a test changes them.
BinoutBranchSpec Branch(const std::string& path, int states, int digits = 6) {
    BinoutBranchSpec s;
    s.path = path;
    s.states = states;
    s.digits = digits;
    return s;
}

// The expected x axis for states 1 to n, taken from the same function that gives the planted
// times, so no time is written out by hand.
std::vector<double> Times(int n) {
    std::vector<double> t;
    for (int s = 1; s <= n; ++s) t.push_back(BinoutPlantedTime(s));
    return t;
}

}  // namespace

// Branches in one family may name their states with different widths. The reader has to find the
// width anew on each branch, or it would look for the states of one under the names of another.
TEST(BinoutNavigation, TimesFollowTheBranchStateNames) {
    BinoutBuilder b;
    AddBinoutBranch(b, Branch("/nodout", 12, 6));
    AddBinoutBranch(b, Branch("/demflow", 12, 8));
    // Twelve states with a width of one digit: from state 10 on the number is wider than the
    // width, and those states must still be found.
    AddBinoutBranch(b, Branch("/rcforc", 12, 1));
    OpenFamily f(b);
    struct Case {
        const char* branch;
        int digits;
    } cases[] = {{"/demflow", 8}, {"/rcforc", 1}, {"/nodout", 6}};
    for (const Case& c : cases) {
        ASSERT_TRUE(f.r().SetBranch(c.branch));
        EXPECT_EQ(f.imp().m_stateDigits, c.digits) << c.branch;
        // The 99 must be gone afterwards, because GetXArray replaces the list when it succeeds.
        std::vector<double> x{99.0};
        EXPECT_TRUE(f.r().GetXArray(x));
        EXPECT_EQ(x, Times(12)) << c.branch;
        f.r().SetComponent("x_displacement");
        f.r().SetIdIndex(1);
        std::vector<double> y;
        ASSERT_TRUE(f.r().GetYArray(y)) << c.branch;
        ASSERT_EQ(y.size(), 12u);
        // The state is counted from one and the id index from zero, so y[11] belongs to state 12
        // and the second id.
        EXPECT_EQ(y[11], BinoutPlanted(12, 1, 0)) << c.branch;
    }
}

// Checks which spelling of a state name wins when several could fit, and that zero reports a state
// that is not there.
TEST(BinoutNavigation, ProbeOrderOfStateNames) {
    BinoutBuilder b;
    b.Ints("/a/metadata/ids", {1});  // a branch: what a binout family holds
    b.Ints("/a/d00000001/x", {1});
    b.Ints("/big/metadata/ids", {1});
    // State 1000000 exists in both spellings, since seven digits overflow a six-digit name into
    // "d1000000". Getting "d01000000" back shows that the eight-digit form is tried before the
    // six-digit one.
    b.Ints("/big/d01000000/x", {1});
    b.Ints("/big/d1000000/x", {1});
    OpenFamily f(b);
    std::string name;
    ASSERT_TRUE(f.r().SetBranch("/a"));
    EXPECT_EQ(zqbinout::ProbeStateName(f.imp().m_archive, 1, "", name), 3);
    EXPECT_EQ(name, "d00000001");
    ASSERT_TRUE(f.r().SetBranch("/big"));
    EXPECT_EQ(zqbinout::ProbeStateName(f.imp().m_archive, 1000000, "", name), 3);
    EXPECT_EQ(name, "d01000000");
    EXPECT_EQ(zqbinout::ProbeStateName(f.imp().m_archive, 2, "", name), 0);
    EXPECT_EQ(f.imp().m_stateDigits, 6);  // nothing found names six digits
}

TEST(BinoutNavigation, BranchChangesAndListings) {
    BinoutBuilder b;
    AddBinoutBranch(b, Branch("/elout/shell", 2));
    AddBinoutBranch(b, Branch("/elout/beam", 2));
    OpenFamily f(b);
    BinoutStringArray names;
    ASSERT_TRUE(f.r().SetBranch("/elout"));
    // A name without a leading slash is looked up below the current branch, so this works only
    // after "/elout" was entered.
    ASSERT_TRUE(f.r().SetBranch("shell"));
    EXPECT_EQ(f.imp().m_branch, "/elout/shell");
    // A refused change must leave both the remembered branch and the actual directory as they
    // were; otherwise later reads would mix two places.
    EXPECT_FALSE(f.r().SetBranch("/glstat"));
    EXPECT_EQ(f.imp().m_branch, "/elout/shell");
    EXPECT_EQ(f.pwd(), "/elout/shell");
    ASSERT_TRUE(f.r().SetBranch(".."));
    EXPECT_EQ(f.imp().m_branch, "/elout");
    f.r().GetBranch(names);
    // The second call shows that names are appended and not replaced. Each listing is sorted,
    // though "shell" was added first.
    f.r().GetBranch(names);
    EXPECT_EQ(TextList(names), (std::vector<std::string>{"beam", "shell", "beam", "shell"}));
}

TEST(BinoutNavigation, EightByteTimesAndFrequencyBranches) {
    BinoutBuilder b;
    BinoutBranchSpec r8 = Branch("/glstat", 3);
    r8.realType = ZQDA_R8;
    r8.ids = {};
    b.Reals("/glstat/d000001/time", {0.1}, ZQDA_R8);
    // Zero states keep AddBinoutBranch from adding its own, so the axis consists of the two 8-byte
    // times written by hand.
    r8.states = 0;
    AddBinoutBranch(b, r8);
    b.Reals("/glstat/d000002/time", {0.2}, ZQDA_R8);
    BinoutBranchSpec psd = Branch("/nodout_psd", 3);
    psd.axis = "frequency";
    AddBinoutBranch(b, psd);
    BinoutBranchSpec ssd = Branch("/elout_ssd/shell", 2, 8);
    ssd.axis = "frequency";
    AddBinoutBranch(b, ssd);
    BinoutBranchSpec spcm = Branch("/elout_spcm/shell", 2);  // spectrum branches keep their times
    AddBinoutBranch(b, spcm);
    BinoutBranchSpec noFreq = Branch("/nodfor_ssd", 4);  // states without "frequency"
    AddBinoutBranch(b, noFreq);
    OpenFamily f(b);
    std::vector<double> x;
    ASSERT_TRUE(f.r().SetBranch("/glstat"));
    ASSERT_TRUE(f.r().GetXArray(x));
    // Times pass through float even when stored in 8 bytes: 0.1 comes back as about 0.1000000015,
    // so comparing with the plain double would fail.
    EXPECT_EQ(x, (std::vector<double>{static_cast<float>(0.1), static_cast<float>(0.2)}));
    for (const char* br : {"/nodout_psd", "/elout_ssd/shell", "/elout_spcm/shell"}) {
        ASSERT_TRUE(f.r().SetBranch(br));
        ASSERT_TRUE(f.r().GetXArray(x));
        // The branch is compared as a string because two char pointers would compare addresses. It
        // has 3 states, the others 2.
        EXPECT_EQ(x, Times(br == std::string("/nodout_psd") ? 3 : 2)) << br;
    }
    ASSERT_TRUE(f.r().SetBranch("/nodfor_ssd"));
    ASSERT_TRUE(f.r().GetXArray(x));
    // A missing frequency gives one zero per state and a true answer, unlike a missing time, which
    // makes the call fail.
    EXPECT_EQ(x, std::vector<double>(4, 0.0));
}

// Separates three cases: states without a time are refused, a branch without states has an empty
// axis, and the root has no axis at all.
TEST(BinoutNavigation, StrayEntryCountsAsStateAndMissingTimes) {
    BinoutBuilder b;
    AddBinoutBranch(b, Branch("/nodout", 3));
    b.Ints("/nodout/stray/x", {1});
    b.Ints("/empty/metadata/ids", {1});
    b.Ints("/notime/metadata/ids", {1});
    b.Reals("/notime/d000001/x", {1.0});
    b.Reals("/notime/d000002/x", {1.0});
    OpenFamily f(b);
    std::vector<double> x;
    ASSERT_TRUE(f.r().SetBranch("/nodout"));
    // The stray directory counts as a fourth state, which has no time: the axis is refused, never
    // answered with a made-up time.
    x = {1.0};
    EXPECT_FALSE(f.r().GetXArray(x));
    EXPECT_EQ(x, std::vector<double>{1.0});  // a refusal leaves the list as it was
    ASSERT_TRUE(f.r().SetBranch("/empty"));
    x = {1.0};
    // No states is a valid answer, so the old entry is cleared here, while the refusals in this
    // test leave the list untouched.
    EXPECT_TRUE(f.r().GetXArray(x));
    EXPECT_TRUE(x.empty());
    // Every state holds its time: states without one lost it to damage.
    ASSERT_TRUE(f.r().SetBranch("/notime"));
    EXPECT_FALSE(f.r().GetXArray(x));
    EXPECT_TRUE(x.empty());
    // The root is a folder of branches: it has no time axis of its own.
    ASSERT_TRUE(f.r().SetBranch("/"));
    x = {1.0};
    EXPECT_FALSE(f.r().GetXArray(x));
    EXPECT_EQ(x, std::vector<double>{1.0});
}
