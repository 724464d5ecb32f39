/*
 * Writes synthetic plot families to disk, opens them with V7plotReaderImpRaw and checks the state
 * table that is ready as soon as the constructor returns. A test fills a PlotFamilySpec, Write or
 * BuildPlotFamily turns it into member files, and the reader's records are compared with offsets
 * and times computed from the same spec. ExpectPlanted then reads a state back through ReadState
 * and compares it word by word with the planted values, so a wrong start, size or member file
 * shows up as a wrong number. The spec must be complete before Write, and the files must exist
 * before the reader is constructed.
 */
#include "plotcore_test_util.h"

#include <cstdio>

using namespace plotcore_test;

namespace {

// Reads the whole of state ist (time word included) through the state files.
std::vector<float> ReadState(V7plotReaderImpRaw& r, int ist, int64_t bytes) {
    // The size is counted in 4-byte floats as delivered, also for an 8-byte family, whose words
    // the reads convert.
    std::vector<float> words(static_cast<size_t>(bytes / 4));
    // The seek yields the descriptor that the read must be given, so the order is fixed. One read
    // asks for the whole state, even where the state runs on into the next member file.
    int fd = r.MySpecialSeek(ist, r.stateRecords[ist].stateStart, "test");
    // EXPECT rather than ASSERT, because a fatal googletest assertion can't be used in a function
    // that returns a value.
    EXPECT_EQ(r.MySpecialRead(ist, fd, words.data(), bytes, "state"), bytes);
    return words;
}

// Every word of state ist, planted as state stateInMesh of mesh; bytes 0: the reader's state size.
void ExpectPlanted(V7plotReaderImpRaw& r, int mesh, int ist, int stateInMesh, int64_t bytes = 0) {
    // After an adaptive remesh the states have another size than r.stateSize, so such callers pass
    // the byte count of the state's own mesh.
    std::vector<float> w = ReadState(r, ist, bytes ? bytes : r.stateSize);
    // Guards w[0] below. A fatal failure here leaves only this helper, and the calling test goes
    // on with its next statement.
    ASSERT_FALSE(w.empty());
    EXPECT_FLOAT_EQ(w[0], zqtest::StateTime(stateInMesh));
    // Starts at 1 because word 0 is the time, which has its own planted value.
    for (size_t k = 1; k < w.size(); ++k)
        ASSERT_FLOAT_EQ(w[k], zqtest::StateValue(mesh, stateInMesh, static_cast<int64_t>(k)))
            << "state " << ist << " word " << k;
}

}  // namespace

class Scan : public InTempDir {};

TEST_F(Scan, StatesAfterGeometryInTheBaseFile) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = 5;
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    ASSERT_EQ(r.numStates, 5);
    // Word counts from the fixture become byte offsets by the factor 4. The first state begins
    // where the geometry ends, and state i lies i state sizes further on.
    const int64_t geometry = 4 * zqtest::GeometryWordCount(spec.mesh);
    for (int i = 0; i < 5; ++i) {
        const StateRecord& s = r.stateRecords[i];
        // stateFiles and meshFiles point into the reader's own familyFiles, so the comparison is
        // by address and not by file name.
        EXPECT_EQ(s.stateFiles, &r.familyFiles[0]);
        EXPECT_EQ(s.numFiles, 1);
        EXPECT_EQ(s.stateStart, geometry + i * r.stateSize);
        EXPECT_EQ(s.init_geom, 0);
        EXPECT_EQ(s.stateFileIndex, 0);
        EXPECT_EQ(s.geomDataStart, 4 * zqtest::GeometryDataStartWord(spec.mesh));
        ExpectPlanted(r, 0, i, i);
    }
    EXPECT_EQ(r.stateRecords[0].meshFiles, &r.familyFiles[0]);
    // Offsets of the blocks, in words from the time word.
    const StateRecord& s = r.stateRecords[0];
    const zqtest::MeshModel& m = spec.mesh;
    // Word 0 is the time and the globals follow it, hence the 1. From here each block starts where
    // the one before it ends, in the order coordinates, velocities, solids, thick shells, beams,
    // shells, deletion; a block of another size moves all those after it.
    EXPECT_EQ(s.coordOffset, 1 + m.numGlobals);
    EXPECT_EQ(s.velocityOffset, s.coordOffset + 3 * m.numNodes);
    EXPECT_EQ(s.solidOffset, s.velocityOffset + 3 * m.numNodes);
    EXPECT_EQ(s.tshellOffset, s.solidOffset + m.numSolids * m.solidWords);
    EXPECT_EQ(s.beamOffset, s.tshellOffset + m.numTshells * m.tshellWords);
    EXPECT_EQ(s.shellOffset, s.beamOffset + m.numBeams * m.beamWords);
    EXPECT_EQ(s.deletionOffset, s.shellOffset + m.numShells * m.shellWords);
    EXPECT_EQ(s.numNodes, m.numNodes);
    EXPECT_EQ(s.shellWords, m.shellWords);
}

