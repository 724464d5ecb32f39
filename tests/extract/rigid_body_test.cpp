// Rigid bodies: the geometry section items, the motion records, and the completion of node
// coordinates, velocities and accelerations against hand-computed values.
#include <array>
#include <cmath>
#include <filesystem>

#include <zqreader/v7plotreader.h>

#include "extract_test_util.h"
#include "fixtures/failure.h"

using namespace extract_test;

namespace {

using Motion = std::array<float, 24>;

// Body 0 holds nodes 2 and 4; nodes 1, 3, 5, 6 are active. State 0: reference point (1, 1, 1),
// no rotation; state 1: moved by (1, 2, 3), spinning about z; state 2: turned 90 degrees about z.
Motion MotionOf(int state) {
    Motion m{};
    m[0] = m[1] = m[2] = 1;
    m[3] = m[7] = m[11] = 1;  // identity, column after column
    if (state == 1) {
        m[0] = 2, m[1] = 3, m[2] = 4;
        m[17] = 1;  // angular velocity (0, 0, 1)
    } else if (state == 2) {
        m[3] = 0, m[4] = 1, m[5] = 0;   // x goes to y
        m[6] = -1, m[7] = 0, m[8] = 0;  // y goes to -x
    }
    return m;
}

zqtest::PlotFamilySpec RigidSpec(int layout, bool motionWords24 = true) {
    zqtest::PlotFamilySpec spec = NodeSpec(6, 3);
    spec.format.wordBytes = layout == 2 ? 8 : 4;
    spec.format.bigEndian = layout == 1;
    zqtest::MeshModel& m = spec.mesh;
    m.velocityFlag = m.accelerationFlag = motionWords24 ? 1 : 0;
    m.rigidBodies = {zqtest::RigidBodyModel{7, {2, 4}}};
    m.activeNodes = {1, 3, 5, 6};
    m.materialTypes = {1, 20};
    const std::int64_t total = zqtest::StateWordCount(m);
    const int w = zqtest::RigidBodyMotionWords(m);
    m.stateWord = [total, w](int state, std::int64_t word) {
        if (word >= total - w) return MotionOf(state)[static_cast<std::size_t>(word - (total - w))];
        return zqtest::StateValue(0, state, word);
    };
    return spec;
}

}  // namespace

TEST(RigidBodies, SectionItems) {
    Family f(RigidSpec(0));
    EXPECT_EQ(f.Int(V7P_NUM_RIGID_BODY_IN_RIGID_BODY_MOTION), 1);
    V7P_Parameter body;
    body.i_rigid_body = 0;
    EXPECT_EQ(f.Int(V7P_NUM_NODES_IN_RIGID_BODY_MOTION, body), 2);
    EXPECT_EQ(f.Int(V7P_NUM_ACTIVE_NODE_IN_RIGID_BODY_MOTION), 4);
    EXPECT_EQ(f.Get<std::int32_t>(V7P_PART_INTERNAL_IDS_IN_RIGID_BODY_MOTION, body, 1)[0], 7);
    EXPECT_EQ(f.Get<std::int32_t>(V7P_NODE_INTERNAL_IDS_IN_RIGID_BODY_MOTION, body, 2),
              (std::vector<std::int32_t>{2, 4}));
    EXPECT_EQ(f.Get<std::int32_t>(V7P_ACTIVE_NODE_INTERNAL_IDS_IN_RIGID_BODY_MOTION, body, 4),
              (std::vector<std::int32_t>{1, 3, 5, 6}));
    body.i_rigid_body = 1;
    EXPECT_TRUE(zqtest::FailsWith(Asking(f.reader(), V7P_NUM_NODES_IN_RIGID_BODY_MOTION, body), 3,
                                  "V7P_NUM_NODES_IN_RIGID_BODY_MOTION: i_rigid_body exceeds range"));
    body.i_rigid_body = -1;
    EXPECT_TRUE(zqtest::FailsWith(Asking(f.reader(), V7P_NODE_INTERNAL_IDS_IN_RIGID_BODY_MOTION, body), 3,
                                  "V7P_NODE_INTERNAL_IDS_IN_RIGID_BODY_MOTION needs i_rigid_body"));
}

