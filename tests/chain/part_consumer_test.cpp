// A part's node list is gathered by a consumer of its connectivity, piece by piece as the reader
// streams the part's runs. A node beyond the mesh in a late piece refuses the request as a whole
// read of the records would, every time it is asked (no partial list is kept), and the reader goes
// on answering the other parts.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "chain/planted_mesh.h"
#include "fixtures/failure.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"

namespace {

using zqtest::Planted;
using zqtest::PlantedMesh;

constexpr int kNodes = 400;
constexpr int kShells = 200;

// Shells in runs of five, parts 1 and 2 by turns; the last shell of part 1 names a node past the
// mesh where `beyond`.
PlantedMesh Shells(bool beyond) {
    PlantedMesh mesh{kNodes, {{3, {}}}};
    for (int k = 0; k < kShells; ++k)
        mesh.byClass[3].push_back(Planted{{k + 1, k + 2, k + 3, k + 4}, (k / 5) % 2 == 0 ? 1 : 2});
    if (beyond) mesh.byClass[3][194].nodes[2] = kNodes + 1;
    return mesh;
}

std::string WriteFamily(const zqtest::TempDir& dir, const PlantedMesh& planted) {
    zqtest::MeshModel m;
    m.numNodes = planted.numNodes;
    m.numStates = 1;
    m.numSolidMats = 1;
    m.numTshells = m.numTshellMats = 0;
    m.numBeamMats = 1;
    m.numShellMats = 2;
    m.numSolids = 0;
    m.numBeams = 0;
    m.numShells = zqtest::PlantedCount(planted, 3);
    m.userNumbers = zqtest::SequentialUserIds(m);
    m.elements.connectivityWord = zqtest::PlantedConnectivity(planted);
    zqtest::PlotFamilySpec spec;
    spec.mesh = m;
    const std::string base = dir.file("shells");
    zqtest::WritePlotFamily(spec, base);
    return base;
}

std::vector<int> NodesOf(const PlantedMesh& mesh, int part) {
    std::set<int> nodes;
    for (const Planted& e : mesh.byClass.at(3))
        if (e.part == part) nodes.insert(e.nodes.begin(), e.nodes.end());
    std::vector<int> positions;
    for (int n : nodes) positions.push_back(n - 1);
    return positions;
}

TEST(PartConsumer, ANodeBeyondTheMeshInALatePieceRefusesThePartEveryTime) {
    zqtest::TempDir dir{"part-consumer"};
    const PlantedMesh good = Shells(false), bad = Shells(true);
    const std::string goodBase = WriteFamily(dir, good);
    zqtest::TempDir other{"part-consumer-beyond"};
    const std::string badBase = WriteFamily(other, bad);
    V7plotReader reference(goodBase.c_str(), "v7plot");
    V7plotReader r(badBase.c_str(), "v7plot");
    V7P_Parameter whole;
    whole.ist = 0;
    const std::vector<char> coordinates = zqtest::AnswerRecords(reference, V7P_NODE_COORDINATES, whole, 12);
    V7P_Parameter first = whole, second = whole;
    first.ipart = 0;
    second.ipart = 1;
    // The part whose shells are sound answers before and after the other is refused.
    const auto secondAnswers = [&] {
        EXPECT_EQ(zqtest::AnswerRecords(r, V7P_NODE_COORDINATES, second, 12),
                  zqtest::PickRecords(coordinates, NodesOf(bad, 2), 12));
    };
    secondAnswers();
    std::vector<char> room(std::size_t(12) * kNodes);
    const std::optional<zqtest::Failure> refused =
        zqtest::FailureOf([&] { r.GetData(V7P_NODE_COORDINATES, room.data(), first, false); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code, 6) << *refused;
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(zqtest::FailureOf([&] { r.GetData(V7P_NODE_COORDINATES, room.data(), first, false); }), refused);
        secondAnswers();
    }
}

}  // namespace
