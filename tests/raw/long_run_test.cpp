// Families laid out as long runs write them: a mesh larger than a member, an adaptive member cut
// short while it was written, a base file whose run stopped before its first state, states that
// straddle continuation members. Every planted value must read back.

#include "plotcore_test_util.h"
#include "fixtures/failure.h"

#include <zqreader/datatypes.h>
#include <zqreader/records.h>
#include <zqreader/v7plotreader.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace plotcore_test;

namespace {

struct Format {
    const char* name;
    int wordBytes;
    bool bigEndian;
};

const Format kFormats[] = {
    {"4-byte little", 4, false}, {"4-byte big", 4, true}, {"8-byte little", 8, false}, {"8-byte big", 8, true}};

zqtest::PlotFamilySpec SpecFor(const Format& f) {
    zqtest::PlotFamilySpec spec;
    spec.format.wordBytes = f.wordBytes;
    spec.format.bigEndian = f.bigEndian;
    return spec;
}

// States first .. first + count - 1, planted as states 0 .. count - 1 of mesh m (index mesh).
void ExpectStates(V7plotReaderImpRaw& r, int mesh, const zqtest::MeshModel& m, int first, int count) {
    const int64_t bytes = 4 * zqtest::StateWordCount(m);
    for (int i = 0; i < count; ++i) {
        const int ist = first + i;
        ASSERT_FLOAT_EQ(r.stateRecords[ist].time, zqtest::StateTime(i)) << "state " << ist;
        std::vector<float> w(static_cast<size_t>(bytes / 4));
        const int fd = r.MySpecialSeek(ist, r.stateRecords[ist].stateStart, "test");
        ASSERT_EQ(r.MySpecialRead(ist, fd, w.data(), bytes, "state"), bytes);
        ASSERT_FLOAT_EQ(w[0], zqtest::StateTime(i));
        for (size_t k = 1; k < w.size(); ++k)
            ASSERT_FLOAT_EQ(w[k], zqtest::StateValue(mesh, i, static_cast<int64_t>(k)))
                << "state " << ist << " word " << k;
    }
}

// Node coordinates and the connectivity of every class, read through the mesh of state ist.
void ExpectGeometry(V7plotReaderImpRaw& r, int ist, const zqtest::MeshModel& m) {
    const int64_t words = 3 * int64_t(m.numNodes) + 9 * int64_t(m.numSolids) + 9 * int64_t(m.numTshells) +
                          6 * int64_t(m.numBeams) + 5 * int64_t(m.numShells);
    std::vector<int32_t> g(static_cast<size_t>(words));
    const int fd = r.MyInitialSeek(ist, r.stateRecords[ist].geomDataStart, "test");
    ASSERT_EQ(r.MyInitialRead(ist, fd, g.data(), 4 * words, "geometry"), 4 * words);
    size_t at = 0;
    for (int n = 0; n < m.numNodes; ++n)
        for (int c = 0; c < 3; ++c) {
            float v;
            std::memcpy(&v, &g[at++], 4);
            ASSERT_FLOAT_EQ(v, zqtest::NodeCoord(n, c)) << "node " << n;
        }
    const int counts[4] = {m.numSolids, m.numTshells, m.numBeams, m.numShells};
    for (int cls = 0; cls < 4; ++cls)
        for (int e = 0; e < counts[cls]; ++e)
            for (int k = 0; k < zqtest::ConnectivityWords(cls); ++k)
                ASSERT_EQ(g[at++], zqtest::ConnectivityWord(m, cls, e, k)) << "class " << cls << " element " << e;
}

std::vector<int32_t> Ints(V7plotReaderImpRaw& r, V7P_DataType type, size_t count) {
    std::vector<int32_t> out(count, -7);
    r.GetData(type, reinterpret_cast<char*>(out.data()), V7P_Parameter(), false);
    return out;
}

}  // namespace

class LongRun : public InTempDir {};

