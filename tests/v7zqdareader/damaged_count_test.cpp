// Count words of a small archive damaged where they lie: the count itself is refused (code 10,
// naming the item, buffer untouched), every typed getter sized by it answers the intact bytes or
// refuses, and no request allocates anywhere near what the count claims.

#include <cstring>
#include <functional>

#include "fixtures/archive_damage.h"
#include "fixtures/filled_answer.h"
#include "fixtures/largest_allocation.h"
#include "tests/v7zqdareader/archive_harness.h"

using namespace zqdareadertest;

namespace {

constexpr long long kHuge = 0x20000015;
constexpr std::size_t kMostBytes = std::size_t(64) << 20;

template <class T>
std::vector<unsigned char> Bytes(const std::vector<T>& values) {
    const auto* p = reinterpret_cast<const unsigned char*>(values.data());
    return std::vector<unsigned char>(p, p + values.size() * sizeof(T));
}

V7P_Parameter User(int iuser, int ist = 0) {
    V7P_Parameter p = State(ist);
    p.iuser = iuser;
    return p;
}

struct Ask {
    const char* what;
    std::function<std::vector<unsigned char>(V7plotReader&)> get;
};

// Typed getters that size their room from the archive's counts, and the reader's own items that
// make room from them (internal ids, centroids, deletion flags).
const std::vector<Ask>& Asks() {
    using R = V7plotReader;
    const int shellId = zqtest::ArchiveElementId(0, zqtest::kArchiveShell, 1);
    static const std::vector<Ask> asks{
        {"NUM_SHELL", [](R& r) { return Bytes(std::vector<int>{r.GetDataInt(V7P_NUM_SHELL, State(0))}); }},
        {"NUM_SHELL state 3", [](R& r) { return Bytes(std::vector<int>{r.GetDataInt(V7P_NUM_SHELL, State(3))}); }},
        {"shells", [](R& r) { return Bytes(r.GetDataShellArray(State(0))); }},
        {"shells state 3", [](R& r) { return Bytes(r.GetDataShellArray(State(3))); }},
        {"shell ids", [](R& r) { return Bytes(r.GetDataIntArray(V7P_SHELL_IDS, State(0))); }},
        {"shell thickness", [](R& r) { return Bytes(r.GetDataFloatArray(V7P_SHELL_THICKNESS, State(1))); }},
        {"shell thickness state 3", [](R& r) { return Bytes(r.GetDataFloatArray(V7P_SHELL_THICKNESS, State(3))); }},
        {"shell internal id",
         [=](R& r) { return Bytes(std::vector<int>{r.GetDataInt(V7P_SHELL_INTERNAL_ID, User(shellId))}); }},
        {"shell centroids", [](R& r) { return Bytes(r.GetDataVectorArray(V7P_SHELL_ELEMENT_CENTROID, State(1))); }},
        {"shell deletion", [](R& r) { return Bytes(r.GetDataFloatArray(V7P_SHELL_DELETION, State(1))); }},
        {"NUM_SOLID", [](R& r) { return Bytes(std::vector<int>{r.GetDataInt(V7P_NUM_SOLID, State(0))}); }},
        {"solids", [](R& r) { return Bytes(r.GetDataSolidArray(State(0))); }},
        {"solid stress", [](R& r) { return Bytes(r.GetDataTensorArray(V7P_SOLID_STRESS, Param(1, 0))); }},
        {"NUM_NODES", [](R& r) { return Bytes(std::vector<int>{r.GetDataInt(V7P_NUM_NODES, State(1))}); }},
        {"node ids", [](R& r) { return Bytes(r.GetDataIntArray(V7P_NODE_IDS, State(1))); }},
        {"node coordinates", [](R& r) { return Bytes(r.GetDataVectorArray(V7P_NODE_COORDINATES, State(1))); }},
        {"node internal id",
         [](R& r) {
             return Bytes(std::vector<int>{r.GetDataInt(V7P_NODE_INTERNAL_ID, User(zqtest::ArchiveNodeId(0, 2)))});
         }},
        {"NUM_STATES", [](R& r) { return Bytes(std::vector<int>{r.GetDataInt(V7P_NUM_STATES, State(0))}); }},
        {"times", [](R& r) { return Bytes(r.GetDataFloatArray(V7P_TIMES, State(0))); }},
        {"NUM_PARTS", [](R& r) { return Bytes(std::vector<int>{r.GetDataInt(V7P_NUM_PARTS, State(0))}); }},
        {"part ids", [](R& r) { return Bytes(r.GetDataIntArray(V7P_PART_IDS, State(0))); }},
        {"part internal id",
         [](R& r) { return Bytes(std::vector<int>{r.GetDataInt(V7P_PART_INTERNAL_ID, User(22))}); }},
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
    Request target;       // the count request, refused
    const char* refusal;  // the target's refusal text
};

// The archive at `base` with the row's damage, edited in place.
void Damage(const std::string& base, const Row& row) {
    std::vector<std::uint8_t> bytes = zqtest::ReadFileBytes(base);
    const std::vector<zqtest::ZqdaEntry> entries = zqtest::LocateEntries(bytes);
    if (row.removed != nullptr) {
        const zqtest::ZqdaEntry& v = zqtest::FindEntry(entries, row.removed, 4, true);
        bytes[v.record.offset + 9 + v.record.text.size() - 1] = 'z';
    }
    zqtest::SetStoredCount(bytes, entries, row.count, row.value);
    zqtest::WriteFileBytes(base, bytes);
}

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows{
        {"shell count huge",
         "/shell/nums",
         kHuge,
         nullptr,
         {V7P_NUM_SHELL, State(0)},
         "damaged archive: \"nums\" in /shell/ counts more than \"connmat\" holds;"},
        {"shell count one more than the shells",
         "/shell/nums",
         zqtest::ArchiveElements(0, zqtest::kArchiveShell) + 1,
         nullptr,
         {V7P_NUM_SHELL, State(0)},
         "damaged archive: \"nums\" in /shell/ counts more than \"connmat\" holds;"},
        {"shell count negative",
         "/shell/nums",
         -5,
         nullptr,
         {V7P_NUM_SHELL, State(0)},
         "damaged archive: \"nums\" in /shell/ is negative;"},
        {"shell count of a later geometry huge",
         "/state_data/2/shell/nums",
         kHuge,
         nullptr,
         {V7P_NUM_SHELL, State(3)},
         "damaged archive: \"nums\" in /state_data/2/shell/ counts more than \"connmat\" holds;"},
        {"solid count huge",
         "/solid/nums",
         kHuge,
         nullptr,
         {V7P_NUM_SOLID, State(0)},
         "damaged archive: \"nums\" in /solid/ counts more than \"connmat\" holds;"},
        {"node count huge",
         "/nodes/nums",
         kHuge,
         nullptr,
         {V7P_NUM_NODES, State(1)},
         "damaged archive: \"nums\" in /nodes/ counts more than \"ids\" holds;"},
        {"state count huge",
         "/state_block/statenums",
         kHuge,
         nullptr,
         {V7P_NUM_STATES, State(0)},
         "damaged archive: \"statenums\" in /state_block/ counts more than \"times\" holds;"},
        {"part count huge",
         "/part/nums",
         kHuge,
         nullptr,
         {V7P_NUM_PARTS, State(0)},
         "damaged archive: \"nums\" in /part/ counts more than \"ids\" holds;"},
        // Nothing left that counts the parts: the archive's bytes bound the count.
        {"part count huge, part ids gone",
         "/part/nums",
         kHuge,
         "/part/ids",
         {V7P_NUM_PARTS, State(0)},
         "damaged archive: \"nums\" in /part/ counts more than the archive's "},
    };
    return rows;
}

}  // namespace