TEST(RigidBodies, MotionRecordsInEveryLayout) {
    for (int layout : {0, 1, 2}) {
        SCOPED_TRACE(layout);
        Family f(RigidSpec(layout));
        for (int s = 0; s < 3; ++s) {
            const auto rec = f.Get<float>(V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION, At(s), 24);
            const auto recD = f.Get<double>(V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION, At(s), 24);
            for (int k = 0; k < 24; ++k) {
                EXPECT_EQ(rec[k], MotionOf(s)[k]) << s << " " << k;
                EXPECT_EQ(recD[k], double(MotionOf(s)[k])) << s << " " << k;
            }
        }
    }
}

TEST(RigidBodies, TwelveWordRecordsEndInZeros) {
    Family f(RigidSpec(0, false));
    const auto rec = f.Get<float>(V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION, At(1), 24, 9.0f);
    const auto recD = f.Get<double>(V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION, At(1), 24, 9.0);
    for (int k = 0; k < 24; ++k) {
        EXPECT_EQ(rec[k], k < 12 ? MotionOf(1)[k] : 0.0f) << k;
        EXPECT_EQ(recD[k], k < 12 ? double(MotionOf(1)[k]) : 0.0) << k;
    }
}

TEST(RigidBodies, NodeVectorsAreCompleted) {
    for (int layout : {0, 1, 2}) {
        SCOPED_TRACE(layout);
        zqtest::PlotFamilySpec spec = RigidSpec(layout);
        Family f(spec);
        const int g = spec.mesh.numGlobals;
        const int active[] = {0, 2, 4, 5};  // internal indexes of the active nodes
        struct Expect {
            int state, type;
            float node1[3], node3[3];
        } cases[] = {
            // node 2 is (10, 11, 12), 9, 10, 11 from the reference point; node 4 is (30, 31, 32)
            {1, V7P_NODE_COORDINATES, {11, 13, 15}, {31, 33, 35}},
            {1, V7P_NODE_VELOCITIES, {-10, 9, 0}, {-30, 29, 0}},
            {1, V7P_NODE_ACCELERATIONS, {-9, -10, 0}, {-29, -30, 0}},
            {2, V7P_NODE_COORDINATES, {-9, 10, 12}, {-29, 30, 32}},
            {0, V7P_NODE_DISPLACEMENTS, {0, 0, 0}, {0, 0, 0}},
            {1, V7P_NODE_DISPLACEMENTS, {1, 2, 3}, {1, 2, 3}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.type);
            const auto v = f.Get<float>(c.type, At(c.state), 18);
            for (int k = 0; k < 3; ++k) {
                EXPECT_FLOAT_EQ(v[3 + k], c.node1[k]);
                EXPECT_FLOAT_EQ(v[9 + k], c.node3[k]);
            }
            // Active nodes keep their stored values (or those less the initial coordinates).
            const int block = c.type == V7P_NODE_VELOCITIES ? 1 : c.type == V7P_NODE_ACCELERATIONS ? 2 : 0;
            for (int a = 0; a < 4; ++a)
                for (int k = 0; k < 3; ++k) {
                    float expect = Word(c.state, g + 1 + 3 * 4 * block + 3 * a + k);
                    if (c.type == V7P_NODE_DISPLACEMENTS) expect -= zqtest::NodeCoord(active[a], k);
                    EXPECT_EQ(v[3 * active[a] + k], expect);
                }
            if (c.type == V7P_NODE_DISPLACEMENTS) continue;
            const int doubleType = c.type == V7P_NODE_COORDINATES  ? V7P_NODE_COORDINATES_DOUBLE
                                   : c.type == V7P_NODE_VELOCITIES ? V7P_NODE_VELOCITIES_DOUBLE
                                                                   : V7P_NODE_ACCELERATIONS_DOUBLE;
            const auto d = f.Get<double>(doubleType, At(c.state), 18);
            for (int j = 0; j < 18; ++j) EXPECT_NEAR(d[j], v[j], 1e-4 * (1 + std::abs(v[j])));
        }
        // A range answers the slice of the completed model.
        const auto slice = f.Get<float>(V7P_NODE_COORDINATES, At(1).Ids(1, 2), 6);
        EXPECT_FLOAT_EQ(slice[0], 11);
        EXPECT_EQ(slice[3], Word(1, g + 1 + 3));
    }
}

