// Count words of a small ISPG archive damaged where they lie: the count itself is refused (code 10,
// naming the item, buffer untouched), every typed getter sized by it answers the intact values or
// refuses, and no request allocates anywhere near what the count claims.

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/archive_damage.h"
#include "fixtures/filled_answer.h"
#include "fixtures/ispg_archive_builder.h"
#include "fixtures/largest_allocation.h"
#include "fixtures/temp_dir.h"

namespace {

constexpr long long kHuge = 0x20000015;
constexpr std::size_t kMostBytes = std::size_t(64) << 20;

V7P_Parameter At(int ist) {
    V7P_Parameter p;
    p.ist = ist;
    return p;
}

template <class T>
std::vector<unsigned char> Bytes(const std::vector<T>& values) {
    const auto* p = reinterpret_cast<const unsigned char*>(values.data());
    return std::vector<unsigned char>(p, p + values.size() * sizeof(T));
}

struct Ask {
    const char* what;
    std::function<std::vector<unsigned char>(V7plotReader&)> get;
};

// Every count and each item whose length the reader multiplies from one, in state 1.
const std::vector<Ask>& Asks() {
    using R = V7plotReader;
    const auto count = [](V7P_DataType t) {
        return [t](R& r) { return Bytes(std::vector<int>{r.GetDataInt(t, At(1))}); };
    };
    const auto ints = [](V7P_DataType t) { return [t](R& r) { return Bytes(r.GetDataIntArray(t, At(1))); }; };
    const auto reals = [](V7P_DataType t) { return [t](R& r) { return Bytes(r.GetDataDoubleArray(t, At(1))); }; };
    static const std::vector<Ask> asks{
        {"element count", count(V7P_ISPG_NUM_ELEMENTS)}, {"connectivity", ints(V7P_ISPG_ELEMENT_CONNECTIVITY)},
        {"element ids", ints(V7P_ISPG_ELEMENT_USER_ID)}, {"element parts", ints(V7P_ISPG_ELEMENT_PART_ID)},
        {"node count", count(V7P_ISPG_NUM_NODES)},       {"node coordinates", reals(V7P_ISPG_NODE_COORD)},
        {"node ids", ints(V7P_ISPG_NODE_USER_ID)},       {"node stresses", reals(V7P_ISPG_NODE_STRESSES)},
        {"part count", count(V7P_ISPG_NUM_PARTS)},       {"part ids", ints(V7P_ISPG_PART_USER_ID)},
        {"node results", count(V7P_ISPG_NUM_NODE_DATA)}, {"element results", count(V7P_ISPG_NUM_ELEMENT_DATA)},
    };
    return asks;
}

struct Answer {
    int code = 0;  // 0: answered
    std::string text;
    std::vector<unsigned char> bytes;
    std::size_t largest = 0;
};

Answer Get(V7plotReader& reader, const Ask& ask) {
    Answer a;
    zqtest::LargestAllocation::Reset();
    try {
        a.bytes = ask.get(reader);
    } catch (const V7plotException& e) {
        a.code = e.GetCode();
        a.text = e.what();
    }
    a.largest = zqtest::LargestAllocation::Get();
    return a;
}

struct Row {
    const char* what;
    const char* count;    // the count's data record
    long long value;      // what the damage sets it to
    const char* removed;  // a counted entry renamed away first (null: none)
    V7P_DataType target;  // the count, refused in state 1
    const char* refusal;  // the target's refusal text
};

void Damage(const std::string& path, const Row& row) {
    std::vector<std::uint8_t> bytes = zqtest::ReadFileBytes(path);
    const std::vector<zqtest::ZqdaEntry> entries = zqtest::LocateEntries(bytes);
    if (row.removed != nullptr) {
        const zqtest::ZqdaEntry& v = zqtest::FindEntry(entries, row.removed, 4, true);
        bytes[v.record.offset + 9 + v.record.text.size() - 1] = 'z';
    }
    zqtest::SetStoredCount(bytes, entries, row.count, row.value);
    zqtest::WriteFileBytes(path, bytes);
}

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows{
        {"element count huge", "/d000001/element/totalele", kHuge, nullptr, V7P_ISPG_NUM_ELEMENTS,
         "damaged archive: \"totalele\" in /d000001/element counts more than \"connectivity\" holds;"},
        {"element count one more than the elements", "/d000001/element/totalele",
         zqtest::IspgArchiveSpec().elements + 1, nullptr, V7P_ISPG_NUM_ELEMENTS,
         "damaged archive: \"totalele\" in /d000001/element counts more than \"connectivity\" holds;"},
        {"element count negative", "/d000001/element/totalele", -3, nullptr, V7P_ISPG_NUM_ELEMENTS,
         "damaged archive: \"totalele\" in /d000001/element is negative;"},
        {"node count huge", "/d000001/node/totalnode", kHuge, nullptr, V7P_ISPG_NUM_NODES,
         "damaged archive: \"totalnode\" in /d000001/node counts more than \"nodal coord\" holds;"},
        {"part count huge", "/d000001/part/totalpart", kHuge, nullptr, V7P_ISPG_NUM_PARTS,
         "damaged archive: \"totalpart\" in /d000001/part counts more than \"part local2user\" holds;"},
        // Nothing left that counts the parts: the archive's bytes bound the count.
        {"part count huge, part ids gone", "/d000001/part/totalpart", kHuge, "/d000001/part/part local2user",
         V7P_ISPG_NUM_PARTS, "damaged archive: \"totalpart\" in /d000001/part counts more than the archive's "},
    };
    return rows;
}

}  // namespace

