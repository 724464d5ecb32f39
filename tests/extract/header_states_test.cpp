// Model header items, states and times, the global block (model and per-part values), part
// titles and rigid walls.
#include <cstring>

#include "extract_test_util.h"
#include "fixtures/failure.h"

using namespace extract_test;

namespace {

// Reads an 80-byte text item. The buffer starts full of 'x', so zeros from the terminator to the
// end prove that the reader padded the whole field and did not just end the string.
std::string Text80(Family& f, int type) {
    const auto v = f.Get<char>(type, V7P_Parameter(), 80, 'x');
    for (std::size_t i = std::strlen(v.data()); i < 80; ++i) EXPECT_EQ(v[i], 0) << "byte " << i;
    return v.data();
}

}  // namespace

TEST(Header, CodeReleaseTitleAndFlags) {
    zqtest::PlotFamilySpec spec = NodeSpec();
    spec.mesh.title = "  CRASH TEST  ";
    // Control word 12 supplies the number in the release text: 1234567 is shown as 1-234567, with
    // the last six digits split off.
    spec.mesh.controlOverrides[12] = 1234567;
    Family f(spec);
    EXPECT_EQ(Text80(f, V7P_CODE_RELEASE), "R960 | 1-234567");
    EXPECT_EQ(Text80(f, V7P_TITLE), "CRASH TEST");
    EXPECT_EQ(f.Int(V7P_NUM_RIGID_BODY_SHELL_ELEMENT), 0);
    EXPECT_EQ(f.Flag(V7P_IS_ADAPTIVE), 0);
    EXPECT_EQ(f.Flag(V7P_IS_COMPLEX_V7SSD), 0);
}

TEST(Header, TrailerTitleWins) {
    zqtest::PlotFamilySpec spec = NodeSpec();
    spec.trailer.present = true;
    spec.trailer.hasHeaderTitle = true;
    spec.trailer.headerTitle = " From the trailer ";
    Family f(spec);
    EXPECT_EQ(Text80(f, V7P_TITLE), "From the trailer");
}

TEST(Header, TemperatureKindAndComplexFlag) {
    struct Case {
        int code;
        int expected;
    } cases[] = {{13, 3}, {11, 1}, {10, 0}, {1, 1}, {3, 3}, {0, 0}};
    // The expected answer is the last decimal digit of the code: 13 gives 3 and 10 gives 0. The
    // code is part of the written model, so each case needs its own family.
    for (const auto& c : cases) {
        zqtest::PlotFamilySpec spec = NodeSpec(4, 1);
        spec.mesh.temperatureCode = c.code;
        Family f(spec);
        EXPECT_EQ(f.Int(V7P_NUM_TEMPERATURE), c.expected) << c.code;
    }
}

TEST(States, CountTimesAndNewGeometry) {
    Family f(NodeSpec(4, 5));
    EXPECT_EQ(f.Int(V7P_NUM_STATES), 5);
    const auto t = f.Get<float>(V7P_TIMES, V7P_Parameter(), 5);
    for (int s = 0; s < 5; ++s) EXPECT_EQ(t[s], zqtest::StateTime(s));
    // Times may be asked for with a null buffer, and the call must still return true.
    EXPECT_TRUE(f.reader().GetData(V7P_TIMES, nullptr, V7P_Parameter(), false));
    EXPECT_EQ(f.Int(V7P_NEW_GEOM, At(3)), 0);
    EXPECT_EQ(f.Int(V7P_NEW_GEOM, At(5)), 0);  // not adaptive: no state check
    EXPECT_EQ(f.Int(V7P_NEW_GEOM_STATE, At(4)), 0);
}

