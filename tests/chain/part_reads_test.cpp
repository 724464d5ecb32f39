// What a part's node items, deletion words and element ids read. Whatever the shape of the part
// (one run of nodes or elements, many runs close together, runs far apart, one element, every node,
// a part set), its answer is the whole model's picked out at its nodes or elements, wherever the
// caller's buffer lies; and a warm reader reads the file's words of the part alone (the bytes the
// process reads, as the system counts them), never the whole node block or the other classes'
// deletion words, and no ids at all once it keeps its class's.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <zqreader/v7plotreader.h>

#include "fixtures/bytes_read.h"
#include "fixtures/failure.h"
#include "fixtures/largest_allocation.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "v7plotreader_cxx/core/request.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/extract/user_numbers.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace {


// Bytes `ask` reads (the count's own read of the system's record left out).
template <class Ask>
long long ReadBy(Ask ask, long long (*count)() = zqtest::BytesRead) {
    long long before = count();
    const long long own = count() - before;
    before = count();
    ask();
    return count() - before - own;
}

// ------------------------------------------------------------------------------------------------
// Node items. 80,000 nodes in shells of five parts: part 1 (shells 0-5999) on nodes 1-6003, one run
// longer than a piece of its coordinates; part 2 (2,000 shells) on four of every five nodes of
// 10,001-20,000, runs close together; part 3 (19 shells) on four nodes every 3,000 from 20,001,
// runs far apart; part 4 one shell; part 5 (20,000 shells) on every node.
constexpr int kNodes = 80000;
constexpr int kPartShells[5] = {6000, 2000, 19, 1, 20000};

int FirstShellOf(int part) {
    int first = 0;
    for (int p = 0; p < part; ++p) first += kPartShells[p];
    return first;
}

// Node k (0-3) of shell e, 1-based.
int32_t ShellNode(int e, int k) {
    if (e < FirstShellOf(1)) return e + k + 1;
    if (e < FirstShellOf(2)) return 10001 + 5 * (e - FirstShellOf(1)) + k;
    if (e < FirstShellOf(3)) return 20001 + 3000 * (e - FirstShellOf(2)) + k;
    if (e < FirstShellOf(4)) return 79001 + k;
    return 4 * (e - FirstShellOf(4)) + k + 1;
}

int ShellPart(int e) {
    int part = 0;
    while (part < 4 && e >= FirstShellOf(part + 1)) ++part;
    return part + 1;
}

std::set<int> NodesOf(const std::vector<int>& parts) {
    std::set<int> nodes;
    for (int e = 0; e < FirstShellOf(5); ++e)
        for (int part : parts)
            if (ShellPart(e) == part)
                for (int k = 0; k < 4; ++k) nodes.insert(ShellNode(e, k));
    return nodes;
}

// A family of shells alone in two states, user ids in order; `word` gives the connectivity words.
zqtest::PlotFamilySpec ShellsAlone(int nodes, int shells, int materials, std::function<int32_t(int, int, int)> word) {
    zqtest::PlotFamilySpec spec;
    zqtest::MeshModel& m = spec.mesh;
    m.numNodes = nodes;
    m.numShells = shells;
    m.numShellMats = materials;
    m.numSolids = m.numSolidMats = m.numTshells = m.numTshellMats = m.numBeams = m.numBeamMats = 0;
    m.numStates = 2;
    m.userNumbers = zqtest::SequentialUserIds(m);
    m.elements.connectivityWord = std::move(word);
    return spec;
}

struct NodesFamily {
    zqtest::TempDir dir{"part_reads_nodes"};
    std::string base = dir.file("nodes.v7p");
    NodesFamily() {
        zqtest::WritePlotFamily(ShellsAlone(kNodes, FirstShellOf(5), 5,
                                            [](int cls, int e, int k) -> int32_t {
                                                if (cls != 3) return 1;
                                                return k == 4 ? ShellPart(e) : ShellNode(e, k);
                                            }),
                                base);
    }
};

NodesFamily& TheNodesFamily() {
    static NodesFamily family;
    return family;
}

// The answer of `type` (records of `recordBytes`) at `offset` bytes into a buffer of its own.
std::vector<char> Answer(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& p, size_t recordBytes,
                         size_t offset = 0) {
    const long long n = reader.GetDataLength(type, p);
    std::vector<char> room(static_cast<size_t>(n) * recordBytes + offset + 8);
    EXPECT_TRUE(reader.GetData(type, room.data() + offset, p, false));
    return std::vector<char>(room.begin() + static_cast<long>(offset),
                             room.begin() + static_cast<long>(offset + static_cast<size_t>(n) * recordBytes));
}

std::vector<char> PickNodes(const std::vector<char>& whole, const std::set<int>& nodes, size_t recordBytes) {
    std::vector<char> out;
    for (int node : nodes) {
        const auto at = whole.begin() + static_cast<long>(static_cast<size_t>(node - 1) * recordBytes);
        out.insert(out.end(), at, at + static_cast<long>(recordBytes));
    }
    return out;
}

TEST(PartReads, APartsNodeRecordsAreTheWholeModelsAtItsNodes) {
    NodesFamily& f = TheNodesFamily();
    V7plotReader reader(f.base.c_str(), "v7plot");
    const struct {
        V7P_DataType type;
        size_t recordBytes;
    } items[] = {{V7P_NODE_IDS, 4},
                 {V7P_NODE_COORDINATES, 12},
                 {V7P_NODE_VELOCITIES, 12},
                 {V7P_NODE_INITIAL_COORDINATES, 12},
                 {V7P_NODE_COORDINATES_DOUBLE, 24}};
    const std::vector<std::vector<int>> asked = {{1}, {2}, {3}, {4}, {5}, {2, 3}, {1, 4}, {1, 2, 3, 4}};
    for (const auto& item : items) {
        V7P_Parameter whole;
        whole.ist = 1;
        const std::vector<char> all = Answer(reader, item.type, whole, item.recordBytes);
        ASSERT_EQ(all.size(), kNodes * item.recordBytes);
        for (const std::vector<int>& parts : asked) {
            V7P_Parameter p = whole;
            if (parts.size() == 1)
                p.ipart = parts[0] - 1;
            else
                p.ipart_set = parts;
            const std::vector<char> expected = PickNodes(all, NodesOf(parts), item.recordBytes);
            // A buffer aligned for any value, and one whose records cannot lie aligned.
            for (size_t offset : {size_t(0), size_t(1)}) {
                SCOPED_TRACE(testing::Message() << "type " << item.type << " parts " << parts.size() << " first "
                                                << parts[0] << " offset " << offset);
                EXPECT_EQ(Answer(reader, item.type, p, item.recordBytes, offset), expected);
            }
        }
    }
}

