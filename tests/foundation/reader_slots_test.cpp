// Hosts compiled against the published reader interface call through its table of virtual
// operations by position: the order and the number of operations are part of the interface.

#include <gtest/gtest.h>
#include <zqreader/zqreader.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

#if defined(__linux__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
constexpr bool kKnownLayout = true;
#else
constexpr bool kKnownLayout = false;
#endif

// Position of a virtual operation in its class's table under the common C++ ABI of this platform:
// a pointer to a virtual member holds 1 + the byte offset of its entry. -1 when `member` is not a
// virtual operation reached without an adjustment.
template <class Member>
long TableEntry(Member member) {
    static_assert(sizeof(Member) == sizeof(std::uintptr_t) + sizeof(std::ptrdiff_t));
    struct {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    } rep;
    std::memcpy(&rep, &member, sizeof rep);
    if ((rep.ptr & 1u) == 0 || rep.adj != 0) return -1;
    return static_cast<long>((rep.ptr - 1) / sizeof(void*));
}

// The documented slot of an entry: the destructor is slot 0 but fills the first two entries
// (the complete and the deleting destructor).
long SlotOf(long entry) { return entry < 0 ? -1 : entry - 1; }

struct Slot {
    std::string name;
    long entry;
};

// A class that adds one operation after everything the published class declares: its slot is
// the number of slots the published class has.
struct ReaderProbe : V7plotReaderImp {
    bool GetData(V7P_DataType, char*, const V7P_Parameter&, bool) override { return false; }
    virtual void Appended() {}
};

struct DecoratorProbe : V7plotReaderImpDecorator {
    bool GetData(V7P_DataType, char*, const V7P_Parameter&, bool) override { return false; }
    long long GetDataLength(V7P_DataType, const V7P_Parameter&) override { return 0; }
    void SetUpper(V7plotReaderImp*) override {}
    V7plotReaderTool* GetTool() override { return nullptr; }
    void SetTool(V7plotReaderTool*) override {}
    virtual void Appended() {}
};

}  // namespace

TEST(ReaderSlots, PublishedReaderHasItsTwentyFiveOperationsInOrder) {
    if (!kKnownLayout) GTEST_SKIP() << "table layout checked on Linux x86-64 only";
    using R = V7plotReaderImp;
    const std::vector<Slot> slots = {
        {"GetData", TableEntry(&R::GetData)},
        {"IsAdaptive", TableEntry(&R::IsAdaptive)},
        {"Close", TableEntry(&R::Close)},
        {"GetDataLength", TableEntry(&R::GetDataLength)},
        {"MySpecialSeek", TableEntry(&R::MySpecialSeek)},
        {"MySpecialRead", TableEntry(&R::MySpecialRead)},
        {"GetSolidStateAddress", TableEntry(&R::GetSolidStateAddress)},
        {"GetSolidRecordLength", TableEntry(&R::GetSolidRecordLength)},
        {"GetShellStateAddress", TableEntry(&R::GetShellStateAddress)},
        {"GetShellRecordLength", TableEntry(&R::GetShellRecordLength)},
        {"GetTshellStateAddress", TableEntry(&R::GetTshellStateAddress)},
        {"GetTshellRecordLength", TableEntry(&R::GetTshellRecordLength)},
        {"GetBeamStateAddress", TableEntry(&R::GetBeamStateAddress)},
        {"GetBeamRecordLength", TableEntry(&R::GetBeamRecordLength)},
        {"GetSphStateAddress", TableEntry(&R::GetSphStateAddress)},
        {"GetSphRecordLength", TableEntry(&R::GetSphRecordLength)},
        {"GetControlBlock", TableEntry(&R::GetControlBlock)},
        {"GetStateRecords", TableEntry(&R::GetStateRecords)},
        {"GetSummaryCounters", TableEntry(&R::GetSummaryCounters)},
        {"Is64BitFile", TableEntry(&R::Is64BitFile)},
        {"EnterDoubleMode", TableEntry(&R::EnterDoubleMode)},
        {"LeaveDoubleMode", TableEntry(&R::LeaveDoubleMode)},
        {"CacheByPartRawData", TableEntry(&R::CacheByPartRawData)},
        {"StopCacheByPartRawData", TableEntry(&R::StopCacheByPartRawData)},
    };
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(SlotOf(slots[i].entry), static_cast<long>(i) + 1) << slots[i].name;
    // Nothing between or after them: the next operation a class adds takes slot 25.
    EXPECT_EQ(SlotOf(TableEntry(&ReaderProbe::Appended)), 25);
}

TEST(ReaderSlots, DecoratorAddsItsThreeOperationsAfterThem) {
    if (!kKnownLayout) GTEST_SKIP() << "table layout checked on Linux x86-64 only";
    using D = V7plotReaderImpDecorator;
    // Overriding keeps the published slots.
    EXPECT_EQ(SlotOf(TableEntry(&D::GetData)), 1);
    EXPECT_EQ(SlotOf(TableEntry(&D::GetDataLength)), 4);
    EXPECT_EQ(SlotOf(TableEntry(&D::StopCacheByPartRawData)), 24);
    EXPECT_EQ(SlotOf(TableEntry(&D::SetUpper)), 25);
    EXPECT_EQ(SlotOf(TableEntry(&D::GetTool)), 26);
    EXPECT_EQ(SlotOf(TableEntry(&D::SetTool)), 27);
    EXPECT_EQ(SlotOf(TableEntry(&DecoratorProbe::Appended)), 28);
}
