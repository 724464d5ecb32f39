// Node geometry and node vectors: whole and by range, coordinates and displacements in both
// storage forms, the 8-byte items, and the same answers from every word layout.
#include "extract_test_util.h"
#include "fixtures/failure.h"

using namespace extract_test;

namespace {

// The ranges asked below rest on this size: 3..11 and 10..11 end at the last node, index 11, so a
// smaller mesh needs new ranges and buffer sizes.
constexpr int kNodes = 12;

// Word of state s holding component k of node i of the block that starts at word `start`.
float BlockWord(int s, int start, int i, int k) { return Word(s, start + 3 * i + k); }

// Takes 0 to 3: 2 and 3 give 8-byte words, 1 and 3 big-endian ones, so the four values cover each
// pairing once.
zqtest::PlotWordFormat Layout(int which) {
    zqtest::PlotWordFormat f;
    f.wordBytes = which == 2 || which == 3 ? 8 : 4;
    f.bigEndian = which == 1 || which == 3;
    return f;
}

const char* LayoutName(int which) {
    // In the order Layout counts, and indexed without a check: which must stay within 0..3.
    static const char* names[] = {"4-byte LE", "4-byte BE", "8-byte LE", "8-byte BE"};
    return names[which];
}

}  // namespace

TEST(Nodes, SameAnswersFromEveryWordLayout) {
    for (int layout = 0; layout < 4; ++layout) {
        SCOPED_TRACE(LayoutName(layout));
        zqtest::PlotFamilySpec spec = NodeSpec(kNodes, 3);
        spec.format = Layout(layout);
        // Gives each state a third node block, which the acceleration checks below read.
        spec.mesh.accelerationFlag = 1;
        Family f(spec);
        const int g = spec.mesh.numGlobals;
        EXPECT_EQ(f.Int(V7P_NUM_NODES), kNodes);
        // Both ends of a range count: 2..5 is nodes 2, 3, 4 and 5.
        EXPECT_EQ(f.Int(V7P_NUM_NODES, At(0).Ids(2, 5)), 4);

        const auto init = f.Get<float>(V7P_NODE_INITIAL_COORDINATES, V7P_Parameter(), 3 * kNodes);
        // Nodes 3..11 are nine nodes of three components, hence 27 values.
        const auto initD = f.Get<double>(V7P_NODE_INITIAL_COORDINATES_DOUBLE, At(0).Ids(3, 11), 27);
        for (int i = 0; i < kNodes; ++i)
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(init[3 * i + k], zqtest::NodeCoord(i, k));
                if (i >= 3) {
                    // A range's answer starts at its own first node, not at node 0: node 5's y
                    // stands at 3 * (5 - 3) + 1 = 7.
                    EXPECT_EQ(initD[3 * (i - 3) + k], zqtest::NodeCoord(i, k));
                }
            }

        for (int s = 0; s < 3; ++s) {
            const auto xyz = f.Get<float>(V7P_NODE_COORDINATES, At(s), 3 * kNodes);
            const auto vel = f.Get<float>(V7P_NODE_VELOCITIES, At(s), 3 * kNodes);
            const auto acc = f.Get<float>(V7P_NODE_ACCELERATIONS, At(s), 3 * kNodes);
            const auto disp = f.Get<float>(V7P_NODE_DISPLACEMENTS, At(s), 3 * kNodes);
            const auto xyzD = f.Get<double>(V7P_NODE_COORDINATES_DOUBLE, At(s), 3 * kNodes);
            const auto velD = f.Get<double>(V7P_NODE_VELOCITIES_DOUBLE, At(s), 3 * kNodes);
            const auto accD = f.Get<double>(V7P_NODE_ACCELERATIONS_DOUBLE, At(s), 3 * kNodes);
            for (int i = 0; i < kNodes; ++i)
                for (int k = 0; k < 3; ++k) {
                    const int j = 3 * i + k;
                    // One word and the g globals come before the node blocks. Each block is 3 * 12
                    // = 36 words, so coordinates start at word g + 1, velocities at g + 37 and
                    // accelerations at g + 73.
                    EXPECT_EQ(xyz[j], BlockWord(s, g + 1, i, k));
                    EXPECT_EQ(vel[j], BlockWord(s, g + 1 + 3 * kNodes, i, k));
                    EXPECT_EQ(acc[j], BlockWord(s, g + 1 + 6 * kNodes, i, k));
                    // With coordinates stored, displacements are derived by taking off the initial
                    // ones. The comparison is exact, so the subtraction here has to round as the
                    // reader's does.
                    EXPECT_EQ(disp[j], BlockWord(s, g + 1, i, k) - zqtest::NodeCoord(i, k));
                    EXPECT_EQ(xyzD[j], double(xyz[j]));
                    EXPECT_EQ(velD[j], double(vel[j]));
                    EXPECT_EQ(accD[j], double(acc[j]));
                }
        }
        // A range answers exactly its nodes.
        const auto part = f.Get<float>(V7P_NODE_COORDINATES, At(1).Ids(10, 11), 9, -7.0f);
        // Nodes 10 and 11 fill six of the nine floats; the seventh must still hold the -7 the
        // buffer was filled with, which shows that nothing is written past the range.
        EXPECT_EQ(part[0], BlockWord(1, g + 1, 10, 0));
        EXPECT_EQ(part[5], BlockWord(1, g + 1, 11, 2));
        EXPECT_EQ(part[6], -7.0f);
        const auto partD = f.Get<double>(V7P_NODE_VELOCITIES_DOUBLE, At(2).Ids(0, 4), 16, -7.0);
        // Nodes 0..4 give 15 values, so index 14 is the last one written, node 4's z.
        EXPECT_EQ(partD[14], double(BlockWord(2, g + 1 + 3 * kNodes, 4, 2)));
        EXPECT_EQ(partD[15], -7.0);  // nodes 0..4 only: the buffer V7P_NUM_NODES sized is not passed
    }
}

