// Damaged families: each answer is the sound one or a refusal (false, the caller's list as it
// was), never true with a list shorter than the branch's own counts.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "fixtures/archive_damage.h"
#include "fixtures/zqda_writer_fixture.h"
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
        try {
            a = Ask(sound.members[0]);
        } catch (const BinoutException&) {
            continue;  // nothing left to open
        }
        if (a.xOk) EXPECT_TRUE(prefix(a.x, times));
        if (a.yOk) EXPECT_TRUE(prefix(a.y, values));
        if (a.xOk && a.yOk) EXPECT_EQ(a.x.size(), a.y.size());
    }
    for (std::size_t at = 0; at + 512 <= whole.size(); at += 256) {
        SCOPED_TRACE("zeroed at " + std::to_string(at));
        std::string bytes = whole;
        std::memset(&bytes[at], 0, 512);
        WriteAll(sound.members[0], bytes);
        Answers a;
        try {
            a = Ask(sound.members[0]);
        } catch (const BinoutException&) {
            continue;
        }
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
