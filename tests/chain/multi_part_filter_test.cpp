/*
 * Sends requests carrying a list of user part ids through the facade of a fake chain. Answers are
 * checked against records picked out of the whole model's answer, against the exception raised, or
 * against the calls logged by the fake raw reader at the bottom. Each test builds its own chain,
 * so the front and the call log start afresh. Within a test the order of requests matters, because
 * a request can change which filter is in front.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zqreader/exceptions.h>

#include "chain/chain_harness.h"
#include "v7plotreader_cxx/chain/multi_part_filter.h"
#include "v7plotreader_cxx/chain/part_filter.h"
#include "fixtures/failure.h"

namespace {

TEST(PartSetFilter, ShellAndSolidPartsTogether) {
    FakeChain chain;
    const V7P_Parameter set = At(1).PartSet({10, 30});
    V7P_Parameter whole;
    whole.ist = 1;
    const auto all = chain.Array<float>(V7P_SHELL_STRESS, whole, 6);
    // Part 10 holds shells 0 and 2; part 30 holds solids only, so it adds no shell record and
    // raises no error.
    EXPECT_EQ(chain.Array<float>(V7P_SHELL_STRESS, set, 6), Pick(all, {0, 2}, 6));
    EXPECT_EQ(chain.Int(V7P_NUM_SHELL, set), 2);
    EXPECT_EQ(chain.Int(V7P_NUM_SOLID, set), 4);
    const std::vector<int> nodes = {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    // Nodes are a union over both classes: part 10 touches nodes 1 to 5, all among the 16 of part
    // 30, so the count is 16 and not 21.
    EXPECT_EQ(chain.Int(V7P_NUM_NODES, set), 16);
    EXPECT_EQ(chain.Array<float>(V7P_NODE_COORDINATES, set, 3), NodeRecords(1, nodes, 3));
}

// A part listed twice is one part: its elements once, as its nodes, and its count with them.
TEST(PartSetFilter, APartListedTwiceCountsOnce) {
    FakeChain chain;
    const V7P_Parameter set = At(0).PartSet({20, 20});
    const auto all = chain.Array<float>(V7P_SHELL_STRESS, V7P_Parameter(), 6);
    EXPECT_EQ(chain.Array<float>(V7P_SHELL_STRESS, set, 6), Pick(all, {1, 3}, 6));
    EXPECT_EQ(chain.Int(V7P_NUM_SHELL, set), 2);
    // Part 20's two shells touch nodes 5 to 15, hence 11 even with the part listed twice.
    EXPECT_EQ(chain.Int(V7P_NUM_NODES, set), 11);
}

TEST(PartSetFilter, NoPartOfTheClassWritesNothing) {
    FakeChain chain;
    const V7P_Parameter set = At(0).PartSet({30, 40});
    EXPECT_EQ(chain.Int(V7P_NUM_SHELL, set), 0);
    float sentinel[6] = {-1, -1, -1, -1, -1, -1};
    // A set without shells succeeds with an empty answer, where a single part of another class is
    // refused with code 2. The sentinel shows that the start of the caller's buffer is left alone.
    EXPECT_TRUE(chain.facade->GetData(V7P_SHELL_STRESS, reinterpret_cast<char*>(sentinel), set, false));
    EXPECT_EQ(sentinel[0], -1.0f);
}

TEST(PartSetFilter, FailuresAreWrappedWithTheirKind) {
    FakeChain chain;
    std::vector<char> buf(4096);
    try {
        // One unknown id fails the whole request, although part 10 alone could be answered.
        chain.facade->GetData(V7P_SHELL_STRESS, buf.data(), At(0).PartSet({10, 99}), false);
        FAIL();
    } catch (const V7plotExceptionMultiPart& e) {
        EXPECT_EQ(e.GetCode(), 3);
        EXPECT_EQ(e.kind, 10);
        // The traceback keeps the message of the failed id lookup, while the code and kind
        // describe the wrapping exception.
        EXPECT_EQ(e.GetTraceback(), "V7P_PART_INTERNAL_ID failed: Part ID is wrong!\n");
    }
    // Node temperatures of three layers without one: the whole model's refusal, whatever classes
    // the set's parts are of.
    chain.raw->numTemperatures = 3;
    V7P_Parameter set = At(0).PartSet({10, 30});
    for (const std::vector<int>& parts : {std::vector<int>{10, 30}, std::vector<int>{30}}) {
        set.ipart_set = parts;
        try {
            chain.facade->GetData(V7P_NODE_TEMPERATURE, buf.data(), set, false);
            ADD_FAILURE() << parts.size();
        } catch (const V7plotExceptionMultiPart& e) {
            EXPECT_EQ(e.GetCode(), 3);
            EXPECT_EQ(e.kind, 7);
            EXPECT_NE(std::string(e.what()).find("ipt exceeds range!"), std::string::npos) << e.what();
        }
    }
    set.ipart_set = {10, 30};
    // Naming one layer lifts the refusal for the same set.
    set.ipt = 0;
    EXPECT_TRUE(chain.facade->GetData(V7P_NODE_TEMPERATURE, buf.data(), set, false));
    // Not cut: the derived layer answers it (no iuser).
    EXPECT_TRUE(zqtest::FailsWith<V7plotExceptionProcess>(
        [&] { chain.facade->GetData(V7P_NODE_ACCELERATIONS_HISTORY, buf.data(), set, false); }, 3));
}

TEST(PartSetFilter, TheFrontMovesWithTheList) {
    FakeChain chain;
    V7plotReaderImp* single = chain.facade->GetPart();
    V7plotReaderImp* multi = chain.facade->GetMultiPart();
    EXPECT_EQ(chain.facade->GetFront(), single);
    chain.Int(V7P_NUM_SHELL, At(0).PartSet({10}));
    EXPECT_EQ(chain.facade->GetFront(), multi);
    // The single-part filter's cache window is out of reach while the part-set filter serves.
    chain.facade->CacheByPartRawData();
    // A request without a list brings the single-part filter back to the front.
    EXPECT_EQ(chain.Int(V7P_NUM_SHELL, At(0).Part(0)), 2);
    EXPECT_EQ(chain.facade->GetFront(), single);
    chain.Array<float>(V7P_NODE_COORDINATES, At(0).Part(0), 3);
    chain.Array<float>(V7P_NODE_COORDINATES, At(0).Part(0), 3);
    // With an open window the second request would reuse the first read and the count would be 1.
    EXPECT_EQ(chain.raw->Count(V7P_NODE_COORDINATES), 2);
    // Lengths follow the front.
    EXPECT_EQ(chain.facade->GetDataLength(V7P_SHELL_STRESS, At(0).PartSet({10, 20})), 4);
    // Index 1 is part 20, with two of the four shells counted for the set.
    EXPECT_EQ(chain.facade->GetDataLength(V7P_SHELL_STRESS, At(0).Part(1)), 2);
}

TEST(PartSetFilter, PartItemsKeepTheListAndOtherItemsLoseThePart) {
    FakeChain chain;
    V7P_Parameter set = At(0).PartSet({10, 20});
    // The index stands beside the list: it selects the mass record, 1001 for index 1.
    set.ipart = 1;
    float value = 0;
    chain.facade->GetData(V7P_PART_MASS, reinterpret_cast<char*>(&value), set, false);
    EXPECT_EQ(value, 1001.0f);
    EXPECT_EQ(chain.raw->calls.back().param.ipart_set, (std::vector<int>{10, 20}));
    char buf[64];
    chain.facade->GetData(V7T_PART_MASS, buf, set, false);
    EXPECT_EQ(chain.raw->calls.back().type, V7T_PART_MASS);
    // For this item the index is reset before the call goes down, but the list still travels with
    // it.
    EXPECT_EQ(chain.raw->calls.back().param.ipart, -1);
    EXPECT_EQ(chain.raw->calls.back().param.ipart_set, (std::vector<int>{10, 20}));
}

}  // namespace