TEST(Nodes, StoredDisplacementsGiveCoordinates) {
    // One layout of each word size, both little-endian.
    for (int layout : {0, 2}) {
        SCOPED_TRACE(LayoutName(layout));
        zqtest::PlotFamilySpec spec = NodeSpec(kNodes, 2);
        spec.format = Layout(layout);
        spec.mesh.controlOverrides[20] = 2;  // displacements, in a file of type 1
        Family f(spec);
        const int g = spec.mesh.numGlobals;
        // The raw flags tell which form the file stores, so just one of the two is set, although
        // both forms can be asked for.
        EXPECT_EQ(f.Flag(V7P_HAS_RAW_NODE_DISPLACEMENTS), 1);
        EXPECT_EQ(f.Flag(V7P_HAS_RAW_NODE_COORDINATES), 0);
        const auto disp = f.Get<float>(V7P_NODE_DISPLACEMENTS, At(1), 3 * kNodes);
        const auto xyz = f.Get<float>(V7P_NODE_COORDINATES, At(1), 3 * kNodes);
        const auto xyzD = f.Get<double>(V7P_NODE_COORDINATES_DOUBLE, At(1), 3 * kNodes);
        for (int i = 0; i < kNodes; ++i)
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(disp[3 * i + k], BlockWord(1, g + 1, i, k));
                EXPECT_EQ(xyz[3 * i + k], zqtest::NodeCoord(i, k) + BlockWord(1, g + 1, i, k));
                // Each term is widened before the sum, so the double answer must be added in
                // double; widening the float sum of the line above could differ in the last bits.
                EXPECT_EQ(xyzD[3 * i + k], double(zqtest::NodeCoord(i, k)) + double(BlockWord(1, g + 1, i, k)));
            }
        const auto slice = f.Get<float>(V7P_NODE_COORDINATES, At(0).Ids(4, 5), 6);
        // Index 3 is node 5's x, the second node of the range: the initial coordinates have to be
        // taken from the same range as the stored displacements.
        EXPECT_EQ(slice[3], zqtest::NodeCoord(5, 0) + BlockWord(0, g + 1, 5, 0));
        // The derived path takes the range by its own rule: one node (0..0) answers node 0 alone.
        const auto one = f.Get<float>(V7P_NODE_COORDINATES, At(0).Ids(0, 0), 3);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(one[k], zqtest::NodeCoord(0, k) + BlockWord(0, g + 1, 0, k));
    }
}