// A mesh larger than a member continues in the next members before the first state; with a part
// tree closing it, the tree lies past the split. Bytes the writer left unused after the geometry in
// its last member are not read: the states start in the member after it.
TEST_F(LongRun, GeometrySpanningMembers) {
    for (const Format& f : kFormats) {
        for (int variant = 0; variant < 4; ++variant) {
            const bool partTree = (variant & 1) != 0, unused = (variant & 2) != 0;
            SCOPED_TRACE(std::string(f.name) + (partTree ? ", part tree" : "") + (unused ? ", unused bytes" : ""));
            zqtest::PlotFamilySpec spec = SpecFor(f);
            spec.mesh.numNodes = 60;
            spec.mesh.numSolids = 20;
            spec.mesh.numShells = 30;
            spec.mesh.numStates = 5;
            spec.statesPerMember = 2;
            if (partTree) {
                spec.mesh.extraControlWords.assign(14, 0);
                spec.mesh.extraControlWords[77 - 64] = 1;
                spec.mesh.partTree = {3, 42, 4};
                for (int i = 0; i < 86 + 3 + 4; ++i) spec.mesh.partTree.push_back(700 + i);
            }
            // Three members of geometry, the last one partly filled; zeros would read as a time.
            spec.geometryMemberBytes = f.wordBytes * (zqtest::GeometryWordCount(spec.mesh) / 3 + (unused ? 30 : 5));
            if (unused) spec.afterGeometry.assign(64, 0);
            const std::vector<std::string> paths =
                Write(spec, std::string("sp") + std::to_string(f.wordBytes) + (f.bigEndian ? "b" : "l") +
                                (partTree ? "t" : "") + (unused ? "u" : ""));
            ASSERT_EQ(paths.size(), 3u + 3u);
            V7plotReaderImpRaw r(paths[0], zqextract::PlotItems());
            ASSERT_EQ(r.numStates, 5);
            EXPECT_EQ(r.stateRecords[0].stateFiles, &r.familyFiles[3]);
            EXPECT_EQ(r.stateRecords[0].stateStart, 0);
            ExpectStates(r, 0, spec.mesh, 0, 5);
            ExpectGeometry(r, 0, spec.mesh);
            ExpectGeometry(r, 4, spec.mesh);
            if (partTree) {
                EXPECT_EQ(Ints(r, V7P_PART_TREE_VARS_LIST, 3), (std::vector<int32_t>{3, 42, 4}));
                int32_t d = 0;
                r.GetData(V7P_NUM_PART_TREE_DATA, reinterpret_cast<char*>(&d), V7P_Parameter(), false);
                ASSERT_EQ(d, 93);
                const std::vector<int32_t> data = Ints(r, V7P_PART_TREE_DATA, 93);
                EXPECT_EQ(data.front(), 700);
                EXPECT_EQ(data.back(), 792);
            }
        }
    }
}

// The geometry fills its member exactly: the first state starts in the next member.
TEST_F(LongRun, GeometryEndingAtAMemberBoundary) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = 3;
    spec.geometryMemberBytes = 4 * zqtest::GeometryWordCount(spec.mesh);
    const std::vector<std::string> paths = Write(spec);
    ASSERT_EQ(paths.size(), 2u);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    ASSERT_EQ(r.numStates, 3);
    EXPECT_EQ(r.stateRecords[0].stateFiles, &r.familyFiles[1]);
    ExpectStates(r, 0, spec.mesh, 0, 3);
    ExpectGeometry(r, 0, spec.mesh);
}

