#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>

#include "chain/chain_harness.h"
#include "v7plotreader_cxx/derived/part_index.h"
#include "fixtures/failure.h"

namespace {

TEST(PartFilter, ElementDataOfAPartIsTheWholeModelRecordsPickedOut) {
    FakeChain chain;
    V7P_Parameter whole;
    whole.ist = 1;
    whole.ipt = 2;
    V7P_Parameter part = At(1).Part(0);
    part.ipt = 2;
    part.idmin = 3;  // ignored with a part
    part.idmax = 3;
    const auto all = chain.Array<float>(V7P_SHELL_STRESS, whole, 6);
    EXPECT_EQ(chain.Array<float>(V7P_SHELL_STRESS, part, 6), Pick(all, {0, 2}, 6));
    EXPECT_EQ(chain.Int(V7P_NUM_SHELL, part), 2);

    V7P_Parameter byUser = At(1).UserPart(20);
    byUser.ipt = 2;
    EXPECT_EQ(chain.Array<float>(V7P_SHELL_THICKNESS, byUser, 1),
              Pick(chain.Array<float>(V7P_SHELL_THICKNESS, whole, 1), {1, 3}, 1));
    // Frequency-domain items take their element class from their name.
    EXPECT_EQ(chain.Array<float>(V7P_FREQUENCY_SHELL_STRESS, byUser, 6),
              Pick(chain.Array<float>(V7P_FREQUENCY_SHELL_STRESS, whole, 6), {1, 3}, 6));
    const auto solids = chain.Array<int>(V7P_SOLID_CONNECTIVITY_MAT, At(0).UserPart(30), 11);
    EXPECT_EQ(solids.size(), 44u);
    EXPECT_EQ(solids[10], 3);
}

struct NodeCase {
    int ipart;
    std::vector<int> nodes;
    const char* what;
};

TEST(PartFilter, NodeDataOfAPartCoversTheNodesOfItsElements) {
    const NodeCase cases[] = {
        {0, {1, 2, 3, 4, 5}, "two quads"},
        {1, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, "a triangle (three nodes) and an eight-node shell"},
        {2,
         {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         "brick, wedge (six nodes), tetrahedron, solid without upper nodes"},
        {3, {1, 19, 20}, "beams"},
    };
    for (const NodeCase& c : cases) {
        FakeChain chain;
        const V7P_Parameter p = At(2).Part(c.ipart);
        EXPECT_EQ(chain.Int(V7P_NUM_NODES, p), static_cast<int>(c.nodes.size())) << c.what;
        EXPECT_EQ(chain.facade->GetDataLength(V7P_NODE_COORDINATES, p), static_cast<long long>(c.nodes.size()))
            << c.what;
        EXPECT_EQ(chain.Array<float>(V7P_NODE_COORDINATES, p, 3), NodeRecords(2, c.nodes, 3, 0)) << c.what;
        EXPECT_EQ(chain.Array<float>(V7P_NODE_DISPLACEMENTS, p, 3), NodeRecords(2, c.nodes, 3, 5000)) << c.what;
        EXPECT_EQ(chain.Array<float>(V7P_NODE_KINETIC_ENERGY_DENSITY, p, 1), NodeRecords(2, c.nodes, 1, 7000))
            << c.what;
        const auto temps = chain.Array<double>(V7P_NODE_TEMPERATURE_DOUBLE, p, 1);
        ASSERT_EQ(temps.size(), c.nodes.size());
        for (size_t i = 0; i < temps.size(); ++i)
            EXPECT_EQ(temps[i], FakePlotReader::NodeValue(2, c.nodes[i], 0) + 0.5) << c.what;
    }
}

// A part whose number both shells and beams carry takes the class found first: shells come
// before beams whether the single-part filter asks the memberships or the part-set filter builds
// the indexes, and whichever class's index an earlier request built last.
TEST(PartFilter, APartOfTwoClassesTakesTheFirstClassLookedFor) {
    const std::vector<int> shellNodes = {1, 2, 3, 4, 5};
    for (bool beamsFirst : {false, true})
        for (const V7P_Parameter& p : {At(2).Part(0), At(2).PartSet({10})}) {
            FakeChain chain;
            chain.raw->beams = {{19, 20, 0, 0, 0, 1}, {1, 20, 0, 0, 0, 1}};
            const bool partSet = !p.ipart_set.empty();
            if (beamsFirst) {
                EXPECT_EQ(chain.Int(V7P_NUM_SHELL, p), 2) << partSet;
                EXPECT_EQ(chain.Int(V7P_NUM_BEAM, p), 2) << partSet;  // the beams' index is built last
            }
            EXPECT_EQ(chain.Array<float>(V7P_NODE_COORDINATES, p, 3), NodeRecords(2, shellNodes, 3))
                << partSet << beamsFirst;
            // The beams stay reachable as elements of the part.
            EXPECT_EQ(chain.Int(V7P_NUM_BEAM, p), 2) << partSet;
        }
}

struct FailureCase {
    V7P_DataType type;
    V7P_Parameter param;
    int code;
    int kind;
    std::string message;
    std::string traceback;
};

TEST(PartFilter, ExtractionFailuresAreWrappedWithTheirKind) {
    FakeChain chain;
    // A part asked by its index is named by its index; by its user id, by the id.
    const std::string notShell = "V7P_SHELL_STRESS by part failed: The part whose index is 2 is not shell part";
    const std::string notSolid = "V7P_SOLID_PLASTIC_STRAIN by part failed: The part whose ID is 10 is not solid part";
    const std::string partWrong = "V7P_PART_INTERNAL_ID failed: Part ID is wrong!\n";
    const FailureCase cases[] = {
        // The request that builds the shell index and every later one say the same.
        {V7P_SHELL_STRESS, At(0).Part(2), 2, 3, notShell + "!\n", notShell + "!\n"},
        {V7P_SHELL_STRESS, At(0).Part(2), 2, 3, notShell + "!\n", notShell + "!\n"},
        {V7P_SOLID_PLASTIC_STRAIN, At(0).UserPart(10), 2, 3, notSolid + "!\n", notSolid + "!\n"},
        // Counted per part but not cut: refused rather than overrunning the part-sized buffer.
        {V7P_ALL_DELETION, At(0).Part(0), 2, 3, "V7P_ALL_DELETION by part failed: Type error!\n",
         "V7P_ALL_DELETION by part failed: Type error!\n"},
        {V7P_NODE_COORDINATES, At(0).Part(7), 2, 3, "V7P_NODE_COORDINATES by part failed: error ipart or ipart_user!\n",
         "V7P_NODE_COORDINATES by part failed: error ipart or ipart_user!\n"},
        {V7P_SHELL_STRESS, At(0).UserPart(99), 3, 6,
         "V7P_SHELL_STRESS by part failed, traceback: \n" + partWrong + "\n", partWrong},
    };
    std::vector<char> buf(4096);
    for (const FailureCase& c : cases) {
        try {
            chain.facade->GetData(c.type, buf.data(), c.param, false);
            ADD_FAILURE() << c.message;
        } catch (const V7plotExceptionSinglePart& e) {
            EXPECT_EQ(e.GetCode(), c.code) << c.message;
            EXPECT_EQ(e.kind, c.kind) << c.message;
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.GetTraceback(), c.traceback);
        }
    }
}

TEST(PartFilter, ConnectivityBeyondTheNodesIsRefused) {
    FakeChain chain;
    chain.raw->shells[2] = {2, 3, 4, 99, 0, 0, 0, 0, 1};
    std::vector<float> buf(300);
    try {
        chain.facade->GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(buf.data()), At(0).Part(0), false);
        FAIL();
    } catch (const V7plotExceptionSinglePart& e) {
        EXPECT_EQ(e.GetCode(), 6);
        EXPECT_EQ(e.kind, 3);
    }
}