TEST(Nodes, AbsentBlocksWriteNothing) {
    zqtest::PlotFamilySpec spec = NodeSpec(kNodes, 2);
    spec.mesh.coordFlag = 0;
    spec.mesh.velocityFlag = 0;
    Family f(spec);
    for (int type : {V7P_NODE_COORDINATES, V7P_NODE_DISPLACEMENTS, V7P_NODE_VELOCITIES, V7P_NODE_ACCELERATIONS}) {
        // The request returns normally although the block is absent, so the fill value, checked at
        // both ends of the buffer, is the caller's one sign that no data came.
        const auto v = f.Get<float>(type, At(1), 3 * kNodes, 5.5f);
        EXPECT_EQ(v[0], 5.5f) << type;
        EXPECT_EQ(v.back(), 5.5f) << type;
    }
    const auto d = f.Get<double>(V7P_NODE_COORDINATES_DOUBLE, At(1), 3 * kNodes, 5.5);
    EXPECT_EQ(d[0], 5.5);
}

TEST(Nodes, TimeHistoryDatabaseAnswersNoNodeVectors) {
    zqtest::PlotFamilySpec spec = NodeSpec(kNodes, 2);
    spec.mesh.numGlobals = 8;
    spec.mesh.nodeRanges = {{1, 4}};
    Family f(spec);
    // The flags and the requests below must agree: a flag of 0 goes with a buffer left as it was.
    EXPECT_EQ(f.Flag(V7P_HAS_NODE_COORDINATES), 0);
    EXPECT_EQ(f.Flag(V7P_HAS_NODE_VELOCITIES), 0);
    for (int type : {V7P_NODE_COORDINATES, V7P_NODE_DISPLACEMENTS, V7P_NODE_VELOCITIES}) {
        const auto v = f.Get<float>(type, At(1), 3 * kNodes, 5.5f);
        EXPECT_EQ(v[0], 5.5f) << type;
    }
}

// Displacements from stored coordinates keep the initial coordinates of one mesh: asked over
// meshes in turn, each answer uses its own mesh's; Close lets the kept copy go.
TEST(Nodes, DisplacementsFollowTheMeshOfEachState) {
    zqtest::PlotFamilySpec spec = NodeSpec(4, 2);
    // A copy of the first mesh, changed to 6 nodes and 3 states, so that the two meshes' answers
    // differ in length: 12 values against 18.
    zqtest::MeshModel second = spec.mesh;
    second.numNodes = 6;
    second.numStates = 3;
    spec.adaptiveMeshes.push_back(second);
    Family f(spec);
    // States are numbered on through the meshes: 0 and 1 belong to the first, 2 to 4 to the
    // second. The loop below relies on this count.
    ASSERT_EQ(f.Int(V7P_NUM_STATES), 5);
    // The order goes from the first mesh to the second, stays there for state 4, returns to the
    // first and ends on the second, so the kept coordinates are both reused and replaced.
    for (int s : {0, 3, 4, 1, 2}) {
        const int n = f.Int(V7P_NUM_NODES, At(s));
        const auto xyz = f.Get<float>(V7P_NODE_COORDINATES, At(s), 3 * n);
        const auto init = f.Get<float>(V7P_NODE_INITIAL_COORDINATES, At(s), 3 * n);
        const auto disp = f.Get<float>(V7P_NODE_DISPLACEMENTS, At(s), 3 * n);
        for (int j = 0; j < 3 * n; ++j) EXPECT_EQ(disp[j], xyz[j] - init[j]) << "state " << s << " word " << j;
        // The kept copy is marked with the state its mesh's geometry begins at, not the state
        // asked for, so states 3 and 4 can share one copy.
        EXPECT_EQ(f.reader().initialCoordsState, f.Int(V7P_NEW_GEOM_STATE, At(s)));
    }
    f.reader().Close();
    EXPECT_TRUE(f.reader().initialCoords.empty());
    EXPECT_EQ(f.reader().initialCoordsState, -1);
}
