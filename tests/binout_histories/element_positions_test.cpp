// Position rules of the element branches, without an archive.

#include <gtest/gtest.h>

#include "binout/element_positions.h"

using namespace zqbinout;

namespace {

// One call of DetailPosition and its expected result. nip, npl and nqt hold one count per element;
// element, ipt, layer and nqtIndex count from 0. In the table kind 1 is a shell, 2 a thick shell
// and 4 a solid, while dataSub 1 asks for integration points and 2 for nodal values.
struct DetailCase {
    const char* what;
    int kind, dataSub;
    DetailFlags flags;
    Counts nip, npl, nqt;
    std::size_t element;
    long long ipt, layer, nqtIndex;
    long long expected;
};

}  // namespace

TEST(BinoutElementPositions, DetailTable) {
    const DetailFlags both{1, 1, 0, 0}, integration{1, 0, 0, 0}, nodalOnly{0, 1, 0, 0}, none{};
    const DetailFlags nodalNoPoints{0, 1, 0, 0};
    // With both flags a shell stores, for each point, its layers and then its nodal values. With 2
    // points, 3 layers and 4 nodal values an element takes 2 * (3 + 4) = 14, so element 1, point
    // 1, layer 2 is 14 + 7 + 2 = 23. A thick shell has 8 nodal values after its points: 2 * 3 + 8
    // = 14. Solid nodal values follow the points of all elements: 8 + 8 + 8 + 3 = 27.
    const std::vector<DetailCase> cases = {
        {"solid points", 4, 1, both, {8, 8, 1}, {}, {}, 2, 0, 0, 0, 16},
        {"solid nodal after all points", 4, 2, both, {8, 8}, {}, {8, 8}, 1, 0, 0, 3, 27},
        {"solid nodal only", 4, 2, nodalNoPoints, {8, 8}, {}, {8, 8}, 1, 0, 0, 3, 11},
        {"shell both", 1, 1, both, {2, 2}, {3, 3}, {4, 4}, 1, 1, 2, 0, 23},
        {"shell integration only", 1, 1, integration, {2, 2}, {3, 3}, {4, 4}, 1, 1, 2, 0, 11},
        {"shell nodal in both", 1, 2, both, {2, 2}, {3, 3}, {4, 4}, 1, 1, 0, 2, 14 + 7 + 3 + 2},
        {"shell nodal only", 1, 2, nodalOnly, {2, 2}, {3, 3}, {4, 4}, 1, 1, 0, 2, 8 + 4 + 2},
        {"shell no flags", 1, 1, none, {2, 2}, {3, 3}, {4, 4}, 1, 1, 2, 0, 0},
        {"thick shell both first", 2, 1, both, {2}, {3}, {}, 0, 1, 1, 0, 4},
        {"thick shell both second", 2, 1, both, {2, 2}, {3, 3}, {}, 1, 1, 1, 0, 18},
        {"thick shell nodal both", 2, 2, both, {2, 2}, {3, 3}, {}, 1, 0, 0, 5, 14 + 6 + 5},
        {"thick shell nodal only", 2, 2, nodalOnly, {2, 2}, {3, 3}, {}, 1, 0, 0, 5, 13},
        {"thick shell nodal point 8", 2, 2, nodalOnly, {2, 2}, {3, 3}, {}, 1, 0, 0, 8, kNoValue},
        {"short nip", 1, 1, both, {2}, {3, 3}, {4, 4}, 1, 0, 0, 0, kListShort},
        {"solid short nqt", 4, 2, both, {8, 8}, {}, {8}, 1, 0, 0, 0, kListShort},
        {"point past the element", 4, 1, both, {8, 2, 1}, {}, {}, 1, 2, 0, 0, kNoValue},
        {"SetIpt(0) stores -1", 1, 1, integration, {2, 2}, {3, 3}, {4, 4}, 1, -1, 0, 0, kNoValue},
        {"layer past the element", 1, 1, integration, {2, 2}, {3, 1}, {4, 4}, 1, 0, 1, 0, kNoValue},
        {"other kind", 3, 1, both, {}, {}, {}, 0, 0, 0, 0, 0},
    };
    for (const DetailCase& c : cases) {
        DetailSelection sel;
        sel.kind = c.kind;
        sel.dataSub = c.dataSub;
        sel.element = c.element;
        sel.ipt = c.ipt;
        sel.layer = c.layer;
        sel.nqt = c.nqtIndex;
        // Takes the longer list as the element count, so a list that was cut short is noticed: nip
        // {2} beside npl {3, 3} gives n = 2, and element 1 has no nip entry.
        const std::size_t n = c.kind == 4 && c.dataSub == 2 ? c.nqt.size() > c.nip.size() ? c.nqt.size() : c.nip.size()
                              : c.npl.size() > c.nip.size() ? c.npl.size()
                                                            : c.nip.size();
        EXPECT_EQ(DetailPosition(sel, c.flags, &c.nip, &c.npl, &c.nqt, n), c.expected) << c.what;
    }
}

