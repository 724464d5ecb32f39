// Damaged families: each answer is the sound one or a refusal (false, the caller's list as it
// was), never true with a list shorter than the branch's own counts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "fixtures/archive_damage.h"
#include "fixtures/zqda_writer_fixture.h"
#include "fixtures/failure.h"
#include "tests/binout/binout_test_util.h"

using namespace zqtest;
using namespace binouttest;

namespace {

constexpr int kStates = 10;

BinoutBuilder Family() {
    BinoutBuilder b;
    BinoutBranchSpec spec;
    spec.ids = {101, 102, 103, 104};
    spec.states = kStates;
    AddBinoutBranch(b, spec);
    return b;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Where the archive's directory entry of the k-th (from 0) dataset `name` of stored type `type`
// keeps its 8-byte offset; its 8-byte length follows. Entries hold the name after a 0x04 byte and
// the type right after it.
std::size_t EntryOffsetField(const std::string& bytes, const std::string& name, int type, int k) {
    const std::string key = std::string(1, '\x04') + name + std::string(1, static_cast<char>(type));
    std::size_t at = bytes.find(key);
    for (int i = 0; i < k && at != std::string::npos; ++i) at = bytes.find(key, at + 1);
    EXPECT_NE(at, std::string::npos) << name << " entry " << k;
    return at == std::string::npos ? 0 : at + key.size();
}

void Put64(std::string& bytes, std::size_t at, std::uint64_t value) {
    if (at + 8 <= bytes.size()) std::memcpy(&bytes[at], &value, 8);
}

struct Answers {
    bool idsOk = false, xOk = false, yOk = false;
    std::vector<unsigned int> ids{7};  // a refusal leaves it as it was
    std::vector<double> x, y;
};

Answers Ask(const std::string& path) {
    Answers a;
    BinoutReader r(path.c_str());
    if (!r.SetBranch("/nodout")) return a;
    a.idsOk = r.GetId(a.ids);
    a.xOk = r.GetXArray(a.x);
    r.SetIdIndex(1);  // id 102, also where the ids are refused
    r.SetComponent("x_displacement");
    a.yOk = r.GetYArray(a.y);
    return a;
}

struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    bool idsRefused, xRefused, yRefused;
};

}  // namespace

