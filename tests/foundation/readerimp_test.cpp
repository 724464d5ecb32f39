/*
 * Pins what the reader interface does for a class that implements as little as it can.
 * Compile-time checks settle which classes stay abstract, and one test calls the inherited
 * defaults and expects zeros, null pointers or no effect.
 */
#include <gtest/gtest.h>
#include <zqreader/zqreader.h>

#include <type_traits>

namespace {

struct OnlyGetData : V7plotReaderImp {
    bool GetData(V7P_DataType, char*, const V7P_Parameter&, bool) override { return true; }
};

// Leaves GetDataLength out, so the assertion below fails to compile if the decorator ever gains a
// default for it.
struct DecoratorWithoutLength : V7plotReaderImpDecorator {
    bool GetData(V7P_DataType, char*, const V7P_Parameter&, bool) override { return true; }
    void SetUpper(V7plotReaderImp*) override {}
    V7plotReaderTool* GetTool() override { return nullptr; }
    void SetTool(V7plotReaderTool*) override {}
};

}  // namespace

static_assert(std::is_abstract_v<V7plotReaderImp>);
static_assert(std::is_abstract_v<DecoratorWithoutLength>, "a decorator must size its own answers");
// Needed so that deleting a reader through a base pointer runs the derived destructor.
static_assert(std::has_virtual_destructor_v<V7plotReaderImp>);

TEST(ReaderInterface, DefaultsOfAReaderThatOnlyAnswersGetData) {
    OnlyGetData reader;
    V7P_Parameter param;
    param.ipart_set = {1, 2, 3};
    EXPECT_EQ(reader.GetDataLength(V7P_NODE_COORDINATES, param), 0);
    EXPECT_EQ(reader.IsAdaptive(), 0);
    EXPECT_EQ(reader.MySpecialSeek(0, 4096, "caller"), 0);
    char bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(reader.MySpecialRead(0, 3, bytes, 4, "array"), 0);
    EXPECT_EQ(reader.GetSolidStateAddress(param), 0);
    EXPECT_EQ(reader.GetSolidRecordLength(param), 0);
    EXPECT_EQ(reader.GetShellStateAddress(param), 0);
    EXPECT_EQ(reader.GetShellRecordLength(param), 0);
    EXPECT_EQ(reader.GetTshellStateAddress(param), 0);
    EXPECT_EQ(reader.GetTshellRecordLength(param), 0);
    EXPECT_EQ(reader.GetBeamStateAddress(param), 0);
    EXPECT_EQ(reader.GetBeamRecordLength(param), 0);
    EXPECT_EQ(reader.GetSphStateAddress(param), 0);
    EXPECT_EQ(reader.GetSphRecordLength(param), 0);
    EXPECT_EQ(reader.GetControlBlock(), nullptr);
    EXPECT_EQ(reader.GetStateRecords(), nullptr);
    int counters[14];
    // A non-zero filler: if the block were cleared instead of left alone, the check for 77 would
    // notice.
    for (int& c : counters) c = 77;
    // No counters to give: false, the block as it was (never true with nothing written).
    EXPECT_FALSE(reader.GetSummaryCounters(counters));
    for (int c : counters) EXPECT_EQ(c, 77);
    EXPECT_FALSE(reader.Is64BitFile());
    reader.Close();
    reader.EnterDoubleMode();
    reader.LeaveDoubleMode();
    reader.CacheByPartRawData();
    reader.StopCacheByPartRawData();
    // The default read must leave the caller's buffer alone, and the address and length queries
    // must not alter the part set.
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(param.ipart_set.size(), 3u);
}