// A body's node outside the mesh, or a node neither stored nor in a body (it has no value in the
// file): refused, never answered with what the buffer held there.
TEST(RigidBodies, NodeListsThatDoNotMapTheMeshAreRefused) {
    for (const std::vector<std::int32_t>& nodes : {std::vector<std::int32_t>{2, 40}, std::vector<std::int32_t>{2}}) {
        zqtest::PlotFamilySpec spec = RigidSpec(0);
        spec.mesh.rigidBodies[0].nodes = nodes;
        Family f(spec);
        for (V7P_DataType type : {V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES})
            EXPECT_TRUE(zqtest::FailsWith(Asking(f.reader(), type, At(1)), 6)) << nodes.size() << " " << type;
    }
}

// Many bodies of different sizes, each moved by its own offset, so that a node list taken from
// the wrong body, or a walk that slips by a word between bodies, shows in the answer.
TEST(RigidBodies, ManyBodiesEachMoveTheirOwnNodes) {
    struct Layout {
        int wordBytes;
        bool bigEndian;
        bool intsAsFloats;
    } layouts[] = {{4, false, false}, {4, true, false}, {8, false, false}, {4, false, true}};
    constexpr int kBodies = 40;
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.wordBytes * 100 + l.bigEndian * 10 + l.intsAsFloats);
        zqtest::PlotFamilySpec spec = NodeSpec(3 * kBodies + 7, 2);
        spec.format.wordBytes = l.wordBytes;
        spec.format.bigEndian = l.bigEndian;
        spec.format.intsAsFloats = l.intsAsFloats;
        zqtest::MeshModel& m = spec.mesh;
        m.velocityFlag = m.accelerationFlag = 1;
        m.materialTypes = {1, 20};
        // Body b holds b % 3 + 1 nodes, taken from the top of the mesh down; the rest are active.
        std::vector<int> bodyOf(m.numNodes + 1, -1);
        int next = m.numNodes;
        for (int b = 0; b < kBodies; ++b) {
            zqtest::RigidBodyModel body{100 + b, {}};
            for (int k = 0; k <= b % 3; ++k) {
                body.nodes.push_back(next);
                bodyOf[next--] = b;
            }
            m.rigidBodies.push_back(body);
        }
        for (int n = 1; n <= m.numNodes; ++n)
            if (bodyOf[n] < 0) m.activeNodes.push_back(n);
        const std::int64_t total = zqtest::StateWordCount(m);
        const int w = zqtest::RigidBodyMotionWords(m);
        const std::int64_t motionStart = total - std::int64_t(kBodies) * w;
        m.stateWord = [=](int state, std::int64_t word) {
            if (word < motionStart) return zqtest::StateValue(0, state, word);
            const int body = static_cast<int>((word - motionStart) / w);
            Motion rec = MotionOf(state);
            if (state == 1) rec[0] += body;  // body b moves by (1 + b, 2, 3)
            return rec[static_cast<std::size_t>((word - motionStart) % w)];
        };
        Family f(spec);

        V7P_Parameter body;
        body.i_rigid_body = 29;  // 29 % 3 + 1 = 3 nodes
        EXPECT_EQ(f.Int(V7P_NUM_NODES_IN_RIGID_BODY_MOTION, body), 3);
        EXPECT_EQ(f.Get<std::int32_t>(V7P_NODE_INTERNAL_IDS_IN_RIGID_BODY_MOTION, body, 3), m.rigidBodies[29].nodes);
        const auto parts = f.Get<std::int32_t>(V7P_PART_INTERNAL_IDS_IN_RIGID_BODY_MOTION, body, kBodies);
        for (int b = 0; b < kBodies; ++b) EXPECT_EQ(parts[b], 100 + b);
        const auto active =
            f.Get<std::int32_t>(V7P_ACTIVE_NODE_INTERNAL_IDS_IN_RIGID_BODY_MOTION, body, m.activeNodes.size());
        EXPECT_EQ(active, m.activeNodes);

        const auto v = f.Get<float>(V7P_NODE_COORDINATES, At(1), 3 * std::size_t(m.numNodes));
        const auto d = f.Get<double>(V7P_NODE_COORDINATES_DOUBLE, At(1), 3 * std::size_t(m.numNodes));
        for (int n = 1; n <= m.numNodes; ++n) {
            if (bodyOf[n] < 0) continue;
            const float shift[3] = {float(1 + bodyOf[n]), 2, 3};
            for (int k = 0; k < 3; ++k) {
                EXPECT_FLOAT_EQ(v[3 * (n - 1) + k], zqtest::NodeCoord(n - 1, k) + shift[k]) << n << " " << k;
                EXPECT_NEAR(d[3 * (n - 1) + k], zqtest::NodeCoord(n - 1, k) + shift[k], 1e-4) << n << " " << k;
            }
        }
    }
}

