/*
 * Checks the solid items in the same way as planted state words and node numbers allow: a spec
 * describes a small model, a Family built from it takes the requests, and the answers are compared
 * with Planted or PlantedNode for the same element and word. SolidModel() is the rich case, with
 * two points and strains stored among the history words; tests that need less build a bare spec.
 * Connectivity tests add blocks behind the solids to prove that the reader finds where the next
 * one starts. Refusal tests fix both the message and the code.
 */
#include "element_test_support.h"

using namespace zqtest;
using zqfix::kSolid;
using zqfix::Planted;
using zqfix::PlantedNode;

namespace {

// Two integration points of B = 26 words (stress, plastic strain, 19 history words that hold one
// variable, the strain and both tensors), so each record is 52 words. One shell whose record size
// says that strain words are stored.
zqfix::ElementFamilySpec SolidModel() {
    zqfix::ElementFamilySpec s;
    s.numStates = 2;
    s.numSolids = 3;
    // Within a point, words 0-5 are stress, 6 is plastic strain, 7 the one real history variable,
    // 8-13 the strain, 14-19 the plastic and 20-25 the thermal tensor. That makes 1 + 6 + 6 + 6 =
    // 19 history words, and point 1 repeats the layout from word 26.
    s.solidHistory = 19;
    s.solidWords = 52;
    s.word56 = 1100;
    s.numShells = 1;
    s.shellWords = 7 + 12 + 24;
    return s;
}

}  // namespace

// Without a point, the strain comes from point 0 (word 8), but the plastic and thermal tensors
// come from the last point: 26 + 14 = 40 and 26 + 20 = 46. The two defaults differ, so they can't
// share one rule for -1.
TEST(SolidItems, EveryItemPicksItsWords) {
    Family f(SolidModel());
    EXPECT_EQ(f.Int(V7P_NUM_SOLID), 3);
    EXPECT_EQ(f.Int(V7P_SOLID_MAXINT), 2);
    EXPECT_EQ(f.Int(V7P_SOLID_HISTORY_VAR_NUM), 1);
    struct Case {
        int type, ipt, ihv;
        int first, words;
    } cases[] = {
        {V7P_SOLID_STRESS, 0, -1, 0, 6},
        {V7P_SOLID_STRESS, 1, -1, 26, 6},
        {V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, 1, -1, 32, 1},
        {V7P_SOLID_HISTORY_VAR, 0, 0, 7, 1},
        {V7P_SOLID_HISTORY_VAR, 1, 0, 33, 1},
        {V7P_SOLID_STRAIN, -1, -1, 8, 6},  // -1 is point 0
        {V7P_SOLID_STRAIN, 1, -1, 34, 6},
        {V7P_SOLID_PLASTIC_STRAIN, -1, -1, 40, 6},
        {V7P_SOLID_THERMAL_STRAIN, -1, -1, 46, 6},
    };
    for (const auto& c : cases)
        for (int ist : {0, 1}) {
            const auto got = f.Get<float>(c.type, At(ist, c.ipt, c.ihv), 3 * c.words);
            for (int e = 0; e < 3; ++e)
                for (int k = 0; k < c.words; ++k)
                    EXPECT_EQ(got[e * c.words + k], Planted(ist, kSolid, e, c.first + k))
                        << "item " << c.type << " ipt " << c.ipt;
        }
}

// The history variables are the count the host is told (one here); the history words after it
// hold the strains, which are refused as history variables, as a shell's are (code 3).
TEST(SolidItems, HistoryVariablesPastTheCountAreRefused) {
    Family f(SolidModel());
    ASSERT_EQ(f.Int(V7P_SOLID_HISTORY_VAR_NUM), 1);
    // ihv 1 would land on word 8, the first strain component, and 18 on the last word stored for
    // the point; both exist in the record and are still refused. 19 is the first index past the
    // stored words.
    for (int ihv : {1, 2, 7, 18, 19})
        f.ExpectError(V7P_SOLID_HISTORY_VAR, At(0, 0, ihv), "V7P_SOLID_HISTORY_VAR: ihv exceeds range!", 3);
    const auto last = f.Get<float>(V7P_SOLID_HISTORY_VAR, At(1, 1, 0), 3);
    for (int e = 0; e < 3; ++e) EXPECT_EQ(last[e], Planted(1, kSolid, e, 33));
}

