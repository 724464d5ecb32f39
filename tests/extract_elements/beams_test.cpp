#include "element_test_support.h"

using namespace zqtest;
using zqfix::kBeam;
using zqfix::Planted;
using zqfix::PlantedNode;

namespace {

zqfix::ElementFamilySpec BeamModel(int words, std::vector<std::int32_t> extra) {
    zqfix::ElementFamilySpec s;
    s.numBeams = 3;
    s.beamWords = words;
    s.extraWords = std::move(extra);
    return s;
}

std::vector<std::int32_t> Extra(int history, int energy, std::size_t size) {
    std::vector<std::int32_t> w(size, 0);
    if (size > 3) w[3] = history;
    if (size > 16) w[16] = energy;
    return w;
}

void ExpectWord(Family& f, int type, const V7P_Parameter& p, int word) {
    const auto got = f.Get<float>(type, p, 3);
    for (int e = 0; e < 3; ++e) EXPECT_EQ(got[e], Planted(p.ist, kBeam, e, word)) << "item " << type << " beam " << e;
}

}  // namespace

TEST(BeamItems, RecordLayoutsFollowTheExtraWords) {
    struct Case {
        const char* model;
        int words;
        std::vector<std::int32_t> extra;
        int maxint, historyNum;
        int type, ipt, ihv, word;
    } cases[] = {
        {"no extra words", 26, {}, 4, 0, V7P_BEAM_AXIAL_STRAIN, 3, -1, 25},
        {"no extra words", 26, {}, 4, 0, V7P_BEAM_TORSIONAL_RESULTANT, -1, -1, 5},
        {"energy word", 27, Extra(0, 1, 17), 4, 0, V7P_BEAM_AXIAL_STRAIN, 3, -1, 25},
        {"energy word", 27, Extra(0, 1, 17), 4, 0, V7P_BEAM_INTERNAL_ENERGY_DENSITY, -1, -1, 26},
        {"two history words", 33, Extra(2, 0, 4), 3, 2, V7P_BEAM_HISTORY_VAR, 0, 1, 28},
        {"two history words", 33, Extra(2, 0, 4), 3, 2, V7P_BEAM_RS_SHEAR_STRESS, 2, -1, 17},
        {"two history words", 33, Extra(2, 0, 4), 3, 2, V7P_BEAM_HISTORY_VAR, 2, 0, 6 + 15 + 10},
        // h + 5 is 0: no integration points rather than a division by zero.
        {"history count -5", 26, Extra(-5, 0, 4), 0, -5, V7P_BEAM_TORSIONAL_RESULTANT, -1, -1, 5},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.model);
        Family f(BeamModel(c.words, c.extra));
        EXPECT_EQ(f.Int(V7P_BEAM_MAXINT), c.maxint);
        EXPECT_EQ(f.Int(V7P_BEAM_HISTORY_VAR_NUM), c.historyNum);
        ExpectWord(f, c.type, At(1, c.ipt, c.ihv), c.word);
    }
}

TEST(BeamItems, ConnectivityAsStored) {
    Family f(BeamModel(6, {}));
    EXPECT_EQ(f.Int(V7P_NUM_BEAM), 3);
    const auto beams = f.Get<V7P_Beam>(V7P_BEAM_CONNECTIVITY_THIRD_MAT, V7P_Parameter(), 3);
    for (int e = 0; e < 3; ++e) {
        EXPECT_EQ(beams[e].nodes[0], PlantedNode(kBeam, e, 0));
        EXPECT_EQ(beams[e].nodes[1], PlantedNode(kBeam, e, 1));
        EXPECT_EQ(beams[e].third_node, PlantedNode(kBeam, e, 2));
        EXPECT_EQ(beams[e].mat, 1);
    }
}

TEST(BeamItems, Refusals) {
    struct Case {
        const char* model;
        int words;
        std::vector<std::int32_t> extra;
        int type;
        V7P_Parameter p;
        const char* message;
        int code;
    } cases[] = {
        {"resultants only", 6, {}, V7P_BEAM_AXIAL_STRESS, At(0, 0), "There is no beam stresses in v7plot file!", 2},
        {"no extra words",
         26,
         {},
         V7P_BEAM_HISTORY_VAR,
         At(0, 0, 0),
         "There is no history variables in v7plot file!",
         8},
        // Three extra words do not reach the history count: no history words.
        {"three extra words",
         26,
         {0, 0, 0},
         V7P_BEAM_HISTORY_VAR,
         At(0, 0, 0),
         "There is no history variables in v7plot file!",
         8},
        {"no extra words",
         26,
         {},
         V7P_BEAM_INTERNAL_ENERGY_DENSITY,
         At(0),
         "There is no V7P_BEAM_INTERNAL_ENERGY_DENSITY in v7plot file!",
         8},
        {"no state words", 0, {}, V7P_BEAM_AXIAL_FORCE, At(0), "no beam state data in database!", 8},
        {"no extra words", 26, {}, V7P_BEAM_S_SHEAR_RESULTANT, At(-1), "need ist!", 3},
        {"no extra words", 26, {}, V7P_BEAM_S_SHEAR_RESULTANT, At(2), "ist exceeds range!", 3},
        {"no extra words", 26, {}, V7P_BEAM_AXIAL_STRESS, At(0, -1), "need ist, ipt!", 3},
        {"no extra words", 26, {}, V7P_BEAM_AXIAL_STRESS, At(0, 4), "ipt exceeds range!", 3},
        {"two history words", 33, Extra(2, 0, 4), V7P_BEAM_HISTORY_VAR, At(0, 0, 2),
         "V7P_BEAM_HISTORY_VAR: ihv exceeds range!", 3},
        {"two history words", 33, Extra(2, 0, 4), V7P_BEAM_HISTORY_VAR, At(-1, 0, 0),
         "V7P_BEAM_HISTORY_VAR needs ist, ipt, ihv!", 3},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.model);
        Family f(BeamModel(c.words, c.extra));
        f.ExpectError(c.type, c.p, c.message, c.code);
    }
    zqfix::ElementFamilySpec none;
    none.numShells = 1;
    none.shellWords = 7;
    Family n(none);
    EXPECT_EQ(n.Int(V7P_NUM_BEAM), 0);
    n.ExpectError(V7P_BEAM_AXIAL_FORCE, At(0), "no beam element in database!", 9);
    n.ExpectError(V7P_BEAM_HISTORY_VAR, At(0, 0, 0), "V7P_BEAM_HISTORY_VAR: no beam element in database!", 9);
    n.ExpectError(V7P_BEAM_MAXINT, At(0), "V7P_BEAM_MAXINT: no beam element in database!", 9);
}