// The layouts a family may be spread over; each must give the same states.
TEST_F(Scan, MemberLayouts) {
    // One way to spread five states. perMember is the number of states in a member, straddle the
    // state cut across two members or -1 for none, and members the file count expected. Two states
    // a member gives 2 + 2 + 1, so 3 files, and a trailer that keeps the states out of the base
    // file makes it 4.
    struct Case {
        const char* name;
        bool trailer;
        int perMember;
        int straddle;
        float marker;
        int members;
    } cases[] = {
        {"trailer, states in 01 and on", true, 2, -1, 0.0f, 4},
        {"two states a member", false, 2, -1, 0.0f, 3},
        {"1e20 closes each member", false, 2, -1, 1.0e20f, 3},
        {"marker closes each member", false, 2, -1, -999999.0f, 3},
        {"state straddles base and 01", false, 0, 2, 0.0f, 2},
        {"trailer, first state of 01 straddles into 02", true, 0, 0, 0.0f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Big-endian order goes together with the 8-byte words, so the second pass covers both
        // width conversion and byte reversal across member boundaries.
        for (bool eightByte : {false, true}) {
            zqtest::PlotFamilySpec spec;
            spec.format.wordBytes = eightByte ? 8 : 4;
            spec.format.bigEndian = eightByte;
            spec.mesh.numStates = 5;
            spec.trailer.present = c.trailer;
            spec.trailer.hasHeaderTitle = c.trailer;
            spec.trailer.headerTitle = "HEADER";
            spec.statesPerMember = c.perMember;
            spec.straddleState = c.straddle;
            spec.endMarker = c.marker;
            // The index of the case, from pointer subtraction, gives each family its own base
            // name, such as w8_3. Members left by a longer family can then not be taken for part
            // of a shorter one.
            const std::string name = std::string(eightByte ? "w8_" : "w4_") + std::to_string(&c - cases);
            std::vector<std::string> paths = Write(spec, name);
            ASSERT_EQ(static_cast<int>(paths.size()), c.members);
            V7plotReaderImpRaw r(Base(name), zqextract::PlotItems());
            ASSERT_EQ(r.numFamilyFiles, c.members);
            ASSERT_EQ(r.numStates, 5);
            for (int i = 0; i < 5; ++i) {
                EXPECT_FLOAT_EQ(r.stateRecords[i].time, zqtest::StateTime(i));
                ExpectPlanted(r, 0, i, i);
            }
            // With a trailer the base file holds no states, so state 0 sits at byte 0 of member 1.
            if (c.trailer) {
                EXPECT_EQ(r.stateRecords[0].stateFiles, &r.familyFiles[1]);
                EXPECT_EQ(r.stateRecords[0].stateStart, 0);
                EXPECT_EQ(r.stateRecords[0].stateFileIndex, 1);
                EXPECT_EQ(r.hasHeaderTitle, 1);
            }
            if (c.straddle >= 0) {
                const StateRecord& s = r.stateRecords[c.straddle];
                EXPECT_EQ(s.numFiles, 2);
                // The state after a straddling one starts in the file where the straddling one
                // ended, one entry further in familyFiles, and lies in that file alone. Neither
                // straddle case names the last state, so the index c.straddle + 1 stays within the
                // table.
                const StateRecord& next = r.stateRecords[c.straddle + 1];
                EXPECT_EQ(next.stateFiles, s.stateFiles + 1);
                EXPECT_EQ(next.numFiles, 1);
            }
        }
    }
}

TEST_F(Scan, TruncatedLastStateIsDropped) {
    // The cuts run from a single 4-byte word to several hundred bytes. Each takes away only part
    // of state 5, so states 0 to 4 must survive and the last of them must still read back whole.
    for (int64_t cut : {4, 100, 700}) {
        zqtest::PlotFamilySpec spec;
        spec.mesh.numStates = 6;
        spec.statesPerMember = 3;
        spec.truncateLastBytes = cut;
        Write(spec);
        V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
        ASSERT_EQ(r.numStates, 5) << cut;
        ExpectPlanted(r, 0, 4, 4);
    }
}

TEST_F(Scan, NoStatesKeepsTheGeometry) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = 0;
    spec.trailer.present = true;
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    EXPECT_EQ(r.numStates, 0);
    // Record 0 exists even with a state count of zero, because it carries the geometry offsets.
    // Code that walks the states must therefore go by numStates and not by whether there is a
    // record.
    ASSERT_NE(r.GetStateRecords(), nullptr);
    EXPECT_EQ(r.GetStateRecords()->geomDataStart, 4 * zqtest::GeometryDataStartWord(spec.mesh));
    float c[3];
    // Coordinates are three 4-byte floats a node, so node index 5 starts 60 bytes into the
    // geometry data.
    int fd = r.MyInitialSeek(0, r.stateRecords[0].geomDataStart + 12 * 5, "test");
    ASSERT_EQ(r.MyInitialRead(0, fd, c, 12, "coords"), 12);
    EXPECT_FLOAT_EQ(c[2], zqtest::NodeCoord(5, 2));
}