TEST(PartFilter, BothPartFieldsWarnOnceAndTheUserIdDecides) {
    FakeChain chain;
    V7P_Parameter p = At(0).UserPart(20);
    p.ipart = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(chain.Int(V7P_NUM_SHELL, p), 2);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string warning =
        "\nWarning: both ipart and ipart_user are given, ZQ-Reader will use ipart_user to extract data.\n";
    EXPECT_EQ(out, warning);
}

TEST(PartFilter, PartRecordsAndWholeModelItemsPassThrough) {
    FakeChain chain;
    float value = 0;
    chain.facade->GetData(V7P_PART_MASS, reinterpret_cast<char*>(&value), At(0).Part(1), false);
    EXPECT_EQ(value, 1001.0f);
    chain.facade->GetData(V7P_GLOBAL_KINETIC_ENERGY, reinterpret_cast<char*>(&value), At(0).Part(1), false);
    EXPECT_EQ(value, 42.0f);
    EXPECT_EQ(chain.raw->calls.back().param.ipart, -1);
    EXPECT_EQ(chain.raw->calls.back().param.ipart_user, -1);
}

TEST(PartFilter, CacheWindowReadsEachArrayOncePerStateAndPoint) {
    FakeChain chain;
    chain.facade->CacheByPartRawData();
    EXPECT_EQ(chain.Array<float>(V7P_NODE_COORDINATES, At(0).Part(0), 3), NodeRecords(0, {1, 2, 3, 4, 5}, 3, 0));
    EXPECT_EQ(chain.Array<float>(V7P_NODE_COORDINATES, At(0).Part(3), 3), NodeRecords(0, {1, 19, 20}, 3, 0));
    EXPECT_EQ(chain.raw->Count(V7P_NODE_COORDINATES), 1);
    // A later state never receives the earlier state's data.
    EXPECT_EQ(chain.Array<float>(V7P_NODE_COORDINATES, At(1).Part(0), 3), NodeRecords(1, {1, 2, 3, 4, 5}, 3, 0));
    EXPECT_EQ(chain.raw->Count(V7P_NODE_COORDINATES), 2);
    V7P_Parameter shells = At(1).Part(0);
    shells.ipt = 1;
    const auto first = chain.Array<float>(V7P_SHELL_STRESS, shells, 6);
    shells.ipt = 2;
    const auto second = chain.Array<float>(V7P_SHELL_STRESS, shells, 6);
    EXPECT_NE(first, second);
    chain.facade->StopCacheByPartRawData();
    chain.Array<float>(V7P_NODE_COORDINATES, At(1).Part(0), 3);
    EXPECT_EQ(chain.raw->Count(V7P_NODE_COORDINATES), 3);
    chain.facade->CacheByPartRawData();  // left open: the blocks are freed with the chain
    chain.Array<float>(V7P_NODE_COORDINATES, At(1).Part(0), 3);
}