TEST(PartReads, AWarmPartsNodeItemsReadItsNodesAlone) {
    if (zqtest::BytesRead() < 0) GTEST_SKIP() << "the system does not count the bytes read";
    NodesFamily& f = TheNodesFamily();
    V7plotReader reader(f.base.c_str(), "v7plot");
    V7P_Parameter whole;
    whole.ist = 1;
    V7P_Parameter one = whole;
    one.ipart = 3;  // one shell, four nodes
    V7P_Parameter apart = whole;
    apart.ipart = 2;  // 19 shells, 3,000 nodes apart
    std::vector<char> buffer(kNodes * 24);
    for (V7P_DataType type : {V7P_NODE_IDS, V7P_NODE_COORDINATES}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        // The parts' nodes are found first: what follows reads the item alone.
        ASSERT_TRUE(reader.GetData(type, buffer.data(), one, false));
        ASSERT_TRUE(reader.GetData(type, buffer.data(), apart, false));
        const long long all = ReadBy([&] { reader.GetData(type, buffer.data(), whole, false); });
        ASSERT_GE(all, 4LL * kNodes);
        EXPECT_LE(ReadBy([&] { reader.GetData(type, buffer.data(), one, false); }), 1024);
        EXPECT_LE(ReadBy([&] { reader.GetData(type, buffer.data(), apart, false); }), 19 * 1024);
    }
}

// The node vectors derived from two stored blocks: the displacements (the coordinates less the
// initial coordinates) and, in a family that stores displacements, the coordinates (the
// displacements plus the initial coordinates); the 8-byte node vectors of a family of 4-byte words
// (widened from its own), asked as `_DOUBLE` items or with want-double; and every node vector of a
// family with rigid bodies, whose state stores the other nodes alone (a body's nodes follow its
// motion). A part's are the whole model's at its nodes, in 4- and 8-byte words, wherever the buffer
// lies; and a warm reader reads the stretches of the blocks that hold the part's nodes alone.
// The order a family with rigid bodies stores its other nodes in.
enum StoredOrder { kAscending, kStretchesLastToFirst, kShuffled, kSomePairsSwapped };

struct DerivedNodesFamily {
    const char* label;
    int wordBytes;
    bool storesDisplacements;
    bool rigidBodies;
    StoredOrder order = kAscending;
    int turnsTo = 0;  // bodies take turns node by node over nodes 1 to this (0: none)
};

// Two rigid bodies: nodes 20,001-40,000 (a share of part 3's nodes and of part 5's), and part 4's
// four nodes with two of the first body's and every other node of 29,001-29,199 (the last body that
// lists a node moves it, so that the bodies take turns there node by node); every other node is
// stored, in ascending order, in stretches of 1,000 taken last to first, in no order, or in
// ascending order but for every seventh pair of neighbours, stored the other way round. Where
// `turnsTo` is given, the first body also lists nodes 1 to `turnsTo` and the second every other one
// of them: the bodies move those nodes in turns, each node a run of its own.
void AddRigidBodies(zqtest::MeshModel& m, StoredOrder order, int turnsTo) {
    zqtest::RigidBodyModel first{1, {}}, second{2, {79001, 79002, 79003, 79004, 39999, 40000}};
    for (int node = 1; node <= turnsTo; ++node) first.nodes.push_back(node);
    for (int node = std::max(turnsTo + 1, 20001); node <= 40000; ++node) first.nodes.push_back(node);
    for (int node = 29001; node < 29200; node += 2) second.nodes.push_back(node);
    for (int node = 2; node <= turnsTo; node += 2) second.nodes.push_back(node);
    const std::set<int> moved(first.nodes.begin(), first.nodes.end());
    m.rigidBodies = {first, second};
    m.activeNodes.clear();
    for (int node = 1; node <= m.numNodes; ++node)
        if (!moved.count(node) && (node < 79001 || node > 79004)) m.activeNodes.push_back(node);
    if (order == kShuffled) {
        unsigned state = 2024u;
        for (size_t k = m.activeNodes.size(); k > 1; --k) {
            state = state * 1103515245u + 12345u;
            std::swap(m.activeNodes[k - 1], m.activeNodes[(state >> 8) % k]);
        }
    }
    if (order == kSomePairsSwapped)
        for (size_t k = 0; k + 1 < m.activeNodes.size(); k += 14) std::swap(m.activeNodes[k], m.activeNodes[k + 1]);
    if (order == kStretchesLastToFirst) {
        std::vector<int32_t> stored;
        for (size_t end = m.activeNodes.size(); end > 0; end -= std::min<size_t>(end, 1000))
            stored.insert(stored.end(), m.activeNodes.begin() + static_cast<long>(end - std::min<size_t>(end, 1000)),
                          m.activeNodes.begin() + static_cast<long>(end));
        m.activeNodes = stored;
    }
    m.materialTypes.assign(static_cast<size_t>(m.numShellMats), 1);
    m.accelerationFlag = 1;
}

