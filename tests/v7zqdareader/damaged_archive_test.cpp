// Damaged converted archives, one row per kind of damage: every answer is the undamaged archive's
// bytes or a refusal (code 10) with the buffer untouched, never success with nothing, zeros or
// another archive's bytes; and the damaged item itself is refused. A family replaced while the
// reader has it open answers every item as it was opened.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include <zqreader/zqda.h>

#include "fixtures/archive_damage.h"
#include "fixtures/filled_answer.h"
#include "tests/v7zqdareader/archive_harness.h"

using namespace zqdareadertest;

namespace {

constexpr unsigned char kFill = 0xA5;
constexpr std::size_t kRoom = 32 * 1024;



std::vector<Request> Requests(int states) {
    std::vector<Request> out{{V7P_NUM_STATES, At(0)}, {V7P_TIMES, At(0)}, {V7P_PART_IDS, At(0)}};
    for (int ist = 0; ist < states; ++ist) {
        for (V7P_DataType t : {V7P_NUM_NODES, V7P_NODE_IDS, V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES,
                               V7P_NODE_ACCELERATIONS, V7P_NUM_SOLID, V7P_SOLID_IDS, V7P_SHELL_CONNECTIVITY_MAT,
                               V7P_SHELL_MX, V7P_SHELL_THICKNESS, V7P_SOLID_STRAIN, V7P_GLOBAL_KINETIC_ENERGY,
                               V7P_ALL_DELETION, V7P_BEAM_AXIAL_FORCE})
            out.push_back({t, At(ist)});
        for (V7P_DataType t : {V7P_SOLID_STRESS, V7P_SHELL_STRESS, V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN}) {
            out.push_back({t, At(ist, 0)});
            out.push_back({t, At(ist, 0).Part(1)});
            out.push_back({t, At(ist, 0).Part(-1).Component(2)});
        }
        out.push_back({V7P_PART_KINETIC_ENERGY, At(ist, -1).Part(1)});
    }
    return out;
}

using Answer = zqtest::FilledAnswer;

Answer Ask(V7plotReader& reader, const Request& r) { return zqtest::AskFilled(reader, r.type, r.param, kRoom, kFill); }

// The member files of an archive family written by the builder (base first).
std::vector<std::string> Members(const std::string& base, int count) {
    std::vector<std::string> out{base};
    for (int k = 1; k < count; ++k) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%%%03d", k);
        out.push_back(base + suffix);
    }
    return out;
}

struct Row {
    const char* what;
    int members;  // 1: one member, else one member per state
    // Damages the family at `base` (before the reader opens it).
    std::function<void(const std::string& base)> damage;
    // Damages it while the reader has it open (after the first requests).
    std::function<void(const std::string& base)> whileOpen;
    Request target;
    const char* refusal;  // the start of the target's refusal text; null: it answers intact
};

// Edits the base member's bytes in place.
std::function<void(const std::string&)> Edit(std::function<void(std::vector<std::uint8_t>&,
                                                                 const std::vector<zqtest::ZqdaEntry>&)> edit) {
    return [edit](const std::string& base) {
        std::vector<std::uint8_t> bytes = zqtest::ReadFileBytes(base);
        const std::vector<zqtest::ZqdaEntry> entries = zqtest::LocateEntries(bytes);
        edit(bytes, entries);
        zqtest::WriteFileBytes(base, bytes);
    };
}

// Renames a directory below every state's directory ("/solid/stress0") in the entry tables of
// every member of the family: its last letter becomes 'z'.
std::function<void(const std::string&)> RenameInEveryState(const std::string& below) {
    return [below](const std::string& base) {
        int renamed = 0;
        std::vector<std::string> members{base};
        for (std::string next = Members(base, 2).back(); std::ifstream(next).good();
             next = Members(base, static_cast<int>(members.size()) + 1).back())
            members.push_back(next);
        for (const std::string& member : members) {
            std::vector<std::uint8_t> bytes = zqtest::ReadFileBytes(member);
            for (const zqtest::ZqdaEntry& e : zqtest::LocateEntries(bytes)) {
                const std::size_t at = e.path.size() - below.size();
                if (!e.inTable || e.record.cmd != 2 || e.path.size() <= below.size() ||
                    e.path.compare(at, below.size(), below) != 0 || e.path.compare(0, 12, "/state_data/") != 0)
                    continue;
                bytes[e.record.offset + 9 + e.record.text.size() - 1] = 'z';
                ++renamed;
            }
            zqtest::WriteFileBytes(member, bytes);
        }
        ASSERT_EQ(renamed, 5) << below;
    };
}

