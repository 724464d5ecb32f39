// Count words of a small ISPG archive damaged where they lie: the count itself is refused (code 10,
// naming the item, buffer untouched), every typed getter sized by it answers the intact values or
// refuses, and no request allocates anywhere near what the count claims.

#include "fixtures/damaged_count_table.h"
#include "fixtures/ispg_archive_builder.h"
#include "fixtures/request_params.h"

namespace {

constexpr long long kHuge = 0x20000015;
using zqtest::AnswerBytes;
using zqtest::CountAsk;
using zqtest::CountRow;

using zqtest::At;

// Every count and each item whose length the reader multiplies from one, in state 1.
const std::vector<CountAsk>& Asks() {
    using R = V7plotReader;
    const auto count = [](V7P_DataType t) {
        return [t](R& r) { return AnswerBytes(std::vector<int>{r.GetDataInt(t, At(1))}); };
    };
    const auto ints = [](V7P_DataType t) { return [t](R& r) { return AnswerBytes(r.GetDataIntArray(t, At(1))); }; };
    const auto reals = [](V7P_DataType t) { return [t](R& r) { return AnswerBytes(r.GetDataDoubleArray(t, At(1))); }; };
    static const std::vector<CountAsk> asks{
        {"element count", count(V7P_ISPG_NUM_ELEMENTS)}, {"connectivity", ints(V7P_ISPG_ELEMENT_CONNECTIVITY)},
        {"element ids", ints(V7P_ISPG_ELEMENT_USER_ID)}, {"element parts", ints(V7P_ISPG_ELEMENT_PART_ID)},
        {"node count", count(V7P_ISPG_NUM_NODES)},       {"node coordinates", reals(V7P_ISPG_NODE_COORD)},
        {"node ids", ints(V7P_ISPG_NODE_USER_ID)},       {"node stresses", reals(V7P_ISPG_NODE_STRESSES)},
        {"part count", count(V7P_ISPG_NUM_PARTS)},       {"part ids", ints(V7P_ISPG_PART_USER_ID)},
        {"node results", count(V7P_ISPG_NUM_NODE_DATA)}, {"element results", count(V7P_ISPG_NUM_ELEMENT_DATA)},
    };
    return asks;
}

const std::vector<CountRow>& Rows() {
    static const std::vector<CountRow> rows{
        {"element count huge", "/d000001/element/totalele", kHuge, nullptr, V7P_ISPG_NUM_ELEMENTS, At(1),
         "damaged archive: \"totalele\" in /d000001/element counts more than \"connectivity\" holds;"},
        {"element count one more than the elements", "/d000001/element/totalele",
         zqtest::IspgArchiveSpec().elements + 1, nullptr, V7P_ISPG_NUM_ELEMENTS, At(1),
         "damaged archive: \"totalele\" in /d000001/element counts more than \"connectivity\" holds;"},
        {"element count negative", "/d000001/element/totalele", -3, nullptr, V7P_ISPG_NUM_ELEMENTS, At(1),
         "damaged archive: \"totalele\" in /d000001/element is negative;"},
        {"node count huge", "/d000001/node/totalnode", kHuge, nullptr, V7P_ISPG_NUM_NODES, At(1),
         "damaged archive: \"totalnode\" in /d000001/node counts more than \"nodal coord\" holds;"},
        {"part count huge", "/d000001/part/totalpart", kHuge, nullptr, V7P_ISPG_NUM_PARTS, At(1),
         "damaged archive: \"totalpart\" in /d000001/part counts more than \"part local2user\" holds;"},
        // Nothing left that counts the parts: the archive's bytes bound the count.
        {"part count huge, part ids gone", "/d000001/part/totalpart", kHuge, "/d000001/part/part local2user",
         V7P_ISPG_NUM_PARTS, At(1), "damaged archive: \"totalpart\" in /d000001/part counts more than the archive's "},
    };
    return rows;
}

}  // namespace

TEST(IspgDamagedCount, EachCountIsRefusedAndNoRoomIsMadeForIt) {
    for (bool eightBytes : {false, true}) {
        SCOPED_TRACE(eightBytes ? "8-byte values" : "4-byte values");
        zqtest::IspgArchiveSpec spec;
        spec.eightByteValues = eightBytes;
        zqtest::CheckCountTable(
            "v7ispg", "run.ispg", [&](const std::string& path) { zqtest::WriteIspgArchive(path, spec); }, Asks(),
            Rows());
    }
}

// Sound archives answer their counts, also one that lacks what counts a count.
TEST(IspgDamagedCount, SoundCountsAnswerTheModel) {
    const zqtest::IspgArchiveSpec spec;
    zqtest::TempDir dir("ispg_counts");
    const std::string path = dir.file("run.ispg");
    zqtest::WriteIspgArchive(path, spec);
    std::vector<std::uint8_t> bytes = zqtest::ReadFileBytes(path);
    const std::vector<zqtest::ZqdaEntry> entries = zqtest::LocateEntries(bytes);
    const zqtest::ZqdaEntry& ids = zqtest::FindEntry(entries, "/d000001/part/part local2user", 4, true);
    bytes[ids.record.offset + 9 + ids.record.text.size() - 1] = 'z';
    zqtest::WriteFileBytes(path, bytes);
    V7plotReader reader(path.c_str(), "v7ispg");
    for (int ist = 0; ist < spec.states; ++ist) {
        EXPECT_EQ(reader.GetDataInt(V7P_ISPG_NUM_ELEMENTS, At(ist)), spec.elements) << ist;
        EXPECT_EQ(reader.GetDataInt(V7P_ISPG_NUM_NODES, At(ist)), spec.nodes) << ist;
        EXPECT_EQ(reader.GetDataInt(V7P_ISPG_NUM_PARTS, At(ist)), spec.parts) << ist;
    }
}