TEST(PartReads, APartsDerivedNodeItemsAreTheWholeModelsAtItsNodesAndReadItsNodesAlone) {
    const DerivedNodesFamily families[] = {{"4-byte words", 4, false, false},
                                           {"8-byte words", 8, false, false},
                                           {"4-byte words, displacements stored", 4, true, false},
                                           {"8-byte words, displacements stored", 8, true, false},
                                           {"4-byte words, rigid bodies", 4, false, true},
                                           {"8-byte words, rigid bodies", 8, false, true},
                                           {"4-byte words, displacements stored, rigid bodies", 4, true, true},
                                           {"4-byte words, rigid bodies stored out of order", 4, false, true, kStretchesLastToFirst},
                                           {"8-byte words, rigid bodies stored out of order", 8, false, true, kStretchesLastToFirst},
                                           {"4-byte words, rigid bodies stored in no order", 4, false, true, kShuffled},
                                           {"8-byte words, rigid bodies stored in no order", 8, false, true, kShuffled},
                                           {"4-byte words, rigid bodies, some pairs stored swapped", 4, false, true, kSomePairsSwapped},
                                           {"4-byte words, rigid bodies taking turns over 30,000 nodes", 4, false, true, kAscending, 30000},
                                           {"4-byte words, rigid bodies taking turns over 60,000 nodes", 4, false, true, kAscending, 60000},
                                           {"8-byte words, rigid bodies taking turns over 60,000 nodes", 8, false, true, kAscending, 60000}};
    // The plain items where the family derives them; the 8-byte ones in every family, as the
    // `_DOUBLE` items and as want-double requests (which a family of 8-byte words refuses for a
    // part); in a family with rigid bodies every node vector, stored ones too (completed from the
    // bodies' motion).
    enum Where { kDerived, kEvery, kRigid };
    const struct {
        V7P_DataType type;
        bool wantDouble;
        Where where;
    } items[] = {{V7P_NODE_DISPLACEMENTS, false, kDerived},
                 {V7P_NODE_COORDINATES, false, kDerived},
                 {V7P_NODE_COORDINATES_DOUBLE, false, kEvery},
                 {V7P_NODE_VELOCITIES_DOUBLE, false, kEvery},
                 {V7P_NODE_INITIAL_COORDINATES_DOUBLE, false, kEvery},
                 {V7P_NODE_COORDINATES, true, kEvery},
                 {V7P_NODE_VELOCITIES, true, kEvery},
                 {V7P_NODE_COORDINATES_DOUBLE, true, kEvery},
                 {V7P_NODE_VELOCITIES, false, kRigid},
                 {V7P_NODE_ACCELERATIONS_DOUBLE, false, kRigid}};
    const std::vector<std::vector<int>> asked = {{1}, {2}, {3}, {4}, {2, 3}, {1, 4}};
    for (const DerivedNodesFamily& family : families) {
        zqtest::TempDir dir{"part_reads_derived_nodes"};
        const std::string path = dir.file("nodes.v7p");
        zqtest::PlotFamilySpec spec = ShellsAlone(kNodes, FirstShellOf(5), 5, [](int cls, int e, int k) -> int32_t {
            if (cls != 3) return 1;
            return k == 4 ? ShellPart(e) : ShellNode(e, k);
        });
        spec.format.wordBytes = family.wordBytes;
        if (family.storesDisplacements) spec.mesh.controlOverrides[20] = 2;
        if (family.rigidBodies) AddRigidBodies(spec.mesh, family.order, family.turnsTo);
        zqtest::WritePlotFamily(spec, path);
        V7plotReader reader(path.c_str(), "v7plot");
        for (const auto& item : items) {
            const bool derived = (item.type == V7P_NODE_DISPLACEMENTS) != family.storesDisplacements;
            if (item.where == kRigid ? !family.rigidBodies : item.where == kDerived && !derived && !family.rigidBodies)
                continue;
            if (item.wantDouble && family.wordBytes == 8) continue;
            const size_t recordBytes =
                item.type >= V7P_NODE_COORDINATES_DOUBLE || item.type == V7P_NODE_INITIAL_COORDINATES_DOUBLE || item.wantDouble ? 24 : 12;
            const auto answer = [&](const V7P_Parameter& p, size_t offset) {
                const long long n = reader.GetDataLength(item.type, p);
                std::vector<char> room(static_cast<size_t>(n) * recordBytes + offset + 8);
                try {
                    EXPECT_TRUE(reader.GetData(item.type, room.data() + offset, p, item.wantDouble));
                } catch (const std::exception& e) {
                    ADD_FAILURE() << family.label << ", type " << item.type << (item.wantDouble ? " as doubles" : "")
                                  << ", part " << p.ipart << ": " << e.what();
                }
                return std::vector<char>(room.begin() + static_cast<long>(offset),
                                         room.begin() + static_cast<long>(offset + static_cast<size_t>(n) * recordBytes));
            };
            V7P_Parameter whole;
            whole.ist = 1;
            const std::vector<char> all = answer(whole, 0);
            ASSERT_EQ(all.size(), kNodes * recordBytes) << family.label;
            for (const std::vector<int>& parts : asked) {
                V7P_Parameter p = whole;
                if (parts.size() == 1)
                    p.ipart = parts[0] - 1;
                else
                    p.ipart_set = parts;
                const std::vector<char> expected = PickNodes(all, NodesOf(parts), recordBytes);
                for (size_t offset : {size_t(0), size_t(1)}) {
                    SCOPED_TRACE(testing::Message() << family.label << ", type " << item.type << (item.wantDouble ? " as doubles" : "")
                                                    << ", parts " << parts.size() << " first " << parts[0] << ", offset " << offset);
                    EXPECT_EQ(answer(p, offset), expected);
                }
            }
            if (zqtest::BytesRead() < 0) continue;
            // Warm: the parts' nodes found, the whole model asked once.
            V7P_Parameter one = whole;
            one.ipart = 3;  // one shell, four nodes
            V7P_Parameter apart = whole;
            apart.ipart = 2;  // 19 shells, 3,000 nodes apart
            std::vector<char> buffer(kNodes * 24);
            ASSERT_TRUE(reader.GetData(item.type, buffer.data(), one, item.wantDouble));
            ASSERT_TRUE(reader.GetData(item.type, buffer.data(), apart, item.wantDouble));
            SCOPED_TRACE(testing::Message() << family.label << ", type " << item.type << (item.wantDouble ? " as doubles" : ""));
            const long long all2 = ReadBy([&] { reader.GetData(item.type, buffer.data(), whole, item.wantDouble); });
            ASSERT_GE(all2, 4LL * kNodes);
            // Two blocks' stretches: the coordinates (or displacements) and the initial coordinates.
            EXPECT_LE(ReadBy([&] { reader.GetData(item.type, buffer.data(), one, item.wantDouble); }), 2 * 1024);
            const auto apartRead = [&](long long (*count)()) {
                return ReadBy([&] { reader.GetData(item.type, buffer.data(), apart, item.wantDouble); }, count);
            };
            if (family.order != kShuffled) {
                EXPECT_LE(apartRead(zqtest::BytesRead), 2 * 19 * 1024);
            } else {
                // Stored in no order, the 76 nodes' values lie all over the block. They are read at
                // once, those stored within 8 KB of each other in one read: through those gaps, a
                // tenth of the whole model's bytes at most, and in fewer reads than nodes.
                EXPECT_LE(apartRead(zqtest::BytesRead), all2 / 10);
                EXPECT_LT(apartRead(zqtest::ReadCalls), 76);
            }
            // A part of 6,003 nodes in one run reads its stretches in a few reads, however the
            // family orders the nodes it stores and however its bodies share the nodes they move
            // (not node by node).
            V7P_Parameter run = whole;
            run.ipart = 0;
            ASSERT_TRUE(reader.GetData(item.type, buffer.data(), run, item.wantDouble));
            EXPECT_LE(ReadBy([&] { reader.GetData(item.type, buffer.data(), run, item.wantDouble); }, zqtest::ReadCalls), 64);
        }
    }
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Once a part's nodes are found, its node item (a derived one too: no array of the whole model is
// kept for it) touches no fresh memory of the model's size: the
// pages it faults in, with the memory the process freed given back first, are a few and the room
// of at most 64 KB that runs close together are copied from. Only where the allocator is the
// system's (the sanitizer's keeps its own).
TEST(PartReads, APartsNodeItemTouchesNoFreshMemoryOfTheModel) {
#ifdef ZQ_ALLOCATION_HOOKS
    GTEST_SKIP() << "the sanitizer's allocator keeps its own memory";
#endif
    NodesFamily& f = TheNodesFamily();
    std::vector<char> buffer(kNodes * 12, 1);
    for (V7P_DataType type : {V7P_NODE_IDS, V7P_NODE_COORDINATES, V7P_NODE_DISPLACEMENTS, V7P_NODE_INITIAL_COORDINATES}) {
        for (int part : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " part " << part + 1);
            V7plotReader reader(f.base.c_str(), "v7plot");
            V7P_Parameter p;
            p.ist = 1;
            p.ipart = part;
            ASSERT_GT(reader.GetDataLength(type, p), 0);  // the part's nodes, found
            malloc_trim(0);
            const long before = MinorFaults();
            ASSERT_TRUE(reader.GetData(type, buffer.data(), p, false));
            // A derived item adds the second block's stretches in chunks of at most 64 KB.
            EXPECT_LE(MinorFaults() - before, (64 << 10) / 4096 + 4 + (type == V7P_NODE_DISPLACEMENTS ? 16 : 0));
        }
    }
}