TEST_F(Scan, TableGrowsPastItsFirstCapacity) {
    zqtest::PlotFamilySpec spec;
    spec.mesh = zqtest::MeshModel();
    // One node, one global and no elements keep each state tiny, so that over ten thousand of them
    // make a small file.
    spec.mesh.numNodes = 1;
    spec.mesh.numSolids = spec.mesh.numTshells = spec.mesh.numBeams = spec.mesh.numShells = 0;
    spec.mesh.numGlobals = 1;
    spec.mesh.numStates = 10003;
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    ASSERT_EQ(r.numStates, 10003);
    EXPECT_FLOAT_EQ(r.stateRecords[10002].time, zqtest::StateTime(10002));
    // The table's size must equal the number of states found, with no spare entries left from
    // growing.
    EXPECT_EQ(r.stateRecords.size(), 10003u);
    int32_t counters[14];
    EXPECT_TRUE(r.GetSummaryCounters(counters));
    EXPECT_EQ(counters[13], 10003);
}

TEST_F(Scan, AdaptiveMeshesStartNewLayouts) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = 2;
    zqtest::MeshModel finer;
    finer.numNodes = 20;
    finer.numShells = 7;
    finer.shellWords = 30;
    finer.numStates = 3;
    spec.adaptiveMeshes = {finer, finer};
    // Both later meshes begin as copies of finer; the second gets 25 nodes so that its records can
    // be told from those of the first.
    spec.adaptiveMeshes[1].numNodes = 25;
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    EXPECT_EQ(r.IsAdaptive(), 1);
    ASSERT_EQ(r.numStates, 8);
    // The meshes hold 2, 3 and 3 states, which makes 8 in all, with first states 0, 2 and 5. State
    // 6, for example, belongs to mesh 2 and is that mesh's state 1.
    const int meshOf[8] = {0, 0, 1, 1, 1, 2, 2, 2};
    const int firstOf[3] = {0, 2, 5};
    for (int i = 0; i < 8; ++i) {
        const StateRecord& s = r.stateRecords[i];
        // init_geom is the index of the first state of the same mesh, so states 2, 3 and 4 all
        // hold 2. The planted times start again with each mesh, hence the subtraction in the next
        // check.
        EXPECT_EQ(s.init_geom, firstOf[meshOf[i]]) << i;
        EXPECT_FLOAT_EQ(s.time, zqtest::StateTime(i - firstOf[meshOf[i]]));
        const zqtest::MeshModel& m = meshOf[i] == 0 ? spec.mesh : spec.adaptiveMeshes[meshOf[i] - 1];
        ExpectPlanted(r, meshOf[i], i, i - firstOf[meshOf[i]], 4 * zqtest::StateWordCount(m));
    }
    EXPECT_EQ(r.stateRecords[2].meshFileIndex, 1);
    EXPECT_EQ(r.stateRecords[5].meshFileIndex, 2);
    EXPECT_EQ(r.stateRecords[3].numNodes, 20);
    EXPECT_EQ(r.stateRecords[6].numNodes, 25);
    EXPECT_EQ(r.stateControlWords[5].at(16), 25);
    // The first mesh's control words stay the reader's control block.
    EXPECT_EQ(r.controlBlock[cw::NUM_NODES], spec.mesh.numNodes);
    V7P_Parameter p;
    // Record lengths follow the state asked for and not the first mesh: state 4 has 30-word
    // shells, which gives 120 bytes.
    p.ist = 4;
    EXPECT_EQ(r.GetShellRecordLength(p), 4 * 30);
    p.ist = 0;
    EXPECT_EQ(r.GetShellRecordLength(p), 4 * spec.mesh.shellWords);
    // Geometry of a later mesh through its mesh files.
    float c[3];
    // Node index 24 is the last of the 25 nodes in this mesh and doesn't exist in the 20-node mesh
    // before it, so offsets taken from the wrong mesh would miss it.
    int fd = r.MyInitialSeek(5, r.stateRecords[5].geomDataStart + 12 * 24, "test");
    ASSERT_EQ(r.MyInitialRead(5, fd, c, 12, "coords"), 12);
    EXPECT_FLOAT_EQ(c[0], zqtest::NodeCoord(24, 0));
}