TEST(States, AdaptiveMeshesStartNewGeometry) {
    zqtest::PlotFamilySpec spec = NodeSpec(4, 2);
    // Copied before the push, so the second mesh differs from the first only in its node and state
    // counts. States are numbered across both: 0 and 1 belong to the first, 2 to 4 to the second.
    zqtest::MeshModel second = spec.mesh;
    second.numNodes = 6;
    second.numStates = 3;
    spec.adaptiveMeshes.push_back(second);
    Family f(spec);
    ASSERT_EQ(f.Int(V7P_NUM_STATES), 5);
    const int starts[] = {1, 0, 1, 0, 0};
    // Not a mesh number but the state at which the mesh of state s begins, hence 2 for states 2, 3
    // and 4.
    const int meshOf[] = {0, 0, 2, 2, 2};
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(f.Int(V7P_NEW_GEOM, At(s)), starts[s]) << s;
        EXPECT_EQ(f.Int(V7P_NEW_GEOM_STATE, At(s)), meshOf[s]) << s;
    }
    EXPECT_TRUE(zqtest::FailsWith(Asking(f.reader(), V7P_NEW_GEOM, At(-1)), 3, "Adaptive model needs ist!"));
    EXPECT_EQ(f.Int(V7P_NUM_NODES, At(3)), 6);
    EXPECT_EQ(f.Int(V7P_NUM_NODES, At(1)), 4);
    EXPECT_TRUE(zqtest::FailsWith(Asking(f.reader(), V7P_NUM_NODES, At(-1)), 3, "Adaptive model needs ist!"));
    EXPECT_TRUE(zqtest::FailsWith(Asking(f.reader(), V7P_NUM_NODES, At(5)), 3));
    // State 4 lies in the second mesh, with 6 x 3 = 18 values; index 17 = 3 x 5 + 2 is z of its
    // last node. The first mesh would fill only 12.
    const auto c = f.Get<float>(V7P_NODE_INITIAL_COORDINATES, At(4), 18);
    EXPECT_EQ(c[17], zqtest::NodeCoord(5, 2));
}

TEST(Globals, ModelAndPartValues) {
    zqtest::PlotFamilySpec spec = NodeSpec(4, 3);
    zqtest::MeshModel& m = spec.mesh;
    // Parts: 1 solid + 2 shell + 1 beam + 1 thick-shell materials = 5; globals 6 + 7 x 5.
    m.numGlobals = 6 + 7 * 5;
    Family f(spec);
    const int T = 5;
    EXPECT_EQ(f.Int(V7P_NUM_PARTS), T);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(f.Get<float>(V7P_GLOBAL_KINETIC_ENERGY, At(s), 1)[0], Word(s, 1));
        EXPECT_EQ(f.Get<float>(V7P_GLOBAL_INTERNAL_ENERGY, At(s), 1)[0], Word(s, 2));
        EXPECT_EQ(f.Get<float>(V7P_GLOBAL_TOTAL_ENERGY, At(s), 1)[0], Word(s, 3));
        const auto v = f.Get<float>(V7P_GLOBAL_VELOCITY, At(s), 3);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(v[k], Word(s, 4 + k));
    }
    // Word (from the time word) of per-part value (type, part p): 1 + global word.
    for (int p = 0; p < T; ++p) {
        // After the six model values come the per-part blocks, where velocity keeps x, y and z
        // together for each part. With T = 5 the last velocity is word 1 + 6 + 10 + 12 + 2 = 31
        // and the first mass word 32; the last hourglass value is word 41, the end of the 41
        // globals.
        V7P_Parameter q = At(2);
        q.ipart = p;
        EXPECT_EQ(f.Get<float>(V7P_PART_INTERNAL_ENERGY, q, 1)[0], Word(2, 1 + 6 + p));
        EXPECT_EQ(f.Get<float>(V7P_PART_KINETIC_ENERGY, q, 1)[0], Word(2, 1 + 6 + T + p));
        const auto v = f.Get<float>(V7P_PART_VELOCITY, q, 3);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(v[k], Word(2, 1 + 6 + 2 * T + 3 * p + k));
        EXPECT_EQ(f.Get<float>(V7P_PART_MASS, q, 1)[0], Word(2, 1 + 6 + 5 * T + p));
        EXPECT_EQ(f.Get<float>(V7P_PART_HOURGLASS, q, 1)[0], Word(2, 1 + 6 + 6 * T + p));
    }
}

