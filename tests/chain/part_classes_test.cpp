// A part of every element class (solids, thick shells, beams, shells with 8-node shells among them)
// on an adaptive family whose two meshes give the parts other elements: at every state a part's
// node items are the whole model's records at the nodes the fixture planted for the part's
// elements, and its element items the whole model's records at the part's elements; a part's class
// is found from the class its number names without reading another class's connectivity.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chain/counting_reader.h"
#include "chain/planted_mesh.h"
#include "fixtures/failure.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "v7plotreader_cxx/chain/facade.h"
#include "v7plotreader_cxx/derived/check_file_type.h"
#include "v7plotreader_cxx/derived/processed_data.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/reader_access.h"

namespace {

using zqtest::Planted;
using zqtest::PlantedMesh;

// Parts are numbered class after class, as the control words count them: 1 and 2 solid, 3 thick
// shell, 4 beam, 5 and 6 shell. Mesh 0 (states 0, 1) puts part 1's solids on both sides of part
// 2's (an index of places, not runs), and has an 8-node shell and a triangle among the shells. Mesh
// 1 (states 2, 3) has no beams: part 4 is a thick shell there (its number's class holds nothing);
// part 1 is solids and a shell (its number's class, solid, answers its nodes); part 6 has nothing.
const PlantedMesh kMeshes[2] = {
    {40,
     {{0,
       {{{1, 2, 3, 4, 5, 6, 7, 8}, 1}, {{5, 6, 7, 8, 9, 10, 11, 12}, 2}, {{9, 10, 11, 12, 13, 14, 15, 16}, 1}}},
      {1, {{{17, 18, 19, 20, 21, 22, 23, 24}, 3}}},
      {2, {{{25, 26}, 4}, {{26, 27}, 4}}},
      {3,
       {{{28, 29, 30, 31}, 5}, {{30, 31, 32, 33, 34, 35, 36, 37}, 6}, {{33, 34, 38, 38}, 5}, {{39, 40, 28, 29}, 6}}}}},
    {30,
     {{0, {{{1, 2, 3, 4, 5, 6, 7, 8}, 2}, {{3, 4, 5, 6, 7, 8, 9, 10}, 1}}},
      {1, {{{11, 12, 13, 14, 15, 16, 17, 18}, 3}, {{15, 16, 17, 18, 19, 20, 21, 22}, 4}}},
      {3, {{{23, 24, 25, 26}, 5}, {{1, 2, 27, 28}, 1}, {{28, 29, 30, 23}, 5}}}}},
};
constexpr int kStatesPerMesh = 2;
constexpr int kParts = 6;

zqtest::MeshModel MeshOf(int k) {
    const PlantedMesh& planted = kMeshes[k];
    zqtest::MeshModel m;
    m.numNodes = planted.numNodes;
    m.numStates = kStatesPerMesh;
    m.numSolidMats = 2;
    m.numTshellMats = 1;
    m.numBeamMats = 1;
    m.numShellMats = 2;
    m.numSolids = zqtest::PlantedCount(planted, 0);
    m.numTshells = zqtest::PlantedCount(planted, 1);
    m.numBeams = zqtest::PlantedCount(planted, 2);
    m.numShells = zqtest::PlantedCount(planted, 3);
    zqtest::FitRecordWords(m, true);
    m.userNumbers = zqtest::SequentialUserIds(m);
    m.elements.connectivityWord = zqtest::PlantedConnectivity(planted);
    if (planted.byClass.count(3) != 0) {
        const auto& shells = planted.byClass.at(3);
        for (size_t e = 0; e < shells.size(); ++e) {
            if (shells[e].nodes.size() != 8) continue;
            ++m.elements.numShells8;
            m.elements.shell8Words.push_back(static_cast<int32_t>(e + 1));
            for (size_t w = 4; w < 8; ++w) m.elements.shell8Words.push_back(shells[e].nodes[w]);
        }
    }
    return m;
}

std::string WriteFamily(const zqtest::TempDir& dir) {
    zqtest::PlotFamilySpec spec;
    spec.mesh = MeshOf(0);
    spec.adaptiveMeshes.push_back(MeshOf(1));
    const std::string base = dir.file("classes");
    zqtest::WritePlotFamily(spec, base);
    return base;
}

// The class a part's node items answer in a mesh: the one its number names where that class holds
// it, else the first of shell, solid, thick shell, beam; -1: none holds it.
int NodeClass(int mesh, int part) {
    const int named = part <= 2 ? 0 : part == 3 ? 1 : part == 4 ? 2 : 3;
    const auto holds = [&](int cls) {
        const auto found = kMeshes[mesh].byClass.find(cls);
        if (found == kMeshes[mesh].byClass.end()) return false;
        return std::any_of(found->second.begin(), found->second.end(), [&](const Planted& e) { return e.part == part; });
    };
    if (holds(named)) return named;
    for (int cls : {3, 0, 1, 2})
        if (holds(cls)) return cls;
    return -1;
}

std::vector<int> PlantedNodes(int mesh, const std::vector<int>& parts) {
    std::set<int> nodes;
    for (int part : parts) {
        const int cls = NodeClass(mesh, part);
        if (cls < 0) continue;
        for (const Planted& e : kMeshes[mesh].byClass.at(cls))
            if (e.part == part) nodes.insert(e.nodes.begin(), e.nodes.end());
    }
    return {nodes.begin(), nodes.end()};
}

// The positions of a class's elements of the listed parts, part after part in list order.
std::vector<int> PlantedElements(int mesh, int cls, const std::vector<int>& parts) {
    std::vector<int> out;
    const auto found = kMeshes[mesh].byClass.find(cls);
    if (found == kMeshes[mesh].byClass.end()) return out;
    for (int part : parts)
        for (size_t e = 0; e < found->second.size(); ++e)
            if (found->second[e].part == part) out.push_back(static_cast<int>(e));
    return out;
}

using zqtest::AnswerRecords;
using zqtest::PickRecords;

struct Item {
    V7P_DataType type;
    size_t recordBytes;
    int ipt;
};
const Item kNodeItems[] = {{V7P_NODE_COORDINATES, 12, -1}, {V7P_NODE_VELOCITIES, 12, -1}, {V7P_NODE_IDS, 4, -1}};
// Per builder class: connectivity, ids, centroid and a state result.
const std::map<int, std::vector<Item>> kElementItems = {
    {0, {{V7P_SOLID_CONNECTIVITY_MAT, 44, -1}, {V7P_SOLID_IDS, 4, -1}, {V7P_SOLID_ELEMENT_CENTROID, 12, -1},
         {V7P_SOLID_STRESS, 24, 0}}},
    {1, {{V7P_TSHELL_CONNECTIVITY_MAT, 44, -1}, {V7P_TSHELL_IDS, 4, -1}, {V7P_TSHELL_ELEMENT_CENTROID, 12, -1},
         {V7P_TSHELL_STRESS, 24, 0}}},
    {2, {{V7P_BEAM_CONNECTIVITY_THIRD_MAT, 24, -1}, {V7P_BEAM_IDS, 4, -1}, {V7P_BEAM_ELEMENT_CENTROID, 12, -1},
         {V7P_BEAM_AXIAL_FORCE, 4, -1}}},
    {3, {{V7P_SHELL_CONNECTIVITY_MAT, 36, -1}, {V7P_SHELL_IDS, 4, -1}, {V7P_SHELL_ELEMENT_CENTROID, 12, -1},
         {V7P_SHELL_STRESS, 24, 0}}},
};

std::vector<int> PartIds(V7plotReader& r) {
    std::vector<int> ids(static_cast<size_t>(r.GetDataInt(V7P_NUM_PARTS, V7P_Parameter())));
    r.GetData(V7P_PART_IDS, reinterpret_cast<char*>(ids.data()), V7P_Parameter(), false);
    return ids;
}

TEST(PartClasses, EveryClassAnswersThePlantedNodesAndElementsAtEveryState) {
    zqtest::TempDir dir{"part-classes"};
    V7plotReader r(WriteFamily(dir).c_str(), "v7plot");
    const std::vector<int> ids = PartIds(r);
    ASSERT_EQ(ids.size(), static_cast<size_t>(kParts));
    std::vector<std::vector<int>> asked;
    for (int part = 1; part <= kParts; ++part) asked.push_back({part});
    // Sets of parts of one class, of several, in an order that is not the parts', and one that
    // names a part a mesh lacks.
    for (const std::vector<int>& set : std::vector<std::vector<int>>{{2, 1}, {5, 6}, {4, 3, 1}, {6, 2, 4, 5}})
        asked.push_back(set);
    for (int ist = 0; ist < 2 * kStatesPerMesh; ++ist) {
        const int mesh = ist / kStatesPerMesh;
        for (const std::vector<int>& parts : asked) {
            const V7P_Parameter p = zqtest::PartsAsked(ist, parts, ids);
            std::string what = "state " + std::to_string(ist) + ", parts";
            for (int number : parts) what += " " + std::to_string(number);
            const std::vector<int> nodes = PlantedNodes(mesh, parts);
            std::vector<int> nodePositions;
            for (int n : nodes) nodePositions.push_back(n - 1);
            if (nodes.empty()) {
                EXPECT_TRUE(zqtest::FailsWith([&] { r.GetDataInt(V7P_NUM_NODES, p); }, 2)) << what;
            } else {
                EXPECT_EQ(r.GetDataInt(V7P_NUM_NODES, p), static_cast<int>(nodes.size())) << what;
                for (const Item& item : kNodeItems) {
                    V7P_Parameter whole;
                    whole.ist = ist;
                    EXPECT_EQ(AnswerRecords(r, item.type, p, item.recordBytes),
                              PickRecords(AnswerRecords(r, item.type, whole, item.recordBytes), nodePositions,
                                          item.recordBytes))
                        << what << " type " << item.type;
                }
            }
            for (const auto& cls : kElementItems) {
                if (zqtest::PlantedCount(kMeshes[mesh], cls.first) == 0) continue;
                const std::vector<int> elements = PlantedElements(mesh, cls.first, parts);
                // A single part of another class is refused; a set answers its parts of the class.
                if (elements.empty() && parts.size() == 1) continue;
                for (const Item& item : cls.second) {
                    V7P_Parameter whole;
                    whole.ist = ist;
                    whole.ipt = item.ipt;
                    V7P_Parameter part = p;
                    part.ipt = item.ipt;
                    EXPECT_EQ(
                        AnswerRecords(r, item.type, part, item.recordBytes),
                        PickRecords(AnswerRecords(r, item.type, whole, item.recordBytes), elements, item.recordBytes))
                        << what << " type " << item.type;
                }
            }
        }
    }
}

// The planted ids prove the picks are the planted elements' own: element e answers the id e + 1.
TEST(PartClasses, APartsElementIdsAreItsPlantedElements) {
    zqtest::TempDir dir{"part-class-ids"};
    V7plotReader r(WriteFamily(dir).c_str(), "v7plot");
    struct Case {
        int ist, part, cls;
        V7P_DataType ids;
    };
    for (const Case& c : {Case{0, 1, 0, V7P_SOLID_IDS}, Case{3, 1, 0, V7P_SOLID_IDS}, Case{1, 4, 2, V7P_BEAM_IDS},
                          Case{2, 4, 1, V7P_TSHELL_IDS}, Case{0, 6, 3, V7P_SHELL_IDS}}) {
        V7P_Parameter p;
        p.ist = c.ist;
        p.ipart = c.part - 1;
        std::vector<int> got(static_cast<size_t>(r.GetDataLength(c.ids, p)));
        r.GetData(c.ids, reinterpret_cast<char*>(got.data()), p, false);
        std::vector<int> want = PlantedElements(c.ist / kStatesPerMesh, c.cls, {c.part});
        for (int& e : want) ++e;
        EXPECT_EQ(got, want) << c.ist << " part " << c.part;
    }
}

V7plotReader CountedReader(const zqtest::TempDir& dir, CountingReader** counting) {
    *counting = new CountingReader(new V7plotReaderImpRaw(WriteFamily(dir), zqextract::PlotItems()));
    return V7plotReaderAccess::Make(
        std::make_shared<V7plotReaderFacade>(new V7plotReaderProcessedData(new V7plotReaderCheckFileType(*counting))));
}

// A fresh reader's first node request of a part reads the connectivity of the class the part's
// number names alone (once for its index, once for the part's records), where that class holds the
// part; where it does not (part 4 in mesh 1), the classes are looked through in membership order.
TEST(PartClasses, APartsClassIsFoundWithoutReadingAnotherClass) {
    const V7P_DataType kConnectivity[4] = {V7P_SOLID_CONNECTIVITY_MAT, V7P_TSHELL_CONNECTIVITY_MAT,
                                           V7P_BEAM_CONNECTIVITY_THIRD_MAT, V7P_SHELL_CONNECTIVITY_MAT};
    struct Case {
        int ist, part;
        std::vector<int> reads;  // connectivity reads per builder class
    };
    const Case cases[] = {
        {0, 1, {2, 0, 0, 0}}, {1, 3, {0, 2, 0, 0}}, {0, 4, {0, 0, 2, 0}}, {1, 6, {0, 0, 0, 2}},
        // Mesh 1: part 4's class (beams) is absent there: shells hold nothing of it, solids neither,
        // the thick shells do.
        {2, 4, {1, 2, 0, 1}},
    };
    for (const Case& c : cases) {
        zqtest::TempDir dir{"part-class-reads"};
        CountingReader* counting = nullptr;
        V7plotReader r = CountedReader(dir, &counting);
        V7P_Parameter p;
        p.ist = c.ist;
        p.ipart = c.part - 1;
        std::vector<char> room(4096);
        ASSERT_TRUE(r.GetData(V7P_NODE_COORDINATES, room.data(), p, false)) << c.part;
        std::vector<int> reads;
        for (V7P_DataType type : kConnectivity) reads.push_back(counting->asked[type]);
        EXPECT_EQ(reads, c.reads) << "state " << c.ist << " part " << c.part;
    }
}

}  // namespace
