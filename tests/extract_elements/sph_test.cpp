/*
 * Writes small plot families whose SPH records are laid out by a flag list, then reads them back
 * through Family and compares the results with the planted words. SphModel builds the spec, and
 * the tests change the flags to move or remove quantities. Expected values are computed from
 * state, class, element and word, so a case states the record offset it relies on. Bad state
 * indices and a family without SPH elements are checked last.
 */
#include "element_test_support.h"

using namespace zqtest;
using zqfix::kSph;
using zqfix::Planted;
using zqfix::PlantedNode;

namespace {

zqfix::ElementFamilySpec SphModel(std::vector<std::int32_t> flags) {
    zqfix::ElementFamilySpec s;
    s.numSph = 2;
    s.sphFlags = std::move(flags);
    s.stateWord = [](int ist, int cls, int e, int j) {
        // The neighbour item answers integers, so 3.9 must come back as 3: the fraction is cut
        // off, not rounded.
        if (cls == kSph && j == 12) return e == 0 ? 12.0f : 3.9f;  // neighbour counts stored as floats
        return Planted(ist, cls, e, j);
    };
    return s;
}

// The first entry is the length of the list, itself included; the others are word counts laid out
// in order from word 1. Counts 1 and 1 therefore put the stress at words 3 to 8, and the 12 covers
// six strains at 13 to 18 and six strain rates at 19 to 24.
const std::vector<std::int32_t> kAllFlags = {10, 1, 1, 6, 1, 1, 1, 1, 12, 1};

}  // namespace

TEST(SphItems, QuantitiesFollowTheFlagList) {
    Family f(SphModel(kAllFlags));
    EXPECT_EQ(f.Int(V7P_NUM_SPH), 2);
    // The nine counts add up to 25, and word 0 ahead of them makes 26.
    EXPECT_EQ(f.Int(V7P_NUM_SPH_VARS), 26);
    struct Case {
        int type, first, words;
    } cases[] = {
        {V7P_SPH_RADIUS, 1, 1},  {V7P_SPH_PRESSURE, 2, 1},     {V7P_SPH_STRESS, 3, 6}, {V7P_SPH_DENSITY, 10, 1},
        {V7P_SPH_STRAIN, 13, 6}, {V7P_SPH_STRAIN_RATE, 19, 6}, {V7P_SPH_MASS, 25, 1},
    };
    for (const auto& c : cases) {
        const auto got = f.Get<float>(c.type, At(1), 2 * c.words);
        for (int e = 0; e < 2; ++e)
            for (int k = 0; k < c.words; ++k)
                EXPECT_EQ(got[e * c.words + k], Planted(1, kSph, e, c.first + k)) << c.type;
    }
    EXPECT_EQ(f.Get<std::int32_t>(V7P_SPH_NUMBER_OF_PARTICLE_NEIGHBORS, At(0), 2), (std::vector<std::int32_t>{12, 3}));
    const auto nodes = f.Get<V7P_Sph>(V7P_SPH_NODE_MAT, V7P_Parameter(), 2);
    for (int e = 0; e < 2; ++e) EXPECT_EQ(nodes[e].node, PlantedNode(kSph, e, 0));
    // The leading length is not part of the answer, hence 9 values from a list of 10.
    EXPECT_EQ(f.Int(V7P_NUM_SPH_VARS_LIST), 9);
    EXPECT_EQ(f.Get<std::int32_t>(V7P_SPH_VARS_LIST, V7P_Parameter(), 9),
              std::vector<std::int32_t>(kAllFlags.begin() + 1, kAllFlags.end()));
}

TEST(SphItems, AbsentQuantities) {
    Family strainOnly(SphModel({10, 1, 1, 6, 1, 1, 1, 1, 6, 1}));
    const auto strain = strainOnly.Get<float>(V7P_SPH_STRAIN, At(0), 12);
    // With six words per element, index 6 is the first strain component of element 1.
    EXPECT_EQ(strain[6], Planted(0, kSph, 1, 13));
    strainOnly.ExpectError(V7P_SPH_STRAIN_RATE, At(0), "There is no sph_strain_rate!", 8);

    // A zero radius count moves the pressure forward from word 2 to word 1.
    Family noRadius(SphModel({10, 0, 1, 6, 1, 1, 1, 1, 0, 1}));
    // An absent radius gives an empty result without an error, while an absent strain is refused
    // with code 8.
    EXPECT_TRUE(noRadius.Get<float>(V7P_SPH_RADIUS, At(0), 0).empty());  // nothing written
    noRadius.ExpectError(V7P_SPH_STRAIN, At(0), "There is no sph_strain or sph_strain_rate!", 8);
    EXPECT_EQ(noRadius.Get<float>(V7P_SPH_PRESSURE, At(0), 2)[1], Planted(0, kSph, 1, 1));

    // A short list stores nothing beyond its end: the mass flag (9) is absent.
    Family shortList(SphModel({4, 1, 1, 6}));
    // Word 0 plus 1 + 1 + 6 gives 9.
    EXPECT_EQ(shortList.Int(V7P_NUM_SPH_VARS), 9);
    EXPECT_TRUE(shortList.Get<float>(V7P_SPH_MASS, At(0), 0).empty());
    EXPECT_EQ(shortList.Get<float>(V7P_SPH_STRESS, At(0), 12)[6], Planted(0, kSph, 1, 3));

    noRadius.ExpectError(V7P_SPH_PRESSURE, At(-1), "needs ist!", 3);
    noRadius.ExpectError(V7P_SPH_PRESSURE, At(2), "ist exceeds range!", 3);

    zqfix::ElementFamilySpec none;
    none.numSolids = 1;
    none.solidWords = 7;
    Family n(none);
    EXPECT_EQ(n.Int(V7P_NUM_SPH), 0);
    EXPECT_EQ(n.Int(V7P_NUM_SPH_VARS), 0);
    // Without SPH elements the counts answer 0, but the list items are refused with code 9.
    n.ExpectError(V7P_NUM_SPH_VARS_LIST, V7P_Parameter(), "No sph element in database!", 9);
    n.ExpectError(V7P_SPH_VARS_LIST, V7P_Parameter(), "No sph element in database!", 9);
}