TEST(ZqdaDamagedCount, EachCountIsRefusedAndNoRoomIsMadeForIt) {
    zqtest::TempDir soundDir("zqda_counts");
    const std::string soundPath = soundDir.file("model.out");
    zqtest::WriteConvertedArchive(soundPath);
    std::vector<Answer> intact;
    {
        V7plotReader sound(soundPath.c_str(), "v7zqda");
        for (const Ask& ask : Asks()) {
            intact.push_back(Get(sound, ask));
            EXPECT_EQ(intact.back().code, 0) << ask.what << ": " << intact.back().text;
        }
    }
    const bool measured = zqtest::LargestAllocation::Known();
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.what);
        zqtest::TempDir dir("zqda_counts");
        const std::string base = dir.file("model.out");
        zqtest::WriteConvertedArchive(base);
        Damage(base, row);
        V7plotReader reader(base.c_str(), "v7zqda");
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
        const zqtest::FilledAnswer target = zqtest::AskFilled(reader, row.target.type, row.target.param, 64, 0xA5);
        EXPECT_EQ(target.outcome, -1);
        EXPECT_EQ(target.code, 10);
        EXPECT_EQ(target.text.compare(0, std::strlen(row.refusal), row.refusal), 0) << target.text;
        EXPECT_TRUE(target.Untouched());
    }
}

// The counts of sound archives of every layout the builder writes answer the model's numbers, and
// so does an archive that lacks what counts a count (the bound is then the archive's bytes).
TEST(ZqdaDamagedCount, SoundCountsAnswerTheModel) {
    std::vector<zqtest::ConvertedArchiveSpec> specs(5);
    specs[1].reduced = false;
    specs[2].withFlags = true;
    specs[3].maxMemberSize = 4096;
    specs[4].overrides["/part/|ids"] = zqtest::ItemOverride::Skip();
    for (const zqtest::ConvertedArchiveSpec& spec : specs) {
        Archive a(spec);
        EXPECT_EQ(a.Int(V7P_NUM_STATES, State(0)), zqtest::ArchiveStates(spec));
        EXPECT_EQ(a.Int(V7P_NUM_PARTS, State(0)), static_cast<int>(zqtest::ArchivePartIds().size()));
        for (int ist = 0; ist < zqtest::ArchiveStates(spec); ++ist) {
            const int geom = spec.geomStates[static_cast<std::size_t>(ist)];
            EXPECT_EQ(a.Int(V7P_NUM_NODES, State(ist)), zqtest::ArchiveNodes(geom)) << ist;
            EXPECT_EQ(a.Int(V7P_NUM_SHELL, State(ist)), zqtest::ArchiveElements(geom, zqtest::kArchiveShell)) << ist;
            EXPECT_EQ(a.Int(V7P_NUM_SOLID, State(ist)), zqtest::ArchiveElements(geom, zqtest::kArchiveSolid)) << ist;
            EXPECT_EQ(a.Int(V7P_NUM_BEAM, State(ist)), zqtest::ArchiveElements(geom, zqtest::kArchiveBeam)) << ist;
            EXPECT_EQ(a.Int(V7P_NUM_TSHELL, State(ist)), zqtest::ArchiveElements(geom, zqtest::kArchiveTshell)) << ist;
        }
    }
}
