// The "v7plot" reader from the front class down to files written by the plot-family builder.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"

namespace {

// Members are built in the order they are declared, so dir exists before the constructor body asks
// it for a path.
struct Family {
    zqtest::TempDir dir{"chain"};
    zqtest::PlotFamilySpec spec;
    std::string base;
    // The default of four states is relied on below: the test of the whole chain expects four
    // times and reads state 3 as the last one.
    explicit Family(int states = 4) {
        spec.mesh.numStates = states;
        spec.trailer.present = true;
        // Titles are keyed by part numbers from 1, while requests count parts from 0, so ipart 0
        // reads "FIRST".
        spec.trailer.partTitles = {{1, "FIRST"}, {2, "SECOND"}};
        base = dir.file("model.v7p");
        zqtest::WritePlotFamily(spec, base);
    }
};

TEST(EndToEnd, FrontClassReadsThroughTheWholeChain) {
    Family family;
    V7plotReader reader(family.base.c_str(), "v7plot");
    const V7P_Parameter whole;
    // With position 0, rfind can match only at the very start, so this is a prefix test and
    // whatever follows the words in the title is ignored.
    EXPECT_EQ(reader.GetDataString(V7P_TITLE, whole).rfind("BUILDER MODEL", 0), 0u);
    EXPECT_EQ(reader.GetDataInt(V7P_NUM_NODES, whole), family.spec.mesh.numNodes);
    EXPECT_EQ(reader.GetDataFloatArray(V7P_TIMES, whole).size(), 4u);
    V7P_Parameter last;
    last.ist = 3;
    const std::vector<V7P_Vector> coordinates = reader.GetDataVectorArray(V7P_NODE_INITIAL_COORDINATES, last);
    ASSERT_EQ(coordinates.size(), static_cast<size_t>(family.spec.mesh.numNodes));
    // Component 1 is y. The comparison is exact, so a coordinate has to come through the chain
    // without any rounding.
    for (int n = 0; n < family.spec.mesh.numNodes; ++n) EXPECT_EQ(coordinates[n].GetY(), zqtest::NodeCoord(n, 1)) << n;
    V7P_Parameter first;
    first.ipart = 0;
    EXPECT_EQ(reader.GetDataString(V7P_PART_NAME, first).rfind("FIRST", 0), 0u);
    reader.Close();
}

TEST(EndToEnd, AWidePathOpensTheSameFamily) {
    Family family;
    // Each char becomes one wchar_t with no decoding, which gives the right path only while the
    // folder and file names are plain ASCII.
    const std::wstring wide(family.base.begin(), family.base.end());
    V7plotReader reader(wide.c_str(), "v7plot");
    EXPECT_EQ(reader.GetDataInt(V7P_NUM_NODES, V7P_Parameter()), family.spec.mesh.numNodes);
    V7P_Parameter part;
    part.ipart = 0;
    EXPECT_GT(reader.GetDataInt(V7P_NUM_SHELL, part), 0);
}

// The failure keeps code 3 at each level; the level decides only whether its text is carried and
// printed. The normal and verbose texts are the same here, unlike those of a request by part,
// where verbose adds a traceback.
TEST(EndToEnd, MessageLevelsOfADerivedFailure) {
    Family family;
    const std::string full = "V7P_NODE_INTERNAL_ID failed: V7P_NODE_INTERNAL_ID needs correct iuser!\n";
    struct LevelCase {
        V7P_MessageType level;
        std::string text;
    };
    for (const LevelCase& c :
         {LevelCase{V7P_MESSAGE_NONE, ""}, LevelCase{V7P_MESSAGE_NORMAL, full}, LevelCase{V7P_MESSAGE_VERBOSE, full}}) {
        V7plotReader reader(family.base.c_str(), "v7plot");
        reader.SetMessageLevel(c.level);
        V7P_Parameter p;  // iuser -1
        int index = 0;
        // Capturing starts after the reader is opened and its level set, so only output of the
        // failing call is counted. It must end before the next pass, as gtest allows one capture
        // of stdout at a time.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(zqtest::FailsWith(
            [&] { reader.GetData(V7P_NODE_INTERNAL_ID, reinterpret_cast<char*>(&index), p, false); }, 3, c.text));
        const std::string printed = testing::internal::GetCapturedStdout();
        // Compares two truth values: nothing may be printed at V7P_MESSAGE_NONE, and something
        // must be at the other two levels.
        EXPECT_EQ(printed.empty(), c.level == V7P_MESSAGE_NONE);
    }
}

