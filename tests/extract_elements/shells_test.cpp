/*
 * Checks what the reader answers for shell items against words planted by the fixture, whose
 * values follow from state, element class, element and word number. A spec, usually ShellModel()
 * with a few fields changed, is turned into a Family, which then takes the requests: Get for
 * arrays, Int for counts, ExpectError for a refusal's message and code. Changes to a spec have to
 * come before its Family is built. Expected word numbers are written out by hand from the record
 * layout, so a change to ShellModel's sizes moves the numbers in the tables below it.
 */
#include "element_test_support.h"

using namespace zqtest;
using zqfix::kShell;
using zqfix::Planted;
using zqfix::PlantedNode;

namespace {

// Two integration points of 6 stress words, plastic strain and one history word (G = 8), the
// resultants, thickness and energy words, surface strains and both strain tensors: W = 64.
// Shell 1 has material 2, which is rigid; shell 3's material 7 lies outside the material table
// and counts as not rigid.
zqfix::ElementFamilySpec ShellModel() {
    zqfix::ElementFamilySpec s;
    s.numStates = 3;
    s.numShells = 4;
    // The 64 words run: points 0 and 1 at 0-7 and 8-15, resultants at 16-23, thickness and two
    // element variables at 24-26, inner and outer surface strains at 27-38, three plastic strain
    // tensors at 39-56, the thermal strain at 57-62 and the energy at 63.
    s.shellWords = 64;
    s.shellPoints = 2;
    s.shellHistory = 1;
    s.shellFlags[0] = s.shellFlags[1] = s.shellFlags[2] = s.shellFlags[3] = 1;
    s.word56 = 1100;
    s.materialTypes = {1, 20, 1};
    s.shellMats = {1, 2, 1, 7};
    return s;
}

// Index of the rigid shell, counted from 0. Materials count from 1: shellMats[1] is 2, which picks
// the second entry of materialTypes, 20.
constexpr int kRigid = 1;

}  // namespace

// Rigid shells have no state record, yet the answer keeps a zero-filled place for them. Shells 2
// and 3 therefore matter as much as shell 1: a reader that did not allow for the missing record
// would answer shell 3's words for shell 2.
TEST(ShellItems, EveryItemPicksItsWordsAndRigidShellsAnswerZero) {
    Family f(ShellModel());
    struct Case {
        int type, ipt, ihv;
        int first, words;
    } cases[] = {
        {V7P_SHELL_STRESS, 0, -1, 0, 6},
        {V7P_SHELL_STRESS, 1, -1, 8, 6},
        {V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, 1, -1, 14, 1},
        {V7P_SHELL_HISTORY_VAR, 1, 0, 15, 1},
        {V7P_SHELL_MX, -1, -1, 16, 1},
        {V7P_SHELL_MXY, -1, -1, 18, 1},
        {V7P_SHELL_NXY, -1, -1, 23, 1},
        {V7P_SHELL_THICKNESS, -1, -1, 24, 1},
        {V7P_SHELL_ELEMENT_DEPENDENT_VAR_1, -1, -1, 25, 1},
        {V7P_SHELL_ELEMENT_DEPENDENT_VAR_2, -1, -1, 26, 1},
        {V7P_SHELL_STRAIN, 1, -1, 27, 6},
        {V7P_SHELL_STRAIN, 2, -1, 33, 6},
        {V7P_SHELL_PLASTIC_STRAIN, 1, -1, 39, 6},  // lower
        {V7P_SHELL_PLASTIC_STRAIN, 0, -1, 45, 6},  // middle, stored second
        {V7P_SHELL_PLASTIC_STRAIN, 2, -1, 51, 6},  // upper
        {V7P_SHELL_THERMAL_STRAIN, -1, -1, 57, 6},
        {V7P_SHELL_INTERNAL_ENERGY_DENSITY, -1, -1, 63, 1},
    };
    // For the inner strain (ipt 1, first word 27), component 3 of shell 2 is got[2 * 6 + 3], or
    // got[15], and must equal word 30 of that shell's record.
    for (const auto& c : cases) {
        for (int ist : {0, 2}) {
            const auto got = f.Get<float>(c.type, At(ist, c.ipt, c.ihv), 4 * c.words);
            for (int e = 0; e < 4; ++e)
                for (int k = 0; k < c.words; ++k)
                    EXPECT_EQ(got[e * c.words + k], e == kRigid ? 0.f : Planted(ist, kShell, e, c.first + k))
                        << "item " << c.type << " ipt " << c.ipt << " shell " << e << " word " << k;
        }
    }
}