const zqtest::ZqdaEntry& TableVariable(const std::vector<zqtest::ZqdaEntry>& entries, const std::string& path) {
    return zqtest::FindEntry(entries, path, 4, true);
}

}  // namespace

TEST(ZqdaDamagedArchive, EveryAnswerIsTheIntactOneOrARefusal) {
    const std::string values3 = "/state_data/3/solid/stress0/values";
    const std::vector<Row> rows{
        {"cut inside the last state's values",
         1,
         Edit([](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             b.resize(zqtest::FindEntry(e, "/state_data/4/solid/stress0/values", 3, false).record.offset + 30);
         }),
         nullptr,
         {V7P_SOLID_STRESS, At(4, 0)},
         "damaged archive: "},
        {"renamed values entry",
         1,
         Edit([&](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             const zqtest::ZqdaEntry& v = TableVariable(e, values3);
             b[v.record.offset + 9 + v.record.text.size() - 1] = 'z';
         }),
         nullptr,
         {V7P_SOLID_STRESS, At(3, 0)},
         "damaged archive: \"values\" in /state_data/3/solid/stress0/"},
        {"huge count word of element values",
         1,
         Edit([](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             zqtest::PutWord(b, zqtest::VariableCountAt(TableVariable(e, "/state_data/3/shell/mx/values")), 0x7fffffff);
         }),
         nullptr,
         {V7P_SHELL_MX, At(3)},
         "damaged archive: \"values\" in /state_data/3/shell/mx/"},
        {"huge length word of an element variable's entry",
         1,
         Edit([](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             zqtest::PutWord(b, TableVariable(e, "/state_data/3/shell/mx/values").record.offset, 0x7fffffff);
         }),
         nullptr,
         {V7P_SHELL_MX, At(3)},
         "damaged archive: "},
        {"values entry pointing past the member",
         1,
         Edit([&](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             zqtest::PutWord(b, zqtest::VariableOffsetAt(TableVariable(e, values3)), b.size() + 4096);
         }),
         nullptr,
         {V7P_SOLID_STRESS, At(3, 0)},
         "damaged archive: \"values\" in /state_data/3/solid/stress0/"},
        {"values entry reaching past the member's end",
         1,
         Edit([&](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             // A few elements lie inside the member: none of them may reach the buffer.
             zqtest::PutWord(b, zqtest::VariableOffsetAt(TableVariable(e, values3)), b.size() - 40);
         }),
         nullptr,
         {V7P_SOLID_STRESS, At(3, 0).Part(-1).Component(0)},
         "damaged archive: \"values\" in /state_data/3/solid/stress0/"},
        {"4096 zero bytes inside the entry table of state 3",
         1,
         Edit([](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             zqtest::ZeroBytes(b, zqtest::FindEntry(e, "/state_data/3/nodes/velocity", 2, true).record.offset, 4096);
         }),
         nullptr,
         {V7P_NODE_VELOCITIES, At(3)},
         // State 3's mesh begins at state 2: the witness is a state of its own mesh.
         "damaged archive: \"nodes/velocity/velocity\" of state 3 is missing, though the archive holds it for state "
         "2;"},
        {"a variable directory renamed in every state",
         1,
         RenameInEveryState("/solid/stress0"),
         nullptr,
         {V7P_SOLID_STRESS, At(3, 0)},
         "damaged archive: \"solid/stress0\" of state 3 is missing, though the archive's flags say it was written "
         "(\"solidstress\" in /flags/solid/);"},
        {"a variable directory renamed in every state of a family of members",
         5,
         RenameInEveryState("/shell/stress0"),
         nullptr,
         {V7P_SHELL_STRESS, At(4, 0).Part(1)},
         "damaged archive: \"shell/stress0\" of state 4 is missing, though the archive's flags say it was written "
         "(\"shellstress\" in /flags/shell/);"},
        // The class's geometry is lost, not absent: the states of its mesh hold the class's results.
        {"a class's geometry directory renamed",
         1,
         Edit([](std::vector<std::uint8_t>& b, const std::vector<zqtest::ZqdaEntry>& e) {
             const zqtest::ZqdaEntry& d = zqtest::FindEntry(e, "/solid", 2, true);
             b[d.record.offset + 9 + d.record.text.size() - 1] = 'z';
         }),
         nullptr,
         {V7P_NUM_SOLID, At(1)},
         "damaged archive: \"/solid/\" is missing, though the archive holds \"solid/\" for state 0;"},
        {"a node-vector directory renamed in every state",
         1,
         RenameInEveryState("/nodes/velocity"),
         nullptr,
         {V7P_NODE_VELOCITIES, At(3)},
         "damaged archive: \"nodes/velocity/velocity\" of state 3 is missing, though the archive's control words "
         "say the source held it;"},
        {"member replaced while open",
         5,
         nullptr,
         [](const std::string& base) {
             // Another archive of the family's name, put in place member by member as a writer does.
             zqtest::TempDir other("zqda_other");
             zqtest::ConvertedArchiveSpec spec;
             spec.reduced = false;
             spec.maxMemberSize = 4096;
             zqtest::WriteConvertedArchive(other.file("model.out"), spec);
             // Every member: the state asked lies in a late one.
             for (int k = 0;; ++k) {
                 const std::string from = Members(other.file("model.out"), k + 1).back();
                 const std::string to = Members(base, k + 1).back();
                 if (std::rename(from.c_str(), to.c_str()) != 0) {
                     for (int j = k;; ++j)
                         if (std::remove(Members(base, j + 1).back().c_str()) != 0) break;
                     break;
                 }
             }
         },
         // The reader keeps the files it read at open: every answer is the family's as opened.
         {V7P_NODE_COORDINATES, At(4)},
         nullptr},
    };

    std::map<int, std::vector<Answer>> intact;  // by member layout
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        zqtest::ConvertedArchiveSpec spec;
        if (row.members > 1) spec.maxMemberSize = 4096;
        zqtest::TempDir dir("zqda_damaged");
        const std::string base = dir.file("model.out");
        zqtest::WriteConvertedArchive(base, spec);
        const std::vector<Request> requests = Requests(zqtest::ArchiveStates(spec));
        std::vector<Answer>& reference = intact[row.members];
        if (reference.empty()) {
            V7plotReader sound(base.c_str(), "v7zqda");
            for (const Request& r : requests) reference.push_back(Ask(sound, r));
            ASSERT_GT(std::count_if(reference.begin(), reference.end(), [](const Answer& a) { return a.outcome == 1; }),
                      100);
        }
        if (row.damage) row.damage(base);
        V7plotReader reader(base.c_str(), "v7zqda");
        std::size_t first = 0;
        Answer targetFirst;
        if (row.whileOpen) {
            // State 0 is read from the family as opened; the rest after it was replaced.
            for (; first < requests.size() && requests[first].param.ist == 0; ++first)
                EXPECT_EQ(Ask(reader, requests[first]).bytes, reference[first].bytes) << Describe(requests[first]);
            row.whileOpen(base);
            // Asked first: a member other than the one read last is opened again.
            targetFirst = Ask(reader, row.target);
        }
        int refused = 0;
        for (std::size_t i = first; i < requests.size(); ++i) {
            if (reference[i].outcome != 1) continue;
            const Answer got = Ask(reader, requests[i]);
            if (got.outcome == 1) {
                EXPECT_TRUE(got.bytes == reference[i].bytes) << Describe(requests[i]) << " answered other bytes";
                continue;
            }
            ++refused;
            EXPECT_EQ(got.outcome, -1) << Describe(requests[i]);
            EXPECT_EQ(got.code, 10) << Describe(requests[i]) << ": " << got.text;
            EXPECT_TRUE(got.Untouched()) << Describe(requests[i]) << " wrote into the buffer and refused";
        }
        if (row.refusal == nullptr) {
            EXPECT_EQ(refused, 0);
            EXPECT_EQ(targetFirst.outcome, 1) << Describe(row.target) << ": " << targetFirst.text;
            for (std::size_t i = 0; i < requests.size(); ++i)
                if (Describe(requests[i]) == Describe(row.target)) EXPECT_TRUE(targetFirst.bytes == reference[i].bytes);
            continue;
        }
        EXPECT_GT(refused, 0);
        const Answer target = row.whileOpen ? targetFirst : Ask(reader, row.target);
        EXPECT_EQ(target.outcome, -1) << Describe(row.target);
        EXPECT_EQ(target.code, 10);
        EXPECT_EQ(target.text.compare(0, std::strlen(row.refusal), row.refusal), 0) << target.text;
        EXPECT_TRUE(target.Untouched());
        // The model items the damage left alone still answer.
        if (!row.whileOpen) EXPECT_EQ(Ask(reader, {V7P_NUM_STATES, At(0)}).bytes, reference[0].bytes);
    }
}