// A fresh reader's first node item of a small part scattered through a large class (every
// thousandth of 60,000 shells, each shell on four nodes that follow its own number) touches memory
// in proportion to the part and to the class's runs of one part, never a word per element of the
// class or a mark per node of the model at once: the index is found, the part's nodes are marked
// and its coordinates read within a few dozen fresh pages, and the answer is the whole model's
// picked out at its nodes.
TEST(PartReads, AFreshReadersFirstNodeItemOfAScatteredSmallPartTouchesMemoryOfThePart) {
#ifdef ZQ_ALLOCATION_HOOKS
    GTEST_SKIP() << "the sanitizer's allocator keeps its own memory";
#endif
    constexpr int kShells = 60000, kEvery = 1000;
    zqtest::TempDir dir{"part_reads_scattered"};
    const zqtest::PlotFamilySpec spec = ShellsAlone(kShells + 3, kShells, 2, [](int cls, int e, int k) -> int32_t {
        if (cls != 3) return 1;
        return k == 4 ? (e % kEvery == 0 ? 2 : 1) : e + k + 1;
    });
    const zqtest::MeshModel& m = spec.mesh;
    const std::string path = dir.file("scattered.v7p");
    zqtest::WritePlotFamily(spec, path);
    V7P_Parameter whole;
    whole.ist = 1;
    V7P_Parameter part = whole;
    part.ipart = 1;
    std::vector<float> all(static_cast<size_t>(m.numNodes) * 3);
    {
        V7plotReader reader(path.c_str(), "v7plot");
        ASSERT_TRUE(reader.GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(all.data()), whole, false));
    }
    std::vector<float> expected;
    for (int e = 0; e < kShells; e += kEvery)
        for (int node = e; node < e + 4; ++node) expected.insert(expected.end(), &all[3 * node], &all[3 * node + 3]);
    std::vector<float> answer(all.size(), -1.0f);
    V7plotReader reader(path.c_str(), "v7plot");
    malloc_trim(0);
    const long before = MinorFaults();
    ASSERT_TRUE(reader.GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(answer.data()), part, false));
    EXPECT_LE(MinorFaults() - before, 40);
    answer.resize(expected.size());
    EXPECT_EQ(answer, expected);
}

// ------------------------------------------------------------------------------------------------
// Deletion words. Each class in four parts: its first half in one run, the rest shared by two parts
// in alternate runs of three elements, and its last element alone (part numbers 4c + 1 to 4c + 4
// for class c: solids, thick shells, beams, shells).
constexpr int kClassCounts[4] = {2000, 1000, 2000, 4000};

int ClassPart(int c, int e) {
    const int k = kClassCounts[c], base = 4 * c + 1;
    if (e == k - 1) return base + 3;
    if (e < k / 2) return base;
    return base + 1 + ((e - k / 2) / 3) % 2;
}

