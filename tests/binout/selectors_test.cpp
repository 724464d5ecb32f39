// Integration-point, layer, nqt, data-sub and frequency-mode lists and choices.

#include <gtest/gtest.h>

#include "tests/binout/binout_test_util.h"

using namespace zqtest;
using namespace binouttest;

namespace {

using List = std::vector<unsigned int>;

// Both ends are included, and a start above the end gives an empty list. The end must stay below
// the largest unsigned int, since the loop condition could otherwise never become false.
List Seq(unsigned int from, unsigned int to) {
    List l;
    for (unsigned int i = from; i <= to; ++i) l.push_back(i);
    return l;
}

}  // namespace

// Callers count from one and the reader stores from zero. The setters must convert, and must touch
// other selections only on the branches where those belong together.
TEST(BinoutSelectors, SettersStoreCountedFromZero) {
    BinoutBuilder b;
    b.Ints("/eloutdet/solid/metadata/x", {0});
    b.Ints("/nodout_psd/metadata/x", {0});
    b.Ints("/nodout_ssd/metadata/x", {0});
    GiveStatesTimes(b);
    OpenFamily f(b);
    BinoutReaderImp& r = f.imp();
    // No branch is chosen yet. Zero becomes -1, which stays distinct from the first point, stored
    // as 0.
    EXPECT_TRUE(f.r().SetIpt(0));
    EXPECT_EQ(r.m_iptIndex, -1);
    EXPECT_TRUE(f.r().SetIpt(3));
    EXPECT_EQ(r.m_iptIndex, 2);
    // The largest input whose stored value still fits a signed int: 0x80000000 less one is
    // 0x7FFFFFFF.
    EXPECT_TRUE(f.r().SetIpt(0x80000000u));
    EXPECT_EQ(r.m_iptIndex, 0x7FFFFFFF);
    // Outside "/eloutdet" choosing a point leaves the data sub alone; on "/eloutdet/solid" below
    // the same call sets it to 1.
    EXPECT_EQ(r.m_dataSub, 0);
    ASSERT_TRUE(f.r().SetBranch("/eloutdet/solid"));
    EXPECT_TRUE(f.r().SetIpt(1));
    EXPECT_EQ(r.m_dataSub, 1);
    EXPECT_TRUE(f.r().SetNpl(2));
    EXPECT_EQ(r.m_nplIndex, 1);
    ASSERT_TRUE(f.r().SetBranch("/nodout_psd"));
    // A value unlike the initial one is planted, so the refused call can be seen to change
    // nothing.
    r.m_freqModeIndex = 4;
    EXPECT_FALSE(f.r().SetFrequencyMode(2));
    EXPECT_EQ(r.m_freqModeIndex, 4);
    ASSERT_TRUE(f.r().SetBranch("/nodout_ssd"));
    // Accepted although this branch stores no mode count, so the setter does not compare the
    // number with a list.
    EXPECT_TRUE(f.r().SetFrequencyMode(2));
    EXPECT_EQ(r.m_freqModeIndex, 1);
}