TEST(EndToEnd, AFileThatIsNoPlotDatabaseIsRefused) {
    zqtest::TempDir dir{"chain"};
    const std::string path = dir.file("junk.v7p");
    zqtest::WriteBytes(path, std::vector<uint8_t>(1024, 0x41));
    // The refusal comes out of the constructor with code 6, so there is no reader left to close.
    EXPECT_TRUE(zqtest::FailsWith([&] { V7plotReader reader(path.c_str(), "v7plot"); }, 6));
}

// An ISPG file beside the plot family that is no archive must not stop the plot database from
// opening: its companion reader refuses the ISPG items.
TEST(EndToEnd, AnIspgFamilyBesideTheDatabaseLeavesItReadable) {
    zqtest::TempDir dir{"chain"};
    zqtest::PlotFamilySpec spec;
    const std::string base = dir.file("run_v7plot");
    zqtest::WritePlotFamily(spec, base);
    // The stream is a temporary that is closed at the end of this statement, so the byte is on
    // disk before the reader below looks for the file.
    std::ofstream(dir.file("run_v7ispg")) << "x";
    V7P_Parameter whole;
    // One byte is enough, because an availability item answers with a single byte.
    unsigned char flag = 0;
    V7plotReader reader(base.c_str(), "v7plot");
    reader.GetData(V7P_HAS_V7ISPG, reinterpret_cast<char*>(&flag), whole, false);
    // The flag tells that the companion file is there, not that it can be read: it is 1 although
    // the file holds just "x".
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(reader.GetDataInt(V7P_NUM_NODES, whole), spec.mesh.numNodes);
}

// Solids in parts 1 and 2, shells in parts 3 to 5.
struct ShellFamily {
    zqtest::TempDir dir{"chain"};
    zqtest::PlotFamilySpec spec;
    std::string base;
    ShellFamily() {
        zqtest::MeshModel& m = spec.mesh;
        // Elements are shared out evenly over their parts: 30 shells over 3 give 10 each, and 8
        // solids over 2 give 4 each. The counts in the test below follow from these numbers.
        m.numShells = 30;
        m.numShellMats = 3;
        m.numSolids = 8;
        m.numSolidMats = 2;
        m.partsRunOnAcrossClasses = true;
        // With no thick shells and no beams, the five parts are the solid and shell parts alone,
        // and shell parts start at index 2.
        m.numTshells = m.numTshellMats = 0;
        m.numBeams = m.numBeamMats = 0;
        m.numNodes = 40;
        m.numStates = 3;
        base = dir.file("shells.v7p");
        zqtest::WritePlotFamily(spec, base);
    }
};

