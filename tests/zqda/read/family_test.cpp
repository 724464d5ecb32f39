// Families and several bases: which files are members, which definition wins, what a bad or
// broken member does, hand-made members of other widths, and the archive test.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/temp_dir.h"
#include "fixtures/zqda_bytes_builder.h"
#include "fixtures/zqda_writer_fixture.h"
#include "read_helpers.h"

namespace {

using zqreadtest::ClearErr;
using zqreadtest::Err;
using zqreadtest::Reader;
using zqtest::TempDir;
using zqtest::ZqdaBytesBuilder;
using zqtest::ZqdaHandVar;
using zqtest::ZqdaWidths;
using zqtest::ZqdaWriter;

void Copy(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A family of three members: x in each (values 0, 1, 2 by member) and m<k> only in member k.
void WriteFamily(const std::string& base) {
    ZqdaWriter w(base);
    for (int k = 0; k < 3; ++k) {
        if (k) w.NextFile();
        w.Write("x", ZQDA_I4, std::vector<std::int32_t>{k});
        w.Write("m" + std::to_string(k), ZQDA_I4, std::vector<std::int32_t>{10 * k});
    }
    w.Close();
}

TEST(ZqdaFamily, MembersAreMergedAndTheLastDefinitionWins) {
    TempDir dir;
    WriteFamily(dir.file("run"));
    WriteText(dir.file("run%x"), "not a member");
    Copy(dir.file("run%001"), dir.file("RUN%002"));
    Reader r(dir.file("run"));
    ASSERT_GE(r.h(), 0);
    EXPECT_EQ(r.Read<std::int32_t>("x", ZQDA_I4), std::vector<std::int32_t>{2});
    // Reads alternate between members.
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r.Read<std::int32_t>("m" + std::to_string(k), ZQDA_I4), std::vector<std::int32_t>{10 * k});
    int t = 0, num = 7;
    std::size_t n = 0;
    zqda_queryvar(r.h(), "m2", &t, &n, &num);
    EXPECT_EQ(num, 0);
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

template <class T>
ZqdaHandVar Big(const std::string& name, int tid, T value) {
    return ZqdaHandVar::Of("/big", name, tid, std::vector<T>{value});
}

// A table may name a variable again, with its type or another, or take a directory's name; later
// members redefine a large directory a few names or many at a time. Each time the last definition
// wins and the directory lists every name once, in order.
TEST(ZqdaFamily, LaterDefinitionsWinWithinATableAndAcrossMembers) {
    TempDir dir;
    std::vector<ZqdaHandVar> base;
    for (int k = 199; k >= 0; --k) base.push_back(Big("v" + std::to_string(k), ZQDA_I4, std::int32_t{k}));
    base.push_back(ZqdaHandVar::Of("/big/sub", "s", ZQDA_I4, std::vector<std::int32_t>{-1}));
    base.push_back(Big("v7", ZQDA_I4, std::int32_t{1007}));
    base.push_back(Big("v8", ZQDA_R8, 8.5));
    base.push_back(Big("sub", ZQDA_R4, 2.5f));
    base.push_back(Big("v5", ZQDA_R8, 5.5));
    base.push_back(Big("v5", ZQDA_I4, std::int32_t{1005}));
    WriteBytes(dir.file("t"), zqtest::BuildHandMember(ZqdaWidths(), base).bytes());
    WriteBytes(dir.file("t%001"),
               zqtest::BuildHandMember(ZqdaWidths(), {Big("v9", ZQDA_R4, 9.5f), Big("new", ZQDA_I4, std::int32_t{1})})
                   .bytes());
    std::vector<ZqdaHandVar> many;
    for (int k = 100; k < 200; ++k) many.push_back(Big("v" + std::to_string(k), ZQDA_I4, std::int32_t{k + 1000}));
    many.push_back(Big("v150", ZQDA_R4, 150.5f));
    many.push_back(Big("v151", ZQDA_R4, 151.5f));
    many.push_back(Big("v151", ZQDA_I4, std::int32_t{2151}));
    WriteBytes(dir.file("t%002"), zqtest::BuildHandMember(ZqdaWidths(), many).bytes());

    Reader r(dir.file("t"));
    ASSERT_GE(r.h(), 0);
    const struct {
        const char* name;
        int type;
        double value;
    } expected[] = {{"v0", ZQDA_I4, 0},       {"v5", ZQDA_I4, 1005},   {"v7", ZQDA_I4, 1007},
                    {"v8", ZQDA_R8, 8.5},     {"sub", ZQDA_R4, 2.5},   {"v9", ZQDA_R4, 9.5},
                    {"new", ZQDA_I4, 1},      {"v99", ZQDA_I4, 99},    {"v100", ZQDA_I4, 1100},
                    {"v150", ZQDA_R4, 150.5}, {"v151", ZQDA_I4, 2151}, {"v199", ZQDA_I4, 1199}};
    for (const auto& e : expected) {
        const std::string path = std::string("/big/") + e.name;
        EXPECT_EQ(r.Query(path), std::make_pair(e.type, std::size_t{1})) << e.name;
        if (e.type == ZQDA_I4)
            EXPECT_EQ(r.Read<std::int32_t>(path, ZQDA_I4),
                      std::vector<std::int32_t>{static_cast<std::int32_t>(e.value)})
                << e.name;
        else
            EXPECT_EQ(r.Read<double>(path, ZQDA_R8), std::vector<double>{e.value}) << e.name;
    }
    EXPECT_EQ(r.Query("/big/sub/s").first, -1);
    std::vector<std::string> names;
    ZQDADir* d = zqda_opendir(r.h(), "/big");
    ASSERT_NE(d, nullptr);
    for (;;) {
        char name[64] = "";
        int type = 0, filenum = 0;
        std::size_t length = 0;
        zqda_readdir(d, name, &type, &length, &filenum);
        if (!name[0]) break;
        names.push_back(name);
    }
    zqda_closedir(d);
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(names.size(), 202u);
}

TEST(ZqdaFamily, NumberedNamesOfAnyDigitCountBelongToTheFamily) {
    TempDir dir;
    WriteFamily(dir.file("run"));
    // Members renamed to other digit counts are still members, ordered by number.
    ASSERT_EQ(std::rename(dir.file("run%001").c_str(), dir.file("run%7").c_str()), 0);
    ASSERT_EQ(std::rename(dir.file("run%002").c_str(), dir.file("run%0012").c_str()), 0);
    Reader r(dir.file("run"));
    ASSERT_GE(r.h(), 0);
    EXPECT_EQ(r.Read<std::int32_t>("x", ZQDA_I4), std::vector<std::int32_t>{2});
    EXPECT_EQ(r.Read<std::int32_t>("m1", ZQDA_I4), std::vector<std::int32_t>{10});
}

TEST(ZqdaFamily, BrokenMemberIsPassedOverAndItsNodesStayReadable) {
    TempDir dir;
    WriteFamily(dir.file("run"));
    // Member 1 gets a second table whose pointer leads nowhere: its first table stays sound.
    std::vector<std::uint8_t> b = zqtest::ReadFileBytes(dir.file("run%001"));
    const std::uint64_t endField = b.size() - 8;
    const std::uint64_t bogus = b.size() + 1000;
    for (int i = 0; i < 8; ++i) b[endField + i] = static_cast<std::uint8_t>(bogus >> (8 * i));
    std::ofstream(dir.file("run%001"), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    Reader r(dir.file("run"));
    ASSERT_GE(r.h(), 0);
    EXPECT_EQ(Err(), 0);
    EXPECT_EQ(r.Read<std::int32_t>("m2", ZQDA_I4), std::vector<std::int32_t>{20});
    // Entered before the chain broke: still there, and its member record still alive.
    EXPECT_EQ(r.Read<std::int32_t>("m1", ZQDA_I4), std::vector<std::int32_t>{10});
    EXPECT_STREQ(zqda_getbasename(r.h()), "run");
}

TEST(ZqdaFamily, BadBaseHidesItsMembersAndNothingReadIsCode8) {
    TempDir dir;
    WriteFamily(dir.file("run"));
    WriteText(dir.file("run"), "1234567");  // a 7-byte header
    ClearErr();
    EXPECT_EQ(zqda_open(dir.file("run").c_str(), ZQDA_READONLY), -1);
    EXPECT_EQ(Err(), 8);
    EXPECT_EQ(zqda_open(dir.file("missing").c_str(), ZQDA_READONLY), -1);
    EXPECT_EQ(Err(), 8);
    EXPECT_EQ(zqda_open(dir.file("nodir/run").c_str(), ZQDA_READONLY), -1);
    EXPECT_EQ(Err(), 7);
}

void PatchByte(const std::string& path, std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> b = zqtest::ReadFileBytes(path);
    b.at(at) = value;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

TEST(ZqdaFamily, BrokenBaseHidesNeitherItsSoundTablesNorItsMembers) {
    struct Case {
        const char* what;
        bool firstTableSound;
    };
    for (const Case& c : {Case{"first table broken", false}, Case{"last pointer broken", true}}) {
        TempDir dir;
        const std::string base = dir.file("run");
        WriteFamily(base);
        const std::vector<std::uint8_t> bytes = zqtest::ReadFileBytes(base);
        if (c.firstTableSound) {
            // The end record's pointer leads past the file: the table itself is whole.
            PatchByte(base, bytes.size() - 1, 0x7f);
        } else {
            // The first table's BEGINSYMBOLTABLE becomes another kind.
            std::uint64_t table = 0;
            for (int i = 0; i < 8; ++i) table |= static_cast<std::uint64_t>(bytes[17 + i]) << (8 * i);
            PatchByte(base, table + 8, 0x09);
        }
        ClearErr();
        Reader r(base);
        ASSERT_GE(r.h(), 0) << c.what;
        EXPECT_EQ(Err(), 0) << c.what;
        EXPECT_EQ(r.Read<std::int32_t>("m1", ZQDA_I4), (std::vector<std::int32_t>{10})) << c.what;
        EXPECT_EQ(r.Read<std::int32_t>("m2", ZQDA_I4), (std::vector<std::int32_t>{20})) << c.what;
        EXPECT_EQ(r.Read<std::int32_t>("x", ZQDA_I4), (std::vector<std::int32_t>{2})) << c.what;
        EXPECT_EQ(r.Query("m0").first, c.firstTableSound ? ZQDA_I4 : -1) << c.what;
        if (c.firstTableSound) {
            EXPECT_EQ(r.Read<std::int32_t>("m0", ZQDA_I4), (std::vector<std::int32_t>{0})) << c.what;
        }
    }
}

TEST(ZqdaFamily, HandMadeMembersOfOtherWidthsAndOrders) {
    TempDir dir;
    ZqdaWidths be4;
    be4.L = be4.O = 4;
    be4.order = 0;
    const std::vector<std::int32_t> ints = {-5, 70000, 3};
    const std::vector<double> reals = {0.25, -1e10};
    ASSERT_TRUE(
        zqtest::BuildHandMember(be4, {ZqdaHandVar::Of("/", "i", 3, ints), ZqdaHandVar::Of("/deep/er", "r", 10, reals)})
            .save(dir.file("hand")));
    ZqdaWidths odd;
    odd.L = 3;  // no integer type has three bytes
    ASSERT_TRUE(
        zqtest::BuildHandMember(ZqdaWidths(), {ZqdaHandVar::Of("/", "odd", 3, ints)}).save(dir.file("hand%001")));
    {
        std::vector<std::uint8_t> b = zqtest::ReadFileBytes(dir.file("hand%001"));
        b[1] = 3;
        std::ofstream(dir.file("hand%001"), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    }
    Reader r(dir.file("hand"));
    ASSERT_GE(r.h(), 0);
    EXPECT_EQ(r.Read<std::int64_t>("i", ZQDA_I8), (std::vector<std::int64_t>{-5, 70000, 3}));
    EXPECT_EQ(r.Read<std::int16_t>("i", ZQDA_I2), (std::vector<std::int16_t>{-5, 32767, 3}));
    EXPECT_EQ(r.Read<double>("/deep/er/r", ZQDA_R8), reals);
    EXPECT_EQ(r.Read<float>("/deep/er/r", ZQDA_R4), (std::vector<float>{0.25f, -1e10f}));
    EXPECT_EQ(r.Query("odd").first, -1);
}

TEST(ZqdaFamily, OpenManyLaterBaseOverridesEarlierOne) {
    TempDir dir;
    {
        ZqdaWriter a(dir.file("run"));
        a.Write("v", ZQDA_I4, std::vector<std::int32_t>{1});
        a.Write("only_run", ZQDA_I4, std::vector<std::int32_t>{11});
        a.NextFile();
        a.Write("run1", ZQDA_I4, std::vector<std::int32_t>{12});
        a.Close();
    }
    ZqdaWidths be;
    be.order = 0;
    ASSERT_TRUE(zqtest::BuildHandMember(be, {ZqdaHandVar::Of("/", "v", 3, std::vector<std::int32_t>{2})})
                    .save(dir.file("other")));
    const std::string run = dir.file("run"), other = dir.file("other");
    const char* both[] = {run.c_str(), other.c_str()};
    Reader r(zqda_open_many(both, 2));
    ASSERT_GE(r.h(), 0);
    EXPECT_EQ(r.Read<std::int32_t>("v", ZQDA_INT), std::vector<std::int32_t>{2});
    EXPECT_EQ(r.Read<std::int32_t>("only_run", ZQDA_INT), std::vector<std::int32_t>{11});
    EXPECT_EQ(r.Read<std::int32_t>("run1", ZQDA_INT), std::vector<std::int32_t>{12});
    const char* reversed[] = {other.c_str(), run.c_str()};
    Reader r2(zqda_open_many(reversed, 2));
    EXPECT_EQ(r2.Read<std::int32_t>("v", ZQDA_INT), std::vector<std::int32_t>{1});
    EXPECT_EQ(zqda_open_many(both, 0), -1);
    EXPECT_EQ(zqda_open_many(nullptr, 1), -1);
}

// Opens of `folder` itself (not of the files in it) while `run` runs, as the kernel tells them;
// -1 where it cannot watch the folder.
int FolderOpens(const std::string& folder, const std::function<void()>& run) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return -1;
    // Closes are watched too: two opens of the folder in a row would be told as one.
    if (inotify_add_watch(fd, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE | IN_ONLYDIR) < 0) {
        ::close(fd);
        return -1;
    }
    run();
    int opens = 0;
    alignas(inotify_event) char events[1 << 16];
    for (ssize_t n; (n = ::read(fd, events, sizeof events)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            if (e->mask & IN_Q_OVERFLOW) opens = -1;
            // An event of the folder itself names nothing.
            if (opens >= 0 && (e->mask & IN_OPEN) && e->len == 0) ++opens;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    ::close(fd);
    return opens;
}

// However many files an open of several takes, their folder is listed as often: once to read
// them, once to check that what was read still stands. Names that begin with another's ("m1",
// "m10") stay apart, and every file is read.
TEST(ZqdaFamily, OpenManyListsTheFolderAsOftenForAnyNumberOfFiles) {
    std::vector<int> opens;
    for (int count : {3, 300}) {
        TempDir dir;
        std::vector<std::string> paths;
        for (int k = 0; k < count; ++k) {
            paths.push_back(dir.file("m" + std::to_string(k)));
            ASSERT_TRUE(zqtest::BuildHandMember(ZqdaWidths(),
                                                {ZqdaHandVar::Of("/", "v", 3, std::vector<std::int32_t>{k}),
                                                 ZqdaHandVar::Of("/", "only" + std::to_string(k), 3,
                                                                 std::vector<std::int32_t>{100 + k})})
                            .save(paths.back()));
        }
        std::vector<const char*> names;
        for (const std::string& p : paths) names.push_back(p.c_str());
        int h = -1;
        opens.push_back(FolderOpens(dir.path(), [&] { h = zqda_open_many(names.data(), count); }));
        Reader r(h);
        ASSERT_GE(r.h(), 0);
        EXPECT_EQ(r.Read<std::int32_t>("v", ZQDA_INT), std::vector<std::int32_t>{count - 1});
        for (int k : {0, 1, count / 2, count - 1})
            EXPECT_EQ(r.Read<std::int32_t>("only" + std::to_string(k), ZQDA_INT), std::vector<std::int32_t>{100 + k});
    }
    ASSERT_GE(opens.front(), 1);
    EXPECT_LE(opens.front(), 2);
    EXPECT_EQ(opens.back(), opens.front());
}

TEST(ZqdaFamily, ArchiveTest) {
    TempDir dir;
    {
        ZqdaWriter w(dir.file("empty"));
        w.Close();
    }
    EXPECT_EQ(zqtest::ReadFileBytes(dir.file("empty")).size(), 61u);
    WriteFamily(dir.file("fam"));
    WriteText(dir.file("plain"), "hello, this is not an archive at all");
    WriteText(dir.file("seven"), "\x08\x08\x08\x01\x01\x01\x00");
    // A chain pointer that does not lead to a BEGINSYMBOLTABLE.
    std::vector<std::uint8_t> b = zqtest::ReadFileBytes(dir.file("empty"));
    b[17] = 25;
    std::ofstream(dir.file("nobegin"), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    struct Case {
        std::string name;
        int want;
    } cases[] = {{"empty", 1}, {"fam", 1},     {"fam%002", 1}, {"plain", 0},
                 {"seven", 0}, {"nobegin", 0}, {"missing", 0}, {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(zqda_test(dir.file(c.name).c_str()), c.want) << c.name;
    EXPECT_EQ(zqda_test(dir.path().c_str()), 0);
    EXPECT_EQ(zqda_test_aes(dir.file("empty").c_str(), "key"), 1);
}

TEST(ZqdaFamily, ReopenAtATableEndAndTruncate) {
    TempDir dir;
    const std::string base = dir.file("run");
    std::size_t cut = 0;
    {
        ZqdaWriter w(base);
        w.Write("a", ZQDA_I4, std::vector<std::int32_t>{1});
        w.Flush();
        cut = zqda_fsize(w.handle());
        ASSERT_EQ(zqda_filenum(w.handle()), 0);
        w.Write("b", ZQDA_I4, std::vector<std::int32_t>{2});
        w.NextFile();
        w.Write("c", ZQDA_I4, std::vector<std::int32_t>{3});
        w.NextFile();
        w.Close();
    }
    ASSERT_TRUE(Exists(base + "%002"));
    ASSERT_EQ(std::rename((base + "%002").c_str(), (base + "%0002").c_str()), 0);
    // An offset that is not a table end changes nothing.
    ClearErr();
    EXPECT_EQ(zqda_reopen(base.c_str(), 0, cut - 3, ZQDA_APPEND), -1);
    EXPECT_EQ(Err(), 6);
    EXPECT_TRUE(Exists(base + "%001"));
    EXPECT_EQ(zqda_reopen(base.c_str(), 5, 61, ZQDA_APPEND), -1);
    EXPECT_EQ(Err(), 2);
    {
        Reader w(zqda_reopen(base.c_str(), 0, cut, ZQDA_WRITEONLY));
        ASSERT_GE(w.h(), 0);
        EXPECT_EQ(zqda_getmode(w.h()), 1);
        EXPECT_FALSE(Exists(base + "%001"));
        EXPECT_FALSE(Exists(base + "%0002"));
        ASSERT_EQ(zqda_write(w.h(), ZQDA_I4, "d", 1, std::vector<std::int32_t>{4}.data()), 1);
    }
    Reader r(base);
    ASSERT_GE(r.h(), 0);
    EXPECT_EQ(r.Read<std::int32_t>("a", ZQDA_I4), std::vector<std::int32_t>{1});
    EXPECT_EQ(r.Query("b").first, -1);
    EXPECT_EQ(r.Query("c").first, -1);
    EXPECT_EQ(r.Read<std::int32_t>("d", ZQDA_I4), std::vector<std::int32_t>{4});
}

TEST(ZqdaFamily, ReopenOneMemberAndNames) {
    TempDir dir;
    const std::string base = dir.file("run");
    WriteFamily(base);
    {
        Reader r(zqda_reopen(base.c_str(), 1, 0, ZQDA_READONLY));
        ASSERT_GE(r.h(), 0);
        EXPECT_EQ(r.Read<std::int32_t>("x", ZQDA_I4), std::vector<std::int32_t>{1});
        EXPECT_EQ(r.Query("m0").first, -1);
        EXPECT_EQ(zqda_gethandle("run"), r.h());
        EXPECT_EQ(zqda_gethandle("run%001"), r.h());
    }
    {
        // Member 1 continued: the members above it are deleted, the next member is 2 again.
        Reader w(zqda_reopen(base.c_str(), 1, 0, ZQDA_WRITEONLY));
        ASSERT_GE(w.h(), 0);
        EXPECT_FALSE(Exists(base + "%002"));
        EXPECT_EQ(zqda_filenum(w.h()), 1);
        EXPECT_EQ(zqda_nextfile(w.h()), 2);
    }
    Reader r(base);
    ASSERT_GE(r.h(), 0);
    EXPECT_EQ(std::string(zqda_getname(r.h())), base);
    EXPECT_STREQ(zqda_getbasename(r.h()), "run");
    EXPECT_EQ(r.Read<std::int32_t>("m1", ZQDA_I4), std::vector<std::int32_t>{10});
    EXPECT_EQ(zqda_gethandle("run"), r.h());
    EXPECT_EQ(zqda_gethandle("run%001"), r.h());  // the member being read
    ClearErr();
    EXPECT_STREQ(zqda_getname(-1), "");
    EXPECT_EQ(Err(), 2);
    // A chosen slot beyond the table grows it; a slot in use is refused without a code.
    Reader far(zqda_fopen(base.c_str(), 0, 0, ZQDA_READONLY, 25));
    EXPECT_EQ(far.h(), 25);
    ClearErr();
    EXPECT_EQ(zqda_fopen(base.c_str(), 0, 0, ZQDA_READONLY, 25), -1);
    EXPECT_EQ(Err(), 0);
    EXPECT_EQ(zqda_nextopen(24), 25);
}

TEST(ZqdaFamily, CutAndContinueAHandMadeBigEndianMember) {
    TempDir dir;
    ZqdaWidths be4;
    be4.L = be4.O = 4;
    be4.order = 0;
    // Two tables: x in the first, y in the second.
    ZqdaBytesBuilder b(be4);
    b.header();
    const std::size_t first = b.symbolTableOffset();
    b.cd("/");
    const std::size_t dx = b.data(3, "x", std::vector<std::int32_t>{-1, 2});
    b.beginTable();
    b.cd("/");
    b.variable("x", 3, dx, 2);
    const std::size_t end1 = b.endTable(first);
    const std::size_t dy = b.data(3, "y", std::vector<std::int32_t>{9});
    b.beginTable();
    b.cd("/");
    b.variable("y", 3, dy, 1);
    b.endTable(end1);
    const std::string base = dir.file("be");
    ASSERT_TRUE(b.save(base));
    {
        Reader r(base);
        ASSERT_GE(r.h(), 0);
        EXPECT_EQ(r.Read<std::int32_t>("y", ZQDA_I4), std::vector<std::int32_t>{9});
    }
    // One byte short of the first table's end is no table end.
    EXPECT_EQ(zqda_reopen(base.c_str(), 0, end1 + 3, ZQDA_APPEND), -1);
    EXPECT_EQ(Err(), 6);
    {
        Reader w(zqda_reopen(base.c_str(), 0, end1 + 4, ZQDA_APPEND));
        ASSERT_GE(w.h(), 0);
        // Not the writer's own layout: new records go to a fresh member.
        ASSERT_EQ(zqda_write(w.h(), ZQDA_I2, "z", 1, std::vector<std::int16_t>{5}.data()), 1);
        EXPECT_EQ(zqda_filenum(w.h()), 1);
    }
    Reader r(base);
    ASSERT_GE(r.h(), 0);
    EXPECT_EQ(r.Read<std::int64_t>("x", ZQDA_I8), (std::vector<std::int64_t>{-1, 2}));
    EXPECT_EQ(r.Query("y").first, -1);
    EXPECT_EQ(r.Read<std::int16_t>("z", ZQDA_I2), std::vector<std::int16_t>{5});
}

}  // namespace

// A read-only archive reads its elements only from the files it opened: a member replaced or
// removed since answers from the file it read (the archive keeps its descriptor), one cut shorter in
// place is refused (code 8) while the member whose stream is open keeps answering its own bytes; a
// family opened again reads the new files. A member only added to since (as its writer adds to the
// last member of a family being written) is the file opened, and answers.
TEST(ZqdaFamily, MembersReplacedSinceTheOpenAnswerTheFilesReadAndThoseCutAreRefused) {
    struct Case {
        const char* what;
        void (*change)(const std::string& member, const std::string& spare);
        bool refused;
    } cases[] = {
        {"replaced by rename",
         [](const std::string& m, const std::string& spare) { ASSERT_EQ(std::rename(spare.c_str(), m.c_str()), 0); },
         false},
        {"cut shorter in place",
         [](const std::string& m, const std::string&) {
             ASSERT_EQ(truncate(m.c_str(), static_cast<off_t>(std::filesystem::file_size(m) - 1)), 0);
         },
         true},
        {"removed", [](const std::string& m, const std::string&) { ASSERT_EQ(std::remove(m.c_str()), 0); }, false},
        {"grown in place",
         [](const std::string& m, const std::string&) { std::ofstream(m, std::ios::binary | std::ios::app) << "more"; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, other;
        WriteFamily(dir.file("run"));
        {
            ZqdaWriter w(other.file("run"));
            for (int k = 0; k < 3; ++k) {
                if (k) w.NextFile();
                w.Write("x", ZQDA_I4, std::vector<std::int32_t>{100 + k});
                w.Write("m" + std::to_string(k), ZQDA_I4, std::vector<std::int32_t>{1000 + k});
            }
            w.Close();
        }
        Reader r(dir.file("run"));
        ASSERT_GE(r.h(), 0);
        EXPECT_EQ(r.Read<std::int32_t>("m0", ZQDA_I4), std::vector<std::int32_t>{0});  // the base's stream is open
        for (const char* member : {"run", "run%001"}) c.change(dir.file(member), other.file(member));
        EXPECT_EQ(r.Read<std::int32_t>("m0", ZQDA_I4), std::vector<std::int32_t>{0});
        if (!c.refused) {
            EXPECT_EQ(r.Read<std::int32_t>("m1", ZQDA_I4), std::vector<std::int32_t>{10});
            EXPECT_EQ(r.Read<std::int32_t>("m0", ZQDA_I4), std::vector<std::int32_t>{0});
            EXPECT_EQ(r.Read<std::int32_t>("m2", ZQDA_I4), std::vector<std::int32_t>{20});
            if (std::string(c.what) == "replaced by rename") {
                Reader again(dir.file("run"));
                EXPECT_EQ(again.Read<std::int32_t>("m1", ZQDA_I4), std::vector<std::int32_t>{1001});
            }
            continue;
        }
        ClearErr();
        EXPECT_EQ(zqda_read(r.h(), ZQDA_I4, "m1", 0, 1, std::vector<std::int32_t>(1).data()), -1);
        EXPECT_EQ(Err(), 8);
        // Once the base's stream has been let go, the base is refused too.
        EXPECT_EQ(zqda_read(r.h(), ZQDA_I4, "m0", 0, 1, std::vector<std::int32_t>(1).data()), -1);
        EXPECT_EQ(r.Read<std::int32_t>("m2", ZQDA_I4), std::vector<std::int32_t>{20});  // unchanged member
    }
}