// Buffers at every address: the element values, deletion flags and node vectors a host asks into
// a buffer at an odd address are the bytes of the answer into an aligned one (the sanitizer build
// checks every store on the way).
TEST(ZqdaDamagedArchive, BuffersAtOddAddressesGetTheSameBytes) {
    for (bool flags : {false, true}) {
        zqtest::ConvertedArchiveSpec spec;
        spec.withFlags = flags;
        Archive a(spec);
        const Request requests[] = {
            {V7P_SOLID_STRESS, At(1, 0)},
            {V7P_SOLID_STRESS, At(1, 0).Part(2)},
            {V7P_SOLID_STRESS, At(1, 0).Part(-1).Component(3)},
            {V7P_SHELL_STRESS, At(2, 0).Part(0)},
            {V7P_SHELL_STRESS, At(2, 0)},
            {V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, At(1, 0)},
            {V7P_SHELL_MX, At(3, -1).Part(1)},
            {V7P_SOLID_STRAIN, At(3)},
            {V7P_SHELL_STRAIN, At(1, 0)},
            {V7P_ALL_DELETION, At(2)},
            {V7P_SHELL_DELETION, At(2, -1).Part(1)},
            {V7P_NODE_VELOCITIES, At(1)},
            {V7P_SOLID_ELEMENT_CENTROID, At(0)},
            {V7P_TIMES, At(0)},
        };
        for (const Request& r : requests) {
            SCOPED_TRACE(Describe(r) + (flags ? " with flags items" : ""));
            const Answer aligned = Ask(*a.reader, r);
            ASSERT_EQ(aligned.outcome, 1) << aligned.text;
            for (std::size_t shift : {1, 2, 3, 5}) {
                std::vector<unsigned char> room(kRoom + 8, kFill);
                ASSERT_TRUE(a.reader->GetData(r.type, reinterpret_cast<char*>(room.data() + shift), r.param, false));
                EXPECT_TRUE(std::equal(aligned.bytes.begin(), aligned.bytes.end(), room.begin() + shift)) << shift;
            }
        }
    }
}

