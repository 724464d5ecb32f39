// The "v7plot" reader from the front class down to files written by the plot-family builder.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"

namespace {

struct Family {
    zqtest::TempDir dir{"chain"};
    zqtest::PlotFamilySpec spec;
    std::string base;
    explicit Family(int states = 4) {
        spec.mesh.numStates = states;
        spec.trailer.present = true;
        spec.trailer.partTitles = {{1, "FIRST"}, {2, "SECOND"}};
        base = dir.file("model.v7p");
        zqtest::WritePlotFamily(spec, base);
    }
};

TEST(EndToEnd, FrontClassReadsThroughTheWholeChain) {
    Family family;
    V7plotReader reader(family.base.c_str(), "v7plot");
    const V7P_Parameter whole;
    EXPECT_EQ(reader.GetDataString(V7P_TITLE, whole).rfind("BUILDER MODEL", 0), 0u);
    EXPECT_EQ(reader.GetDataInt(V7P_NUM_NODES, whole), family.spec.mesh.numNodes);
    EXPECT_EQ(reader.GetDataFloatArray(V7P_TIMES, whole).size(), 4u);
    V7P_Parameter last;
    last.ist = 3;
    const std::vector<V7P_Vector> coordinates = reader.GetDataVectorArray(V7P_NODE_INITIAL_COORDINATES, last);
    ASSERT_EQ(coordinates.size(), static_cast<size_t>(family.spec.mesh.numNodes));
    for (int n = 0; n < family.spec.mesh.numNodes; ++n)
        EXPECT_EQ(coordinates[n].GetY(), zqtest::NodeCoord(n, 1)) << n;
    V7P_Parameter first;
    first.ipart = 0;
    EXPECT_EQ(reader.GetDataString(V7P_PART_NAME, first).rfind("FIRST", 0), 0u);
    reader.Close();
}

TEST(EndToEnd, MessageLevelsOfADerivedFailure) {
    Family family;
    const std::string full = "V7P_NODE_INTERNAL_ID failed: V7P_NODE_INTERNAL_ID needs correct iuser!\n";
    struct LevelCase {
        V7P_MessageType level;
        std::string text;
    };
    for (const LevelCase& c : {LevelCase{V7P_MESSAGE_NONE, ""}, LevelCase{V7P_MESSAGE_NORMAL, full},
                               LevelCase{V7P_MESSAGE_VERBOSE, full}}) {
        V7plotReader reader(family.base.c_str(), "v7plot");
        reader.SetMessageLevel(c.level);
        V7P_Parameter p;  // iuser -1
        int index = 0;
        testing::internal::CaptureStdout();
        try {
            reader.GetData(V7P_NODE_INTERNAL_ID, reinterpret_cast<char*>(&index), p, false);
            ADD_FAILURE();
        } catch (const V7plotException& e) {
            EXPECT_EQ(e.GetCode(), 3);
            EXPECT_EQ(e.what(), c.text);
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.empty(), c.level == V7P_MESSAGE_NONE);
    }
}

TEST(EndToEnd, AFileThatIsNoPlotDatabaseIsRefused) {
    zqtest::TempDir dir{"chain"};
    const std::string path = dir.file("junk.v7p");
    zqtest::WriteBytes(path, std::vector<uint8_t>(1024, 0x41));
    try {
        V7plotReader reader(path.c_str(), "v7plot");
        FAIL();
    } catch (const V7plotException& e) {
        EXPECT_EQ(e.GetCode(), 6);
    }
}

}  // namespace