// With a single point there is nothing to choose, so a missing point (-1) and one out of range (5)
// both answer point 0. The same values are refused once a record holds two points, so the range
// check depends on the point count.
TEST(SolidItems, OnePointRecordsTakeAnyPoint) {
    zqfix::ElementFamilySpec s;
    s.numSolids = 2;
    s.solidWords = 7;
    Family f(s);
    for (int ipt : {-1, 0, 5}) {
        const auto stress = f.Get<float>(V7P_SOLID_STRESS, At(1, ipt), 12);
        const auto eps = f.Get<float>(V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, At(1, ipt), 2);
        for (int e = 0; e < 2; ++e) {
            for (int k = 0; k < 6; ++k) EXPECT_EQ(stress[e * 6 + k], Planted(1, kSolid, e, k));
            EXPECT_EQ(eps[e], Planted(1, kSolid, e, 6));
        }
    }
}

// The single stored word is the plastic strain, which moves from word 6 to word 0 when stress is
// absent. A fixed offset of 6 would read past the one-word record.
TEST(SolidItems, RecordsWithoutStressWords) {
    zqfix::ElementFamilySpec s;
    s.numSolids = 2;
    s.solidWords = 1;
    s.shellFlags[0] = -1;  // control word 43 stored as -1
    Family f(s);
    f.ExpectError(V7P_SOLID_STRESS, At(0, 0), "V7P_SOLID_STRESS: no solid stress in database!", 8);
    const auto eps = f.Get<float>(V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, At(0, 0), 2);
    EXPECT_EQ(eps[0], Planted(0, kSolid, 0, 0));
    EXPECT_EQ(eps[1], Planted(0, kSolid, 1, 0));
}

TEST(SolidItems, ConnectivityWithTenNodePairsAndDegenerateSolids) {
    auto s = SolidModel();
    s.tenNode = true;
    // Only the fifth node of solid 1 is stored as 0, yet nodes 4 to 7 must all answer -1, even
    // though 5 to 7 hold planted numbers. The ten-node pair in nodes 8 and 9 is left as stored.
    s.node = [](int cls, int e, int k) { return cls == kSolid && e == 1 && k == 4 ? 0 : PlantedNode(cls, e, k); };
    Family f(s);
    for (int round = 0; round < 2; ++round) {  // a second request answers the same records
        const auto solids = f.Get<V7P_Solid>(V7P_SOLID_CONNECTIVITY_MAT, V7P_Parameter(), 3);
        for (int e = 0; e < 3; ++e) {
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(solids[e].nodes[k], e == 1 && k >= 4 ? -1 : PlantedNode(kSolid, e, k)) << e << " " << k;
            EXPECT_EQ(solids[e].nodes[8], PlantedNode(kSolid, e, 8));
            EXPECT_EQ(solids[e].nodes[9], PlantedNode(kSolid, e, 9));
            EXPECT_EQ(solids[e].mat, 1);
        }
    }
}

TEST(SolidItems, HigherOrderRecordsFollowTheTenNodeAndMidsideBlocks) {
    auto s = SolidModel();
    s.tenNode = true;
    s.numShells8 = 1;
    // The 20-node records start only after three ten-node pairs and one midside shell record, and
    // the 27-node record follows 2 * 13 = 26 words later. A wrong size for an earlier block would
    // shift what is read here. Elements 500 and 700 are the numbers under which the nodes of these
    // records are planted.
    s.extraWords = {2, 0, 1, 0};  // two 20-node solids, one 27-node solid
    Family f(s);
    EXPECT_EQ(f.Int(V7P_NUM_SOLID20), 2);
    EXPECT_EQ(f.Int(V7P_NUM_SOLID27), 1);
    const auto twenty = f.Get<std::int32_t>(V7P_SOLID20_CONNECTIVITY_EXTRA, V7P_Parameter(), 26);
    for (int e = 0; e < 2; ++e)
        for (int k = 0; k < 13; ++k) EXPECT_EQ(twenty[e * 13 + k], PlantedNode(kSolid, 500 + e, k));
    const auto twentySeven = f.Get<std::int32_t>(V7P_SOLID27_CONNECTIVITY_EXTRA, V7P_Parameter(), 20);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(twentySeven[k], PlantedNode(kSolid, 700, k));
}