// The four classes in their parts, with a deletion word an element, 100 nodes and three states;
// `statesPerMember` as the builder takes it.
zqtest::PlotFamilySpec ClassPartsSpec(int statesPerMember = 0) {
    zqtest::PlotFamilySpec spec;
    spec.statesPerMember = statesPerMember;
    zqtest::MeshModel& m = spec.mesh;
    m.numNodes = 100;
    m.numSolids = kClassCounts[0];
    m.numTshells = kClassCounts[1];
    m.numBeams = kClassCounts[2];
    m.numShells = kClassCounts[3];
    m.numSolidMats = m.numTshellMats = m.numBeamMats = m.numShellMats = 4;
    m.numStates = 3;
    m.deletion = 2;
    zqtest::FitRecordWords(m, true);
    m.userNumbers = zqtest::SequentialUserIds(m);
    m.elements.connectivityWord = [](int cls, int e, int k) -> int32_t {
        static const int partSlot[4] = {8, 8, 5, 4};
        if (k == partSlot[cls]) return ClassPart(cls, e);
        if (cls == 2 && (k == 3 || k == 4)) return 0;
        return (e * 7 + k * 3 + cls) % 100 + 1;
    };
    return spec;
}

struct DeletionFamily {
    zqtest::TempDir dir{"part_reads_deletion"};
    std::string base = dir.file("deletion.v7p");
    DeletionFamily() { zqtest::WritePlotFamily(ClassPartsSpec(), base); }
};

DeletionFamily& TheDeletionFamily() {
    static DeletionFamily family;
    return family;
}

const V7P_DataType kDeletion[4] = {V7P_SOLID_DELETION, V7P_TSHELL_DELETION, V7P_BEAM_DELETION, V7P_SHELL_DELETION};

// The class's words of each state, as its whole class's request answers them.
using ClassWords = std::vector<std::vector<float>>;  // by class

ClassWords DeletionWordsOfClasses(V7plotReader& reader, int ist) {
    V7P_Parameter whole;
    whole.ist = ist;
    ClassWords words;
    for (V7P_DataType type : kDeletion) words.push_back(reader.GetDataFloatArray(type, whole));
    return words;
}

// The class's words at the elements of `parts`, in the order of the parts.
std::vector<float> WordsOfParts(const std::vector<float>& all, int c, const std::vector<int>& parts) {
    std::vector<float> words;
    for (int part : parts)
        for (int e = 0; e < kClassCounts[c]; ++e)
            if (ClassPart(c, e) == part) words.push_back(all[static_cast<size_t>(e)]);
    return words;
}

// A part's deletion words asked into a buffer at `offset` bytes from one aligned for any value.
std::vector<float> DeletionWordsAt(V7plotReader& reader, int c, const V7P_Parameter& p, size_t offset) {
    const long long n = reader.GetDataLength(kDeletion[c], p);
    std::vector<char> room(static_cast<size_t>(n) * 4 + offset);
    EXPECT_TRUE(reader.GetData(kDeletion[c], room.data() + offset, p, false));
    std::vector<float> words(static_cast<size_t>(n));
    std::memcpy(words.data(), room.data() + offset, words.size() * 4);
    return words;
}

// Each part's words (and a part set's) are its class's at its elements, whichever way a loop walks
// the parts and states: every part of a state before the next state (the state's block is kept
// after a part asked it twice running, the parts answered out of it), or one part state after
// state (each request reads the part's own words); in a buffer aligned for any value and in one
// whose words cannot lie aligned.
TEST(PartReads, APartsDeletionWordsAreItsClasssAtItsElements) {
    DeletionFamily& f = TheDeletionFamily();
    std::vector<ClassWords> classes;  // by state
    {
        V7plotReader reader(f.base.c_str(), "v7plot");
        for (int ist = 0; ist < 3; ++ist) {
            V7P_Parameter whole;
            whole.ist = ist;
            const std::vector<float> block = reader.GetDataFloatArray(V7P_ALL_DELETION, whole);
            ASSERT_EQ(block.size(), size_t(kClassCounts[0] + kClassCounts[1] + kClassCounts[2] + kClassCounts[3]));
            // The block holds solids, thick shells, shells, beams in turn.
            const size_t start[4] = {0, size_t(kClassCounts[0]),
                                     size_t(kClassCounts[0] + kClassCounts[1] + kClassCounts[3]),
                                     size_t(kClassCounts[0] + kClassCounts[1])};
            classes.push_back(DeletionWordsOfClasses(reader, ist));
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(classes.back()[c],
                          std::vector<float>(block.begin() + static_cast<long>(start[c]),
                                             block.begin() + static_cast<long>(start[c] + kClassCounts[c])));
        }
    }
    const auto checkPart = [&](V7plotReader& reader, int ist, int c, int part, size_t offset) {
        V7P_Parameter p;
        p.ist = ist;
        p.ipart = part - 1;
        SCOPED_TRACE(testing::Message() << "state " << ist << " part " << part << " offset " << offset);
        EXPECT_EQ(DeletionWordsAt(reader, c, p, offset), WordsOfParts(classes[ist][c], c, {part}));
    };
    const auto checkSet = [&](V7plotReader& reader, int ist, int c) {
        V7P_Parameter set;
        set.ist = ist;
        set.ipart_set = {4 * c + 2, 4 * c + 4};
        EXPECT_EQ(reader.GetDataFloatArray(kDeletion[c], set), WordsOfParts(classes[ist][c], c, set.ipart_set))
            << "state " << ist << " class " << c;
    };
    {
        SCOPED_TRACE("every part of a state before the next state");
        V7plotReader reader(f.base.c_str(), "v7plot");
        for (int ist = 0; ist < 3; ++ist)
            for (int c = 0; c < 4; ++c) {
                for (int part = 4 * c + 1; part <= 4 * c + 4; ++part)
                    for (size_t offset : {size_t(0), size_t(1)}) checkPart(reader, ist, c, part, offset);
                checkSet(reader, ist, c);
            }
    }
    {
        SCOPED_TRACE("one part state after state");
        V7plotReader reader(f.base.c_str(), "v7plot");
        for (int c = 0; c < 4; ++c) {
            for (int part = 4 * c + 1; part <= 4 * c + 4; ++part)
                for (int ist = 0; ist < 3; ++ist) checkPart(reader, ist, c, part, size_t(ist % 2));
            for (int ist = 0; ist < 3; ++ist) checkSet(reader, ist, c);
        }
    }
}