TEST(BinoutDamaged, EachAnswerIsSoundOrRefused) {
    std::vector<double> times, values;
    for (int s = 1; s <= kStates; ++s) {
        times.push_back(BinoutPlantedTime(s));
        values.push_back(BinoutPlanted(s, 1, 0));
    }
    const std::vector<unsigned int> ids = {101, 102, 103, 104};
    const std::vector<Case> cases = {
        {"ids length word huge",
         [](std::string& b) { Put64(b, EntryOffsetField(b, "ids", ZQDA_I4, 0) + 8, 0x7fffffff); }, true, false, false},
        {"ids offset word past the end",
         [](std::string& b) { Put64(b, EntryOffsetField(b, "ids", ZQDA_I4, 0), b.size() + 64); }, true, false, false},
        // Only the value asked for is read, and it is there: the answer is the sound one.
        {"state 7 component length word huge",
         [](std::string& b) { Put64(b, EntryOffsetField(b, "x_displacement", ZQDA_R4, 6) + 8, 0x7fffffff); }, false,
         false, false},
        {"state 7 component offset word past the end",
         [](std::string& b) { Put64(b, EntryOffsetField(b, "x_displacement", ZQDA_R4, 6), b.size() + 64); }, false,
         false, true},
        {"state 7 time length word huge",
         [](std::string& b) { Put64(b, EntryOffsetField(b, "time", ZQDA_R4, 6) + 8, 0x7fffffff); }, false, false,
         false},
        {"state 7 time offset word past the end",
         [](std::string& b) { Put64(b, EntryOffsetField(b, "time", ZQDA_R4, 6), b.size() + 64); }, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenFamily f(Family());
        f.reader.reset();
        std::string bytes = ReadAll(f.members[0]);
        c.damage(bytes);
        WriteAll(f.members[0], bytes);
        const Answers a = Ask(f.members[0]);
        EXPECT_EQ(a.idsOk, !c.idsRefused);
        EXPECT_EQ(a.ids, c.idsRefused ? std::vector<unsigned int>{7} : ids);
        EXPECT_EQ(a.xOk, !c.xRefused);
        EXPECT_EQ(a.x, c.xRefused ? std::vector<double>{} : times);
        EXPECT_EQ(a.yOk, !c.yRefused);
        EXPECT_EQ(a.y, c.yRefused ? std::vector<double>{} : values);
    }
}

// Bytes cut from the end of the last member, or zeroed inside it: the answers are the sound ones,
// a refusal, or (a cut, which drops the last states' entries) the first states of the sound ones.
TEST(BinoutDamaged, CutsAndZeroedBlocksNeverAnswerAnotherFamily) {
    std::vector<double> times, values;
    for (int s = 1; s <= kStates; ++s) {
        times.push_back(BinoutPlantedTime(s));
        values.push_back(BinoutPlanted(s, 1, 0));
    }
    const auto prefix = [](const std::vector<double>& got, const std::vector<double>& sound) {
        return got.size() <= sound.size() && std::equal(got.begin(), got.end(), sound.begin());
    };
    OpenFamily sound(Family());
    const std::string whole = ReadAll(sound.members[0]);
    sound.reader.reset();
    for (std::size_t cut = 16; cut < whole.size(); cut += 97) {
        SCOPED_TRACE("cut " + std::to_string(cut));
        WriteAll(sound.members[0], whole.substr(0, whole.size() - cut));
        Answers a;
        if (zqtest::FailureOf<BinoutException>([&] { a = Ask(sound.members[0]); })) continue;  // nothing left to open
        if (a.xOk) {
            EXPECT_TRUE(prefix(a.x, times));
        }
        if (a.yOk) {
            EXPECT_TRUE(prefix(a.y, values));
        }
        if (a.xOk && a.yOk) {
            EXPECT_EQ(a.x.size(), a.y.size());
        }
    }
    for (std::size_t at = 0; at + 512 <= whole.size(); at += 256) {
        SCOPED_TRACE("zeroed at " + std::to_string(at));
        std::string bytes = whole;
        std::memset(&bytes[at], 0, 512);
        WriteAll(sound.members[0], bytes);
        Answers a;
        if (zqtest::FailureOf<BinoutException>([&] { a = Ask(sound.members[0]); })) continue;
        if (a.xOk && a.yOk) EXPECT_EQ(a.x.size(), a.y.size());
    }
}

// A directory's path renamed in the symbol table: what it names, and with a broken ".." every
// entry after it, is filed under another directory. Each answer is the sound one or a refusal;
// never ids or legends true and empty, nor a history that stops where the moved states begin.
TEST(BinoutDamaged, RenamedDirectoryRefusesWhatWentElsewhere) {
    using Ids = std::vector<unsigned int>;
    using Titles = std::vector<std::string>;
    const Ids ids = {101, 102, 103, 104}, legendIdsSound = {102, 104};
    const Titles titlesSound = {"left", "right"};
    BinoutBuilder b = Family();
    b.Ints("/nodout/metadata/legend_ids", {102, 104});
    b.Text("/nodout/metadata/legend", "left    right   ");
    OpenFamily f(b);
    f.reader.reset();
    const std::vector<std::uint8_t> intact = ReadFileBytes(f.members[0]);
    const std::vector<ZqdaEntry> entries = LocateEntries(intact);
    std::vector<double> times, values;
    for (int s = 1; s <= kStates; ++s) {
        times.push_back(BinoutPlantedTime(s));
        values.push_back(BinoutPlanted(s, 1, 0));
    }
    struct Case {
        const char* what;
        const char* directory;  // whose path in the table is renamed ("" none)
        std::size_t at;         // the byte of its path set to 'X'
        bool idsRefused, legendRefused, historyRefused, countRefused, componentsRefused;
    } cases[] = {
        {"intact", "", 0, false, false, false, false, false},
        // A branch that lacks what every branch holds (its first state, "metadata", states 1..its
        // count) refuses every list; one state renamed in the middle leaves a gap its histories find.
        {"the first state, named by the table's absolute path", "/nodout/d000001", 9, true, true, true, true, true},
        {"state 4 alone (../dX00004)", "/nodout/d000004", 4, false, false, true, false, false},
        {"the step out of state 6 (..Xd000007): states 7 on and metadata land inside state 6", "/nodout/d000007", 2,
         true, true, true, true, true},
        {"metadata (../metaXata)", "/nodout/metadata", 7, true, true, true, true, true},
    };
    Titles componentsSound;
    {
        BinoutReader r(f.members[0].c_str());
        ASSERT_TRUE(r.SetBranch("/nodout"));
        BinoutStringArray names;
        ASSERT_TRUE(r.GetComponent(names));
        componentsSound = TextList(names);
        ASSERT_FALSE(componentsSound.empty());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = intact;
        if (*c.directory) {
            const ZqdaEntry& cd = FindEntry(entries, c.directory, 2, true);
            ASSERT_LT(c.at, cd.record.text.size());
            bytes[cd.record.offset + 9 + c.at] = 'X';  // after the record's length and kind
        }
        WriteFileBytes(f.members[0], bytes);
        // A family left without any branch (its only branch lost "metadata") is no binout family:
        // the constructor refuses it as IsValid does, and with it every list.
        if (!BinoutReader::IsValid(f.members[0].c_str())) {
            EXPECT_TRUE(c.idsRefused && c.legendRefused && c.historyRefused && c.countRefused && c.componentsRefused);
            EXPECT_THROW(BinoutReader r(f.members[0].c_str()), BinoutException);
            continue;
        }
        const Answers a = Ask(f.members[0]);
        EXPECT_EQ(a.idsOk, !c.idsRefused);
        EXPECT_EQ(a.ids, c.idsRefused ? Ids{7} : ids);
        EXPECT_EQ(a.xOk, !c.historyRefused);
        EXPECT_EQ(a.x, c.historyRefused ? std::vector<double>{} : times);
        EXPECT_EQ(a.yOk, !c.historyRefused);
        EXPECT_EQ(a.y, c.historyRefused ? std::vector<double>{} : values);
        BinoutReader r(f.members[0].c_str());
        ASSERT_TRUE(r.SetBranch("/nodout"));
        std::vector<unsigned int> legendIds{9};
        std::vector<std::string> titles{"kept"};
        EXPECT_EQ(r.GetLegend(legendIds, titles), !c.legendRefused);
        EXPECT_EQ(legendIds, c.legendRefused ? Ids{9} : legendIdsSound);
        EXPECT_EQ(titles, c.legendRefused ? Titles{"kept"} : titlesSound);
        BinoutStringArray components;
        EXPECT_EQ(r.GetComponent(components), !c.componentsRefused);
        EXPECT_EQ(TextList(components), c.componentsRefused ? Titles{} : componentsSound);
        // The typed state count: the branch's states, or a refusal that writes nothing.
        int count = -1;
        EXPECT_EQ(r.GetData(BINOUT_NODOUT_STATE_NUM, reinterpret_cast<char*>(&count), BINOUT_Parameter{}),
                  !c.countRefused);
        EXPECT_EQ(count, c.countRefused ? -1 : kStates);
    }
}

namespace {

// What a branch answers of its states, through the navigation calls and the typed query.
struct StateAnswers {
    bool branch = false;
    bool idsOk = false, xOk = false, yOk = false, typedXOk = false, typedYOk = false, countOk = false;
    std::vector<unsigned int> ids{7};
    std::vector<double> x{-1.5}, y{-1.5}, typedX{-1.5}, typedY{-1.5};
    int count = -7;
};

StateAnswers AskStates(const std::string& path, const char* branch, const char* component, int timeType,
                       int historyType, int countType) {
    StateAnswers a;
    BinoutReader r(path.c_str());
    if (!(a.branch = r.SetBranch(branch))) return a;
    a.idsOk = r.GetId(a.ids);
    a.xOk = r.GetXArray(a.x);
    r.SetIdIndex(1);
    r.SetComponent(component);
    a.yOk = r.GetYArray(a.y);
    BINOUT_Parameter p{};
    p.id = 102;
    a.typedXOk = r.GetData(static_cast<BINOUT_DataType>(timeType), reinterpret_cast<char*>(&a.typedX), p);
    a.typedYOk = r.GetData(static_cast<BINOUT_DataType>(historyType), reinterpret_cast<char*>(&a.typedY), p);
    a.countOk = r.GetData(static_cast<BINOUT_DataType>(countType), reinterpret_cast<char*>(&a.count), p);
    return a;
}

// The answers of a branch of `states` states and ids 101..104: whole, or (refused) every list of
// its states refused with the caller's lists as they were. Its ids lie in the first member and
// stay answered unless `idsRefused` (a branch whose states are not 1..its count refuses them too).
void ExpectStates(const StateAnswers& a, int states, int component, bool refused, bool idsRefused = false) {
    std::vector<double> times, values;
    for (int s = 1; s <= states; ++s) {
        times.push_back(BinoutPlantedTime(s));
        values.push_back(BinoutPlanted(s, 1, component));
    }
    const std::vector<double> kept{-1.5};
    ASSERT_TRUE(a.branch);
    EXPECT_EQ(a.idsOk, !idsRefused);
    const std::vector<unsigned int> ids = {101, 102, 103, 104}, keptIds = {7};
    EXPECT_EQ(a.ids, idsRefused ? keptIds : ids);
    EXPECT_EQ(a.xOk, !refused);
    EXPECT_EQ(a.x, refused ? kept : times);
    EXPECT_EQ(a.yOk, !refused);
    EXPECT_EQ(a.y, refused ? kept : values);
    EXPECT_EQ(a.typedXOk, !refused);
    EXPECT_EQ(a.typedX, refused ? kept : times);
    EXPECT_EQ(a.typedYOk, !refused);
    EXPECT_EQ(a.typedY, refused ? kept : values);
    EXPECT_EQ(a.countOk, !refused);
    EXPECT_EQ(a.count, refused ? -7 : states);
}

BinoutBranchSpec Branch(const char* path, std::vector<std::string> components, int states) {
    BinoutBranchSpec spec;
    spec.path = path;
    spec.ids = {101, 102, 103, 104};
    spec.components = std::move(components);
    spec.states = states;
    return spec;
}

std::uint64_t TableRecordAt(const std::vector<std::uint8_t>& member, const std::string& path, int cmd) {
    return FindEntry(LocateEntries(member), path, cmd, true).record.offset;
}

std::uint64_t FirstTableRecord(const std::vector<std::uint8_t>& member) {
    for (const ZqdaEntry& e : LocateEntries(member))
        if (e.inTable) return e.record.offset;
    ADD_FAILURE() << "no symbol table";
    return member.size();
}

}  // namespace

// The last member of a family damaged so that the states it held are gone from the tree: nothing
// in the branch tells (its states are still 1..its count), but the family keeps the witness, a
// member whose symbol table breaks off or that is no archive at all. Every list of the states of a
// branch whose last state lies in or before that member is refused, never answered short; a
// branch whose states run on past it is answered whole.
TEST(BinoutDamaged, LastMemberLostRefusesTheStatesItMayHaveHeld) {
    constexpr int kSplit = 6;  // states from 6 on lie in the second member
    BinoutBuilder b;
    BinoutBranchSpec nodout = Branch("/nodout", {"x_displacement", "y_displacement"}, kStates);
    nodout.continueAt = kSplit;
    AddBinoutBranch(b, Branch("/gceout", {"x_force"}, 3));
    AddBinoutBranch(b, nodout);
    OpenFamily f(b);
    f.reader.reset();
    ASSERT_EQ(f.members.size(), 2u);
    const std::vector<std::uint8_t> last = ReadFileBytes(f.members[1]);
    const std::uint64_t table = FirstTableRecord(last);
    const std::uint64_t state8 = TableRecordAt(last, "/nodout/d000008/time", 4);
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        const char* what;
        std::function<Bytes(Bytes)> damage;
        bool refused;
    } const cases[] = {
        {"intact", [](Bytes m) { return m; }, false},
        {"cut inside its symbol table", [](Bytes m) { return Bytes(m.begin(), m.end() - 20); }, true},
        {"cut where its symbol table begins",
         [&](Bytes m) { return Bytes(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(table)); }, true},
        {"cut to its header", [](Bytes m) { return Bytes(m.begin(), m.begin() + 8); }, true},
        {"emptied", [](Bytes) { return Bytes(); }, true},
        // States 6 and 7 are listed before the break: the branch holds 1..7, as a shorter run would.
        {"the record-length word of state 8's time damaged in its table",
         [&](Bytes m) {
             PutWord(m, state8, 0x7fffffffffffull);
             return m;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(f.members[1], c.damage(last));
        ExpectStates(AskStates(f.members[0], "/nodout", "x_displacement", BINOUT_NODOUT_TIME,
                               BINOUT_NODOUT_X_DISPLACEMENT, BINOUT_NODOUT_STATE_NUM),
                     kStates, 0, c.refused);
        // A branch that ended in the first member may have gone on in the lost one.
        ExpectStates(AskStates(f.members[0], "/gceout", "x_force", BINOUT_GCEOUT_TIME, BINOUT_GCEOUT_X_FORCE,
                               BINOUT_GCEOUT_STATE_NUM),
                     3, 0, c.refused);
    }
}

namespace {

// Writes `path`'s states from..to of the common form (time, the components at ids 101..104).
void AddStates(BinoutBuilder& b, const char* path, const std::vector<std::string>& components, int from, int to) {
    for (int s = from; s <= to; ++s) {
        const std::string dir = std::string(path) + "/" + BinoutStateName(6, s) + "/";
        b.Reals(dir + "time", {BinoutPlantedTime(s)});
        for (std::size_t c = 0; c < components.size(); ++c) {
            std::vector<double> v;
            for (int p = 0; p < 4; ++p) v.push_back(BinoutPlanted(s, p, static_cast<int>(c)));
            b.Reals(dir + components[c], v);
        }
    }
}

// Three members: "/gceout" whole in the first; "/nodout" 1-4, 5-7 and 8-10 over all three;
// "/secforc" 1-2 in the first and 3-4 in the last; "/matsum" whole in the last.
BinoutBuilder ThreeMemberFamily() {
    BinoutBuilder b;
    const std::vector<long long> ids = {101, 102, 103, 104};
    AddBinoutBranch(b, Branch("/gceout", {"x_force"}, 3));
    b.Ints("/nodout/metadata/ids", ids);
    AddStates(b, "/nodout", {"x_displacement"}, 1, 4);
    b.Ints("/secforc/metadata/ids", ids);
    AddStates(b, "/secforc", {"x_force"}, 1, 2);
    b.NextMember();
    AddStates(b, "/nodout", {"x_displacement"}, 5, 7);
    b.NextMember();
    AddStates(b, "/nodout", {"x_displacement"}, 8, kStates);
    AddStates(b, "/secforc", {"x_force"}, 3, 4);
    AddBinoutBranch(b, Branch("/matsum", {"internal_energy"}, 4));
    return b;
}

struct Asked {
    const char* branch;
    const char* component;
    int time, history, count;
};
const Asked kGceout{"/gceout", "x_force", BINOUT_GCEOUT_TIME, BINOUT_GCEOUT_X_FORCE, BINOUT_GCEOUT_STATE_NUM};
const Asked kNodout{"/nodout", "x_displacement", BINOUT_NODOUT_TIME, BINOUT_NODOUT_X_DISPLACEMENT,
                    BINOUT_NODOUT_STATE_NUM};
const Asked kSecforc{"/secforc", "x_force", BINOUT_SECFORC_TIME, BINOUT_SECFORC_X_FORCE, BINOUT_SECFORC_STATE_NUM};
const Asked kMatsum{"/matsum", "internal_energy", BINOUT_MATSUM_TIME, BINOUT_MATSUM_INTERNAL_ENERGY,
                    BINOUT_MATSUM_STATE_NUM};

StateAnswers AskBranch(const std::string& path, const Asked& a) {
    return AskStates(path, a.branch, a.component, a.time, a.history, a.count);
}

// What a branch answers on a damaged family: its states 1..`states` whole, every list of its
// states refused (`refused`; its ids too where `gap`, a branch whose states are not 1..its count),
// or (`states` 0) no branch at all.
struct Expected {
    int states;
    bool refused, gap;
};

void ExpectBranch(const std::string& path, const Asked& a, const Expected& e) {
    SCOPED_TRACE(a.branch);
    const StateAnswers got = AskBranch(path, a);
    if (e.states == 0) {
        EXPECT_FALSE(got.branch);
        return;
    }
    ExpectStates(got, e.states, 0, e.refused, e.gap);
}

}  // namespace

// A member in the middle whose table breaks off, that is emptied or that is deleted (binout0001
// missing between binout and binout0002): a branch whose states run on past it, 1..its count with
// nothing missing, is sound and answered whole, even where it had states before and after it; one
// that lost states there has a gap and is refused. One whose last state lies in it or before it may
// have gone on there: refused where the member left its witness (a broken table, no archive), but a
// deleted member leaves none (members need not be numbered without gaps), so that branch ends there.
TEST(BinoutDamaged, MiddleMemberLostRefusesOnlyWhatItMayHaveHeld) {
    OpenFamily f(ThreeMemberFamily());
    f.reader.reset();
    ASSERT_EQ(f.members.size(), 3u);
    const std::vector<std::uint8_t> middle = ReadFileBytes(f.members[1]);
    std::vector<std::uint8_t> broken = middle;
    // The table breaks at state 6: state 5 stays listed, 6 and 7 are gone.
    PutWord(broken, TableRecordAt(middle, "/nodout/d000006/time", 4), 0x7fffffffffffull);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool deleted, lost, witnessed;
    } cases[] = {{"intact", middle, false, false, false},
                 {"its table breaks at state 6", broken, false, true, true},
                 {"emptied", {}, false, true, true},
                 {"deleted", {}, true, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.deleted)
            ASSERT_EQ(0, std::remove(f.members[1].c_str()));
        else
            WriteFileBytes(f.members[1], c.bytes);
        ExpectBranch(f.members[0], kNodout, {kStates, c.lost, c.lost});
        ExpectBranch(f.members[0], kGceout, {3, c.witnessed, false});
        ExpectBranch(f.members[0], kSecforc, {4, false, false});
        ExpectBranch(f.members[0], kMatsum, {4, false, false});
        // Opened by the path of the member after the missing one, the family is the same.
        ExpectBranch(f.members[2], kGceout, {3, c.witnessed, false});
    }
}

// What leaves no witness: a member deleted (members need not be numbered without gaps; the last
// one deleted, the family simply ends sooner, as a shorter run would), and a member replaced by
// another run's sound one (no field of a member ties it to its run; a state written again by a
// later member replaces the earlier one, as the archive reads). A branch then answers the states
// the remaining members hold, and one whose states go on after a deleted or replaced member finds
// the gap it left and is refused.
TEST(BinoutDamaged, MembersLostWithoutAWitness) {
    OpenFamily f(ThreeMemberFamily());
    f.reader.reset();
    ASSERT_EQ(f.members.size(), 3u);
    std::vector<std::uint8_t> foreign;
    {
        TempDir other("binout_other");
        BinoutBuilder o;
        AddBinoutBranch(o, Branch("/rcforc", {"x_force"}, 2));
        foreign = ReadFileBytes(o.Write(other.path(), {"binout"}).front());
    }
    const std::vector<std::uint8_t> middle = ReadFileBytes(f.members[1]), last = ReadFileBytes(f.members[2]);
    // The first member deleted takes "metadata" and the first states of the branches that began
    // in it: they lack what every branch holds and refuse their lists (or are gone).
    {
        SCOPED_TRACE("the first member deleted");
        const std::vector<std::uint8_t> first = ReadFileBytes(f.members[0]);
        ASSERT_EQ(0, std::remove(f.members[0].c_str()));
        ExpectBranch(f.members[1], kGceout, {0, false, false});
        ExpectBranch(f.members[1], kNodout, {kStates, true, true});
        ExpectBranch(f.members[1], kSecforc, {4, true, true});
        ExpectBranch(f.members[1], kMatsum, {4, false, false});
        WriteFileBytes(f.members[0], first);
    }
    {
        SCOPED_TRACE("the last member deleted");
        ASSERT_EQ(0, std::remove(f.members[2].c_str()));
        ExpectBranch(f.members[0], kNodout, {7, false, false});
        ExpectBranch(f.members[0], kSecforc, {2, false, false});
        ExpectBranch(f.members[0], kGceout, {3, false, false});
        ExpectBranch(f.members[0], kMatsum, {0, false, false});
        WriteFileBytes(f.members[2], last);
    }
    {
        SCOPED_TRACE("the middle member replaced by another family's");
        WriteFileBytes(f.members[1], foreign);
        ExpectBranch(f.members[0], kNodout, {kStates, true, true});
        ExpectBranch(f.members[0], kGceout, {3, false, false});
        ExpectBranch(f.members[0], kSecforc, {4, false, false});
        ExpectBranch(f.members[0], kMatsum, {4, false, false});
        WriteFileBytes(f.members[1], middle);
    }
    {
        SCOPED_TRACE("the last member replaced by another family's");
        WriteFileBytes(f.members[2], foreign);
        ExpectBranch(f.members[0], kNodout, {7, false, false});
        ExpectBranch(f.members[0], kSecforc, {2, false, false});
        ExpectBranch(f.members[0], kMatsum, {0, false, false});
    }
}

// A member that continues in numbered files ("binout%001", ...): the archive's writer numbers them
// one after another, so one missing between two that remain was deleted. A branch whose last
// state lies before it may have gone on in it and is refused; one that lost states in it has a gap.
TEST(BinoutDamaged, ContinuationFileDeletedInTheMiddle) {
    BinoutBuilder b;
    AddBinoutBranch(b, Branch("/gceout", {"x_force"}, 3));
    AddBinoutBranch(b, Branch("/nodout", {"x_displacement"}, 40));
    AddBinoutBranch(b, Branch("/matsum", {"internal_energy"}, 4));
    TempDir dir("binout");
    const std::string base = b.Write(dir.path(), {"binout"}, 2048).front();
    std::vector<std::string> files;
    for (int k = 1; std::ifstream(base + "%00" + std::to_string(k)).good(); ++k)
        files.push_back(base + "%00" + std::to_string(k));
    ASSERT_GE(files.size(), 3u) << "the builder should have continued the member in several files";
    const auto holds = [](const std::string& file, const std::string& path) {
        const std::vector<ZqdaEntry> entries = LocateEntries(ReadFileBytes(file));
        return std::any_of(entries.begin(), entries.end(),
                           [&](const ZqdaEntry& e) { return e.inTable && e.path.rfind(path, 0) == 0; });
    };
    // "/gceout" ends in the base file, "/nodout" has states in the first numbered file, "/matsum"
    // lies wholly after it.
    ASSERT_TRUE(holds(base, "/gceout/d000003/"));
    ASSERT_TRUE(holds(files[0], "/nodout/d0000"));
    ASSERT_FALSE(holds(base, "/matsum/") || holds(files[0], "/matsum/"));
    ExpectBranch(base, kNodout, {40, false, false});
    ExpectBranch(base, kGceout, {3, false, false});
    ExpectBranch(base, kMatsum, {4, false, false});
    ASSERT_EQ(0, std::remove(files[0].c_str()));
    ExpectBranch(base, kGceout, {3, true, false});
    ExpectBranch(base, kNodout, {40, true, true});
    ExpectBranch(base, kMatsum, {4, false, false});
}