TEST(SolidItems, HigherOrderRefusals) {
    auto s = SolidModel();
    Family plain(s);
    plain.ExpectError(V7P_SOLID20_CONNECTIVITY_EXTRA, V7P_Parameter(), "No solid20 in database", 9);
    plain.ExpectError(V7P_SOLID27_CONNECTIVITY_EXTRA, V7P_Parameter(), "No solid27 in database", 9);
    // The block is lengthened to 12 words so that index 10 exists. The count at index 2 still
    // announces one 27-node solid, so the refusal is code 8, data not stored, where a model with
    // no such solids gives code 9.
    s.extraWords = std::vector<std::int32_t>(12, 0);
    s.extraWords[2] = 1;
    s.extraWords[10] = 1;  // a higher-order part block takes the place of the 27-node records
    Family parts(s);
    parts.ExpectError(V7P_SOLID27_CONNECTIVITY_EXTRA, V7P_Parameter(), "No solid27 extra connectivity in database", 8);
}

// Stress needs a point here because the records hold two, while the strain message asks for the
// state alone, its point being optional. For two states and two points, index 2 is the first value
// refused in either.
TEST(SolidItems, RefusalsInTheirOrder) {
    Family f(SolidModel());
    const ErrorCase cases[] = {
        {V7P_SOLID_STRESS, At(-1, 0), "V7P_SOLID_STRESS needs ist, ipt!", 3},
        {V7P_SOLID_STRESS, At(0, -1), "V7P_SOLID_STRESS needs ist, ipt!", 3},  // two points: ipt needed
        {V7P_SOLID_STRESS, At(2, 0), "V7P_SOLID_STRESS: ist exceeds range!", 3},
        {V7P_SOLID_STRESS, At(0, 2), "V7P_SOLID_STRESS: ipt exceeds range!", 3},
        {V7P_SOLID_HISTORY_VAR, At(0, 0, 19), "V7P_SOLID_HISTORY_VAR: ihv exceeds range!", 3},
        {V7P_SOLID_HISTORY_VAR, At(0, 0, -1), "V7P_SOLID_HISTORY_VAR needs ist, ipt, ihv!", 3},
        {V7P_SOLID_STRAIN, At(-1), "V7P_SOLID_STRAIN needs ist!", 3},
        {V7P_SOLID_THERMAL_STRAIN, At(5), "V7P_SOLID_THERMAL_STRAIN: ist exceeds range!", 3},
    };
    for (const auto& c : cases) f.ExpectError(c.type, c.p, c.message, c.code);

    zqfix::ElementFamilySpec bare;
    bare.numSolids = 1;
    bare.solidWords = 7;
    Family b(bare);
    // A missing strain gives code 2, unlike the code 8 of the other quantities absent from these
    // seven-word records.
    b.ExpectError(V7P_SOLID_STRAIN, At(0), "No strain data in database!", 2);
    b.ExpectError(V7P_SOLID_PLASTIC_STRAIN, At(0), "No plastic strain in database!", 8);
    b.ExpectError(V7P_SOLID_THERMAL_STRAIN, At(0), "No thermal strain in database!", 8);
    b.ExpectError(V7P_SOLID_HISTORY_VAR, At(0, 0, 0), "V7P_SOLID_HISTORY_VAR: no solid history var in database!", 8);

    // A beam keeps the model from being empty, so the refusals concern solids alone. As the
    // selectors are all -1, code 9 also shows that the missing class is reported ahead of missing
    // parameters. The point and history counts are refused too, while the solid count answers 0.
    zqfix::ElementFamilySpec none;
    none.numBeams = 1;
    none.beamWords = 6;
    Family n(none);
    EXPECT_EQ(n.Int(V7P_NUM_SOLID), 0);
    const std::pair<int, const char*> absent[] = {
        {V7P_SOLID_CONNECTIVITY_MAT, "V7P_SOLID_CONNECTIVITY_MAT: no solid element in database!"},
        {V7P_SOLID_STRESS, "V7P_SOLID_STRESS: no solid element in database!"},
        {V7P_SOLID_STRAIN, "V7P_SOLID_STRAIN: no solid element in database!"},
        {V7P_SOLID_HISTORY_VAR, "V7P_SOLID_HISTORY_VAR: no solid element in database!"},
        {V7P_SOLID_MAXINT, "V7P_SOLID_MAXINT: no solid element in database!"},
        {V7P_SOLID_HISTORY_VAR_NUM, "V7P_SOLID_HISTORY_VAR_NUM: no solid element in database!"},
    };
    for (const auto& c : absent) n.ExpectError(c.first, At(-1, -1, -1), c.second, 9);
}