// A variable missing in every state: refused as damage where the archive says the writer wrote it
// (for an element variable, a flag the configuration decides, with the flag the writer asked
// first; for a node vector, the control words of a plot database that held it), refused as not
// stored (code 8) where the archive says it was not or cannot say: never answered as zeros.
TEST(ZqdaDamagedArchive, VariableLostInEveryStateIsRefusedWhereTheArchiveSaysItWasWritten) {
    using zqtest::ItemOverride;
    const ItemOverride one = ItemOverride::Bytes({1}), zero = ItemOverride::Bytes({0});
    V7P_Parameter history = At(2, 0);
    history.ihv = 1;
    struct LostRow {
        const char* what;
        std::map<std::string, ItemOverride> overrides, additions;
        const char* dropped;  // below each state's directory
        Request request;
        std::string refusal;  // its start; empty: not stored (code 8)
    };
    // The refusal of `item` of state 2 that the flags witness.
    const auto flagged = [](const char* item) {
        return "damaged archive: \"" + std::string(item) +
               "\" of state 2 is missing, though the archive's flags say it was written (";
    };
    const std::vector<LostRow> rows{
        {"stress, its flag 1",
         {},
         {},
         "solid/stress0/",
         {V7P_SOLID_STRESS, At(2, 0)},
         flagged("solid/stress0")},
        {"stress switched off: its flag 0",
         {{"/flags/solid/|solidstress", zero}},
         {},
         "solid/stress0/",
         {V7P_SOLID_STRESS, At(2, 0)},
         ""},
        {"thick-shell stress, one component",
         {},
         {},
         "tshell/stress1/",
         {V7P_TSHELL_STRESS, At(2, 1).Part(-1).Component(3)},
         flagged("tshell/stress1")},
        {"strain, its class flag 1",
         {},
         {},
         "solid/strain/",
         {V7P_SOLID_STRAIN, At(2)},
         flagged("solid/strain")},
        {"strain, its class flag 0 (the class holds none, or the configuration left it out)",
         {{"/flags/solid/|solidstrain", zero}},
         {},
         "solid/strain/",
         {V7P_SOLID_STRAIN, At(2)},
         ""},
        {"shell thickness, its flags 1",
         {{"/flags/|thickness", one}},
         {{"/flags/shell/|shellthickness", one}},
         "shell/thickness/",
         {V7P_SHELL_THICKNESS, At(2, -1).Part(1)},
         flagged("shell/thickness")},
        {"history variable: its flag 1 and its count",
         {},
         {{"/flags/solid/|solidhistoryvar", one}},
         "solid/history varihv1ipt0/",
         {V7P_SOLID_HISTORY_VAR, history},
         flagged("solid/history varihv1ipt0")},
        {"plastic strain: its flags follow no configuration",
         {{"/flags/|plasticstrain", one}},
         {{"/flags/solid/|solidplasticstrain", one}},
         "solid/plastic strain/",
         {V7P_SOLID_PLASTIC_STRAIN, At(2)},
         ""},
        {"beam axial stress: its flag follows no configuration",
         {},
         {},
         "beam/axial stress0/",
         {V7P_BEAM_AXIAL_STRESS, At(2, 0)},
         ""},
        {"node velocities: the control words say the source held them",
         {},
         {},
         "nodes/velocity/",
         {V7P_NODE_VELOCITIES, At(2)},
         "damaged archive: \"nodes/velocity/velocity\" of state 2 is missing, though the archive's control words "
         "say the source held it;"},
        {"node velocities: the control words say the source held none",
         {{"/|control", ItemOverride::Bytes(std::vector<std::int8_t>(256, 0))}},
         {},
         "nodes/velocity/",
         {V7P_NODE_VELOCITIES, At(2)},
         ""},
        {"an adaptive archive: its flags are its first state's",
         {{"/flags/|adaptive", one}},
         {},
         "solid/stress0/",
         {V7P_SOLID_STRESS, At(2, 0)},
         ""},
    };
    for (const LostRow& row : rows) {
        SCOPED_TRACE(row.what);
        zqtest::ConvertedArchiveSpec spec;
        spec.overrides = row.overrides;
        spec.additions = row.additions;
        spec.dropped = {row.dropped};
        Archive a(spec);
        const Answer got = Ask(*a.reader, row.request);
        if (!row.refusal.empty()) {
            EXPECT_EQ(got.outcome, -1);
            EXPECT_EQ(got.code, 10);
            EXPECT_EQ(got.text.compare(0, row.refusal.size(), row.refusal), 0) << got.text;
            EXPECT_TRUE(got.Untouched());
        } else {
            EXPECT_EQ(got.outcome, -1);
            EXPECT_EQ(got.code, 8) << got.text;
            EXPECT_TRUE(got.Untouched());
        }
        // The variables beside it still answer.
        EXPECT_EQ(Ask(*a.reader, {V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, At(2, 1)}).outcome, 1);
    }
}