TEST(IspgDamagedCount, EachCountIsRefusedAndNoRoomIsMadeForIt) {
    const bool measured = zqtest::LargestAllocation::Known();
    for (bool eightBytes : {false, true}) {
        zqtest::IspgArchiveSpec spec;
        spec.eightByteValues = eightBytes;
        zqtest::TempDir soundDir("ispg_counts");
        const std::string soundPath = soundDir.file("run.ispg");
        zqtest::WriteIspgArchive(soundPath, spec);
        std::vector<Answer> intact;
        {
            V7plotReader sound(soundPath.c_str(), "v7ispg");
            for (const Ask& ask : Asks()) {
                intact.push_back(Get(sound, ask));
                EXPECT_EQ(intact.back().code, 0) << ask.what << ": " << intact.back().text;
            }
        }
        for (const Row& row : Rows()) {
            SCOPED_TRACE(std::string(row.what) + (eightBytes ? ", 8-byte values" : ""));
            zqtest::TempDir dir("ispg_counts");
            const std::string path = dir.file("run.ispg");
            zqtest::WriteIspgArchive(path, spec);
            Damage(path, row);
            V7plotReader reader(path.c_str(), "v7ispg");
            reader.SetMessageLevel(V7P_MESSAGE_NORMAL);
            int refused = 0;
            for (std::size_t i = 0; i < Asks().size(); ++i) {
                const Answer got = Get(reader, Asks()[i]);
                if (measured) EXPECT_LE(got.largest, kMostBytes) << Asks()[i].what;
                if (got.code == 0) {
                    EXPECT_TRUE(got.bytes == intact[i].bytes) << Asks()[i].what << " answered other values";
                    continue;
                }
                ++refused;
                EXPECT_EQ(got.code, 10) << Asks()[i].what << ": " << got.text;
            }
            EXPECT_GT(refused, 0);
            const zqtest::FilledAnswer target = zqtest::AskFilled(reader, row.target, At(1), 64, 0xA5);
            EXPECT_EQ(target.outcome, -1);
            EXPECT_EQ(target.code, 10);
            EXPECT_EQ(target.text.compare(0, std::strlen(row.refusal), row.refusal), 0) << target.text;
            EXPECT_TRUE(target.Untouched());
        }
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