TEST_F(Scan, ScanReadsOnlyTimeWordsOfStates) {
    // A state whose body is unreadable garbage is still recorded by its time word alone.
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = 3;
    std::vector<zqtest::PlotMember> members = zqtest::BuildPlotFamily(spec);
    const int64_t geometry = 4 * zqtest::GeometryWordCount(spec.mesh);
    const int64_t state = 4 * zqtest::StateWordCount(spec.mesh);
    // Starts 4 bytes into state 0 to leave its time word whole, and stops right before the time
    // word of state 1.
    for (int64_t b = geometry + 4; b < geometry + state; ++b) members[0].bytes[b] = 0xff;
    zqtest::WriteBytes(Base(), members[0].bytes);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    EXPECT_EQ(r.numStates, 3);
}

TEST_F(Scan, TimeHistoryLayoutFromIdRanges) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numGlobals = 8;
    // Two ranges, 1 to 4 and 8 to 9, select six nodes. With 8 globals the coordinates start at
    // word 9, and six words a node end at word 45.
    spec.mesh.nodeRanges = {{1, 4}, {8, 9}};
    spec.mesh.solidRanges = {{1, 2}};
    spec.mesh.tshellRanges = {{1, 1}};
    spec.mesh.shellRanges = {{2, 3}};
    spec.mesh.numStates = 4;
    spec.statesPerMember = 3;
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    EXPECT_EQ(r.plotRangeLayout, 1);
    ASSERT_EQ(r.numStates, 4);
    EXPECT_EQ(r.stateSize, 4 * 368);
    EXPECT_EQ(r.stateSize, 4 * zqtest::StateWordCount(spec.mesh));
    ASSERT_NE(r.nodeRanges, nullptr);
    EXPECT_EQ(r.nodeRanges[1].first, 8);
    EXPECT_EQ(r.nodeRanges[1].last, 9);
    EXPECT_EQ(r.shellRanges[0].first, 2);
    const StateRecord& s = r.stateRecords[3];
    EXPECT_EQ(s.coordOffset, 9);
    // One word more than the 45 where the node data end: this layout has an extra word between
    // blocks.
    EXPECT_EQ(s.solidOffset, 46);
    EXPECT_EQ(s.tshellOffset, 173);
    EXPECT_EQ(s.shellOffset, 249);
    // Here shells come before beams, the reverse of the ordinary layout. Two shells of 28 words
    // and one extra word after the start at 249 give 306.
    EXPECT_EQ(s.beamOffset, 173 + 75 + 1 + 2 * 28 + 1);
    // Equal to the state's full length of 368 words, so nothing follows the beam block.
    EXPECT_EQ(s.sphOffset, 368);
    EXPECT_EQ(s.geomDataStart, 4 * zqtest::GeometryDataStartWord(spec.mesh));
    ExpectPlanted(r, 0, 3, 3);
}
