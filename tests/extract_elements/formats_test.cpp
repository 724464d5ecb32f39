/*
 * Checks that element answers depend on the model and not on how its file is laid out. Specs are
 * written through Family with known node numbers and state words, and the answers are compared
 * with PlantedNode and Planted, which give the expected value for a class, element and position.
 * The tests vary the word format, switch to a second geometry partway through the states, and
 * leave rigid shells without a stored record.
 */
#include "element_test_support.h"

using namespace zqtest;
using zqfix::kShell;
using zqfix::kSolid;
using zqfix::Planted;
using zqfix::PlantedNode;

namespace {

// Ten-node solids and 8-node shells: every connectivity word that is an integer in the file.
zqfix::ElementFamilySpec ConnectivityModel() {
    zqfix::ElementFamilySpec s;
    s.numSolids = 2;
    s.solidWords = 7;
    s.tenNode = true;
    s.numShells = 3;
    s.shellWords = 7;
    s.numShells8 = 1;
    // Shell numbers here count from 1, so this is the shell at index 1; the test reads its nodes 4
    // to 7 and expects 0 in that place for the shell at index 2.
    s.shell8Numbers = {2};
    s.numBeams = 1;
    s.beamWords = 6;
    return s;
}

}  // namespace

TEST(ElementFormats, EveryWordFormatAnswersTheSame) {
    struct Case {
        const char* name;
        zqtest::PlotWordFormat format;
    } cases[] = {
        {"4-byte little endian", {4, false, false, false}},
        {"4-byte big endian", {4, true, false, false}},
        {"8-byte IEEE", {8, false, false, false}},
        {"integers stored as floats", {4, false, false, true}},
        {"integers stored as 8-byte IEEE floats", {8, false, false, true}},
    };
    // The expected values are the same for every format, so a row fails as soon as a word is
    // swapped, widened or converted wrongly.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto spec = ConnectivityModel();
        spec.format = c.format;
        Family f(spec);
        const auto solids = f.Get<V7P_Solid>(V7P_SOLID_CONNECTIVITY_MAT, V7P_Parameter(), 2);
        for (int e = 0; e < 2; ++e) {
            for (int k = 0; k < 10; ++k) EXPECT_EQ(solids[e].nodes[k], PlantedNode(kSolid, e, k)) << e << " " << k;
            EXPECT_EQ(solids[e].mat, 1);
        }
        const auto shells = f.Get<V7P_Shell>(V7P_SHELL_CONNECTIVITY_MAT, V7P_Parameter(), 3);
        for (int k = 4; k < 8; ++k) EXPECT_EQ(shells[1].nodes[k], PlantedNode(kShell, 1, k));
        EXPECT_EQ(shells[2].nodes[4], 0);
        const auto beams = f.Get<V7P_Beam>(V7P_BEAM_CONNECTIVITY_THIRD_MAT, V7P_Parameter(), 1);
        EXPECT_EQ(beams[0].third_node, PlantedNode(zqfix::kBeam, 0, 2));
        const auto stress = f.Get<float>(V7P_SHELL_STRESS, At(1, 0), 18);
        // Six components per shell put component 5 of the third shell at 2 * 6 + 5 = 17, the last
        // of the 18 values.
        EXPECT_EQ(stress[12 + 5], Planted(1, kShell, 2, 5));
    }
}

TEST(ElementFormats, AdaptiveMeshesUseTheirOwnGeometry) {
    zqfix::ElementFamilySpec first;
    first.numSolids = 2;
    first.solidWords = 7;
    first.tenNode = true;
    first.numStates = 2;
    // Copied before adaptiveMeshes is set, so the second mesh carries no further mesh of its own.
    zqfix::ElementFamilySpec second = first;
    second.numSolids = 3;
    second.numStates = 1;
    // The offset of 5000 makes an answer taken from the first mesh's geometry show up at once.
    second.node = [](int cls, int e, int k) { return 5000 + PlantedNode(cls, e, k); };
    first.adaptiveMeshes = {second};
    Family f(first);

    // States count on across the meshes: 0 and 1 belong to the first, 2 is the only state of the
    // second, and 3 is past the end.
    EXPECT_EQ(f.Int(V7P_NUM_SOLID, At(1)), 2);
    EXPECT_EQ(f.Int(V7P_NUM_SOLID, At(2)), 3);
    const auto later = f.Get<V7P_Solid>(V7P_SOLID_CONNECTIVITY_MAT, At(2), 3);
    for (int e = 0; e < 3; ++e)
        for (int k = 0; k < 10; ++k) EXPECT_EQ(later[e].nodes[k], 5000 + PlantedNode(kSolid, e, k)) << e << " " << k;
    const auto earlier = f.Get<V7P_Solid>(V7P_SOLID_CONNECTIVITY_MAT, At(0), 2);
    EXPECT_EQ(earlier[1].nodes[9], PlantedNode(kSolid, 1, 9));
    const auto stress = f.Get<float>(V7P_SOLID_STRESS, At(2, 0), 18);
    EXPECT_EQ(stress[2 * 6 + 4], Planted(2, kSolid, 2, 4));
    f.ExpectError(V7P_SOLID_CONNECTIVITY_MAT, At(-1), "Adaptive model needs ist!", 3);
    f.ExpectError(V7P_NUM_SOLID, At(3), "ist exceeds range!", 3);
    // Flags that read a state's control-word copies need ist on an adaptive family.
    f.ExpectError(V7P_HAS_SHELL_STRESS, At(-1), "adaptive needs ist!", 3);
    f.ExpectError(V7P_HAS_TSHELL_HISTORY_VAR, At(-1), "V7P_HAS_TSHELL_HISTORY_VAR: adaptive needs ist!", 3);
    EXPECT_EQ(f.Flag(V7P_HAS_SOLID_STRESS, At(2)), 1);
}

TEST(ElementFormats, ShellsOfRigidBodyPartsHaveNoRecord) {
    zqfix::ElementFamilySpec s;
    s.numShells = 4;
    s.shellWords = 7;
    s.shellMats = {1, 2, 3, 2};
    s.rigidBodyParts = {2};
    Family f(s);
    const auto stress = f.Get<float>(V7P_SHELL_STRESS, At(1, 0), 24);
    // Expected values go by element index, not by record: shell 2 has the second stored record,
    // yet must answer its own words, while rigid shells 1 and 3 answer zeros.
    const float want[4] = {Planted(1, kShell, 0, 0), 0.f, Planted(1, kShell, 2, 0), 0.f};
    for (int e = 0; e < 4; ++e) EXPECT_EQ(stress[e * 6], want[e]) << e;
    V7P_Parameter range = At(1);
    range.idmin = 1;
    range.idmax = 3;
    // Shells 1 to 3 include one deformable shell, so the count is one record of 7 words.
    EXPECT_EQ(f.Get<std::int64_t>(V7P_NUM_SHELL_STATE_DATA, range, 1)[0], 7);
}
