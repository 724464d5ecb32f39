/*
 * Checks how the reader turns the raw control words at the head of a plot family into the
 * normalized block and the fields it keeps beside it. The decode tests open a reader on a plain
 * family, then have that same reader decode the base file of a second, altered family, and look at
 * both the returned block and the reader's fields. The remaining tests open an altered family
 * directly, so the decode runs as part of construction.
 */
#include "plotcore_test_util.h"

#include <cstring>
#include <fcntl.h>

using namespace plotcore_test;

class ControlBlockDecode : public InTempDir {
protected:
    // Decodes the control block of a family built from mesh with the reader r.
    ControlBlock Decode(V7plotReaderImpRaw& r, const zqtest::MeshModel& mesh) {
        // The mesh goes into a file of its own, "probe", so the family the reader was opened on
        // stays as it was. Only the base member is written, as the states play no part here.
        zqtest::PlotFamilySpec spec;
        spec.mesh = mesh;
        zqtest::WriteBytes(Base("probe"), zqtest::BuildPlotFamily(spec)[0].bytes);
        int fd = open(Base("probe").c_str(), O_RDONLY);
        ControlBlock cb{};
        // The return value is the bytes consumed: 64 words of 4 bytes, plus 4 for each extra word,
        // so three extra words give 268. EXPECT is used because a fatal ASSERT cannot return from
        // a function that yields a value.
        EXPECT_EQ(r.ReadControlBlock(fd, &cb), 256 + 4 * static_cast<int64_t>(mesh.extraControlWords.size()));
        close(fd);
        return cb;
    }
};

// One word can carry a count and a flag, through its sign or an added offset. Word 36 shows both:
// -10004 decodes to 4 with deletion kind 2, -3 to 3 with kind 1, and 10005 to 5 with kind 0.
TEST_F(ControlBlockDecode, PackedWords) {
    Write(zqtest::PlotFamilySpec());
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    struct Case {
        const char* name;
        std::map<int, int32_t> words;
        // Only the words listed here are compared; the reader fields below are compared in every
        // case.
        std::map<int, int32_t> expectWords;
        int deletionKind, tenNodeSolids, numShells8, solidStress, rigidBodies, roadSurface;
    } cases[] = {
        {"shell flags 1000/999",
         {{43, 1000}, {44, 999}, {45, 1000}, {46, 999}},
         {{43, 1}, {44, 0}, {45, 1}, {46, 0}},
         0,
         0,
         0,
         1,
         0,
         0},
        {"998 clears solid stress", {{43, 998}}, {{43, 0}}, 0, 0, 0, 0, 0, 0},
        {"flags all 0 stay 0", {{43, 0}, {44, 0}, {45, 0}, {46, 0}}, {{43, 0}, {46, 0}}, 0, 0, 0, 1, 0, 0},
        {"ipt -10004", {{36, -10004}}, {{36, 4}}, 2, 0, 0, 1, 0, 0},
        {"ipt -3", {{36, -3}}, {{36, 3}}, 1, 0, 0, 1, 0, 0},
        {"ipt 10005", {{36, 10005}}, {{36, 5}}, 0, 0, 0, 1, 0, 0},
        {"ten-node solids", {{23, -100}}, {{23, 100}}, 0, 1, 0, 1, 0, 0},
        {"8-node shells", {{31, -50}, {55, 20}}, {{31, 50}}, 0, 0, 20, 1, 0, 0},
        {"negative velocity flag", {{21, -1}}, {{21, 1}}, 0, 0, 0, 1, 0, 0},
        {"displacements", {{20, 2}}, {{20, 1}}, 0, 0, 0, 1, 0, 0},
        {"dim code 6: road surface", {{15, 6}}, {{15, 3}}, 0, 0, 0, 1, 0, 1},
    };
    // One reader serves all cases, so a field set by an earlier case, such as the 20 eight-node
    // shells, must be back at 0 in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zqtest::MeshModel m;
        m.controlOverrides = c.words;
        ControlBlock cb = Decode(r, m);
        for (const auto& e : c.expectWords) EXPECT_EQ(cb[e.first], e.second) << "word " << e.first;
        EXPECT_EQ(r.deletionKind, c.deletionKind);
        EXPECT_EQ(r.tenNodeSolids, c.tenNodeSolids);
        EXPECT_EQ(r.numShells8, c.numShells8);
        EXPECT_EQ(r.solidStressFlag, c.solidStress);
        EXPECT_EQ(r.numRigidBodies, c.rigidBodies);
        EXPECT_EQ(r.hasRoadSurface, c.roadSurface);
    }
}

// Leading blanks go, and a 40-character title loses its last character to make room for the
// terminator. A title of blanks alone is not trimmed to nothing: 39 of them stay.
TEST_F(ControlBlockDecode, TitleTrimming) {
    Write(zqtest::PlotFamilySpec());
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    struct Case {
        std::string in, out;
    } cases[] = {
        {"  TWELVE CHARS", "TWELVE CHARS"},
        {std::string(40, 'X'), std::string(39, 'X')},
        {std::string(40, ' '), std::string(39, ' ')},
    };
    for (const Case& c : cases) {
        zqtest::MeshModel m;
        m.title = c.in;
        ControlBlock cb = Decode(r, m);
        // The words are read as a C string, so this also relies on the decode having ended the
        // title with a zero byte.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(cb.words)), c.out);
    }
}