// Once the index is built, a part request asks the layers below for the element count once and the
// data once, and an adaptive family's geometry state (after its state count) once; its length asks
// that alone. Outside an adaptive family the one mesh is known without asking.
TEST(PartFilter, AWarmPartRequestAsksEachThingOnce) {
    for (bool adaptive : {false, true}) {
        FakeChain chain;
        chain.raw->adaptive = adaptive;
        const std::vector<int> mesh =
            adaptive ? std::vector<int>{V7P_NUM_STATES, V7P_NEW_GEOM_STATE} : std::vector<int>{};
        V7P_Parameter p = At(1).Part(0);
        p.ipt = 2;
        const auto cold = chain.Array<float>(V7P_SHELL_STRESS, p, 6);
        chain.raw->calls.clear();
        EXPECT_EQ(chain.facade->GetDataLength(V7P_SHELL_STRESS, p), 2);
        EXPECT_EQ(chain.raw->Types(), mesh) << adaptive;
        chain.raw->calls.clear();
        std::vector<float> warm(cold.size());
        chain.facade->GetData(V7P_SHELL_STRESS, reinterpret_cast<char*>(warm.data()), p, false);
        EXPECT_EQ(warm, cold);
        std::vector<int> data = mesh;
        data.insert(data.end(), {V7P_NUM_SHELL, V7P_SHELL_STRESS});
        EXPECT_EQ(chain.raw->Types(), data) << adaptive;

        chain.Array<float>(V7P_NODE_COORDINATES, At(1).Part(0), 3);
        chain.raw->calls.clear();
        chain.Array<float>(V7P_NODE_COORDINATES, At(1).Part(0), 3);
        // One for the length, one for the data.
        EXPECT_EQ(chain.raw->Count(V7P_NEW_GEOM_STATE), adaptive ? 2 : 0);
    }
}