// An adaptive member cut short while the run wrote it ends the scan there; the states before it
// stay readable. A base file cut the same way is still refused.
TEST_F(LongRun, CutAdaptiveMemberKeepsEarlierStates) {
    for (const Format& f : kFormats) {
        for (int64_t keep : {int64_t(0), int64_t(100), int64_t(-1)}) {
            SCOPED_TRACE(std::string(f.name) + " keep " + std::to_string(keep));
            zqtest::PlotFamilySpec spec = SpecFor(f);
            spec.mesh.numStates = 3;
            zqtest::MeshModel second = spec.mesh;
            second.numNodes = 20;
            second.numStates = 2;
            zqtest::MeshModel third = spec.mesh;
            third.numNodes = 25;
            spec.adaptiveMeshes = {second, third};
            std::vector<zqtest::PlotMember> members = zqtest::BuildPlotFamily(spec);
            ASSERT_EQ(members.back().suffix, "ab");
            // keep -1: the control block whole, the geometry cut in the middle.
            const size_t cut = keep >= 0
                                   ? static_cast<size_t>(keep + 4)
                                   : static_cast<size_t>(f.wordBytes * (64 + zqtest::GeometryWordCount(third)) / 2);
            members.back().bytes.resize(cut);
            const std::string base =
                Base("cut" + std::to_string(f.wordBytes) + (f.bigEndian ? "b" : "l") + std::to_string(keep + 1));
            for (const zqtest::PlotMember& m : members) zqtest::WriteBytes(base + m.suffix, m.bytes);
            V7plotReaderImpRaw r(base, zqextract::PlotItems());
            ASSERT_EQ(r.numStates, 5);
            ExpectStates(r, 0, spec.mesh, 0, 3);
            ExpectStates(r, 1, second, 3, 2);
            ExpectGeometry(r, 3, second);
            ExpectGeometry(r, 0, spec.mesh);
            EXPECT_EQ(r.stateRecords[4].numNodes, 20);
            EXPECT_EQ(r.controlBlock[cw::NUM_NODES], spec.mesh.numNodes);
        }
    }
    zqtest::PlotFamilySpec spec;
    std::vector<zqtest::PlotMember> members = zqtest::BuildPlotFamily(spec);
    members[0].bytes.resize(100);
    zqtest::WriteBytes(Base("cutbase"), members[0].bytes);
    EXPECT_TRUE(zqtest::FailsWith([&] { V7plotReaderImpRaw r(Base("cutbase"), zqextract::PlotItems()); }, 6));
}

// A run stopped before its first state (or while writing it): the titles after the marker are
// still read.
TEST_F(LongRun, TrailerWithoutAState) {
    for (const Format& f : kFormats) {
        for (bool partialState : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (partialState ? ", half a state" : ""));
            zqtest::PlotFamilySpec spec = SpecFor(f);
            spec.mesh.numStates = partialState ? 1 : 0;
            if (partialState) spec.truncateLastBytes = f.wordBytes * zqtest::StateWordCount(spec.mesh) / 2;
            spec.trailer.present = true;
            spec.trailer.partTitles = {{11, "FIRST PART"}, {12, "SECOND PART"}};
            spec.trailer.hasHeaderTitle = true;
            spec.trailer.headerTitle = "RUN STOPPED EARLY";
            const std::string name =
                "tr" + std::to_string(f.wordBytes) + (f.bigEndian ? "b" : "l") + (partialState ? "p" : "");
            Write(spec, name);
            V7plotReaderImpRaw r(Base(name), zqextract::PlotItems());
            EXPECT_EQ(r.numStates, 0);
            EXPECT_EQ(r.hasHeaderTitle, 1);
            EXPECT_EQ(std::string(r.headerTitle).substr(0, 17), "RUN STOPPED EARLY");
            ASSERT_EQ(r.numPartTitles, 2);
            EXPECT_EQ(r.hasPartTitles, 1);
            EXPECT_EQ(r.partTitles[1].id, 12);
            EXPECT_EQ(std::string(r.partTitles[1].name).substr(0, 11), "SECOND PART");
            ExpectGeometry(r, 0, spec.mesh);
        }
    }
}

// A state split between two continuation members is one state, whatever the word format.
TEST_F(LongRun, StateStraddlingContinuationMembers) {
    for (const Format& f : kFormats) {
        for (bool trailer : {true, false}) {
            SCOPED_TRACE(std::string(f.name) + (trailer ? ", trailer" : ""));
            zqtest::PlotFamilySpec spec = SpecFor(f);
            spec.mesh.numStates = 8;
            spec.trailer.present = trailer;
            spec.trailer.hasHeaderTitle = trailer;
            spec.trailer.headerTitle = "T";
            // With the trailer, member 01 holds states 0, 1 and half of 2; without it, member 01
            // holds states 3, 4 and half of 5.
            spec.straddleState = trailer ? 2 : 5;
            spec.statesPerMember = trailer ? 0 : 3;
            const std::string name =
                "st" + std::to_string(f.wordBytes) + (f.bigEndian ? "b" : "l") + (trailer ? "t" : "");
            Write(spec, name);
            V7plotReaderImpRaw r(Base(name), zqextract::PlotItems());
            ASSERT_EQ(r.numStates, 8);
            const StateRecord& s = r.stateRecords[spec.straddleState];
            EXPECT_EQ(s.numFiles, 2);
            EXPECT_EQ(s.stateFiles, &r.familyFiles[1]);
            EXPECT_EQ(r.stateRecords[spec.straddleState + 1].stateFiles, &r.familyFiles[2]);
            ExpectStates(r, 0, spec.mesh, 0, 8);
        }
    }
}

