// The node items of a part (or a part set) on an adaptive family whose parts change class and nodes
// from mesh to mesh: at every state they are the whole model's records at the nodes the fixture
// planted for the part in that state's mesh; a part's nodes are found once per mesh, so that its
// length reads no value; and a part set's nodes belong to the mesh asked, whatever was asked before.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chain/counting_reader.h"
#include "chain/planted_mesh.h"
#include "fixtures/failure.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "v7plotreader_cxx/chain/facade.h"
#include "v7plotreader_cxx/core/forwarding.h"
#include "v7plotreader_cxx/derived/check_file_type.h"
#include "v7plotreader_cxx/derived/processed_data.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/reader_access.h"

namespace {

using zqtest::Planted;
using zqtest::PlantedMesh;

// Parts 1-4 (solid, beam and two shell materials). Mesh 0 (states 0 and 1) has no solids: part 1 is
// two shells there, part 2 a quad and a triangle, part 3 two beams, part 4 nothing. Mesh 1 (states
// 2 and 3) makes part 1 two bricks, part 2 two quads, part 3 a quad, part 4 a triangle, and has no
// beams.
const PlantedMesh kMeshes[2] = {
    {16,
     {{3, {{{1, 2, 3, 4}, 1}, {{3, 4, 5, 6}, 1}, {{7, 8, 9, 10}, 2}, {{9, 10, 11, 11}, 2}}},
      {2, {{{12, 13}, 3}, {{13, 14}, 3}}}}},
    {20,
     {{0, {{{1, 2, 3, 4, 5, 6, 7, 8}, 1}, {{5, 6, 7, 8, 9, 10, 11, 12}, 1}}},
      {3, {{{13, 14, 15, 16}, 2}, {{17, 18, 19, 20}, 3}, {{2, 13, 17, 20}, 2}, {{19, 20, 1, 1}, 4}}}}},
};
constexpr int kStatesPerMesh = 2;

// The nodes the fixture planted for a part in a mesh, ascending, each once.
std::vector<int> PlantedNodes(int mesh, const std::vector<int>& parts) {
    std::set<int> nodes;
    for (const auto& cls : kMeshes[mesh].byClass)
        for (const Planted& e : cls.second)
            if (std::find(parts.begin(), parts.end(), e.part) != parts.end()) nodes.insert(e.nodes.begin(), e.nodes.end());
    return {nodes.begin(), nodes.end()};
}

zqtest::MeshModel MeshOf(int k) {
    const PlantedMesh& planted = kMeshes[k];
    zqtest::MeshModel m;
    m.numNodes = planted.numNodes;
    m.numStates = kStatesPerMesh;
    m.numSolidMats = 1;
    m.numTshells = m.numTshellMats = 0;
    m.numBeamMats = 1;
    m.numShellMats = 2;
    m.numSolids = zqtest::PlantedCount(planted, 0);
    m.numBeams = zqtest::PlantedCount(planted, 2);
    m.numShells = zqtest::PlantedCount(planted, 3);
    m.userNumbers = zqtest::SequentialUserIds(m);
    m.elements.connectivityWord = zqtest::PlantedConnectivity(planted);
    return m;
}

std::string WriteFamily(const zqtest::TempDir& dir) {
    zqtest::PlotFamilySpec spec;
    spec.mesh = MeshOf(0);
    spec.adaptiveMeshes.push_back(MeshOf(1));
    const std::string base = dir.file("parts");
    zqtest::WritePlotFamily(spec, base);
    return base;
}

struct NodeItem {
    V7P_DataType type;
    size_t recordBytes;
};
const NodeItem kItems[] = {
    {V7P_NODE_COORDINATES, 12},         {V7P_NODE_DISPLACEMENTS, 12},  {V7P_NODE_VELOCITIES, 12},
    {V7P_NODE_COORDINATES_DOUBLE, 24},  {V7P_NODE_INITIAL_COORDINATES, 12},
    {V7P_NODE_INITIAL_COORDINATES_DOUBLE, 24}, {V7P_NODE_IDS, 4},
};

// The records of the planted nodes (numbered from 1) in a whole model's answer.
std::vector<char> Pick(const std::vector<char>& whole, const std::vector<int>& nodes, size_t recordBytes) {
    std::vector<int> positions;
    for (int n : nodes) positions.push_back(n - 1);
    return zqtest::PickRecords(whole, positions, recordBytes);
}

// The user id of each part number, as the family answers them.
std::vector<int> PartIds(V7plotReader& r) {
    std::vector<int> ids(static_cast<size_t>(r.GetDataInt(V7P_NUM_PARTS, V7P_Parameter())));
    r.GetData(V7P_PART_IDS, reinterpret_cast<char*>(ids.data()), V7P_Parameter(), false);
    return ids;
}

TEST(PartNodes, EveryStateOfEveryMeshAnswersThePlantedNodes) {
    zqtest::TempDir dir{"part-nodes"};
    V7plotReader r(WriteFamily(dir).c_str(), "v7plot");
    const std::vector<int> ids = PartIds(r);
    ASSERT_EQ(ids.size(), 4u);
    // Single parts, then sets: two parts of one class, of two classes, and a set that names a part
    // the mesh has no element of (left out).
    const std::vector<std::vector<int>> asked = {{1}, {2}, {3}, {4}, {1, 2}, {2, 3}, {3, 1}, {4, 2, 1, 3}};
    for (int ist = 0; ist < 2 * kStatesPerMesh; ++ist) {
        const int mesh = ist / kStatesPerMesh;
        V7P_Parameter whole;
        whole.ist = ist;
        for (const std::vector<int>& parts : asked) {
            const V7P_Parameter p = zqtest::PartsAsked(ist, parts, ids);
            const std::vector<int> nodes = PlantedNodes(mesh, parts);
            const std::string what = "state " + std::to_string(ist) + ", parts " + std::to_string(parts[0]) + " of " +
                                     std::to_string(parts.size());
            if (nodes.empty()) {
                // A single part with no element in the mesh names no class there.
                EXPECT_TRUE(zqtest::FailsWith([&] { r.GetDataInt(V7P_NUM_NODES, p); }, 2))
                    << what;
                continue;
            }
            EXPECT_EQ(r.GetDataInt(V7P_NUM_NODES, p), static_cast<int>(nodes.size())) << what;
            for (const NodeItem& item : kItems) {
                EXPECT_EQ(r.GetDataLength(item.type, p), static_cast<long long>(nodes.size())) << what << item.type;
                EXPECT_EQ(zqtest::AnswerRecords(r, item.type, p, item.recordBytes),
                          Pick(zqtest::AnswerRecords(r, item.type, whole, item.recordBytes), nodes, item.recordBytes))
                    << what << " type " << item.type;
            }
        }
    }
}

// The fixture's own ids, so that the picked records are known to be the planted nodes' (and not
// merely the same pick of two answers): node n answers the user id n.
TEST(PartNodes, APartsNodeIdsAreItsPlantedNodes) {
    zqtest::TempDir dir{"part-node-ids"};
    V7plotReader r(WriteFamily(dir).c_str(), "v7plot");
    for (int ist : {0, 3}) {
        V7P_Parameter p;
        p.ist = ist;
        p.ipart = 1;  // part 2
        std::vector<int> ids(static_cast<size_t>(r.GetDataLength(V7P_NODE_IDS, p)));
        r.GetData(V7P_NODE_IDS, reinterpret_cast<char*>(ids.data()), p, false);
        EXPECT_EQ(ids, PlantedNodes(ist / kStatesPerMesh, {2})) << ist;
    }
}

// A part set's node class is the one that holds each part in the mesh asked: the answer is the same
// on a fresh reader and after a request that indexed another mesh, where the part has another class.
TEST(PartNodes, APartSetsNodesBelongToTheMeshAsked) {
    zqtest::TempDir dir{"part-set-order"};
    const std::string base = WriteFamily(dir);
    V7P_Parameter set;
    V7P_Parameter solids;
    solids.ist = 2;
    solids.ipart = 0;
    const std::vector<int> parts = {1, 3};
    for (bool solidsFirst : {false, true}) {
        V7plotReader r(base.c_str(), "v7plot");
        const std::vector<int> ids = PartIds(r);
        set.ipart_set = {ids[0], ids[2]};
        if (solidsFirst) EXPECT_EQ(r.GetDataInt(V7P_NUM_SOLID, solids), 2);
        for (int ist : {0, 2, 1}) {
            set.ist = ist;
            EXPECT_EQ(r.GetDataInt(V7P_NUM_NODES, set), static_cast<int>(PlantedNodes(ist / kStatesPerMesh, parts).size()))
                << solidsFirst << " state " << ist;
        }
        if (!solidsFirst) EXPECT_EQ(r.GetDataInt(V7P_NUM_SOLID, solids), 2);
    }
}

// Once a part's nodes are known in a mesh, its length reads no value and no connectivity, and its
// data at another state of that mesh reads the node item alone.
// A reader of the family with a counting link right above the raw reader.
V7plotReader CountedReader(const zqtest::TempDir& dir, CountingReader** counting) {
    *counting = new CountingReader(new V7plotReaderImpRaw(WriteFamily(dir), zqextract::PlotItems()));
    return V7plotReaderAccess::Make(
        std::make_shared<V7plotReaderFacade>(new V7plotReaderProcessedData(new V7plotReaderCheckFileType(*counting))));
}

TEST(PartNodes, KnownNodesAreNotFoundAgain) {
    zqtest::TempDir dir{"part-nodes-kept"};
    CountingReader* counting = nullptr;
    V7plotReader r = CountedReader(dir, &counting);
    const std::vector<int> ids = PartIds(r);
    V7P_Parameter one, two;
    one.ipart = 1;
    two.ipart_set = {ids[0], ids[2]};
    for (const V7P_Parameter& base : {one, two}) {
        const bool set = !base.ipart_set.empty();
        for (int mesh = 0; mesh < 2; ++mesh) {
            V7P_Parameter p = base;
            p.ist = mesh * kStatesPerMesh;
            std::vector<char> room(4096);
            r.GetData(V7P_NODE_VELOCITIES, room.data(), p, false);
            counting->asked.clear();
            EXPECT_GT(r.GetDataLength(V7P_NODE_COORDINATES, p), 0) << set << mesh;
            EXPECT_EQ(r.GetDataInt(V7P_NUM_NODES, p), static_cast<int>(PlantedNodes(mesh, set ? std::vector<int>{1, 3}
                                                                                                  : std::vector<int>{2})
                                                                              .size()))
                << set << mesh;
            EXPECT_EQ(counting->asked[V7P_NODE_COORDINATES], 0) << set << mesh;
            EXPECT_EQ(counting->Connectivity(), 0) << set << mesh;
            p.ist += 1;
            r.GetData(V7P_NODE_COORDINATES, room.data(), p, false);
            EXPECT_EQ(counting->asked[V7P_NODE_COORDINATES], 1) << set << mesh;
            EXPECT_EQ(counting->Connectivity(), 0) << set << mesh;
        }
    }
}

// The class index a part's request is found through is built once per mesh, from one read of the
// class's connectivity, and kept: the membership and part-count questions of that mesh read none.
TEST(PartNodes, AClassIsReadOnceForItsIndex) {
    zqtest::TempDir dir{"part-nodes-index"};
    CountingReader* counting = nullptr;
    V7plotReader r = CountedReader(dir, &counting);
    V7P_Parameter p;
    p.ist = 0;
    p.ipart = 1;  // part 2: shells in mesh 0
    std::vector<char> room(4096);
    ASSERT_TRUE(r.GetData(V7P_NODE_COORDINATES, room.data(), p, false));
    // The class whole for its index, then the part's records.
    EXPECT_EQ(counting->asked[V7P_SHELL_CONNECTIVITY_MAT], 2);
    counting->asked.clear();
    for (int ist : {0, 1}) {
        p.ist = ist;
        for (int part : {0, 1, 2, 3}) {
            p.ipart = part;
            EXPECT_EQ(r.GetDataInt(V7P_IS_SHELL, p), part <= 1) << ist << part;
        }
        EXPECT_EQ(r.GetDataInt(V7P_NUM_SHELL_PART, p), 2) << ist;
    }
    EXPECT_EQ(counting->Connectivity(), 0);
    // The other mesh has an index of its own.
    p.ist = 2;
    p.ipart = 3;
    EXPECT_EQ(r.GetDataInt(V7P_IS_SHELL, p), 1);
    p.ipart = 0;
    EXPECT_EQ(r.GetDataInt(V7P_IS_SHELL, p), 0);
    EXPECT_EQ(r.GetDataInt(V7P_NUM_SHELL_PART, p), 3);
    EXPECT_EQ(counting->asked[V7P_SHELL_CONNECTIVITY_MAT], 1);
}

// Shells enough for a class's read, and each part's, to take several pieces; 8-node shells at the
// first, inside and at the edges of those pieces, listed out of shell order, one listed twice (the
// later entry stands): the class's connectivity carries the standing midside nodes, and each part's
// nodes are its corners and the standing midside nodes of its own shells, never the replaced ones.
TEST(PartNodes, MidsideNodesListedOutOfOrderAcrossPieces) {
    constexpr int kShells = 40000, kPartShells = kShells / 2, kCorners = 4 * kShells;
    // (0-based shell, first of its four midside nodes beyond the corner nodes); shell 14000 twice.
    const std::vector<std::pair<int, int>> listed = {{30000, 1},  {14000, 5},  {0, 9},           {14000, 13},
                                                     {13107, 17}, {33107, 21}, {kShells - 1, 25}};
    const std::map<int, int> standing = {{0, 9}, {13107, 17}, {14000, 13}, {30000, 1}, {33107, 21}, {kShells - 1, 25}};
    zqtest::PlotFamilySpec spec;
    zqtest::MeshModel& m = spec.mesh;
    m.numNodes = kCorners + 28;
    m.numShells = kShells;
    m.numShellMats = 2;
    m.numStates = 1;
    zqtest::FitRecordWords(m, true);
    m.userNumbers = zqtest::SequentialUserIds(m);
    m.elements.connectivityWord = [](int, int e, int k) -> int32_t {
        return k == 4 ? 1 + e / kPartShells : 4 * e + k + 1;
    };
    for (const auto& entry : listed) {
        ++m.elements.numShells8;
        m.elements.shell8Words.push_back(entry.first + 1);
        for (int k = 0; k < 4; ++k) m.elements.shell8Words.push_back(kCorners + entry.second + k);
    }
    zqtest::TempDir dir{"part-nodes-midside"};
    const std::string base = dir.file("midside");
    zqtest::WritePlotFamily(spec, base);
    V7plotReader r(base.c_str(), "v7plot");
    V7P_Parameter whole;
    whole.ist = 0;
    std::vector<V7P_Shell> shells(kShells);
    ASSERT_TRUE(r.GetData(V7P_SHELL_CONNECTIVITY_MAT, reinterpret_cast<char*>(shells.data()), whole, false));
    for (int e = 0; e < kShells; ++e) {
        const auto mid = standing.find(e);
        for (int k = 4; k < 8; ++k)
            ASSERT_EQ(shells[static_cast<size_t>(e)].nodes[k],
                      mid == standing.end() ? 0 : kCorners + mid->second + k - 4)
                << "shell " << e << " word " << k;
    }
    const std::vector<char> coordinates = zqtest::AnswerRecords(r, V7P_NODE_COORDINATES, whole, 12);
    for (int part = 0; part < 2; ++part) {
        std::set<int> nodes;
        for (int n = 4 * kPartShells * part; n < 4 * kPartShells * (part + 1); ++n) nodes.insert(n);
        for (const auto& mid : standing)
            if (mid.first / kPartShells == part)
                for (int k = 0; k < 4; ++k) nodes.insert(kCorners + mid.second + k - 1);
        V7P_Parameter p = whole;
        p.ipart = part;
        EXPECT_EQ(r.GetDataInt(V7P_NUM_NODES, p), static_cast<int>(nodes.size())) << part;
        EXPECT_EQ(zqtest::AnswerRecords(r, V7P_NODE_COORDINATES, p, 12),
                  zqtest::PickRecords(coordinates, {nodes.begin(), nodes.end()}, 12))
            << part;
    }
}

}  // namespace