TEST(Globals, RigidWalls) {
    // W = (control word 18 - 7R - 6) / k; positions need a file newer than 971.
    struct Case {
        int globals;
        int version;
        int walls;
        int hasPosition;
    } cases[] = {{6 + 7 * 5, 971000000, 0, 0},
                 {6 + 7 * 5 + 8, 971000000, 2, 1},
                 {6 + 7 * 5 + 2, 970000000, 2, 0},
                 {20, 971000000, 0, 0}};
    // With R = 5, k is 4 when positions are stored and 1 otherwise: (49 - 35 - 6) / 4 = 2 walls
    // and (43 - 35 - 6) / 1 = 2 walls. A count of 20 is less than the part values need, and the
    // negative rest must give 0 walls.
    for (const auto& c : cases) {
        zqtest::PlotFamilySpec spec = NodeSpec(4, 2);
        spec.mesh.numGlobals = c.globals;
        spec.mesh.controlOverrides[12] = c.version;
        Family f(spec);
        EXPECT_EQ(f.Int(V7P_NUM_RIGID_WALL), c.walls) << c.globals;
        EXPECT_EQ(f.Flag(V7P_HAS_RIGID_WALL_FORCE), c.walls != 0) << c.globals;
        EXPECT_EQ(f.Flag(V7P_HAS_RIGID_WALL_POSITION), c.hasPosition) << c.globals;
        if (c.walls == 0) continue;
        V7P_Parameter q = At(1);
        q.i_rigid_wall = 1;
        // Forces of all walls come first, then the positions: words 42 and 43 hold the two forces,
        // 44 to 46 the first position and 47 to 49 the second.
        EXPECT_EQ(f.Get<float>(V7P_RIGID_WALL_FORCE, q, 1)[0], Word(1, 1 + 6 + 35 + 1));
        if (c.hasPosition) {
            const auto pos = f.Get<float>(V7P_RIGID_WALL_POSITION, q, 3);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(pos[k], Word(1, 1 + 6 + 35 + 2 + 3 + k));
        } else {
            EXPECT_TRUE(zqtest::FailsWith(Asking(f.reader(), V7P_RIGID_WALL_POSITION, q), 8,
                                          "No rigid wall position in database!"));
        }
        q.i_rigid_wall = 2;
        EXPECT_TRUE(zqtest::FailsWith(Asking(f.reader(), V7P_RIGID_WALL_FORCE, q), 3,
                                      "V7P_RIGID_WALL_FORCE: i_rigid_wall exceeds range!"));
    }
}

TEST(PartTitles, NamesAndRecords) {
    zqtest::PlotFamilySpec spec = NodeSpec(4, 1);
    spec.trailer.present = true;
    spec.trailer.partTitles = {{11, "Hood"}, {12, "Door"}};
    Family f(spec);
    EXPECT_EQ(f.Int(V7P_NUM_PART_NAME), 2);
    V7P_Parameter q;
    // ipart counts titles from 0, so 1 means Door; it is not the user id 12.
    q.ipart = 1;
    // Titles come as the trailer stores them: 72 characters, blank-padded, and a zero.
    const std::string door = f.Get<char>(V7P_PART_NAME, q, 80).data();
    EXPECT_EQ(door, std::string("Door") + std::string(68, ' '));
    const auto rec = f.Get<char>(V7P_PART_NAME_STRUCT, q, 168);
    EXPECT_EQ(std::string(rec.data()).substr(0, 5), "Hood ");
    std::int32_t id;
    // Each record is 84 bytes, 80 for the title and 4 for the id, so the second id starts at byte
    // 164.
    std::memcpy(&id, rec.data() + 84 + 80, 4);
    EXPECT_EQ(id, 12);
    // The two titles set the limit here, not the number of parts.
    q.ipart = 2;
    EXPECT_TRUE(zqtest::FailsWith(Asking(f.reader(), V7P_PART_NAME, q), 3, "ipart exceeds range!"));
    EXPECT_EQ(f.Flag(V7P_HAS_PART_NAME), 1);
}
