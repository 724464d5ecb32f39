// The archive of a family of several meshes answers each state with its own mesh, as the plot
// family does: node counts, initial coordinates and node vectors.

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "fixtures/sound_shapes.h"
#include "tests/v7zqdareader/archive_harness.h"
#include "tests/v7zqdawriter/writer_harness.h"

using namespace zqdareadertest;

namespace {

// The mesh of each state of AdaptiveAccelerationFamily: its index and node count.
struct MeshOf {
    int mesh, nodes;
};
// States 0-2 use mesh 0, states 3-6 mesh 1 and later ones mesh 2, so state 6 expects 13 nodes.
MeshOf Mesh(int ist) { return ist < 3 ? MeshOf{0, 10} : ist < 7 ? MeshOf{1, 13} : MeshOf{2, 15}; }

// Reads three floats per node into a buffer with one extra -7 at its end; that guard must survive
// the call and is dropped before returning. A failed EXPECT does not stop the test, so the caller
// may then compare leftover -7 fill.
std::vector<float> Asked(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p, int nodes) {
    std::vector<float> out(3 * static_cast<std::size_t>(nodes) + 1, -7.0f);
    EXPECT_TRUE(r.GetData(type, reinterpret_cast<char*>(out.data()), p, false));
    EXPECT_EQ(out.back(), -7.0f) << "wrote past the answer of type " << type;
    out.pop_back();
    return out;
}

// Stays a void function because the ASSERT macros leave it with a plain return.
void AnswersEveryState() {
    zqtest::ConvertedFamily family(zqfix::AdaptiveAccelerationFamily(4));
    family.Config(zqtest::AllOnConfig());
    family.plot->SetMessageLevel(V7P_MESSAGE_NORMAL);
    ASSERT_TRUE(family.Convert());
    auto archive = family.Converted();
    archive->SetMessageLevel(V7P_MESSAGE_NORMAL);
    ASSERT_EQ(archive->GetDataInt(V7P_NUM_STATES, V7P_Parameter()), 9);
    for (int ist = 0; ist < 9; ++ist) {
        SCOPED_TRACE("state " + std::to_string(ist));
        const MeshOf m = Mesh(ist);
        const V7P_Parameter p = At(ist);
        // Both readers are held to the same computed values, so agreement between them alone is
        // not enough to pass.
        for (V7plotReader* r : {family.plot.get(), archive.get()}) {
            EXPECT_EQ(r->GetDataInt(V7P_NUM_NODES, p), m.nodes);
            EXPECT_EQ(r->GetDataLength(V7P_NODE_INITIAL_COORDINATES, p), m.nodes);
            EXPECT_EQ(r->GetDataLength(V7P_NODE_ACCELERATIONS, p), m.nodes);
            const std::vector<float> initial = Asked(*r, V7P_NODE_INITIAL_COORDINATES, p, m.nodes);
            const std::vector<float> acc = Asked(*r, V7P_NODE_ACCELERATIONS, p, m.nodes);
            for (int i = 0; i < m.nodes; ++i)
                for (int c = 0; c < 3; ++c) {
                    // The value encodes mesh, node and component: state 3, node 2, component 1
                    // expects 200000 + 20 + 1 = 200021. Whole numbers this small are exact in a
                    // float, so plain equality works.
                    EXPECT_EQ(initial[3 * i + c], float(100000 * (m.mesh + 1) + i * 10 + c)) << "node " << i;
                    EXPECT_EQ(acc[3 * i + c], zqfix::AdaptiveNodeValue(ist, 2, i, c)) << "node " << i;
                }
        }
    }
    // Without a state, the first mesh.
    EXPECT_EQ(archive->GetDataLength(V7P_NODE_INITIAL_COORDINATES, V7P_Parameter()), 10);
    // Index 29 is the last float of the ten nodes: node 9, component 2, hence 90 + 2.
    EXPECT_EQ(Asked(*archive, V7P_NODE_INITIAL_COORDINATES, V7P_Parameter(), 10)[3 * 9 + 2], float(100000 + 92));
}

TEST(ZqdaAdaptiveArchive, EveryStateAnswersTheNodesOfItsOwnMesh) {
    try {
        AnswersEveryState();
    } catch (const V7plotException& e) {
        FAIL() << "code " << e.GetCode() << ": " << e.what();
    } catch (const std::exception& e) {
        FAIL() << "code ? " << typeid(e).name() << ": " << e.what();
    }
}

}  // namespace