// Shells are dealt to their parts in turn, so shell k of shell part s is record k * 3 + s of the
// whole model. For k = 2 and s = 1 that is record 7.
TEST(EndToEnd, APartsShellStressIsTheWholeModelRecordsPickedOut) {
    ShellFamily family;
    V7plotReader reader(family.base.c_str(), "v7plot");
    reader.CacheByPartRawData();
    for (int ist : {0, 2}) {
        V7P_Parameter whole;
        whole.ist = ist;
        whole.ipt = 0;
        const std::vector<V7P_Tensor> all = reader.GetDataTensorArray(V7P_SHELL_STRESS, whole);
        ASSERT_EQ(all.size(), 30u);
        for (int shellPart = 0; shellPart < 3; ++shellPart) {
            V7P_Parameter part = whole;
            // Skips the two solid parts: shell part 0 has index 2, the third part of the model.
            part.ipart = shellPart + 2;
            const std::vector<V7P_Tensor> mine = reader.GetDataTensorArray(V7P_SHELL_STRESS, part);
            ASSERT_EQ(mine.size(), 10u);
            EXPECT_EQ(reader.GetDataInt(V7P_NUM_SHELL, part), 10);
            for (int k = 0; k < 10; ++k)
                for (int c = 0; c < 6; ++c)
                    EXPECT_EQ(mine[k].components[c], all[k * 3 + shellPart].components[c]) << ist << " " << shellPart;
            EXPECT_EQ(reader.GetDataLength(V7P_NODE_COORDINATES, part), reader.GetDataInt(V7P_NUM_NODES, part));
        }
    }
    reader.StopCacheByPartRawData();
    V7P_Parameter solids;
    // Index 1 is the second solid part, which holds 4 of the 8 solids and no shell.
    solids.ipart = 1;
    EXPECT_EQ(reader.GetDataInt(V7P_NUM_SOLID, solids), 4);
    EXPECT_EQ(reader.GetDataSolidArray(solids).size(), 4u);
    // A shell item asked of a solid part names the part and the class; the getter refuses it as
    // GetData does.
    reader.SetMessageLevel(V7P_MESSAGE_VERBOSE);
    // Keeps the verbose failure texts of the two refused calls out of the test's own output.
    testing::internal::CaptureStdout();
    std::vector<char> room(4096);
    // At a state and point the whole model answers: the part's own refusal is told.
    V7P_Parameter shellsOfSolids = solids;
    shellsOfSolids.ist = 0;
    shellsOfSolids.ipt = 0;
    const auto byGetData =
        zqtest::FailureOf([&] { reader.GetData(V7P_SHELL_STRESS, room.data(), shellsOfSolids, false); });
    const auto byGetter = zqtest::FailureOf([&] { reader.GetDataTensorArray(V7P_SHELL_STRESS, shellsOfSolids); });
    testing::internal::GetCapturedStdout();
    // Must stop the test when nothing was refused, since the next lines dereference the result.
    ASSERT_TRUE(byGetData.has_value());
    EXPECT_EQ(byGetData->code, 2);
    EXPECT_NE(byGetData->text.find("The part whose index is 1 is not shell part"), std::string::npos) << *byGetData;
    // An empty optional never equals a filled one, so this also fails if the getter answered
    // instead of refusing.
    EXPECT_EQ(byGetter, byGetData);
}

// Beams in parts 1 and 2, shells in part 3: a beam's part is the last word of its record.
TEST(EndToEnd, BeamPartsComeFromTheLastConnectivityWord) {
    zqtest::TempDir dir{"chain"};
    zqtest::PlotFamilySpec spec;
    zqtest::MeshModel& m = spec.mesh;
    m.numSolids = m.numSolidMats = 0;
    m.numTshells = m.numTshellMats = 0;
    // Six beams over two parts alternate: beams 0, 2 and 4 belong to part 1, beams 1, 3 and 5 to
    // part 2.
    m.numBeams = 6;
    m.numBeamMats = 2;
    m.numShellMats = 1;
    m.partsRunOnAcrossClasses = true;
    const std::string base = dir.file("beams.v7p");
    zqtest::WritePlotFamily(spec, base);

    V7plotReader reader(base.c_str(), "v7plot");
    const std::vector<V7P_Beam> all = reader.GetDataBeamArray(V7P_Parameter());
    ASSERT_EQ(all.size(), 6u);
    for (int e = 0; e < 6; ++e) {
        // Words 2 to 4 of the record are the third node and the two extra words. Checking them
        // apart from mat shows that none of them is taken for the part.
        EXPECT_EQ(all[e].third_node, zqtest::ConnectivityWord(m, 2, e, 2)) << e;
        EXPECT_EQ(all[e].extra[0], zqtest::ConnectivityWord(m, 2, e, 3)) << e;
        EXPECT_EQ(all[e].extra[1], zqtest::ConnectivityWord(m, 2, e, 4)) << e;
        EXPECT_EQ(all[e].mat, e % 2 + 1) << e;
    }
    for (int ipart : {0, 1}) {
        V7P_Parameter part;
        part.ipart = ipart;
        EXPECT_EQ(reader.GetDataInt(V7P_NUM_BEAM, part), 3);
        const std::vector<V7P_Beam> mine = reader.GetDataBeamArray(part);
        ASSERT_EQ(mine.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(mine[k].mat, ipart + 1);
            // Beam k of a part is record 2 * k + ipart of the whole model; for k = 1 in part index
            // 1 that is record 3.
            EXPECT_EQ(mine[k].nodes[0], all[2 * k + ipart].nodes[0]);
        }
    }
}

}  // namespace