TEST(BinoutElementPositions, MendedHistFormulasMatchUniformOnes) {
    // Uniform elements: the per-element sums give what the first element's stride gives.
    const Counts ndata = {27, 27, 27}, nhist = {12, 12, 12};
    // 27 is 3 points of 9 stress values and 12 is 3 points of 4 variables, so the last round,
    // element 2 and point 2, expects 8 * 9 + 4 = 76 and 24 + 8 + 2 = 34.
    for (std::size_t e = 0; e < 3; ++e)
        for (long long ipt = 0; ipt < 3; ++ipt) {
            EXPECT_EQ(HistStressPosition(ndata, e, ipt, 4), (static_cast<long long>(e) * 3 + ipt) * 9 + 4);
            EXPECT_EQ(HistVariablePosition(ndata, nhist, e, ipt, 2), static_cast<long long>(e) * 12 + ipt * 4 + 2);
        }
    // Different point counts: the selected element's own offset.
    EXPECT_EQ(HistStressPosition({9, 27, 18}, 2, 1, 3), 36 + 9 + 3);
    // The 18 values of element 2 mean 2 points, so its 4 variables are 2 per point; 2 + 9 passes
    // over the elements before it.
    EXPECT_EQ(HistVariablePosition({9, 27, 18}, {2, 9, 4}, 2, 1, 1), 2 + 9 + 2 + 1);
    // No points: no value, no division by zero; a point past the element's own: no value.
    EXPECT_EQ(HistStressPosition({0, 9}, 0, 0, 1), kNoValue);
    EXPECT_EQ(HistVariablePosition({0, 9}, {0, 3}, 0, 0, 1), kNoValue);
    // An element without points adds nothing to the offset even if its variable count says 5, so
    // element 1 starts at 0.
    EXPECT_EQ(HistVariablePosition({0, 9}, {5, 3}, 1, 0, 1), 1);
    EXPECT_EQ(HistStressPosition({9, 9}, 1, 1, 1), kNoValue);
    // Strain stride from the record length.
    EXPECT_EQ(HistStrainPosition(36, 3, 2, 11), 35);
    EXPECT_EQ(HistStrainPosition(18, 3, 2, 5), 17);
    // 18 values for 3 elements give 6 each, so 5 is the last component and 6 is already outside.
    EXPECT_EQ(HistStrainPosition(18, 3, 2, 6), kNoValue);
    EXPECT_EQ(HistStrainPosition(18, 0, 0, 0), kNoValue);
}

TEST(BinoutElementPositions, HostileCountsGiveNoValue) {
    const Counts huge(8, 2147483647);
    // Each element would hold about 4.6e18 values, so the sum over the seven before the last
    // passes the range of a 64-bit integer. The answer is no value, not a wrapped position.
    EXPECT_EQ(LayerPosition(huge, huge, 7, 0, 0), kNoValue);
    EXPECT_EQ(PointPosition({-5, 3}, 1, 0), kNoValue);
    EXPECT_EQ(LayerPosition({3, 2}, {2, 2}, 1, 1, 1), 6 + 2 + 1);
}
