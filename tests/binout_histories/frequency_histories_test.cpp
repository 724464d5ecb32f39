// Frequency-domain histories: position rules as a table, and the readers on planted blocks.

#include <cmath>

#include <gtest/gtest.h>

#include "binout/frequency_positions.h"
#include "tests/binout/binout_test_util.h"
#include "tests/binout_histories/history_test_util.h"

using namespace zqtest;
using namespace zqbinout;
using namespace binouttest;
using namespace historytest;

TEST(BinoutFrequencyPositions, Table) {
    using C = FrequencyClass;
    struct Case {
        const char* what;
        BlockPosition got;
        long long expected;
    };
    // An index from 0, so two whole strides lie before the node or element that is asked for.
    const long long i = 2;
    // In nodout_ssd with 6 components, 9 translational values per node come first for all nodes,
    // then 9 rotational ones per node. For 5 nodes, component 13 of node 2 is 5 * 9 + 2 * 9 + (13
    // - 9) = 67. In elout_ssd shell stresses take 7 values per point, so sig_yy at point 1 is 7 +
    // 1 = 8 within its element. An elout_spcm beam has 6 values plus 5 per point: 6 + 3 * 5 = 21
    // for 3 points, with plastic_eps of point 1 at 6 + 5 + 3 = 14.
    const std::vector<Case> cases = {
        {"nodout_ssd rotational-y-vel, 6 components", NodoutSsdPosition(13, i, 6, 5), i * 9 + 13 + 5 * 9 - 9},
        {"nodout_ssd translational, 3 components", NodoutSsdPosition(4, i, 3, 5), i * 9 + 4},
        {"nodout_ssd rotational, 3 components", NodoutSsdPosition(13, i, 3, 5), -1},
        {"nodout_ssd other count", NodoutSsdPosition(1, i, 4, 5), -1},
        {"nodfor_ssd z-total", NodforSsdPosition(5, 2, 4, 3), 4 * 3 + 8},
        {"nodfor_ssd y-force", NodforSsdPosition(1, 2, 4, 3), 7},
        {"elout_ssd solid eps_xx ncomp 13", EloutSsdPosition(C::kSolid, 6, i, 0, 13, 0, 4), i * 13 + 7},
        {"elout_ssd solid eps_xx ncomp 7", EloutSsdPosition(C::kSolid, 6, i, 0, 7, 0, 4), -1},
        {"elout_ssd shell upper_eps_zx ncomp 45", EloutSsdPosition(C::kShell, 17, i, 1, 45, 3, 4), i * 45 + 43},
        {"elout_ssd shell sig_yy point 2", EloutSsdPosition(C::kShell, 1, i, 1, 45, 3, 4), i * 45 + 8},
        {"elout_ssd shell strain ncomp 21", EloutSsdPosition(C::kShell, 7, i, 0, 21, 3, 4), -1},
        {"elout_ssd thick shell strain", EloutSsdPosition(C::kThickShell, 7, i, 0, 26, 3, 4), i * 26 + 21 + 1},
        {"elout_ssd beam past ncomp", EloutSsdPosition(C::kBeam, 9, i, 0, 6, 0, 4), -1},
        {"elout_ssd small ncomp leaves the block", EloutSsdPosition(C::kShell, 5, 3, 2, 7, 3, 4), -1},
        {"elout_spcm beam plastic_eps", EloutSpcmPosition(C::kBeam, 9, i, 1, 3, 0, 4), i * 21 + 14},
        {"elout_spcm beam without points", EloutSpcmPosition(C::kBeam, 9, i, 0, 0, 0, 4), -1},
        {"elout_psd shell strain", EloutPsdPosition(C::kShell, 8, i, 0, 12, 3, 4), i * 12 + 2},
        {"elout_psd shell stress", EloutPsdPosition(C::kShell, 2, i, 1, 0, 3, 4), i * 21 + 9},
        {"elout_psd strain without count", EloutPsdPosition(C::kSolid, 8, i, 0, 0, 0, 4), -1},
        {"modes of a shell", ModePosition(C::kShell, 1, 2, 4, 3), 9},
        {"hostile counts", EloutPsdPosition(C::kShell, 2, 2147483647, 2147483647, 0, 2147483647, 2147483647), -1},
    };
    // The position is looked at only when it holds, so a refused entry compares as -1 whatever its
    // position field contains.
    for (const Case& c : cases) EXPECT_EQ(c.got.Holds() ? c.got.position : -1, c.expected) << c.what;
    // The class is the branch's last name; a top-level branch, a trailing slash or a name that only
    // begins like a class has none.
    const std::pair<const char*, C> classes[] = {
        {"/elout_ssd", C::kNone},
        {"/elout_psd/thickshell", C::kThickShell},
        {"beam", C::kBeam},
        {"/elout_ssd/shell/", C::kNone},
        {"/elout.ssd.v2/solid", C::kSolid},
        {"/elout_ssd/shell.v2", C::kNone},
        {"a/b.c/thickshell", C::kThickShell},
        {"", C::kNone},
    };
    for (const auto& c : classes) EXPECT_EQ(FrequencyClassOf(c.first), c.second) << c.first;
}