// ipt 0 names no stored tensor: component k is half the sum of words 27 + k and 33 + k, so
// component 0 comes from words 27 and 33. The comparison is exact, so the reader's arithmetic has
// to round just as this float expression does.
TEST(ShellItems, MeanStrainIsTheSinglePrecisionMeanOfTheSurfaces) {
    Family f(ShellModel());
    const auto got = f.Get<float>(V7P_SHELL_STRAIN, At(1, 0), 24);
    for (int e = 0; e < 4; ++e)
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(got[e * 6 + k],
                      e == kRigid ? 0.f : 0.5f * (Planted(1, kShell, e, 27 + k) + Planted(1, kShell, e, 33 + k)));
}

TEST(ShellItems, CountsAndConnectivityWithMidsideNodes) {
    auto spec = ShellModel();
    spec.numSolids = 2;  // ten-node pairs come first in the extra block
    spec.solidWords = 7;
    spec.tenNode = true;
    spec.numShells8 = 2;
    // Shell numbers count from 1, so 3 gives midside nodes to index 2 while the other shells
    // answer 0 in nodes 4 to 7. The solids are there to push the midside records back by their
    // node pairs; reading from the start of the block would give wrong nodes.
    spec.shell8Numbers = {3, 99};  // the second names no shell and is ignored
    Family f(spec);
    EXPECT_EQ(f.Int(V7P_NUM_SHELL), 4);
    EXPECT_EQ(f.Int(V7P_SHELL_MAXINT), 2);
    const auto shells = f.Get<V7P_Shell>(V7P_SHELL_CONNECTIVITY_MAT, V7P_Parameter(), 4);
    for (int e = 0; e < 4; ++e) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(shells[e].nodes[k], PlantedNode(kShell, e, k));
        for (int k = 4; k < 8; ++k) EXPECT_EQ(shells[e].nodes[k], e == 2 ? PlantedNode(kShell, 2, k) : 0) << e;
        EXPECT_EQ(shells[e].mat, spec.shellMats[e]);
    }
}

// A selector of -1 counts as not given and is refused with "needs", while -2 is a value out of
// range. Upper limits are tried at the first bad value: state 3 of 3, point 2 of 2, history
// variable 1 of 1. The surface selector has its own range, 0 to 2, whatever the number of
// integration points.
TEST(ShellItems, RefusalsInTheirOrder) {
    Family f(ShellModel());
    const ErrorCase cases[] = {
        {V7P_SHELL_STRESS, At(-1, 0), "V7P_SHELL_STRESS needs ist, ipt!", 3},
        {V7P_SHELL_STRESS, At(0, -1), "V7P_SHELL_STRESS needs ist, ipt!", 3},
        {V7P_SHELL_STRESS, At(3, 0), "V7P_SHELL_STRESS: ist exceeds range!", 3},
        {V7P_SHELL_STRESS, At(-2, 0), "V7P_SHELL_STRESS: ist exceeds range!", 3},
        {V7P_SHELL_STRESS, At(0, 2), "V7P_SHELL_STRESS: ipt exceeds range!", 3},
        {V7P_SHELL_HISTORY_VAR, At(0, 0, 1), "V7P_SHELL_HISTORY_VAR: ihv exceeds range!", 3},
        {V7P_SHELL_HISTORY_VAR, At(0, 0, -1), "V7P_SHELL_HISTORY_VAR needs ist, ipt, ihv!", 3},
        {V7P_SHELL_THERMAL_STRAIN, At(-1), "V7P_SHELL_THERMAL_STRAIN needs ist!", 3},
        {V7P_SHELL_MY, At(-1),
         "V7P_SHELL_MX, V7P_SHELL_MY, V7P_SHELL_MXY, V7P_SHELL_QX, V7P_SHELL_QY, V7P_SHELL_NX, "
         "V7P_SHELL_NY, V7P_SHELL_NXY need ist!",
         3},
        {V7P_SHELL_STRAIN, At(0, 3),
         "V7P_SHELL_STRAIN needs ipt = 0, 1, 2\nipt = 0: mean\nipt = 1: inner surface strain\nipt = 2: outer surface "
         "strain",
         3},
        {V7P_SHELL_PLASTIC_STRAIN, At(0, 3),
         "V7P_SHELL_STRAIN needs ipt = 0, 1, 2\nipt = 0: mean\nipt = 1: lower \nipt = 2: upper", 3},
    };
    for (const auto& c : cases) f.ExpectError(c.type, c.p, c.message, c.code);
}