TEST(PartIndex, GroupsElementsIntoOneRunPerPart) {
    FakePlotReader raw;
    raw.beams = {{1, 2, 0, 0, 0, 7}, {2, 3, 0, 0, 0, 3}, {3, 4, 0, 0, 0, 7},
                 {4, 5, 0, 0, 0, 3}, {5, 6, 0, 0, 0, 9}, {6, 7, 0, 0, 0, 1}};
    PartProxy proxy;
    proxy.SetReader(&raw);
    const Part* part = proxy.IndexOf(V7plotReaderTool::kElementBeam, V7P_Parameter());
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(proxy.IndexOf(V7plotReaderTool::kElementBeam, V7P_Parameter()), part);  // filed, not built again
    EXPECT_EQ(part->GetElementClass(), V7plotReaderTool::kElementBeam);
    auto run = [&](int number) {
        const PartRange& r = part->ranges.at(number);
        std::vector<int> elements;
        part->ForEachRun(r, [&](int first, int n) {
            for (int k = 0; k < n; ++k) elements.push_back(first + k);
        });
        EXPECT_EQ(r.count, static_cast<int>(elements.size()));
        return elements;
    };
    EXPECT_EQ(run(7), (std::vector<int>{0, 2}));
    EXPECT_EQ(run(3), (std::vector<int>{1, 3}));
    EXPECT_EQ(run(9), (std::vector<int>{4}));
    EXPECT_EQ(run(1), (std::vector<int>{5}));  // the first run, of one element, counts one
    EXPECT_EQ(part->ranges.at(1).first, 0);
    // Kept: asked again, the filed object answers; a class without elements has none.
    EXPECT_EQ(proxy.IndexOf(V7plotReaderTool::kElementBeam, V7P_Parameter()), part);
    EXPECT_EQ(proxy.partsByClass.at(V7plotReaderTool::kElementBeam)->size(), 1u);
    EXPECT_EQ(proxy.IndexOf(V7plotReaderTool::kElementSph, V7P_Parameter()), nullptr);
}

// A scattered class is grouped in the index's own room: each part's runs, in element order, hold
// exactly its elements, and the parts' places follow one another in ascending part order.
TEST(PartIndex, ScatteredRunsGroupedInPlaceHoldEachPartsElements) {
    const struct {
        int elements, parts, runLength;  // runLength 0: every element of a random part
        unsigned seed;
        int spread = 3, offset = 2;  // part k's number: k * spread + offset
    } cases[] = {{1, 1, 0, 1}, {2, 2, 0, 2}, {500, 3, 7, 3}, {3000, 40, 0, 4}, {4096, 9, 64, 5},
                 // numbers a damaged file may hold: below 0 and far apart
                 {2000, 6, 5, 6, 50000, -100000}};
    for (const auto& c : cases) {
        FakePlotReader raw;
        raw.beams.clear();
        std::map<int, std::vector<int>> expected;
        unsigned state = c.seed;
        const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
        int number = 0;
        for (int e = 0; e < c.elements; ++e) {
            if (c.runLength == 0 || e % c.runLength == 0)
                number = static_cast<int>(next() % c.parts) * c.spread + c.offset;
            if (e == c.elements - 1 && c.elements > 1) number = 1;  // a last part before all others
            raw.beams.push_back({1, 2, 0, 0, 0, number});
            expected[number].push_back(e);
        }
        PartProxy proxy;
        proxy.SetReader(&raw);
        const Part* part = proxy.IndexOf(V7plotReaderTool::kElementBeam, V7P_Parameter());
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->ranges.size(), expected.size()) << "case " << c.seed;
        int place = 0;
        for (const auto& entry : expected) {
            const PartRange& range = part->ranges.at(entry.first);
            std::vector<int> elements;
            part->ForEachRun(range, [&](int first, int n) {
                for (int k = 0; k < n; ++k) elements.push_back(first + k);
            });
            if (!part->InPartOrder()) EXPECT_EQ(range.first, place) << "case " << c.seed << " part " << entry.first;
            EXPECT_EQ(elements, entry.second) << "case " << c.seed << " part " << entry.first;
            EXPECT_EQ(range.count, static_cast<int>(entry.second.size()));
            place += range.count;
        }
    }
}

TEST(PartIndex, BuiltOncePerGeometryState) {
    FakeChain chain;
    chain.raw->adaptive = true;
    chain.raw->geomOfState = {0, 0, 2};
    for (int ist : {0, 1, 2, 2, 0}) chain.Int(V7P_NUM_SHELL, At(ist).Part(0));
    EXPECT_EQ(chain.raw->Count(V7P_SHELL_CONNECTIVITY_MAT), 2);
}

}  // namespace