TEST(BinoutFrequencyHistories, NodalBranches) {
    BinoutBuilder b;
    b.Ints("/nodout_ssd/metadata/n_node", {2});
    // Six components mean 18 values per node, 9 translational and 9 rotational, which makes the 36
    // written per block for two nodes.
    b.Ints("/nodout_ssd/metadata/n_disp_comp", {6});
    b.Ints("/nodout_ssd/metadata/n_mode", {2});
    // A block holds three values for each node and then three totals for each group: (3 + 2) * 3 =
    // 15.
    b.Ints("/nodfor_ssd/metadata/n_node", {3});
    b.Ints("/nodfor_ssd/metadata/n_group", {2});
    b.Ints("/nodout_psd/metadata/n_node", {2});
    // This branch gets neither metadata nor states: the count and the values lie directly in it,
    // so its history is a single value.
    b.Ints("/nodout_spcm/n_node", {2});
    b.Reals("/nodout_spcm/vad", Row(0, 18));
    for (int s = 1; s <= 3; ++s) {
        b.Reals(State("/nodout_ssd", s, 8) + "frequency", {10.0 * s});
        b.Reals(State("/nodout_ssd", s, 8) + "amplitude", Row(s, 36, 1));
        b.Reals(State("/nodout_ssd", s, 8) + "angle", Row(s, 36, 2));
        // Eight-digit states: eight-digit mode directories.
        b.Reals(State("/nodout_ssd", s, 8) + "n00000002/translational-x-disp", {s + 0.25, s + 0.5});
        b.Reals(State("/nodfor_ssd", s, 8) + "frequency", {10.0 * s});
        b.Reals(State("/nodfor_ssd", s, 8) + "amplitude", Row(s, 15, 3));
        b.Reals(State("/nodout_psd", s, 8) + "frequency", {10.0 * s});
        b.Reals(State("/nodout_psd", s, 8) + "velocity", Row(s, 6, 4));
    }
    b.Reals(State("/nodout_ssd", 4, 8) + "frequency", {40.0});  // a state without blocks: 0.0
    OpenFamily f(b);
    BinoutReaderImp& r = f.imp();
    std::vector<double> y;
    ASSERT_TRUE(f.r().SetBranch("/nodout_ssd"));
    ASSERT_TRUE(f.r().SetComponent("rotational-y-vel"));
    ASSERT_TRUE(f.r().SetIdIndex(1));
    // The value picks the source: 1 reads the amplitude block, 3 combines amplitude and angle, 5
    // goes to the per-mode directories.
    r.m_dataSub = 1;
    ASSERT_TRUE(f.r().GetYArray(y));
    // Position 31: the 18 translational values of both nodes, the 9 rotational ones of the first
    // node, then 13 - 9 = 4. The fourth state adds the 0.0.
    std::vector<double> expected = At(3, 9 + 13 + 18 - 9, 1);
    expected.push_back(0.0);
    EXPECT_EQ(y, expected);
    // Amplitude times the cosine of the phase in degrees, rounded to a 4-byte real.
    r.m_dataSub = 3;
    ASSERT_TRUE(f.r().GetYArray(y));
    ASSERT_EQ(y.size(), 4u);
    for (int s = 1; s <= 3; ++s) {
        // Both inputs are narrowed to float before the calculation and the product once more after
        // it. The comparison is exact, so the expected value has to round at the same places.
        const double a = static_cast<float>(BinoutPlanted(s, 31, 1)), d = static_cast<float>(BinoutPlanted(s, 31, 2));
        EXPECT_EQ(y[s - 1], static_cast<double>(static_cast<float>(a * std::cos(d * 4.0 * std::atan(1.0) / 180.0))));
    }
    // Per-mode values of node 2; a mode past the last reads mode 0 and stays there.
    r.m_dataSub = 5;
    ASSERT_TRUE(f.r().SetComponent("translational-x-disp"));
    // The directory is named after the node counted from 1, so id index 1 opens n00000002. Its two
    // entries are the modes, and mode 1 gives s + 0.5.
    r.m_freqModeIndex = 1;
    ASSERT_TRUE(f.r().GetYArray(y));
    EXPECT_EQ(y, (std::vector<double>{1.5, 2.5, 3.5, 0.0}));
    r.m_freqModeIndex = 7;
    ASSERT_TRUE(f.r().GetYArray(y));
    EXPECT_EQ(y, (std::vector<double>{1.25, 2.25, 3.25, 0.0}));
    EXPECT_EQ(r.m_freqModeIndex, 0);
    r.m_dataSub = 6;
    // A selection of 6 is answered with true and no values, and the four values of the previous
    // read have to be gone.
    EXPECT_TRUE(f.r().GetYArray(y));
    EXPECT_TRUE(y.empty());
    EXPECT_EQ(f.pwd(), "/nodout_ssd");

    ASSERT_TRUE(f.r().SetBranch("/nodfor_ssd"));
    ASSERT_TRUE(f.r().SetComponent("z-total"));
    ASSERT_TRUE(f.r().SetIdIndex(1));
    r.m_dataSub = 1;
    ASSERT_TRUE(f.r().GetYArray(y));
    // Group totals come after the nodes: 3 nodes * 3 = 9, then 3 for the first group and 2 for z,
    // which is 14, the last of the 15 values.
    EXPECT_EQ(y, At(3, 9 + 3 + 2, 3));
    r.m_dataSub = 7;  // no block of that kind: zeros
    ASSERT_TRUE(f.r().GetYArray(y));
    EXPECT_EQ(y, std::vector<double>(3, 0.0));

    ASSERT_TRUE(f.r().SetBranch("/nodout_psd"));
    ASSERT_TRUE(f.r().SetComponent("z-vel"));
    ASSERT_TRUE(f.r().SetIdIndex(1));
    ASSERT_TRUE(f.r().GetYArray(y));
    // The second node starts at 3 and z is at 2, so this is the last of the six values.
    EXPECT_EQ(y, At(3, 5, 4));
    ASSERT_TRUE(f.r().SetComponent("x-disp"));  // no displacement blocks
    ASSERT_TRUE(f.r().GetYArray(y));
    EXPECT_EQ(y, std::vector<double>(3, 0.0));

    ASSERT_TRUE(f.r().SetBranch("/nodout_spcm"));
    ASSERT_TRUE(f.r().SetComponent("y-vel"));
    ASSERT_TRUE(f.r().SetIdIndex(1));
    ASSERT_TRUE(f.r().GetYArray(y));
    // The second node starts at 9 and y-vel is component 4, so position 13. The planted state is 0
    // because the block belongs to no state.
    EXPECT_EQ(y, (std::vector<double>{BinoutPlanted(0, 13, 0)}));
    EXPECT_EQ(f.pwd(), "/nodout_spcm");
}