TEST(ShellItems, QuantitiesTheRecordsDoNotCarry) {
    auto spec = ShellModel();
    spec.shellWords = 16;  // stress and plastic strain only
    spec.shellHistory = 0;
    spec.shellFlags[2] = spec.shellFlags[3] = 0;
    spec.word56 = 0;
    spec.shellFlags[1] = 1;
    spec.shellPoints = 2;
    // Two points of six stress words and plastic strain fill all 14 words, which leaves no room
    // for the other quantities. The selectors below are valid, so the refusals come from the
    // record's contents, with code 8 and not 3.
    spec.shellWords = 14;
    Family f(spec);
    const ErrorCase cases[] = {
        {V7P_SHELL_HISTORY_VAR, At(0, 0, 0), "V7P_SHELL_HISTORY_VAR: no shell history var in database!", 8},
        {V7P_SHELL_NX, At(0),
         "V7P_SHELL_MX, V7P_SHELL_MY, V7P_SHELL_MXY, V7P_SHELL_QX, V7P_SHELL_QY, V7P_SHELL_NX, "
         "V7P_SHELL_NY, V7P_SHELL_NXY: no shell V7P_SHELL_M(N)_X(Y, XY) in database!",
         8},
        {V7P_SHELL_THICKNESS, At(0), "No thickness in database!", 8},
        {V7P_SHELL_INTERNAL_ENERGY_DENSITY, At(0),
         "V7P_SHELL_INTERNAL_ENERGY_DENSITY: no shell internal energy density in database!", 8},
        {V7P_SHELL_STRAIN, At(0, 0), "No strain data in database!", 8},
        {V7P_SHELL_PLASTIC_STRAIN, At(0, 0), "No plastic strain in database!", 8},
        {V7P_SHELL_THERMAL_STRAIN, At(0), "No thermal strain in database!", 8},
    };
    for (const auto& c : cases) f.ExpectError(c.type, c.p, c.message, c.code);
}

TEST(ShellItems, ModelWithoutShells) {
    zqfix::ElementFamilySpec spec;
    spec.numSolids = 1;
    spec.solidWords = 7;
    Family f(spec);
    EXPECT_EQ(f.Int(V7P_NUM_SHELL), 0);
    const std::pair<int, const char*> cases[] = {
        {V7P_SHELL_CONNECTIVITY_MAT, "V7P_SHELL_CONNECTIVITY_MAT: no shell element in database!"},
        {V7P_SHELL_STRESS, "V7P_SHELL_STRESS: no shell element in database!"},
        {V7P_SHELL_PLASTIC_STRAIN, "V7P_SHELL_PLASTIC_STRAIN: no shell element in database!"},
        {V7P_SHELL_QX,
         "V7P_SHELL_MX, V7P_SHELL_MY, V7P_SHELL_MXY, V7P_SHELL_QX, V7P_SHELL_QY, V7P_SHELL_NX, "
         "V7P_SHELL_NY, V7P_SHELL_NXY: no shell element in database!"},
        {V7P_SHELL_MAXINT, "V7P_SHELL_MAXINT: no shell element in database!"},
        {V7P_SHELL_HISTORY_VAR_NUM, "V7P_SHELL_HISTORY_VAR_NUM: no shell element in database!"},
    };
    // With the selectors all left at -1, code 9 shows that the missing element class is reported
    // before missing parameters, which would give code 3. Only the shell count answers, with 0.
    for (const auto& c : cases) f.ExpectError(c.first, At(-1, -1, -1), c.second, 9);
}

// Selector 3 is refused with code 3 when some shells are deformable. Here no shell has a record to
// read, and zeros are answered before the selector is judged, so moving that check forward would
// break this case.
TEST(ShellItems, AllShellsRigidAnswerZerosForAnyStrainSelector) {
    auto spec = ShellModel();
    spec.shellMats = {2, 2, 2, 2};
    Family f(spec);
    EXPECT_EQ(f.Get<float>(V7P_SHELL_STRAIN, At(0, 3), 24), std::vector<float>(24, 0.f));
    EXPECT_EQ(f.Get<float>(V7P_SHELL_THERMAL_STRAIN, At(0), 24), std::vector<float>(24, 0.f));
}

TEST(ShellItems, OlderReleasesReadTheStrainOneWordEarlier) {
    // No thickness words: the strain follows the resultants, one word earlier below release 5719.
    for (const std::int32_t release : {5718 * 10000, 5719 * 10000}) {
        zqfix::ElementFamilySpec s;
        s.numShells = 2;
        s.shellPoints = 1;
        s.shellFlags[2] = 1;
        s.shellFlags[3] = 0;
        s.shellWords = 7 + 8 + 12;
        s.release = release;
        Family f(s);
        // One point takes words 0-6 and the resultants 7-14, so the inner strain starts at 15. For
        // release 5718 it is expected at 14, the last resultant word; 5719 is the first release to
        // use 15.
        const int first = release / 10000 < 5719 ? 14 : 15;
        const auto got = f.Get<float>(V7P_SHELL_STRAIN, At(0, 1), 12);
        for (int e = 0; e < 2; ++e)
            for (int k = 0; k < 6; ++k) EXPECT_EQ(got[e * 6 + k], Planted(0, kShell, e, first + k)) << release;
    }
}