// The same of a family of 8-byte words, state by state: the first part of each state reads its own
// words, the others are answered out of the block copied from the stored 8-byte words.
TEST(PartReads, APartsDeletionWordsOfEightByteWordsAreItsClasssAtItsElements) {
    zqtest::TempDir dir{"part_reads_deletion_wide"};
    zqtest::PlotFamilySpec spec = ClassPartsSpec();
    spec.format.wordBytes = 8;
    const std::string path = dir.file("wide.v7p");
    zqtest::WritePlotFamily(spec, path);
    V7plotReader reader(path.c_str(), "v7plot");
    for (int ist = 0; ist < 3; ++ist)
        for (int c = 0; c < 4; ++c) {
            V7P_Parameter p;
            p.ist = ist;
            const std::vector<float> all = reader.GetDataFloatArray(kDeletion[c], p);
            ASSERT_EQ(all.size(), size_t(kClassCounts[c]));
            for (int part = 4 * c + 1; part <= 4 * c + 4; ++part) {
                std::vector<float> expected;
                for (int e = 0; e < kClassCounts[c]; ++e)
                    if (ClassPart(c, e) == part) expected.push_back(all[static_cast<size_t>(e)]);
                p.ipart = part - 1;
                EXPECT_EQ(reader.GetDataFloatArray(kDeletion[c], p), expected) << "state " << ist << " part " << part;
            }
        }
}

// The class's deletion words at the elements of any runs a request's selection names: runs cut
// to the class at both ends (one before its first element, one past its last, one wholly outside),
// runs close together read as one stretch, each word handed at its own element and no other
// written.
TEST(PartReads, DeletionWordsOfRunsCutAtBothClassEndsAreTheClasssAtTheirElements) {
    DeletionFamily& f = TheDeletionFamily();
    V7plotReaderImpRaw raw(f.base, zqextract::PlotItems());
    V7P_Parameter whole;
    whole.ist = 1;
    using Runs = std::vector<std::pair<long long, long long>>;
    for (int c = 0; c < 4; ++c) {
        const long long k = kClassCounts[c];
        std::vector<float> all(static_cast<size_t>(k));
        ASSERT_TRUE(raw.GetData(kDeletion[c], reinterpret_cast<char*>(all.data()), whole, false));
        const Runs cases[] = {
            {{-5, 2}, {10, 12}, {14, 14}, {k - 3, k + 4}},
            {{-20, -10}, {0, 0}, {k - 1, k - 1}, {k + 2, k + 9}},
            {{-3, k + 3}},
            {{k / 2, k / 2 + 2}, {k / 2 + 5000, k / 2 + 5001}},
        };
        for (const Runs& runs : cases) {
            SCOPED_TRACE(testing::Message()
                         << "class " << c << " first run " << runs[0].first << ".." << runs[0].second);
            zqreader::ElementSelection selection;
            selection.elements = k;
            selection.runs = runs;
            zqreader::Request request(whole);
            request.selection = &selection;
            const float unwritten = -7.0f;
            std::vector<float> answer(static_cast<size_t>(k), unwritten);
            ASSERT_TRUE(raw.GetData(kDeletion[c], reinterpret_cast<char*>(answer.data()), request));
            std::vector<float> expected(static_cast<size_t>(k), unwritten);
            for (const auto& run : runs)
                for (long long e = std::max(run.first, 0LL); e <= std::min(run.second, k - 1); ++e)
                    expected[static_cast<size_t>(e)] = all[static_cast<size_t>(e)];
            EXPECT_EQ(answer, expected);
        }
    }
}

// A warm part asked state after state reads its own words alone, never the other classes' words;
// parts asking one state twice running have its block read once, and are answered out of it after
// (the parts of a class whose runs are written: see PartIndexReads).
// The whole class's request reads its class's words whichever state the block kept is of.
TEST(PartReads, AWarmPartsDeletionWordsAreItsOwnAloneUntilAStateIsAskedTwiceRunning) {
    if (zqtest::BytesRead() < 0) GTEST_SKIP() << "the system does not count the bytes read";
    DeletionFamily& f = TheDeletionFamily();
    std::vector<char> buffer(64 << 10);
    const long long blockBytes = 4LL * (kClassCounts[0] + kClassCounts[1] + kClassCounts[2] + kClassCounts[3]);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(testing::Message() << "class " << c);
        V7plotReader reader(f.base.c_str(), "v7plot");
        const auto at = [](int ist, int part) {
            V7P_Parameter p;
            p.ist = ist;
            p.ipart = part;
            return p;
        };
        const int one = 4 * c + 3;  // the last element alone
        const auto readBy = [&](const V7P_Parameter& p) {
            return ReadBy([&] { EXPECT_TRUE(reader.GetData(kDeletion[c], buffer.data(), p, false)); });
        };
        // A part of several runs first: its first request writes the runs of every part of the class
        // from the class's part words, which no later part reads again.
        readBy(at(0, 4 * c + 1));
        readBy(at(0, one));
        for (int ist : {1, 2, 0, 1}) EXPECT_LE(readBy(at(ist, one)), 64) << "state " << ist;
        EXPECT_EQ(readBy(at(1, -1)), 4LL * kClassCounts[c]);
        EXPECT_LE(readBy(at(2, one)), 64);
        // (The system's count of what reading it took may differ by a digit's byte.)
        EXPECT_NEAR(readBy(at(2, one)), blockBytes, 8);
        for (int part : {4 * c, 4 * c + 1, 4 * c + 2, one}) EXPECT_LE(readBy(at(2, part)), 8) << "part " << part;
        EXPECT_EQ(readBy(at(2, -1)), 4LL * kClassCounts[c]);
        EXPECT_LE(readBy(at(0, one)), 64);
    }
}