// A long run of small states costs one small entry per state; the mesh's record and control
// words are kept once.
TEST_F(LongRun, StateTableMemoryPerState) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numNodes = 1;
    spec.mesh.numSolids = spec.mesh.numTshells = spec.mesh.numBeams = spec.mesh.numShells = 0;
    spec.mesh.velocityFlag = 0;
    spec.mesh.numStates = 30000;
    spec.statesPerMember = 7001;
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    ASSERT_EQ(r.numStates, 30000);
    EXPECT_EQ(r.stateRecords.meshes.size(), 1u);
    EXPECT_LE(r.stateRecords.entries.capacity() * sizeof(StateEntry), 48u * 30000u);
    EXPECT_EQ(r.stateControlWords[0].size(), 64u);
    EXPECT_TRUE(r.stateControlWords[1].empty());
    EXPECT_FLOAT_EQ(r.stateRecords[29999].time, zqtest::StateTime(29999));
    EXPECT_EQ(r.stateRecords[29999].stateFiles, &r.familyFiles[4]);
}

namespace {

// What ist k answers of a state's first words and of its node coordinates, empty when refused.
std::vector<float> StateAnswer(V7plotReader& r, int ist, V7P_DataType type, int values) {
    std::vector<float> out(static_cast<size_t>(values), -7.0f);
    V7P_Parameter p;
    p.ist = ist;
    bool ok = false;
    if (zqtest::FailureOf([&] { ok = r.GetData(type, reinterpret_cast<char*>(out.data()), p, false); }) || !ok)
        out.clear();
    return out;
}

}  // namespace

// The geometry runs from the base into member 01, which then holds bytes the writer left unused;
// the states lie in members 02 and 03. The family opens with its four states and their planted
// values, and both conversions write them.
TEST_F(LongRun, GeometryWithUnusedBytesOpensAndConverts) {
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        zqtest::PlotFamilySpec spec = SpecFor(f);
        spec.mesh.numStates = 4;
        spec.mesh.userNumbers = zqtest::UserNumberSection(spec.mesh);  // the writers need part ids
        spec.statesPerMember = 2;
        spec.geometryMemberBytes = f.wordBytes * (zqtest::GeometryWordCount(spec.mesh) / 2 + 40);
        spec.afterGeometry.assign(64, 0);
        const std::string name = std::string("gu") + std::to_string(f.wordBytes) + (f.bigEndian ? "b" : "l");
        ASSERT_EQ(Write(spec, name).size(), 4u);
        const zqtest::MeshModel& m = spec.mesh;
        V7plotReader plot(Base(name).c_str(), "v7plot");
        ASSERT_EQ(plot.GetDataInt(V7P_NUM_STATES, V7P_Parameter()), 4);
        const int nodes = m.numNodes;
        for (int ist = 0; ist < 4; ++ist) {
            EXPECT_EQ(StateAnswer(plot, ist, V7P_GLOBAL_KINETIC_ENERGY, 1),
                      std::vector<float>{zqtest::StateValue(0, ist, 1)})
                << "ist " << ist;
            std::vector<float> coords;
            for (int w = 0; w < 3 * nodes; ++w) coords.push_back(zqtest::StateValue(0, ist, 1 + m.numGlobals + w));
            EXPECT_EQ(StateAnswer(plot, ist, V7P_NODE_COORDINATES, 3 * nodes), coords) << "ist " << ist;
        }
        const std::string archive = Base(name + ".zqda"), hdf5 = Base(name + ".h5");
        ASSERT_TRUE(plot.WriteZqdaFile(archive.c_str(), ""));
        ASSERT_TRUE(plot.WriteHdf5File(hdf5.c_str(), false, false, 0.0f));
        for (const auto& converted : {std::make_pair(archive, "v7zqda"), std::make_pair(hdf5, "v7hdf5")}) {
            SCOPED_TRACE(converted.second);
            V7plotReader r(converted.first.c_str(), converted.second);
            ASSERT_EQ(r.GetDataInt(V7P_NUM_STATES, V7P_Parameter()), 4);
            for (int ist = 0; ist < 4; ++ist)
                for (V7P_DataType t : {V7P_GLOBAL_KINETIC_ENERGY, V7P_NODE_COORDINATES}) {
                    const int values = t == V7P_NODE_COORDINATES ? 3 * nodes : 1;
                    EXPECT_EQ(StateAnswer(r, ist, t, values), StateAnswer(plot, ist, t, values))
                        << "type " << t << " ist " << ist;
                }
        }
    }
}

