/*
 * Checks the yes/no items that tell which results a plot family stores. The tests describe a small
 * model in an ElementFamilySpec, let Family write it to a temporary directory and open it, and
 * compare the answers with what the spec's counts, widths and flags imply. Later tests damage
 * control words or leave a request parameter unset, and so pin refusals and error codes too. No
 * test shares state with another.
 */
#include "element_test_support.h"

#include <array>
#include <tuple>
#include <utility>
#include <vector>

using namespace zqtest;

namespace {

zqfix::ElementFamilySpec Shells(std::array<int, 4> flags, int history) {
    zqfix::ElementFamilySpec s;
    s.numShells = 2;
    s.shellHistory = history;
    s.shellPoints = 1;
    for (int k = 0; k < 4; ++k) s.shellFlags[k] = flags[k];
    // The record width has to agree with the flags: 6 stress words, 1 plastic strain word and the
    // history words, then 8 words for the third flag and 4 for the fourth. All flags with 2
    // history words give 6 + 1 + 2 + 8 + 4 = 21, stress alone gives 6. The sum holds for one
    // integration point only, because the leading words repeat for every point.
    s.shellWords = 6 * flags[0] + flags[1] + history + 8 * flags[2] + 4 * flags[3];
    return s;
}

// Two solids of ALE material 3 and two beams of the given materials.
zqfix::ElementFamilySpec AleSolidsWithBeams(std::vector<std::int32_t> beamMats) {
    zqfix::ElementFamilySpec s;
    s.numSolids = 2;
    s.solidWords = 7;
    s.solidMats = {3, 3};
    s.numBeams = 2;
    s.beamWords = 6;
    s.beamMats = std::move(beamMats);
    // Both solids use this material, so the beams' materials alone decide whether it stays
    // exclusive to the solids.
    s.aleMaterials = {3};
    return s;
}

}  // namespace

TEST(ElementFlags, ShellFlagsFollowTheOutputFlags) {
    struct Case {
        const char* model;
        zqfix::ElementFamilySpec spec;
        int type, want;
    } cases[] = {
        {"all flags", Shells({1, 1, 1, 1}, 2), V7P_HAS_SHELL_STRESS, 1},
        {"all flags", Shells({1, 1, 1, 1}, 2), V7P_HAS_SHELL_EFFECTIVE_PLASTIC_STRAIN, 1},
        {"all flags", Shells({1, 1, 1, 1}, 2), V7P_HAS_SHELL_HISTORY_VAR, 1},
        {"all flags", Shells({1, 1, 1, 1}, 2), V7P_HAS_SHELL_NXY, 1},
        {"all flags", Shells({1, 1, 1, 1}, 2), V7P_HAS_SHELL_INTERNAL_ENERGY_DENSITY, 1},
        {"all flags", Shells({1, 1, 1, 1}, 2), V7P_HAS_SHELL_THICKNESS, 1},
        {"all flags", Shells({1, 1, 1, 1}, 2), V7P_HAS_SHELL_ELEMENT_DEPENDENT_VAR_2, 1},
        {"stress only", Shells({1, 0, 0, 0}, 0), V7P_HAS_SHELL_EFFECTIVE_PLASTIC_STRAIN, 0},
        {"stress only", Shells({1, 0, 0, 0}, 0), V7P_HAS_SHELL_HISTORY_VAR, 0},
        {"stress only", Shells({1, 0, 0, 0}, 0), V7P_HAS_SHELL_MX, 0},
        {"stress only", Shells({1, 0, 0, 0}, 0), V7P_HAS_SHELL_THICKNESS, 0},
        {"stress only", Shells({1, 0, 0, 0}, 0), V7P_HAS_SHELL_INTERNAL_ENERGY_DENSITY, 0},
        {"no solids", Shells({1, 1, 1, 1}, 0), V7P_HAS_SOLID_STRESS, 0},
        {"no solids", Shells({1, 1, 1, 1}, 0), V7P_HAS_SOLID_HISTORY_VAR, 0},
        {"no beams", Shells({1, 1, 1, 1}, 0), V7P_HAS_BEAM_AXIAL_STRESS, 0},
        {"no thick shells", Shells({1, 1, 1, 1}, 0), V7P_HAS_TSHELL_STRESS, 0},
        {"no particles", Shells({1, 1, 1, 1}, 0), V7P_HAS_SPH_STRAIN, 0},
    };
    // The rows named "no ..." set every shell flag and still want 0, because a flag word does not
    // count for a class without elements.
    for (auto& c : cases) {
        Family f(c.spec);
        EXPECT_EQ(f.Flag(c.type), c.want) << c.model << " item " << c.type;
    }
}