// A state's block that cannot be copied is not kept, nor is its failure: a member cut after the
// reader opened it leaves the part reading its own words (which it still holds), one cut when
// written refuses the part as it refuses its class; either way, another state's parts are then
// answered out of that state's copy, and the cut state is asked again as the first time. The last
// state is its member alone and its block the member's last words: the cut takes the beams' words
// and the last shell's.
TEST(PartReads, APartsDeletionWordsWhereItsStatesBlockCannotBeCopied) {
    const int cutBytes = 4 * (kClassCounts[2] + 1);
    std::vector<ClassWords> classes;  // by state, of the whole family
    zqtest::TempDir dir{"part_reads_deletion_cut"};
    {
        const std::string path = dir.file("whole.v7p");
        zqtest::WritePlotFamily(ClassPartsSpec(1), path);
        V7plotReader reader(path.c_str(), "v7plot");
        for (int ist = 0; ist < 3; ++ist) classes.push_back(DeletionWordsOfClasses(reader, ist));
    }
    for (bool cutAfterOpening : {true, false}) {
        SCOPED_TRACE(cutAfterOpening ? "cut after the reader opened it" : "cut when written");
        zqtest::PlotFamilySpec spec = ClassPartsSpec(1);
        if (!cutAfterOpening) spec.truncateLastBytes = cutBytes;
        const std::string path = dir.file(cutAfterOpening ? "after.v7p" : "written.v7p");
        const std::vector<std::string> members = zqtest::WritePlotFamily(spec, path);
        ASSERT_EQ(members.size(), 3u);
        V7plotReader reader(path.c_str(), "v7plot");
        V7P_Parameter p;
        p.ist = 2;
        p.ipart = 0;  // the first half of the solids
        const std::vector<float> expected = WordsOfParts(classes[2][0], 0, {1});
        // The part's words, or its refusal as its class's, asked once (its own words) or twice
        // running (a copy tried first).
        const auto askPart = [&] {
            if (cutAfterOpening) {
                EXPECT_EQ(reader.GetDataFloatArray(V7P_SOLID_DELETION, p), expected);
            } else {
                std::vector<char> room(expected.size() * 4);
                EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetData(V7P_SOLID_DELETION, room.data(), p, false); }, 3));
            }
        };
        if (cutAfterOpening) {
            askPart();
            const auto bytes = std::filesystem::file_size(members.back());
            std::filesystem::resize_file(members.back(), bytes - static_cast<std::uintmax_t>(cutBytes));
        }
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            askPart();
            askPart();
            for (int c = 0; c < 4; ++c)
                for (int part = 4 * c + 1; part <= 4 * c + 4; ++part) {
                    V7P_Parameter other;
                    other.ist = 1;
                    other.ipart = part - 1;
                    EXPECT_EQ(reader.GetDataFloatArray(kDeletion[c], other), WordsOfParts(classes[1][c], c, {part}))
                        << "part " << part;
                }
            // The cut state's classes: the beams past the cut refused, or every class of a block
            // cut when written, as the part is.
            V7P_Parameter whole;
            whole.ist = 2;
            std::vector<char> room(4 * std::max(kClassCounts[0], kClassCounts[2]));
            if (cutAfterOpening)
                EXPECT_TRUE(
                    zqtest::FailsWith([&] { reader.GetData(V7P_BEAM_DELETION, room.data(), whole, false); }, 4));
            else
                EXPECT_TRUE(
                    zqtest::FailsWith([&] { reader.GetData(V7P_SOLID_DELETION, room.data(), whole, false); }, 3));
        }
    }
}

// ------------------------------------------------------------------------------------------------
// Element ids: the classes and parts of the deletion words' family, each element's id planted by
// its class and number (zqtest::UserNumberSection), in each stored form the reader converts. From
// the second request of a part of a class, the reader answers parts of the class out of the
// class's ids it keeps.
const V7P_DataType kIds[4] = {V7P_SOLID_IDS, V7P_TSHELL_IDS, V7P_BEAM_IDS, V7P_SHELL_IDS};

struct IdsForm {
    const char* name;
    int wordBytes;
    bool intsAsFloats;
    bool eightByteIds;  // in 4-byte words: the id, then its high half
};
const IdsForm kIdsForms[] = {{"4-byte ids", 4, false, false},
                             {"ids stored as floats", 4, true, false},
                             {"8-byte ids in 4-byte words", 4, false, true},
                             {"8-byte words", 8, false, false}};

void WriteIdsFamily(const IdsForm& form, const std::string& base) {
    zqtest::PlotFamilySpec spec = ClassPartsSpec();
    zqtest::MeshModel& m = spec.mesh;
    spec.format.wordBytes = form.wordBytes;
    spec.format.intsAsFloats = form.intsAsFloats;
    m.userNumbers = zqtest::UserNumberSection(m);
    if (form.eightByteIds) {
        m.fileType = 1001;
        std::vector<int32_t> words(m.userNumbers.begin(), m.userNumbers.begin() + 10);
        for (size_t i = 10; i < m.userNumbers.size(); ++i) words.insert(words.end(), {m.userNumbers[i], 0});
        m.userNumbers = words;
    }
    zqtest::WritePlotFamily(spec, base);
}

// The ids of a request, of 8 bytes each where the double width is asked, at `offset` bytes into a
// buffer of their own.
std::vector<long long> IdsOf(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& p, bool wide,
                             size_t offset = 0) {
    const size_t n = static_cast<size_t>(reader.GetDataLength(type, p)), width = wide ? 8 : 4;
    std::vector<char> room(n * width + offset);
    EXPECT_TRUE(reader.GetData(type, room.data() + offset, p, wide));
    std::vector<long long> ids(n);
    for (size_t i = 0; i < n; ++i) {
        int64_t v = 0;
        int32_t narrow = 0;
        if (wide)
            std::memcpy(&v, room.data() + offset + 8 * i, 8);
        else
            std::memcpy(&narrow, room.data() + offset + 4 * i, 4), v = narrow;
        ids[i] = v;
    }
    return ids;
}