TEST_F(ControlBlockDecode, SolidIntegrationPointsParticlesAndExtraWords) {
    Write(zqtest::PlotFamilySpec());
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    zqtest::MeshModel m;
    m.solidWords = 56;
    Decode(r, m);
    EXPECT_EQ(r.solidIntegrationPoints, 8);
    m.solidWords = 7;
    Decode(r, m);
    EXPECT_EQ(r.solidIntegrationPoints, 1);

    // The word packs two numbers above a base of 1000000: 1002003 gives kind 2 and 3 airbags. A
    // value of 2000000 is outside the accepted form and must also clear the flag the previous
    // decode set.
    m.controlOverrides[54] = 1000000 + 2 * 1000 + 3;
    Decode(r, m);
    EXPECT_TRUE(r.hasParticleInfo);
    EXPECT_EQ(r.particleInfo.kind, 2);
    EXPECT_EQ(r.particleInfo.numAirbags, 3);
    m.controlOverrides[54] = 2000000;
    Decode(r, m);
    EXPECT_FALSE(r.hasParticleInfo);

    // Extra words are numbered on from the 64 fixed ones, so three of them answer to 64 through
    // 66, and an index on either side yields 0.
    m.controlOverrides.clear();
    m.extraControlWords = {11, 22, 33};
    Decode(r, m);
    EXPECT_EQ(r.GetExtraControlWord(63), 0);
    EXPECT_EQ(r.GetExtraControlWord(64), 11);
    EXPECT_EQ(r.GetExtraControlWord(66), 33);
    EXPECT_EQ(r.GetExtraControlWord(67), 0);
    EXPECT_EQ(r.numSolids20, 11);
    EXPECT_EQ(r.numSolids27, 33);

    m.extraControlWords.clear();
    m.controlOverrides[11] = 1006;  // interface-force file of the third kind: no SPH words
    m.controlOverrides[37] = 5;
    ControlBlock cb = Decode(r, m);
    EXPECT_EQ(r.interfaceFile, 1);
    EXPECT_EQ(cb[cw::NUM_SPH], 0);
    EXPECT_EQ(cb[cw::NUM_SPH_RANGES], -999);
}

// Both families hold the same contents; only the base name differs, and it alone turns file type
// 22 into 33.
TEST_F(ControlBlockDecode, MaxDatabaseName) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.fileType = 22;
    Write(spec, "v7maxout");
    Write(spec, "v7plot");
    EXPECT_EQ(V7plotReaderImpRaw(Base("v7maxout"), zqextract::PlotItems()).controlBlock[cw::FILE_TYPE], 33);
    EXPECT_EQ(V7plotReaderImpRaw(Base("v7plot"), zqextract::PlotItems()).controlBlock[cw::FILE_TYPE], 22);
}

// The 7 planted in word 52 must not show up as a count of ALE fluid groups, so it is held under an
// index of its own.
TEST_F(ControlBlockDecode, InterfaceForceWord52IsKeptInMemory) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.fileType = 1004;
    spec.mesh.controlOverrides[52] = 7;
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    EXPECT_EQ(r.interfaceFile, 1);
    EXPECT_EQ(r.controlBlock[cw::ALE_FLUID_GROUPS], 0);
    EXPECT_EQ(r.controlBlock[cw::INTERFACE_WORD52], 7);
    EXPECT_EQ(r.numStates, 3);
}

// Interface-force words of a hostile file: the stress-group arithmetic stays in range.
TEST_F(ControlBlockDecode, InterfaceStressGroupsOfExtremeWordCounts) {
    Write(zqtest::PlotFamilySpec());
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    // The -9 in word 35 counts as 247, its value as an unsigned byte. In the second case the
    // difference is -2147486512, below the lowest 32-bit int, hence the 64-bit sum; divided by 7
    // it is -306783787, whose low byte is 213.
    struct Case {
        const char* name;
        std::map<int, int32_t> words;
        int stressGroups;
    } cases[] = {
        {"shell words", {{11, -1}, {33, 40}, {35, 21}, {36, 2}}, 1},
        {"shell words near the lowest int",
         {{11, -1}, {33, INT32_MIN + 100}, {35, -9}, {36, 1}},
         static_cast<uint8_t>((int64_t{INT32_MIN} + 100 - 12 * 247) / 7)},
        {"solid words near the lowest int",
         {{11, -1}, {27, INT32_MIN + 10}, {33, 0}, {35, -9}},
         static_cast<uint8_t>((int64_t{INT32_MIN} + 10 - 6 * 247) / 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zqtest::MeshModel m;
        m.controlOverrides = c.words;
        Decode(r, m);
        EXPECT_EQ(r.stressGroups, c.stressGroups);
    }
}