// A family cut after the reader opened it, inside its last state: the states wholly before the cut
// answer their node vectors (each completed from the rigid-body section of the geometry, which is
// read no further than the geometry) and element results as the intact family does, whole model
// and part alike; so do the solid results of the last state, which lie before the cut, while its
// node vectors, which need the bodies' motion at the state's end, are refused with code 4.
TEST(RigidBodies, StatesBeforeACutAfterTheOpenAnswer) {
    zqtest::PlotFamilySpec spec = RigidSpec(0);
    zqtest::TempDir dir{"rigid_cut_after_open"};
    const std::string intactPath = dir.file("intact.v7p"), cutPath = dir.file("cut.v7p");
    zqtest::WritePlotFamily(spec, intactPath);
    zqtest::WritePlotFamily(spec, cutPath);
    V7plotReader intact(intactPath.c_str(), "v7plot");
    V7plotReader cut(cutPath.c_str(), "v7plot");
    const std::uintmax_t stateBytes = 4 * static_cast<std::uintmax_t>(zqtest::StateWordCount(spec.mesh));
    std::filesystem::resize_file(cutPath, std::filesystem::file_size(cutPath) - stateBytes / 2);
    const V7P_DataType types[] = {V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES, V7P_NODE_DISPLACEMENTS,
                                  V7P_NODE_ACCELERATIONS, V7P_SOLID_STRESS};
    for (const V7P_DataType type : types)
        for (int ipart : {-1, 0}) {
            V7P_Parameter p;
            p.ipart = ipart;
            for (int ist : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " ipart " << ipart << " state " << ist);
                p.ist = ist;
                const long long n = intact.GetDataLength(type, p);
                ASSERT_GT(n, 0);
                // Up to six words a record, of 8 bytes at most.
                std::vector<char> want(static_cast<std::size_t>(n) * 48, 1), got(want.size(), 1);
                ASSERT_TRUE(intact.GetData(type, want.data(), p, false));
                if (ist == 2 && type != V7P_SOLID_STRESS) {
                    EXPECT_TRUE(zqtest::FailsWith([&] { cut.GetData(type, got.data(), p, false); }, 4));
                    continue;
                }
                ASSERT_TRUE(cut.GetData(type, got.data(), p, false));
                EXPECT_EQ(got, want);
            }
        }
}