std::vector<long long> PickElements(const std::vector<long long>& all, int c, const std::vector<int>& parts) {
    std::vector<long long> out;
    for (int part : parts)
        for (int e = 0; e < kClassCounts[c]; ++e)
            if (ClassPart(c, e) == part) out.push_back(all[static_cast<size_t>(e)]);
    return out;
}

V7P_Parameter PartsAt(int ist, const std::vector<int>& parts) {
    V7P_Parameter p;
    p.ist = ist;
    if (parts.size() == 1)
        p.ipart = parts[0] - 1;
    else
        p.ipart_set = parts;
    return p;
}

// Each part of each class, and a part set, asked again and again in both widths: the first request
// reads its own ids, the second keeps the class's, the later ones copy out of them; each answer is
// the class's at the part's elements, in a buffer aligned for any value and in one whose ids cannot
// lie aligned. Ids are the same in every state of a mesh: a part asked at another state is answered
// as well.
TEST(PartReads, APartsElementIdsAreItsClasssAtItsElementsWhereverTheyAreRead) {
    for (const IdsForm& form : kIdsForms) {
        zqtest::TempDir dir{"part_reads_ids"};
        const std::string base = dir.file("ids.v7p");
        WriteIdsFamily(form, base);
        V7plotReader reader(base.c_str(), "v7plot");
        for (int c = 0; c < 4; ++c) {
            for (bool wide : {false, true}) {
                // A family of 8-byte words answers the double width for the whole model alone.
                if (wide && form.wordBytes == 8) continue;
                V7P_Parameter whole;
                whole.ist = 1;
                const std::vector<long long> all = IdsOf(reader, kIds[c], whole, wide);
                ASSERT_EQ(all.size(), size_t(kClassCounts[c])) << form.name;
                EXPECT_EQ(all[1], (c == 0 ? 2001 : c == 1 ? 5001 : c == 2 ? 3001 : 4001)) << form.name;
                const int first = 4 * c + 1;
                for (const std::vector<int>& parts :
                     {std::vector<int>{first + 1}, {first}, {first + 2}, {first + 3}, {first + 1, first + 3}}) {
                    const std::vector<long long> expected = PickElements(all, c, parts);
                    for (int ist : {1, 1, 2})
                        for (size_t offset : {size_t(0), size_t(1)}) {
                            SCOPED_TRACE(testing::Message() << form.name << ", class " << c << (wide ? ", wide" : "")
                                                            << ", first part " << parts[0] << " of " << parts.size()
                                                            << ", state " << ist << ", offset " << offset);
                            EXPECT_EQ(IdsOf(reader, kIds[c], PartsAt(ist, parts), wide, offset), expected);
                        }
                }
            }
        }
    }
}

// Once the class's ids are kept, a part's ids read nothing; where the copy's read fails (the file
// cut after the reader opened it, past the ids the parts hold but before the class's last), the
// reader keeps nothing, says nothing, and each part is answered by its own reads as before, while
// the whole class is refused as before.
int g_messages = 0;
void CountMessage(const char*, float) { ++g_messages; }

TEST(PartReads, APartsElementIdsAreItsOwnReadsWhereTheClasssCannotBeKept) {
    if (zqtest::BytesRead() < 0) GTEST_SKIP() << "the system does not count the bytes read";
    zqtest::TempDir dir{"part_reads_ids_cut"};
    const std::string base = dir.file("ids.v7p");
    WriteIdsFamily(kIdsForms[0], base);
    constexpr int kShells = 3;
    // Where the id of the last shell lies: nodes, solids, beams and shells come in turn after the
    // section's 10 header words.
    const long long lastShellId = [&] {
        V7plotReaderImpRaw raw(base, zqextract::PlotItems());
        return zqextract::UserNumberStart(raw, 0) +
               4LL * (10 + 100 + kClassCounts[0] + kClassCounts[2] + kClassCounts[3] - 1);
    }();
    V7plotReader reader(base.c_str(), "v7plot");
    reader.SetMessageCallback(&CountMessage);
    V7P_Parameter whole;
    whole.ist = 1;
    const std::vector<long long> all = IdsOf(reader, kIds[kShells], whole, false);
    const std::vector<long long> solids = IdsOf(reader, kIds[0], whole, false);
    const std::vector<std::vector<int>> parts = {{13}, {14}, {15}, {14, 15}};
    std::vector<char> buffer(4 * kClassCounts[kShells]);
    // The solids' ids are kept: their parts read nothing.
    for (int ask = 0; ask < 2; ++ask) ASSERT_TRUE(reader.GetData(kIds[0], buffer.data(), PartsAt(1, {2}), false));
    const auto solidsOfPart3 = [&] {
        std::vector<long long> got;
        EXPECT_EQ(ReadBy([&] { got = IdsOf(reader, kIds[0], PartsAt(1, {3}), false); }), 0);
        EXPECT_EQ(got, PickElements(solids, 0, {3}));
    };
    solidsOfPart3();
    // The shells' first part request reads its own ids; then the file loses the last shell's id.
    EXPECT_EQ(IdsOf(reader, kIds[kShells], PartsAt(1, parts[0]), false), PickElements(all, kShells, parts[0]));
    ASSERT_EQ(truncate(base.c_str(), static_cast<off_t>(lastShellId)), 0);
    g_messages = 0;
    for (int ask = 0; ask < 3; ++ask)
        for (const std::vector<int>& asked : parts) {
            SCOPED_TRACE(testing::Message()
                         << "request " << ask << ", first part " << asked[0] << " of " << asked.size());
            const std::vector<long long> expected = PickElements(all, kShells, asked);
            std::vector<long long> got;
            EXPECT_GT(ReadBy([&] { got = IdsOf(reader, kIds[kShells], PartsAt(1, asked), false); }), 0);
            EXPECT_EQ(got, expected);
        }
    EXPECT_EQ(g_messages, 0);
    EXPECT_TRUE(zqtest::FailsWith([&] { reader.GetData(kIds[kShells], buffer.data(), whole, false); }, 4));
    solidsOfPart3();
}

}  // namespace
