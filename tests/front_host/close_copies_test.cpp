// Close on one copy of a plot reader ends the reader for every copy: each request is refused with
// code 4 and a text saying so, never answered from a family that is gone (nor refused as a
// malformed file). The archive and HDF5 readers hold nothing that Close releases: they answer on.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "front_host_family.h"
#include "fixtures/failure.h"

namespace {

using fronthost::At;

struct Request {
    const char* item;
    std::function<void(V7plotReader&)> ask;
};

// Items read from the state blocks, from the geometry and from what the reader holds in memory.
const Request kRequests[] = {
    {"V7P_NODE_COORDINATES", [](V7plotReader& r) { r.GetDataVectorArray(V7P_NODE_COORDINATES, At(1)); }},
    {"V7P_SOLID_STRESS", [](V7plotReader& r) { r.GetDataTensorArray(V7P_SOLID_STRESS, At(1, 0)); }},
    {"V7P_SHELL_THICKNESS", [](V7plotReader& r) { r.GetDataFloatArray(V7P_SHELL_THICKNESS, At(2)); }},
    {"V7P_SOLID_CONNECTIVITY_MAT",
     [](V7plotReader& r) {
         std::vector<char> room(1 << 16);
         r.GetData(V7P_SOLID_CONNECTIVITY_MAT, room.data(), V7P_Parameter(), false);
     }},
    {"V7P_NUM_NODES", [](V7plotReader& r) { r.GetDataInt(V7P_NUM_NODES, V7P_Parameter()); }},
    {"V7P_TITLE", [](V7plotReader& r) { r.GetDataString(V7P_TITLE, V7P_Parameter()); }},
    {"V7P_NODE_COORDINATES", [](V7plotReader& r) { r.GetDataLength(V7P_NODE_COORDINATES, V7P_Parameter()); }},
};

TEST(CloseOnACopy, EveryCopyOfThePlotReaderRefusesAsClosed) {
    fronthost::ThreeReaders three;
    V7plotReader copy(*three.plot);
    V7plotReader assigned("", "none");
    assigned = copy;
    ASSERT_EQ(copy.GetDataVectorArray(V7P_NODE_COORDINATES, At(1)).size(), 30u);
    three.plot->Close();
    for (V7plotReader* r : {three.plot.get(), &copy, &assigned})
        for (const Request& request : kRequests)
            for (int level : {V7P_MESSAGE_NONE, V7P_MESSAGE_NORMAL, V7P_MESSAGE_VERBOSE}) {
                SCOPED_TRACE(std::string(request.item) + " at level " + std::to_string(level));
                r->SetMessageLevel(static_cast<V7P_MessageType>(level));
                EXPECT_TRUE(zqtest::FailsWith(
                    [&] { request.ask(*r); }, 4,
                    level == V7P_MESSAGE_NONE ? "" : std::string(request.item) + ": V7plotReader has been closed!"))
                    << "answered after Close";
            }
    // The writers read through the closed reader: they fail and write nothing.
    for (int level : {V7P_MESSAGE_NONE, V7P_MESSAGE_NORMAL}) {
        copy.SetMessageLevel(static_cast<V7P_MessageType>(level));
        EXPECT_TRUE(zqtest::FailsWith(
            [&] { copy.WriteZqdaFile(three.dir.file("after.zqda").c_str(), ""); }, 4,
            level == V7P_MESSAGE_NONE ? "" : "V7P_NUM_STATES: V7plotReader has been closed!"))
            << "archive written after Close";
        // The export's own code, its text naming the item as the archive writer's does.
        EXPECT_TRUE(zqtest::FailsWith(
            [&] { copy.WriteHdf5File(three.dir.file("after.h5").c_str(), false, false, 0.0f); }, 2,
            level == V7P_MESSAGE_NONE ? "" : "V7P_NUM_STATES: V7plotReader has been closed!"))
            << "HDF5 file written after Close";
        EXPECT_EQ(copy.GetMessageLevel(), level);
    }
    EXPECT_FALSE(std::ifstream(three.dir.file("after.zqda")).good());
    EXPECT_FALSE(std::ifstream(three.dir.file("after.h5")).good());
    // A second Close changes nothing.
    copy.Close();
    EXPECT_THROW(copy.GetDataInt(V7P_NUM_NODES, V7P_Parameter()), V7plotException);
}

TEST(CloseOnACopy, ArchiveAndHdf5ReadersAnswerOn) {
    fronthost::ThreeReaders three;
    for (V7plotReader* r : {three.zqda.get(), three.hdf5.get()}) {
        const std::vector<V7P_Vector> before = r->GetDataVectorArray(V7P_NODE_COORDINATES, At(1));
        ASSERT_EQ(before.size(), 30u);
        V7plotReader copy(*r);
        r->Close();
        for (V7plotReader* asked : {r, &copy}) {
            const std::vector<V7P_Vector> after = asked->GetDataVectorArray(V7P_NODE_COORDINATES, At(1));
            ASSERT_EQ(after.size(), before.size());
            for (std::size_t i = 0; i < after.size(); ++i)
                for (int c = 0; c < 3; ++c) EXPECT_EQ(after[i].components[c], before[i].components[c]) << i;
        }
    }
}

}  // namespace
