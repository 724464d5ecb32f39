// The part filters read only the element runs of the asked parts: whatever the layout of the runs
// (one block, many small runs read through, runs far apart read on their own, records left out
// of the block for rigid shells), a part's answer is the whole-model answer picked out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <zqreader/v7plotreader.h>

#include "fixtures/element_family.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "v7plotreader_cxx/chain/element_runs.h"
#include "v7plotreader_cxx/derived/part_index.h"

namespace {

// Shell materials: part 3 has ten shells at the start, every seventh shell of the middle block
// of part 2 and the last hundred; parts 1 and 2 are long blocks.
int ShellMaterial(int e) {
    if (e < 10 || e >= 2900) return 3;
    if (e < 1500) return 1;
    return e % 7 == 0 ? 3 : 2;
}

int SolidMaterial(int e) { return e % 2 + 1; }
int BeamMaterial(int e) { return e < 30 ? 1 : 2; }

struct RunsFamily {
    zqtest::TempDir dir{"part_runs"};
    std::string base;
    static constexpr int kSolidMats = 2, kBeamMats = 2;
    RunsFamily() {
        zqtest::PlotFamilySpec spec;
        zqtest::MeshModel& m = spec.mesh;
        m.numShells = 3000;
        m.numShellMats = 3;
        m.numSolids = 200;
        m.numSolidMats = kSolidMats;
        m.numBeams = 100;
        m.numBeamMats = kBeamMats;
        m.numTshells = m.numTshellMats = 0;
        m.numNodes = 50;
        m.numStates = 2;
        m.partsRunOnAcrossClasses = true;
        // Classes in stored order: solids, thick shells, beams, shells; the part numbers run on.
        m.elements.connectivityWord = [](int cls, int e, int k) -> int32_t {
            static const int partSlot[4] = {8, 8, 5, 4};
            if (k == partSlot[cls]) {
                if (cls == 0) return SolidMaterial(e);
                if (cls == 2) return BeamMaterial(e) + kSolidMats;
                return ShellMaterial(e) + kSolidMats + kBeamMats;
            }
            if (cls == 2 && (k == 3 || k == 4)) return e * 2 + k;
            return (e * 7 + k * 3 + cls) % 50 + 1;
        };
        m.userNumbers = zqtest::SequentialUserIds(m);
        base = dir.file("runs.v7p");
        zqtest::WritePlotFamily(spec, base);
    }
};

// Values of the elements of `materials` (in the list's order, each in element order), `per`
// values each, picked out of a whole-model answer.
std::vector<float> PickOut(const std::vector<float>& all, int per, const std::vector<int>& materials,
                           int (*materialOf)(int)) {
    std::vector<float> out;
    const int n = static_cast<int>(all.size()) / per;
    for (int mat : materials)
        for (int e = 0; e < n; ++e)
            if (materialOf(e) == mat) out.insert(out.end(), all.begin() + e * per, all.begin() + (e + 1) * per);
    return out;
}

// Whole answers as plain floats: tensors of 6, or one value per element.
std::vector<float> Values(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& p, int per) {
    if (per == 1) return reader.GetDataFloatArray(type, p);
    std::vector<float> out;
    for (const V7P_Tensor& t : reader.GetDataTensorArray(type, p))
        out.insert(out.end(), t.components, t.components + 6);
    return out;
}

struct ItemCase {
    V7P_DataType type;
    int ipt;
    int per;
    int firstPart;  // internal index of the class's first part
    int (*materialOf)(int);
};

TEST(PartRuns, EveryPartIsTheWholeModelPickedOut) {
    RunsFamily family;
    V7plotReader reader(family.base.c_str(), "v7plot");
    const int shells = RunsFamily::kSolidMats + RunsFamily::kBeamMats;
    const ItemCase cases[] = {
        {V7P_SHELL_STRESS, 0, 6, shells, ShellMaterial},
        {V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, 0, 1, shells, ShellMaterial},
        {V7P_SOLID_STRESS, 0, 6, 0, SolidMaterial},
        {V7P_BEAM_AXIAL_FORCE, 0, 1, RunsFamily::kSolidMats, BeamMaterial},
    };
    for (const ItemCase& ic : cases) {
        for (int ist = 0; ist < 2; ++ist) {
            SCOPED_TRACE(testing::Message() << "type " << ic.type << " ipt " << ic.ipt << " ist " << ist);
            V7P_Parameter whole;
            whole.ist = ist;
            whole.ipt = ic.ipt;
            const std::vector<float> all = Values(reader, ic.type, whole, ic.per);
            const int parts = ic.materialOf == ShellMaterial ? 3 : 2;
            for (int mat = 1; mat <= parts; ++mat) {
                V7P_Parameter one = whole;
                one.ipart = ic.firstPart + mat - 1;
                EXPECT_EQ(Values(reader, ic.type, one, ic.per), PickOut(all, ic.per, {mat}, ic.materialOf))
                    << "part " << mat;
            }
        }
    }
}

// A part's answer placed straight into the caller's buffer (its runs in element order) or cut out
// of a whole-model room (a buffer whose words would not lie aligned) is the same: the whole-model
// answer picked out.
TEST(PartRuns, AnAnswerAtAnyPlaceOfTheBufferIsTheWholeModelPickedOut) {
    RunsFamily family;
    V7plotReader reader(family.base.c_str(), "v7plot");
    const int shells = RunsFamily::kSolidMats + RunsFamily::kBeamMats;
    const struct {
        V7P_DataType type;
        int firstPart;
        int (*materialOf)(int);
    } cases[] = {{V7P_SOLID_IDS, 0, SolidMaterial}, {V7P_SHELL_IDS, shells, ShellMaterial}};
    for (const auto& ic : cases) {
        V7P_Parameter whole;
        whole.ist = 1;
        const std::vector<int> all = reader.GetDataIntArray(ic.type, whole);
        for (int mat = 1; mat <= (ic.materialOf == ShellMaterial ? 3 : 2); ++mat) {
            SCOPED_TRACE(testing::Message() << "type " << ic.type << " part " << mat);
            std::vector<int> expected;
            for (int e = 0; e < static_cast<int>(all.size()); ++e)
                if (ic.materialOf(e) == mat) expected.push_back(all[static_cast<size_t>(e)]);
            V7P_Parameter one = whole;
            one.ipart = ic.firstPart + mat - 1;
            ASSERT_EQ(reader.GetDataLength(ic.type, one), static_cast<long long>(expected.size()));
            for (size_t offset : {0, 1}) {
                std::vector<int> buffer(expected.size() + 2, -7);
                ASSERT_TRUE(reader.GetData(ic.type, reinterpret_cast<char*>(buffer.data() + offset), one, false));
                EXPECT_EQ(std::vector<int>(buffer.begin() + offset, buffer.begin() + offset + expected.size()),
                          expected)
                    << "offset " << offset;
            }
        }
    }
}

// Connectivity and the measures made of it, of parts in one run, in many small runs and in both:
// the whole model's answer picked out, byte for byte.
TEST(PartRuns, ConnectivityAndMeasuresOfScatteredPartsAreTheWholeModelPickedOut) {
    RunsFamily family;
    V7plotReader reader(family.base.c_str(), "v7plot");
    const int shells = RunsFamily::kSolidMats + RunsFamily::kBeamMats;
    const struct {
        V7P_DataType type;
        int recordBytes;
        int firstPart;
        int (*materialOf)(int);
    } cases[] = {
        {V7P_SHELL_CONNECTIVITY_MAT, 36, shells, ShellMaterial},
        {V7P_SOLID_CONNECTIVITY_MAT, 44, 0, SolidMaterial},
        {V7P_BEAM_CONNECTIVITY_THIRD_MAT, 24, RunsFamily::kSolidMats, BeamMaterial},
        {V7P_SHELL_ELEMENT_CENTROID, 12, shells, ShellMaterial},
        {V7P_SHELL_GREEN_STRAIN, 24, shells, ShellMaterial},
        {V7P_SOLID_ELEMENT_CENTROID, 12, 0, SolidMaterial},
        {V7P_SOLID_GREEN_STRAIN, 24, 0, SolidMaterial},
        {V7P_BEAM_ELEMENT_CENTROID, 12, RunsFamily::kSolidMats, BeamMaterial},
    };
    for (const auto& ic : cases) {
        V7P_Parameter whole;
        whole.ist = 1;
        const long long n = reader.GetDataLength(ic.type, whole);
        std::vector<char> all(static_cast<size_t>(n * ic.recordBytes));
        ASSERT_TRUE(reader.GetData(ic.type, all.data(), whole, false));
        for (int mat = 1; mat <= (ic.materialOf == ShellMaterial ? 3 : 2); ++mat) {
            SCOPED_TRACE(testing::Message() << "type " << ic.type << " part " << mat);
            std::vector<char> expected;
            for (long long e = 0; e < n; ++e)
                if (ic.materialOf(static_cast<int>(e)) == mat)
                    expected.insert(expected.end(), all.begin() + e * ic.recordBytes,
                                    all.begin() + (e + 1) * ic.recordBytes);
            V7P_Parameter one = whole;
            one.ipart = ic.firstPart + mat - 1;
            ASSERT_EQ(reader.GetDataLength(ic.type, one) * ic.recordBytes, static_cast<long long>(expected.size()));
            std::vector<char> mine(expected.size() + 1);
            ASSERT_TRUE(reader.GetData(ic.type, mine.data(), one, false));
            mine.pop_back();
            EXPECT_TRUE(mine == expected);
        }
    }
}

// Read system calls of this process so far (the kernel's count), or -1 where it does not tell.
long long ReadCalls() {
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (io == nullptr) return -1;
    char line[128];
    long long calls = -1;
    while (std::fgets(line, sizeof line, io) != nullptr)
        if (std::sscanf(line, "syscr: %lld", &calls) == 1) break;
    std::fclose(io);
    return calls;
}

// Read system calls made by `run`, less those of asking the count itself.
template <class Run>
long long ReadsDuring(Run run) {
    const long long first = ReadCalls();
    const long long asking = ReadCalls() - first;
    const long long before = ReadCalls();
    run();
    return ReadCalls() - before - asking;
}

// A part in two hundred small runs close together reads its connectivity and ids in a few reads
// that read through the records between the runs, not in a read per run; so do the measures made
// of its connectivity.
TEST(PartRuns, RunsCloseTogetherShareTheirReads) {
    if (ReadCalls() < 0) GTEST_SKIP() << "this system does not count a process's reads";
    RunsFamily family;
    V7plotReader reader(family.base.c_str(), "v7plot");
    V7P_Parameter part;
    part.ist = 1;
    part.ipart = RunsFamily::kSolidMats + RunsFamily::kBeamMats + 2;  // shell material 3: 202 runs
    for (const V7P_DataType type :
         {V7P_SHELL_CONNECTIVITY_MAT, V7P_SHELL_IDS, V7P_SHELL_ELEMENT_CENTROID, V7P_SHELL_GREEN_STRAIN}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        std::vector<char> buffer(static_cast<size_t>(reader.GetDataLength(type, part)) * 36 + 1);
        // The first request finds the parts' elements; the second reads what the answer needs.
        ASSERT_TRUE(reader.GetData(type, buffer.data(), part, false));
        EXPECT_LE(ReadsDuring([&] { EXPECT_TRUE(reader.GetData(type, buffer.data(), part, false)); }), 20);
    }
}

// A part whose shells take turns with another's two by two, each shell on four nodes of its own:
// the part's nodes lie in hundreds of runs of eight, eight nodes apart. Its node ids, element ids
// and deletion words are read in a few reads that read through the records between the runs, not
// in a read per run, and are the whole model's picked out.
TEST(PartRuns, IdsAndDeletionWordsOfAnInterleavedPartShareTheirReads) {
    if (ReadCalls() < 0) GTEST_SKIP() << "this system does not count a process's reads";
    constexpr int kShells = 2000;
    const auto partOf = [](int e) { return (e / 2) % 2 + 1; };
    zqtest::TempDir dir{"interleaved_ids"};
    zqtest::PlotFamilySpec spec;
    zqtest::MeshModel& m = spec.mesh;
    m.numShells = kShells;
    m.numShellMats = 2;
    m.numSolids = m.numTshells = m.numBeams = 0;
    m.numSolidMats = m.numTshellMats = m.numBeamMats = 0;
    m.numNodes = 4 * kShells;
    m.numStates = 2;
    m.deletion = 2;
    zqtest::FitRecordWords(m, true);
    m.userNumbers = zqtest::SequentialUserIds(m);
    m.elements.connectivityWord = [&](int, int e, int k) -> int32_t { return k == 4 ? partOf(e) : 4 * e + k + 1; };
    const std::string path = dir.file("interleaved.v7p");
    zqtest::WritePlotFamily(spec, path);
    V7plotReader reader(path.c_str(), "v7plot");
    V7P_Parameter whole;
    whole.ist = 1;
    V7P_Parameter part = whole;
    part.ipart = 0;
    const struct {
        V7P_DataType type;
        bool nodes;
    } cases[] = {{V7P_NODE_IDS, true}, {V7P_SHELL_IDS, false}, {V7P_SHELL_DELETION, false}};
    for (const auto& ic : cases) {
        SCOPED_TRACE(testing::Message() << "type " << ic.type);
        const long long n = reader.GetDataLength(ic.type, whole);
        std::vector<int> all(static_cast<size_t>(n));
        ASSERT_TRUE(reader.GetData(ic.type, reinterpret_cast<char*>(all.data()), whole, false));
        std::vector<int> expected;
        for (long long i = 0; i < n; ++i)
            if (partOf(static_cast<int>(ic.nodes ? i / 4 : i)) == 1) expected.push_back(all[static_cast<size_t>(i)]);
        ASSERT_EQ(reader.GetDataLength(ic.type, part), static_cast<long long>(expected.size()));
        std::vector<int> mine(expected.size());
        // The first request finds the part's elements and nodes; the second reads what the answer needs.
        ASSERT_TRUE(reader.GetData(ic.type, reinterpret_cast<char*>(mine.data()), part, false));
        std::fill(mine.begin(), mine.end(), -1);
        EXPECT_LE(ReadsDuring([&] {
                      EXPECT_TRUE(reader.GetData(ic.type, reinterpret_cast<char*>(mine.data()), part, false));
                  }),
                  20);
        EXPECT_TRUE(mine == expected);
    }
}

// The whole class's beam connectivity, whose stored records are the answer's records, is one read
// straight into the answer, not a read per piece of a reused buffer and a copy.
TEST(PartRuns, WholeBeamConnectivityIsOneRead) {
    if (ReadCalls() < 0) GTEST_SKIP() << "this system does not count a process's reads";
    zqtest::TempDir dir{"whole_beams"};
    zqtest::PlotFamilySpec spec;
    zqtest::MeshModel& m = spec.mesh;
    m.numBeams = 40000;  // 960 KB of records: several pieces of a reused buffer
    m.numSolids = m.numTshells = m.numShells = 0;
    m.numSolidMats = m.numTshellMats = m.numShellMats = 0;
    m.numNodes = 100;
    m.numStates = 1;
    m.elements.connectivityWord = [](int, int e, int k) -> int32_t { return k == 5 ? 1 : (e + k) % 100 + 1; };
    const std::string path = dir.file("beams.v7p");
    zqtest::WritePlotFamily(spec, path);
    V7plotReader reader(path.c_str(), "v7plot");
    V7P_Parameter whole;
    whole.ist = 0;
    std::vector<int> answer(static_cast<size_t>(reader.GetDataLength(V7P_BEAM_CONNECTIVITY_THIRD_MAT, whole)) * 6);
    ASSERT_EQ(answer.size(), 240000u);
    ASSERT_TRUE(reader.GetData(V7P_BEAM_CONNECTIVITY_THIRD_MAT, reinterpret_cast<char*>(answer.data()), whole, false));
    std::fill(answer.begin(), answer.end(), 0);
    EXPECT_EQ(ReadsDuring([&] {
                  EXPECT_TRUE(reader.GetData(V7P_BEAM_CONNECTIVITY_THIRD_MAT, reinterpret_cast<char*>(answer.data()),
                                             whole, false));
              }),
              1);
    for (int e : {0, 1, 39999}) {
        SCOPED_TRACE(testing::Message() << "beam " << e);
        for (int k = 0; k < 5; ++k) EXPECT_EQ(answer[static_cast<size_t>(6 * e + k)], (e + k) % 100 + 1);
        EXPECT_EQ(answer[static_cast<size_t>(6 * e + 5)], 1);
    }
}

// Shells of a rigid material have no record in the block: their answer is zeros, and the
// records after them are still the right ones.
int RigidMaterial(int e) { return e % 5 == 1 ? 2 : (e < 40 ? 1 : 3); }

TEST(PartRuns, RecordsLeftOutForRigidShellsAreSkippedInTheRuns) {
    zqtest::TempDir dir{"part_runs_rigid"};
    zqfix::ElementFamilySpec s;
    s.numShells = 100;
    s.shellWords = 7;
    s.numStates = 2;
    s.materialTypes = {1, 20, 1};
    for (int e = 0; e < s.numShells; ++e) s.shellMats.push_back(RigidMaterial(e));
    const std::string path = zqfix::WriteElementFamily(dir.path(), s);
    V7plotReader reader(path.c_str(), "v7plot");
    V7P_Parameter whole;
    whole.ist = 1;
    whole.ipt = 0;
    const std::vector<float> all = Values(reader, V7P_SHELL_STRESS, whole, 6);
    ASSERT_EQ(all.size(), 600u);
    for (int mat = 1; mat <= 3; ++mat) {
        V7P_Parameter one = whole;
        one.ipart = mat - 1;
        const std::vector<float> mine = Values(reader, V7P_SHELL_STRESS, one, 6);
        EXPECT_EQ(mine, PickOut(all, 6, {mat}, RigidMaterial)) << "part " << mat;
        if (mat == 2) {
            for (float v : mine) EXPECT_EQ(v, 0.0f);
        }
    }
}

// A part set reads the union of its parts' runs once: in element order, joined where they touch.
TEST(PartRuns, RunsOfAPartSetAreOrderedAndJoined) {
    ShellPart part;
    part.inPartOrder = false;
    part.runs = {{7, 3}, {20, 2}, {3, 2}, {10, 1}, {30, 1}, {99, 1}};
    part.ranges[1] = PartRange{0, 4, 5, 1, 0, 1};
    part.ranges[2] = PartRange{5, 9, 5, 1, 2, 5};
    using Runs = std::vector<std::pair<long long, long long>>;
    EXPECT_EQ(zqchain::PartRuns(part, {2, 1}, 40).runs, (Runs{{3, 4}, {7, 10}, {20, 21}, {30, 30}}));
    EXPECT_EQ(zqchain::PartRuns(part, {1}, 40).runs, (Runs{{7, 9}, {20, 21}}));
    EXPECT_EQ(zqchain::PartRuns(part, {5}, 40).runs, Runs{});

    // Elements numbered part by part: each part is one run of places that are the elements
    // themselves; places past the class are left out.
    ShellPart inOrder;
    inOrder.ranges[1] = PartRange{0, 4, 5, 1};
    inOrder.ranges[2] = PartRange{5, 5, 1, 1};
    inOrder.ranges[3] = PartRange{6, 11, 6, 1};
    EXPECT_EQ(zqchain::PartRuns(inOrder, {3, 1}, 20).runs, (Runs{{0, 4}, {6, 11}}));
    EXPECT_EQ(zqchain::PartRuns(inOrder, {3, 2, 1, 1}, 20).runs, (Runs{{0, 11}}));
    EXPECT_EQ(zqchain::PartRuns(inOrder, {3}, 8).runs, (Runs{{6, 7}}));
}

// The answer of a part list is its runs one after another where the parts' elements come in
// element order, each once and inside the class.
TEST(PartRuns, RunsAreTheAnswerOnlyInElementOrder) {
    ShellPart scattered;
    scattered.inPartOrder = false;
    scattered.runs = {{7, 3}, {20, 2}, {3, 2}, {10, 1}, {30, 1}, {99, 1}};
    scattered.ranges[1] = PartRange{0, 4, 5, 1, 0, 1};
    scattered.ranges[2] = PartRange{5, 9, 5, 1, 2, 5};
    ShellPart inOrder;
    inOrder.ranges[1] = PartRange{0, 4, 5, 1};
    inOrder.ranges[2] = PartRange{5, 5, 1, 1};
    inOrder.ranges[3] = PartRange{6, 11, 6, 1};
    using Stretches = std::vector<std::pair<int, int>>;
    const struct {
        const Part& part;
        std::vector<int> parts;
        int elements;
        Stretches stretches;
        bool inAnswerOrder;
    } cases[] = {
        {scattered, {1}, 40, {{7, 3}, {20, 2}}, true},
        {scattered, {2}, 100, {{3, 2}, {10, 1}, {30, 1}, {99, 1}}, true},
        {scattered, {2}, 40, {{3, 2}, {10, 1}, {30, 1}, {99, 1}}, false},  // an element past the class
        {scattered, {1, 2}, 100, {{7, 3}, {20, 2}, {3, 2}, {10, 1}, {30, 1}, {99, 1}}, false},
        {inOrder, {1, 2, 3}, 20, {{0, 5}, {5, 1}, {6, 6}}, true},
        {inOrder, {3, 1}, 20, {{6, 6}, {0, 5}}, false},
        {inOrder, {1, 1}, 20, {{0, 5}, {0, 5}}, false},
        {inOrder, {3}, 8, {{6, 6}}, false},
    };
    for (const auto& c : cases) {
        const Part::Runs& runs = zqchain::PartRuns(c.part, c.parts, c.elements);
        EXPECT_EQ(runs.runsInAnswerOrder, c.inAnswerOrder) << "first part " << c.parts[0] << " of " << c.elements;
        if (!c.inAnswerOrder) {
            EXPECT_EQ(runs.stretches, c.stretches) << "first part " << c.parts[0] << " of " << c.elements;
            continue;
        }
        // In answer order the runs are the stretches, and no copy of them is kept.
        EXPECT_TRUE(runs.stretches.empty());
        std::vector<long long> fromRuns, fromStretches;
        for (const auto& run : runs.runs)
            for (long long e = run.first; e <= run.second; ++e) fromRuns.push_back(e);
        for (const auto& stretch : c.stretches)
            for (int e = stretch.first; e < stretch.first + stretch.second; ++e) fromStretches.push_back(e);
        EXPECT_EQ(fromRuns, fromStretches) << "first part " << c.parts[0] << " of " << c.elements;
    }
}

}  // namespace