// A member the reader keeps no descriptor of (the process's share is taken by other archives) and
// cannot open again for want of descriptors is refused with the system's reason, never taken for
// a changed archive; with descriptors free again the same request answers as it was.
TEST(ZqdaDamagedArchive, AMemberThatCannotBeOpenedAgainIsRefusedWithTheSystemsReason) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The undefined-behaviour checks probe memory through a pipe: with every descriptor taken they
    // take a sound exception object for a damaged one. The Release build runs this test.
    GTEST_SKIP() << "the sanitizers need descriptors of their own while the refusal is thrown";
#endif
#endif
    zqtest::ConvertedArchiveSpec spec;
    spec.maxMemberSize = 4096;
    zqtest::TempDir dir("zqda_damaged");
    const std::string base = dir.file("model.out");
    zqtest::WriteConvertedArchive(base, spec);
    const Request target{V7P_NODE_COORDINATES, At(zqtest::ArchiveStates(spec) - 1)};
    Answer reference;
    {
        V7plotReader sound(base.c_str(), "v7zqda");
        reference = Ask(sound, target);
    }
    ASSERT_EQ(reference.outcome, 1);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Archives of the same family take the share of 16 descriptors.
    std::vector<int> others;
    for (int i = 0; i < 8; ++i) others.push_back(zqda_open(base.c_str(), ZQDA_READONLY));
    {
        V7plotReader reader(base.c_str(), "v7zqda");
        std::vector<int> taken;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
        const Answer refused = Ask(reader, target);
        for (int fd : taken) ::close(fd);
        EXPECT_EQ(refused.outcome, -1);
        EXPECT_EQ(refused.code, 10);
        EXPECT_NE(refused.text.find(" cannot be read: a file of the archive cannot be opened again: Too many open files;"),
                  std::string::npos)
            << refused.text;
        EXPECT_TRUE(refused.Untouched());
        EXPECT_TRUE(Ask(reader, target).bytes == reference.bytes);
    }
    for (int h : others) EXPECT_EQ(zqda_close(h), 1);
    setrlimit(RLIMIT_NOFILE, &saved);
}