TEST(BinoutFrequencyHistories, ElementBranches) {
    BinoutBuilder b;
    b.Ints("/elout_ssd/solid/metadata/n_elem", {3});
    b.Ints("/elout_ssd/solid/metadata/ncomp", {13});
    b.Ints("/elout_ssd/solid/metadata/n_mode", {2});
    b.Ints("/elout_ssd/shell/metadata/n_elem", {2});
    // Seven values hold the stresses of the single point and leave no room for strains, so a
    // strain asked of this branch comes back as zeros.
    b.Ints("/elout_ssd/shell/metadata/ncomp", {7});
    b.Ints("/elout_ssd/shell/metadata/maxint", {1});
    b.Ints("/elout_spcm/beam/n_elem", {2});
    b.Ints("/elout_spcm/beam/beamip", {3});
    // Two beams of 6 + 3 * 5 = 21 values each.
    b.Reals("/elout_spcm/beam/stress", Row(0, 42));
    b.Ints("/elout_psd/shell/metadata/n_elem", {2});
    b.Ints("/elout_psd/shell/metadata/maxint", {2});
    // These counts fix the block sizes written below: 2 elements * 12 strains = 24, and 2 elements
    // * 2 points * 7 stresses = 28.
    b.Ints("/elout_psd/shell/metadata/n_strns_comp", {12});
    for (int s = 1; s <= 3; ++s) {
        b.Reals(State("/elout_ssd/solid", s, 6) + "frequency", {10.0 * s});
        b.Reals(State("/elout_ssd/solid", s, 6) + "amplitude", Row(s, 39));
        // Six-digit states go with six-digit element directories, and n000003 belongs to the
        // element at index 2.
        b.Reals(State("/elout_ssd/solid", s, 6) + "n000003/sig_xx", {s + 0.25, s + 0.5});
        b.Reals(State("/elout_ssd/shell", s, 8) + "frequency", {10.0 * s});
        b.Reals(State("/elout_ssd/shell", s, 8) + "amplitude", Row(s, 14));
        b.Reals(State("/elout_psd/shell", s, 8) + "frequency", {10.0 * s});
        b.Reals(State("/elout_psd/shell", s, 8) + "strain", Row(s, 24, 1));
        b.Reals(State("/elout_psd/shell", s, 8) + "stress", Row(s, 28, 2));
    }
    // Gives the parent directory a metadata of its own, so that /elout_ssd can be entered as a
    // branch whose last name is no element class.
    b.Reals("/elout_ssd/metadata/n_elem", {1});
    OpenFamily f(b);
    BinoutReaderImp& r = f.imp();
    std::vector<double> y;
    // Writes index, point and dataSub after SetBranch, because entering a branch starts it from
    // its own selection. The history is returned by value, so a later read does not change an
    // earlier result.
    auto read = [&](const char* branch, const char* component, unsigned id, int ipt, int dataSub) {
        EXPECT_TRUE(f.r().SetBranch(branch));
        EXPECT_TRUE(f.r().SetComponent(component));
        r.m_idIndex = id;
        r.m_iptIndex = ipt;
        r.m_dataSub = dataSub;
        // The -1.0 would show up in the result if a read answered true without touching y.
        y.assign(1, -1.0);
        EXPECT_TRUE(f.r().GetYArray(y));
        EXPECT_EQ(f.pwd(), std::string(branch));
        return y;
    };
    // In a record of 13 values the strains begin at 7, behind the stresses: 2 * 13 + 7 = 33.
    EXPECT_EQ(read("/elout_ssd/solid", "eps_xx", 2, 0, 1), At(3, 2 * 13 + 7));
    // No mode is chosen in this test, so the first of the two entries, s + 0.25, is expected.
    EXPECT_EQ(read("/elout_ssd/solid", "sig_xx", 2, 0, 5), (std::vector<double>{1.25, 2.25, 3.25}));
    EXPECT_EQ(read("/elout_ssd/shell", "lower_eps_xx", 1, 0, 1), std::vector<double>(3, 0.0));
    EXPECT_EQ(read("/elout_ssd/shell", "sig_zz", 1, 4, 1), At(3, 7 + 2));  // the point clamps to 0
    EXPECT_EQ(r.m_iptIndex, 0);
    EXPECT_EQ(read("/elout_spcm/beam", "plastic_eps", 1, 1, 1), (std::vector<double>{BinoutPlanted(0, 21 + 14, 0)}));
    // The upper strains fill the second half of the 12 values: 12 for the first element, then 6.
    EXPECT_EQ(read("/elout_psd/shell", "upper_eps_xx", 1, 0, 1), At(3, 12 + 6, 1));
    // An element takes 2 points * 7 = 14 stresses, so element 1, point 1 and sig_xy at 3 give
    // position 24.
    EXPECT_EQ(read("/elout_psd/shell", "sig_xy", 1, 1, 1), At(3, 14 + 7 + 3, 2));
    // Without an element class no position rule applies: the call answers true and y ends up
    // empty, without the -1.0.
    EXPECT_TRUE(read("/elout_ssd", "sig_xx", 0, 0, 1).empty());
}
