/*
 * Drives the front of the reader chain over the fake plot reader, first through the facade and
 * then through the front class built around one. Since the fake's values and failures are known,
 * each check can tell what the layers in between changed: the width of a number, the wording of a
 * failure, or which filter a call went through.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "chain/chain_harness.h"
#include "v7plotreader_cxx/chain/multi_part_filter.h"
#include "v7plotreader_cxx/chain/precision_adapter.h"
#include "v7plotreader_cxx/reader_access.h"
#include "fixtures/failure.h"

namespace {

TEST(Facade, CloseReachesTheRawReaderWhicheverFilterIsInFront) {
    FakeChain chain;
    chain.raw->adaptive = true;
    EXPECT_EQ(chain.facade->IsAdaptive(), 0);
    // A request with a part set moves the multi-part filter to the front, so Close below is tried
    // with that filter in place.
    chain.Int(V7P_NUM_SHELL, At(0).PartSet({10}));
    EXPECT_EQ(chain.facade->GetFront(), chain.facade->GetMultiPart());
    chain.facade->Close();
    EXPECT_EQ(chain.raw->closeCount, 1);
    V7P_Parameter p;
    p.ist = 1;
    EXPECT_EQ(chain.facade->GetShellStateAddress(p), 1001);
}

// raw has to be declared before reader, whose initializer hands it to the chain. It is kept to
// plant failures and read counters.
struct FrontReader {
    FakePlotReader* raw = new FakePlotReader;
    V7plotReader reader = V7plotReaderAccess::Make(std::make_shared<V7plotReaderVersion>(
        new V7plotReaderFacade(new V7plotReaderProcessedData(new V7plotReaderCheckFileType(raw)))));
};

TEST(PrecisionAdapter, WantDoubleOnAFourByteFamilyIsWidened) {
    FrontReader front;
    int n = 0;
    EXPECT_TRUE(front.reader.GetData(V7P_NUM_NODES, reinterpret_cast<char*>(&n), V7P_Parameter(), false));
    EXPECT_EQ(n, 20);
    // Part index 3 holds the beams 19-20 and 1-20, hence three nodes.
    EXPECT_EQ(front.reader.GetDataLength(V7P_NODE_COORDINATES, At(0).Part(3)), 3);
    // Starting from -1 sets all eight bytes, so an answer that wrote only four of them would not
    // compare equal to 20.
    long long wide = -1;
    EXPECT_TRUE(front.reader.GetData(V7P_NUM_NODES, reinterpret_cast<char*>(&wide), V7P_Parameter(), true));
    EXPECT_EQ(wide, 20);
    front.reader.Close();
    EXPECT_EQ(front.raw->closeCount, 1);
}

TEST(FrontClass, MessageLevelsShapeChainFailures) {
    const std::string traceback = "V7P_PART_INTERNAL_ID failed: Part ID is wrong!\n";
    const std::string full = "V7P_SHELL_STRESS by part failed, traceback: \n" + traceback + "\n";
    struct LevelCase {
        V7P_MessageType level;
        std::string text;
        std::string printed;
    };
    const LevelCase cases[] = {
        {V7P_MESSAGE_NONE, "", ""},
        {V7P_MESSAGE_NORMAL, traceback, "\nThe raw error(more detail use V7P_MESSAGE_VERBOSE): \n" + traceback + "\n"},
        {V7P_MESSAGE_VERBOSE, full,
         "\nThe extracting by part for the current variable depends on other variable: \n" + full + "\n"},
    };
    for (const LevelCase& c : cases) {
        FrontReader front;
        front.reader.SetMessageLevel(c.level);
        std::vector<char> buf(4096);
        testing::internal::CaptureStdout();
        // User id 99 is not among the fake's 10, 20, 30 and 40, so the lookup of the part fails
        // before any stress is cut.
        EXPECT_TRUE(zqtest::FailsWith(
            [&] { front.reader.GetData(V7P_SHELL_STRESS, buf.data(), At(0).UserPart(99), false); }, 3, c.text));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

TEST(FrontClass, AForwardedFailureCarriesTheRawText) {
    FrontReader front;
    // The planted text comes back with the item's name and "failed: " in front and a line end
    // behind, while code 3 is unchanged.
    front.raw->failures[V7P_NODE_VELOCITIES] = {"V7P_NODE_VELOCITIES needs ist!", 3};
    front.reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
    std::vector<char> buf(4096);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(
        zqtest::FailsWith([&] { front.reader.GetData(V7P_NODE_VELOCITIES, buf.data(), V7P_Parameter(), false); }, 3,
                          "V7P_NODE_VELOCITIES failed: V7P_NODE_VELOCITIES needs ist!\n"));
    testing::internal::GetCapturedStdout();
}

}  // namespace