namespace {

std::string NumberedSuffix(size_t k) { return (k < 10 ? "0" : "") + std::to_string(k); }

// The members of `spec` (its geometry and 64 unused bytes in the base, the states after it) with
// the base split at byte `at`: the rest of the geometry and the unused bytes become member 01.
std::vector<zqtest::PlotMember> SplitBase(zqtest::PlotFamilySpec spec, size_t at) {
    spec.geometryMemberBytes = int64_t(1) << 40;
    spec.afterGeometry.assign(64, 0);
    std::vector<zqtest::PlotMember> members = zqtest::BuildPlotFamily(spec);
    zqtest::PlotMember rest{"", std::vector<uint8_t>(members[0].bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                      members[0].bytes.end())};
    members[0].bytes.resize(at);
    members.insert(members.begin() + 1, std::move(rest));
    for (size_t k = 1; k < members.size(); ++k) members[k].suffix = NumberedSuffix(k);
    return members;
}

}  // namespace

// A writer may end the base anywhere in the geometry: split at every word after the control
// block, with the rest in one member and unused bytes after it, or in members of the base's
// length, before states one, two or four a member, the family opens with every state.
TEST_F(LongRun, GeometrySplitAtAnyWordOpensWithEveryState) {
    for (const Format& f : {kFormats[0], kFormats[3]}) {
        for (int perMember : {1, 2, 4}) {
            zqtest::PlotFamilySpec spec = SpecFor(f);
            spec.mesh.numStates = 4;
            spec.statesPerMember = perMember;
            const int64_t words = zqtest::GeometryWordCount(spec.mesh);
            for (int64_t w = 64; w < words; ++w) {
                const size_t at = static_cast<size_t>(w * f.wordBytes);
                for (bool equalMembers : {false, true}) {
                    SCOPED_TRACE(std::string(f.name) + ", " + std::to_string(perMember) + " a member, split at " +
                                 std::to_string(at) + (equalMembers ? ", members of the base's length" : ""));
                    std::vector<zqtest::PlotMember> members;
                    if (equalMembers) {
                        zqtest::PlotFamilySpec split = spec;
                        split.geometryMemberBytes = static_cast<int64_t>(at);
                        // The unused bytes lie in the geometry's last member.
                        const size_t rest = static_cast<size_t>(words * f.wordBytes) % at;
                        split.afterGeometry.assign(rest == 0 ? 0 : std::min<size_t>(64, at - rest), 0);
                        members = zqtest::BuildPlotFamily(split);
                    } else {
                        members = SplitBase(spec, at);
                    }
                    const std::string base = Base("split");
                    for (size_t k = 1; k < 16; ++k) std::remove((base + NumberedSuffix(k)).c_str());
                    for (const zqtest::PlotMember& m : members) zqtest::WriteBytes(base + m.suffix, m.bytes);
                    std::unique_ptr<V7plotReaderImpRaw> r;
                    const auto refused = zqtest::FailureOf([&] { r.reset(new V7plotReaderImpRaw(base, zqextract::PlotItems())); });
                    ASSERT_FALSE(refused) << *refused;
                    ASSERT_EQ(r->numStates, 4);
                    ExpectStates(*r, 0, spec.mesh, 0, 4);
                    ExpectGeometry(*r, 3, spec.mesh);
                }
            }
        }
    }
}
