/*
 * Reads thick-shell results back from a small planted family and checks which record words answer
 * an item at a given integration point. TshellModel lays out the records; the first test follows
 * stresses, plastic strain, surface strains and connectivity through them, and the second changes
 * the request or the model until the reader has to refuse. The strain item gives ipt a meaning of
 * its own, so its valid range differs from that of the stresses.
 */
#include "element_test_support.h"

using namespace zqtest;
using zqfix::kTshell;
using zqfix::Planted;
using zqfix::PlantedNode;

namespace {

// Two integration points of G = 7 and the two surface strains: 26 words. A shell whose record
// size announces strain words.
zqfix::ElementFamilySpec TshellModel() {
    zqfix::ElementFamilySpec s;
    s.numTshells = 2;
    // Two points of 7 words take words 0 to 13, and two surface strains of 6 take words 14 to 25.
    s.tshellWords = 26;
    s.shellPoints = 2;
    s.numShells = 1;
    s.shellWords = 14 + 12;
    return s;
}

}  // namespace

TEST(ThickShellItems, EveryItemPicksItsWords) {
    Family f(TshellModel());
    EXPECT_EQ(f.Int(V7P_NUM_TSHELL), 2);
    EXPECT_EQ(f.Int(V7P_TSHELL_MAXINT), 2);
    struct Case {
        int type, ipt;
        int first, words;
    } cases[] = {
        {V7P_TSHELL_STRESS, 1, 7, 6},
        {V7P_TSHELL_EFFECTIVE_PLASTIC_STRAIN, 1, 13, 1},
        {V7P_TSHELL_STRAIN, 1, 14, 6},
        {V7P_TSHELL_STRAIN, 2, 20, 6},
    };
    // For stresses ipt counts points from 0, so ipt 1 starts at word 7. For strains ipt 1 is the
    // inner surface at word 14 and ipt 2 the outer one at word 20.
    for (const auto& c : cases) {
        const auto got = f.Get<float>(c.type, At(1, c.ipt), 2 * c.words);
        for (int e = 0; e < 2; ++e)
            for (int k = 0; k < c.words; ++k)
                EXPECT_EQ(got[e * c.words + k], Planted(1, kTshell, e, c.first + k)) << c.type;
    }
    // The mean strain is not stored: ipt 0 averages the two surfaces, component k coming from
    // words 14 + k and 20 + k.
    const auto mean = f.Get<float>(V7P_TSHELL_STRAIN, At(1, 0), 12);
    for (int e = 0; e < 2; ++e)
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(mean[e * 6 + k], 0.5f * (Planted(1, kTshell, e, 14 + k) + Planted(1, kTshell, e, 20 + k)));
    const auto conn = f.Get<V7P_Tshell>(V7P_TSHELL_CONNECTIVITY_MAT, V7P_Parameter(), 2);
    for (int e = 0; e < 2; ++e) {
        for (int k = 0; k < 8; ++k) EXPECT_EQ(conn[e].nodes[k], PlantedNode(kTshell, e, k));
        // A thick shell fills eight of the node slots, and the last two must read 0.
        EXPECT_EQ(conn[e].nodes[8], 0);
        EXPECT_EQ(conn[e].nodes[9], 0);
        EXPECT_EQ(conn[e].mat, 1);
    }
}

TEST(ThickShellItems, Refusals) {
    Family f(TshellModel());
    // The model has states 0 and 1 and points 0 and 1, so index 2 is the first one out of range.
    // For strains ipt 2 is still valid and 3 is refused, with a different text from that for a
    // negative ipt.
    const ErrorCase cases[] = {
        {V7P_TSHELL_STRESS, At(-1, 0), "needs ist, ipt!", 3},
        {V7P_TSHELL_STRESS, At(2, 0), "ist exceeds range!", 3},
        {V7P_TSHELL_STRESS, At(0, 2), "V7P_TSHELL_STRESS: ipt exceeds range!", 3},
        {V7P_TSHELL_HISTORY_VAR, At(0, 0, 0), "V7P_TSHELL_HISTORY_VAR: no tshell history var in database!", 3},
        {V7P_TSHELL_STRAIN, At(0, 3),
         "V7P_TSHELL_STRAIN needs ipt = 0, 1, 2\nipt = 0: mean strain\nipt = 1: inner surface strain\n"
         "ipt = 2: outer surface strain",
         3},
        {V7P_TSHELL_STRAIN, At(0, -1),
         "V7P_TSHELL_STRAIN needs ist, ipt!\nipt = 0: mean strain\nipt = 1: inner suface strain\n"
         "ipt = 2: outer surface strain",
         3},
    };
    for (const auto& c : cases) f.ExpectError(c.type, c.p, c.message, c.code);

    auto s = TshellModel();
    s.numShells = 0;
    s.shellWords = 0;
    // Two points of 7 words use up all 14, which leaves no room for strains. The shell goes too,
    // since its record size announces them.
    s.tshellWords = 14;
    Family noStrain(s);
    noStrain.ExpectError(V7P_TSHELL_STRAIN, At(0, 0), "There is no strain data in v7plot", 8);

    zqfix::ElementFamilySpec none;
    none.numSolids = 1;
    none.solidWords = 7;
    Family n(none);
    EXPECT_EQ(n.Int(V7P_NUM_TSHELL), 0);
    // A class with no elements is refused with code 9, not with the code 8 of a quantity that is
    // not stored.
    n.ExpectError(V7P_TSHELL_STRESS, At(0, 0), "no tshell element in database!", 9);
    n.ExpectError(V7P_TSHELL_CONNECTIVITY_MAT, At(0), "V7P_TSHELL_CONNECTIVITY_MAT: no tshell element in database!", 9);
    n.ExpectError(V7P_TSHELL_HISTORY_VAR_NUM, At(0), "V7P_TSHELL_HISTORY_VAR_NUM: no tshell element in database!", 9);
}
