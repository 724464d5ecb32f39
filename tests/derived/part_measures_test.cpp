// A part's element answers against the whole model's, on shells whose parts lie in runs that cross
// the pieces the connectivity is read in: the connectivity as the builder wrote it (midside nodes
// included), and every measure computed for a part alone (centroids, strains, tensor measures) the
// whole model's values of the part's elements, in the order the parts are named. The geometry in
// 4- and 8-byte words, and cut into members (read whole across them).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <zqreader/v7plotreader.h>

#include "fixtures/failure.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/request_params.h"
#include "fixtures/temp_dir.h"

namespace {

using zqtest::At;

constexpr int kShells = 60000;  // more than one piece of 1 MiB of connectivity words
constexpr int kNodes = 500;
constexpr int kRun = 7000;  // shells of one part in a row; the parts take turns

int PartOf(int shell) { return shell / kRun % 3 + 1; }
int32_t NodeWord(int shell, int k) { return (shell * 7 + k * 3) % kNodes + 1; }

// The 8-node shells: the shell (0-based) and its four midside nodes.
struct Midside {
    int shell;
    int32_t nodes[4];
};
const Midside kMidside[] = {{5, {11, 12, 13, 14}}, {kRun + 1, {21, 22, 23, 24}}, {kShells - 1, {31, 32, 33, 34}}};

struct Layout {
    const char* label;
    int wordBytes;
    int64_t geometryMemberBytes;
};

zqtest::PlotFamilySpec Spec(const Layout& layout, int badShell = -1, bool midside = true) {
    zqtest::PlotFamilySpec spec;
    spec.format.wordBytes = layout.wordBytes;
    spec.geometryMemberBytes = layout.geometryMemberBytes;
    zqtest::MeshModel& m = spec.mesh;
    m.numNodes = kNodes;
    m.numSolids = m.numSolidMats = m.numTshells = m.numTshellMats = m.numBeams = m.numBeamMats = 0;
    m.numShells = kShells;
    m.numShellMats = 3;
    m.numStates = 1;
    m.elements.connectivityWord = [badShell](int cls, int e, int k) -> int32_t {
        if (cls != 3) return 1;
        if (k == 4) return PartOf(e);
        if (e == badShell && k == 2) return kNodes + 1;
        return NodeWord(e, k);
    };
    m.userNumbers = zqtest::UserNumberSection(m);  // a part set names parts by their user ids: 1, 2, 3
    if (!midside) return spec;
    m.elements.numShells8 = static_cast<int>(std::size(kMidside));
    for (const Midside& s : kMidside) {
        m.elements.shell8Words.push_back(s.shell + 1);
        m.elements.shell8Words.insert(m.elements.shell8Words.end(), s.nodes, s.nodes + 4);
    }
    return spec;
}

// The shells of the named parts (1-based part numbers), part after part, each in element order.
std::vector<int> ShellsOf(const std::vector<int>& parts) {
    std::vector<int> out;
    for (int part : parts)
        for (int e = 0; e < kShells; ++e)
            if (PartOf(e) == part) out.push_back(e);
    return out;
}

// The raw answer of a request: its length's records of `recordBytes` each.
std::vector<char> Answer(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& p, int recordBytes) {
    const long long n = reader.GetDataLength(type, p);
    std::vector<char> out(static_cast<size_t>(std::max(0LL, n)) * recordBytes);
    EXPECT_TRUE(reader.GetData(type, out.data(), p, false)) << type;
    return out;
}

// The records of `shells` out of a whole-model answer.
std::vector<char> Records(const std::vector<char>& whole, const std::vector<int>& shells, int recordBytes) {
    std::vector<char> out;
    for (int e : shells)
        out.insert(out.end(), whole.begin() + static_cast<std::ptrdiff_t>(e) * recordBytes,
                   whole.begin() + static_cast<std::ptrdiff_t>(e + 1) * recordBytes);
    return out;
}

// A part request by position (0-based) or by a set of user ids, and the part numbers it names.
struct PartRequest {
    const char* label;
    At param;
    std::vector<int> parts;
};

std::vector<PartRequest> PartRequests(int ist) {
    return {{"part 2", At(ist).Part(1), {2}}, {"set {3, 1}", At(ist).PartSet({3, 1}), {3, 1}}};
}

const Layout kLayouts[] = {{"4-byte words", 4, 0}, {"8-byte words", 8, 0}, {"geometry in members", 4, 400000}};

TEST(PartMeasures, ConnectivityOfTheModelAndOfItsPartsAsWritten) {
    for (const Layout& layout : kLayouts) {
        zqtest::TempDir dir{"part-measures"};
        const std::string base = dir.file("shells.v7p");
        zqtest::WritePlotFamily(Spec(layout), base);
        V7plotReader reader(base.c_str(), "v7plot");
        reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
        // Records of 9 ints: corners, midside nodes, part.
        std::vector<int32_t> want(static_cast<size_t>(kShells) * 9, 0);
        for (int e = 0; e < kShells; ++e) {
            for (int k = 0; k < 4; ++k) want[9 * static_cast<size_t>(e) + k] = NodeWord(e, k);
            want[9 * static_cast<size_t>(e) + 8] = PartOf(e);
        }
        for (const Midside& s : kMidside)
            std::copy(s.nodes, s.nodes + 4, want.begin() + 9 * static_cast<std::ptrdiff_t>(s.shell) + 4);
        const std::vector<char> wantBytes(reinterpret_cast<const char*>(want.data()),
                                          reinterpret_cast<const char*>(want.data() + want.size()));
        EXPECT_EQ(Answer(reader, V7P_SHELL_CONNECTIVITY_MAT, At(0), 36), wantBytes) << layout.label;
        for (const PartRequest& r : PartRequests(0))
            EXPECT_EQ(Answer(reader, V7P_SHELL_CONNECTIVITY_MAT, r.param, 36),
                      Records(wantBytes, ShellsOf(r.parts), 36))
                << layout.label << ", " << r.label;
    }
}

// A part's nodes, as the first request of a fresh reader: the nodes its shells hold (midside nodes
// of its 8-node shells too), ascending, each once, and their records of the whole model's answer.
TEST(PartMeasures, APartsNodesAreTheNodesItsShellsHold) {
    for (bool midside : {false, true}) {
        for (const Layout& layout : kLayouts) {
            zqtest::TempDir dir{"part-measures"};
            const std::string base = dir.file("shells.v7p");
            zqtest::WritePlotFamily(Spec(layout, -1, midside), base);
            for (const PartRequest& r : PartRequests(0)) {
                const std::string what = std::string(layout.label) + (midside ? ", 8-node shells, " : ", ") + r.label;
                std::set<int> planted;
                for (int e : ShellsOf(r.parts))
                    for (int k = 0; k < 4; ++k) planted.insert(NodeWord(e, k));
                for (const Midside& m : kMidside)
                    if (midside && std::count(r.parts.begin(), r.parts.end(), PartOf(m.shell)) != 0)
                        planted.insert(m.nodes, m.nodes + 4);
                const std::vector<int> nodes(planted.begin(), planted.end());
                V7plotReader reader(base.c_str(), "v7plot");
                reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
                const std::vector<char> mine = Answer(reader, V7P_NODE_COORDINATES, r.param, 12);
                EXPECT_EQ(reader.GetDataInt(V7P_NUM_NODES, r.param), static_cast<int>(nodes.size())) << what;
                const std::vector<char> all = Answer(reader, V7P_NODE_COORDINATES, At(0), 12);
                std::vector<int> before;
                for (int n : nodes) before.push_back(n - 1);
                EXPECT_EQ(mine, Records(all, before, 12)) << what;
            }
        }
    }
}

// The whole model's values are judged by the measures' own tests (element_measures_test.cpp,
// tensor_measures_test.cpp); here a part's answer must be exactly its elements' share of them.
TEST(PartMeasures, AMeasureOfPartsIsTheWholeModelsValuesOfTheirElements) {
    struct Measure {
        V7P_DataType type;
        int recordBytes;
        int ipt;
    } const measures[] = {
        // A centroid, a strain and a rate (each kind of node input); a von Mises value (measured
        // in blocks) and principal values of a stress and of a strain.
        {V7P_SHELL_ELEMENT_CENTROID, 12, -1},   {V7P_SHELL_GREEN_STRAIN, 24, -1},
        {V7P_SHELL_STRAIN_RATE, 24, -1},        {V7P_SHELL_VON_MISES_STRESS, 4, 0},
        {V7P_SHELL_1ST_PRINCIPAL_STRESS, 4, 0}, {V7P_SHELL_2ND_PRINCIPAL_STRAIN, 4, 0},
    };
    // The shells spread over every node, or each part's on a band of the nodes of its own (part 2's
    // reach past its band only through the midside nodes of its 8-node shell), so that a part's
    // measure reads a stretch from within the node vectors.
    for (bool banded : {false, true}) {
        for (const Layout& layout : kLayouts) {
            zqtest::TempDir dir{"part-measures"};
            const std::string base = dir.file("shells.v7p");
            zqtest::PlotFamilySpec spec = Spec(layout);
            if (banded) {
                const auto spread = spec.mesh.elements.connectivityWord;
                spec.mesh.elements.connectivityWord = [spread](int cls, int e, int k) -> int32_t {
                    const int32_t word = spread(cls, e, k);
                    constexpr int kBand = kNodes / 3;
                    return cls == 3 && k < 4 ? (PartOf(e) - 1) * kBand + (word - 1) % kBand + 1 : word;
                };
            }
            zqtest::WritePlotFamily(spec, base);
            V7plotReader reader(base.c_str(), "v7plot");
            reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
            for (const Measure& m : measures) {
                At whole(0);
                whole.ipt = m.ipt;
                const std::vector<char> all = Answer(reader, m.type, whole, m.recordBytes);
                ASSERT_EQ(all.size(), static_cast<size_t>(kShells) * m.recordBytes) << m.type;
                for (PartRequest r : PartRequests(0)) {
                    r.param.ipt = m.ipt;
                    EXPECT_EQ(Answer(reader, m.type, r.param, m.recordBytes),
                              Records(all, ShellsOf(r.parts), m.recordBytes))
                        << layout.label << (banded ? ", banded, " : ", ") << m.type << ", " << r.label;
                }
            }
        }
    }
}

// A part's measure depends on its own elements and their nodes alone: a node out of range in one
// of them refuses it as it refuses the whole model's, while a part whose elements are sound answers
// as it does where no element is damaged, whatever another part's element names.
TEST(PartMeasures, ANodeOutOfRangeRefusesTheMeasuresOfItsOwnPartsAlone) {
    zqtest::TempDir dir{"part-measures"};
    const std::string base = dir.file("shells.v7p");
    zqtest::WritePlotFamily(Spec(kLayouts[0], 3 * kRun + 5), base);  // a shell of part 1
    const std::string sound = dir.file("sound.v7p");
    zqtest::WritePlotFamily(Spec(kLayouts[0]), sound);
    V7plotReader reader(base.c_str(), "v7plot");
    V7plotReader soundReader(sound.c_str(), "v7plot");
    reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
    struct Case {
        const char* label;
        At param;
        bool refused;
    } const cases[] = {
        {"whole model", At(0), true},
        {"part 1", At(0).Part(0), true},
        {"set {3, 1}", At(0).PartSet({3, 1}), true},
        {"part 2", At(0).Part(1), false},
        {"set {3}", At(0).PartSet({3}), false},
    };
    for (V7P_DataType type : {V7P_SHELL_ELEMENT_CENTROID, V7P_SHELL_GREEN_STRAIN}) {
        const int recordBytes = type == V7P_SHELL_ELEMENT_CENTROID ? 12 : 24;
        for (const Case& c : cases) {
            if (!c.refused) {
                EXPECT_EQ(Answer(reader, type, c.param, recordBytes), Answer(soundReader, type, c.param, recordBytes))
                    << type << ", " << c.label;
                continue;
            }
            std::vector<char> buf(static_cast<size_t>(kShells) * 24);
            EXPECT_TRUE(zqtest::FailsContaining([&] { reader.GetData(type, buf.data(), c.param, false); }, 6,
                                                "Connectivity names a node beyond the number of nodes!"))
                << type << ", " << c.label;
        }
    }
}

// A part's nodes are checked as they are found, with the part's own refusal; a part without the
// bad shell answers.
TEST(PartMeasures, ANodeOutOfRangeRefusesItsPartsNodes) {
    for (bool midside : {false, true}) {
        zqtest::TempDir dir{"part-measures"};
        const std::string base = dir.file("shells.v7p");
        zqtest::WritePlotFamily(Spec(kLayouts[0], 3 * kRun + 5, midside), base);  // a shell of part 1
        V7plotReader reader(base.c_str(), "v7plot");
        reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
        std::vector<char> buf(static_cast<size_t>(kNodes) * 12);
        const std::string text = " failed: Connectivity names a node beyond the number of nodes!";
        EXPECT_TRUE(zqtest::FailsContaining(
            [&] { reader.GetData(V7P_NODE_COORDINATES, buf.data(), At(0).Part(0), false); }, 6,
            "V7P_NODE_COORDINATES by part" + text))
            << midside;
        EXPECT_TRUE(zqtest::FailsContaining(
            [&] { reader.GetData(V7P_NODE_COORDINATES, buf.data(), At(0).PartSet({2, 1}), false); }, 6,
            "V7P_NODE_COORDINATES by part set" + text))
            << midside;
        EXPECT_TRUE(reader.GetData(V7P_NODE_COORDINATES, buf.data(), At(0).Part(1), false)) << midside;
    }
}

}  // namespace