TEST(BinoutSelectors, IntegrationPointAndLayerLists) {
    BinoutBuilder b;
    b.Ints("/elout/shell/metadata/x", {0});
    b.Ints("/elout/shell/d000001/ids", {1, 2});
    // The elements differ in their number of points. The list runs to 5, so that the points of the
    // fullest element can be chosen.
    b.Ints("/elout/shell/d000001/nip", {5, 3});
    b.Ints("/elout/shell/d000001/npl", {2, 2});
    b.Reals("/elout/shell/d000001/sig_xx", {1, 2});
    b.Reals("/elout/shell/d000001/time", {0.5});
    // The point count is there, yet GetIpt refuses on this branch: the dataset alone is not
    // enough.
    b.Ints("/elout/solid/d000001/nip", {8});
    b.Ints("/elout/solid/metadata/x", {0});
    b.Ints("/elout/shell_hist/metadata/x", {0});
    b.Ints("/elout/shell_hist/d000001/ids", {1, 2});
    b.Ints("/elout/shell_hist/d000001/ndata", {27, 18});
    b.Ints("/elout/beam_hist/metadata/x", {0});
    b.Ints("/elout/beam_hist/d000001/ids", {1, 2});
    b.Ints("/elout/beam_hist/d000001/ndata", {27});  // shorter than the ids
    // The same dataset with the same value is also given to "/elout_ssd/beam", where it must be
    // ignored. Only the shell branch answers with 1 to 4.
    b.Ints("/elout_ssd/shell/metadata/maxint", {4});
    // Lies directly in the branch and not in its metadata, and has to be found there.
    b.Ints("/elout_spcm/beam/beamip", {2});
    b.Ints("/elout_spcm/beam/metadata/x", {0});
    b.Ints("/elout_ssd/beam/metadata/maxint", {4});
    GiveStatesTimes(b);
    OpenFamily f(b);
    struct Case {
        const char* branch;
        bool answer;
        List list;
    } cases[] = {
        {"/elout/shell", true, Seq(1, 5)},      {"/elout/solid", false, {99}},
        {"/elout/shell_hist", true, Seq(1, 3)}, {"/elout/beam_hist", false, {99}},
        {"/elout_ssd/shell", true, Seq(1, 4)},  {"/elout_spcm/beam", true, Seq(1, 2)},
        {"/elout_ssd/beam", false, {99}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(f.r().SetBranch(c.branch));
        // Replaced on success and kept on refusal, so {99} in a row stands for an untouched list.
        List l{99};
        EXPECT_EQ(f.r().GetIpt(l), c.answer) << c.branch;
        EXPECT_EQ(l, c.list) << c.branch;
        EXPECT_EQ(f.pwd(), c.branch);
    }
    ASSERT_TRUE(f.r().SetBranch("/elout/shell"));
    List l;
    ASSERT_TRUE(f.r().GetNpl(l));
    EXPECT_EQ(l, Seq(1, 2));
    ASSERT_TRUE(f.r().SetBranch("/elout/solid"));
    // The solid state has no "npl", so there is no layer list to give.
    EXPECT_FALSE(f.r().GetNpl(l));
}

// Location numbers for integration and nodal points share one dataset, "locats", with the
// integration points first. The nodal part can be found only by skipping the others, so both lists
// depend on the point counts.
TEST(BinoutSelectors, DetailedElementLocations) {
    BinoutBuilder b;
    std::vector<long long> locats;
    // Sixteen numbers from 100 to 115: 8 for "nip" followed by 8 for "nqt". Starting at 100 keeps
    // locations apart from plain counts.
    for (int i = 0; i < 16; ++i) locats.push_back(100 + i);
    b.Ints("/eloutdet/solid/metadata/intsts", {1});
    b.Ints("/eloutdet/solid/metadata/nodsts", {1});
    b.Ints("/eloutdet/solid/d000001/ids", {1});
    b.Ints("/eloutdet/solid/d000001/nip", {8});
    b.Ints("/eloutdet/solid/d000001/nqt", {8});
    b.Ints("/eloutdet/solid/d000001/locats", locats);
    b.Reals("/eloutdet/solid/d000001/sig_xx", {1});
    b.Reals("/eloutdet/solid/d000001/time", {0.5});
    // Nodal flags without any location list: no nqt list.
    b.Ints("/eloutdet/shell/metadata/nodsts", {1});
    b.Ints("/eloutdet/shell/d000001/nip", {2});
    b.Ints("/eloutdet/shell/d000001/nqt", {4});
    // A location list shorter than the points.
    b.Ints("/eloutdet/thickshell/metadata/intsts", {1});
    b.Ints("/eloutdet/thickshell/metadata/nodsts", {1});
    // Two points in each of 3 layers take 6 places in the location list, which puts the nodal part
    // behind them.
    b.Ints("/eloutdet/thickshell/d000001/nip", {2});
    b.Ints("/eloutdet/thickshell/d000001/npl", {3});
    b.Ints("/eloutdet/thickshell/d000001/locats", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    GiveStatesTimes(b);
    OpenFamily f(b);
    BinoutStringArray names;
    ASSERT_TRUE(f.r().SetBranch("/eloutdet/solid"));
    // Listing the components comes first because the element kind is checked right after it as 4.
    // The other branches here skip this call and set the kind by hand.
    ASSERT_TRUE(f.r().GetComponent(names));
    EXPECT_EQ(f.imp().m_elemKind, 4);
    List l;
    ASSERT_TRUE(f.r().GetIpt(l));
    EXPECT_EQ(l, Seq(100, 107));
    ASSERT_TRUE(f.r().GetNqt(l));
    EXPECT_EQ(l, Seq(108, 115));
    // Reset so that the next two calls show the difference: a refused location leaves the data sub
    // at 0, an accepted one moves it.
    f.imp().m_dataSub = 0;
    EXPECT_FALSE(f.r().SetNqt(99));
    EXPECT_EQ(f.imp().m_dataSub, 0);
    // The caller passes a location, not a position. 110 is third in the list 108, 109, 110, so
    // index 2 is stored.
    EXPECT_TRUE(f.r().SetNqt(110));
    EXPECT_EQ(f.imp().m_nqtIndex, 2);
    EXPECT_EQ(f.imp().m_dataSub, 2);
    EXPECT_EQ(f.pwd(), "/eloutdet/solid");

    ASSERT_TRUE(f.r().SetBranch("/eloutdet/shell"));
    f.imp().m_elemKind = 1;
    l = {5};
    EXPECT_FALSE(f.r().GetNqt(l));
    EXPECT_EQ(l, List{5});
    EXPECT_EQ(f.pwd(), "/eloutdet/shell");

    ASSERT_TRUE(f.r().SetBranch("/eloutdet/thickshell"));
    f.imp().m_elemKind = 2;
    EXPECT_FALSE(f.r().GetNqt(l));  // offset 6 + 8 nodal points past 9 locations
    // The list is too short only for the nodal part; the integration points can still be listed.
    ASSERT_TRUE(f.r().GetIpt(l));
    EXPECT_EQ(l, Seq(1, 2));
    EXPECT_EQ(f.pwd(), "/eloutdet/thickshell");
}

// The data subs on offer depend on the branch and on what its states hold, so the same "nfreq_ssd"
// of 3 leads to 1 to 4 on one branch and to 2 and 5 on another.
TEST(BinoutSelectors, DataSubsAndFrequencyModes) {
    BinoutBuilder b;
    b.Ints("/nodfor_ssd/metadata/nfreq_ssd", {3});
    b.Reals("/nodfor_ssd/d000001/amplitude", {1});
    b.Reals("/nodfor_ssd/d000001/angle", {1});
    b.Ints("/nodout_ssd/metadata/nfreq_ssd", {3});
    b.Ints("/nodout_ssd/metadata/n_mode", {3});
    b.Reals("/nodout_ssd/metadata/eig_freq", {1.5, 2.5});  // shorter than n_mode
    // This state name has eight digits, so the width must be found before the data subs can be
    // looked up in the state.
    b.Reals("/nodout_ssd/d00000001/angle", {1});
    // A count of zero is refused, whereas "/glstat", which has no such count, answers true with an
    // empty list.
    b.Ints("/elout_ssd/solid/metadata/nfreq_ssd", {0});
    b.Ints("/glstat/metadata/x", {0});
    GiveStatesTimes(b);
    OpenFamily f(b);
    List l;
    ASSERT_TRUE(f.r().SetBranch("/nodfor_ssd"));
    ASSERT_TRUE(f.r().GetDataSub(l));
    EXPECT_EQ(l, Seq(1, 4));
    EXPECT_TRUE(f.r().SetDataSub(4));
    EXPECT_EQ(f.imp().m_dataSub, 4);
    // 5 is not in the list of this branch, so the earlier choice of 4 stays.
    EXPECT_FALSE(f.r().SetDataSub(5));
    EXPECT_EQ(f.imp().m_dataSub, 4);
    ASSERT_TRUE(f.r().SetBranch("/nodout_ssd"));
    EXPECT_EQ(f.imp().m_stateDigits, 8);
    l.clear();
    ASSERT_TRUE(f.r().GetDataSub(l));
    EXPECT_EQ(l, (List{2, 5}));
    // The old entry is replaced by the two stored frequencies; "n_mode" promises 3, but no third
    // value is made up.
    std::vector<double> freq{9.0};
    ASSERT_TRUE(f.r().GetFrequencyMode(freq));
    EXPECT_EQ(freq, (std::vector<double>{1.5, 2.5}));
    ASSERT_TRUE(f.r().SetBranch("/elout_ssd/solid"));
    EXPECT_FALSE(f.r().GetDataSub(l));
    EXPECT_EQ(f.pwd(), "/elout_ssd/solid");
    ASSERT_TRUE(f.r().SetBranch("/glstat"));
    l.clear();
    EXPECT_TRUE(f.r().GetDataSub(l));
    EXPECT_TRUE(l.empty());
    freq = {9.0};
    // Without modes the call succeeds and leaves the list alone, so a true answer does not mean
    // the list was filled. At the root it is refused.
    EXPECT_TRUE(f.r().GetFrequencyMode(freq));
    EXPECT_EQ(freq, std::vector<double>{9.0});
    ASSERT_TRUE(f.r().SetBranch("/"));
    EXPECT_FALSE(f.r().GetFrequencyMode(freq));
    EXPECT_EQ(f.pwd(), "/");
}

// Eight points but three locations: a partial list would give wrong numbers to the rest, so GetIpt
// must refuse, keep the caller's list and return to the branch.
TEST(BinoutSelectors, SolidLocationsShorterThanItsPoints) {
    BinoutBuilder b;
    b.Ints("/eloutdet/solid/metadata/intsts", {1});
    b.Ints("/eloutdet/solid/d000001/nip", {8});
    b.Ints("/eloutdet/solid/d000001/locats", {1, 2, 3});
    GiveStatesTimes(b);
    OpenFamily f(b);
    ASSERT_TRUE(f.r().SetBranch("/eloutdet/solid"));
    f.imp().m_elemKind = 4;
    List l{5};
    EXPECT_FALSE(f.r().GetIpt(l));
    EXPECT_EQ(l, List{5});
    EXPECT_EQ(f.pwd(), "/eloutdet/solid");
}