TEST(ElementFlags, BeamsParticlesAndSolids) {
    zqfix::ElementFamilySpec resultants;
    resultants.numBeams = 2;
    resultants.beamWords = 6;
    Family r(resultants);
    EXPECT_EQ(r.Flag(V7P_HAS_BEAM_AXIAL_FORCE), 1);
    EXPECT_EQ(r.Flag(V7P_HAS_BEAM_AXIAL_STRESS), 0);
    EXPECT_EQ(r.Flag(V7P_HAS_BEAM_HISTORY_VAR), 0);

    auto points = resultants;
    // 26 words are the 6 resultants plus 4 points of 5 words each, which is what turns the point
    // results on.
    points.beamWords = 26;
    Family p(points);
    EXPECT_EQ(p.Flag(V7P_HAS_BEAM_AXIAL_STRAIN), 1);
    auto minusFive = points;  // h + 5 is 0
    minusFive.extraWords = {0, 0, 0, -5};
    EXPECT_EQ(Family(minusFive).Flag(V7P_HAS_BEAM_AXIAL_STRAIN), 1);

    // The code is a number of words: 12 holds 6 strain and 6 strain rate words, 6 holds strain
    // alone and 0 neither. Mass has its own flag and must answer 1 whatever the code is.
    for (const auto& [code, strain, rate] : {std::tuple{12, 1, 1}, std::tuple{6, 1, 0}, std::tuple{0, 0, 0}}) {
        zqfix::ElementFamilySpec s;
        s.numSph = 1;
        s.sphFlags = {10, 1, 1, 6, 1, 1, 1, 1, code, 1};
        Family f(s);
        EXPECT_EQ(f.Flag(V7P_HAS_SPH_STRAIN), strain) << code;
        EXPECT_EQ(f.Flag(V7P_HAS_SPH_STRAIN_RATE), rate) << code;
        EXPECT_EQ(f.Flag(V7P_HAS_SPH_MASS), 1);
    }

    zqfix::ElementFamilySpec solids;
    solids.numSolids = 1;
    solids.solidWords = 7;
    solids.shellFlags[0] = -1;  // no solid stress words
    Family s(solids);
    EXPECT_EQ(s.Flag(V7P_HAS_SOLID_STRESS), 0);
    // The plastic strain does not depend on the stress words, so it is still reported when they
    // are absent.
    EXPECT_EQ(s.Flag(V7P_HAS_SOLID_EFFECTIVE_PLASTIC_STRAIN), 1);
    EXPECT_EQ(s.Flag(V7P_FREQUENCY_HAS_SOLID_STRESS), 0);
}

TEST(ElementFlags, AleMaterialsMustNotBeUsedByOtherClasses) {
    struct Case {
        const char* model;
        std::vector<std::int32_t> beamMats;
        int ale3d, ale2d;
    } cases[] = {
        {"beam uses another material", {2, 2}, 1, 0},
        {"a beam uses the ALE material", {2, 3}, 0, 0},
    };
    for (const auto& c : cases) {
        Family f(AleSolidsWithBeams(c.beamMats));
        EXPECT_EQ(f.Flag(V7P_HAS_ALE), c.ale3d) << c.model;
        EXPECT_EQ(f.Flag(V7P_ALE_HAS_DENSITY), c.ale3d) << c.model;
        EXPECT_EQ(f.Flag(V7P_HAS_2D_ALE), c.ale2d) << c.model;  // no shells
        EXPECT_EQ(f.Flag(V7P_ALE_HAS_SPECIES_MASS), 0) << c.model;
    }
}

// A beam count from a damaged control block sizes the connectivity the ALE test looks through:
// refused before anything that large is allocated.
TEST(ElementFlags, AleTestRefusesACountPastTheFamily) {
    zqfix::ElementFamilySpec s = AleSolidsWithBeams({2, 2});
    s.controlOverrides = {{28, 300000000}};
    // Opening must succeed despite the damaged count; the refusal has to come from the request
    // below.
    Family f(s);
    f.ExpectError(V7P_HAS_ALE, V7P_Parameter(), "Unrecognized file format!", 6);
}

// Shell point and flag words from a damaged control block whose product passes 64 bits: the
// strain test still answers a flag (the sanitizer build stops on the overflow it had).
TEST(ElementFlags, StrainTestSurvivesPointCountsPastAnyRecord) {
    zqfix::ElementFamilySpec s = Shells({1, 1, 0, 0}, 0);
    s.controlOverrides = {{36, 2147442415}, {43, -1797958481}};
    Family f(s);
    const int flag = f.Flag(V7P_HAS_STRAIN);
    // The control words are nonsense, so neither answer is more right; only a value outside 0 and
    // 1 fails.
    EXPECT_TRUE(flag == 0 || flag == 1) << flag;
}

TEST(ElementFlags, MultisolverDomainsNeedAValidIndex) {
    Family f(Shells({1, 1, 0, 0}, 0));
    // The default request leaves index_multisolver unset, which gives the first message. Index 0
    // gives the second, since this family has no domain at all.
    V7P_Parameter p;
    f.ExpectError(V7P_MS_DOMAIN_HAS_PART_MAT, p, "V7P_MS_DOMAIN_ID needs index_multisolver!", 3);
    p.index_multisolver = 0;
    f.ExpectError(V7P_MS_DOMAIN_HAS_ELEM_IDS, p, "index_multisolver exceeds the number of domains!", 3);
}
