// What the writer stores, read back through the library: the write-read mode, continuing a family
// (read-write and append modes), families split at a small limit, and redefinitions.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/temp_dir.h"
#include "fixtures/zqda_bytes_builder.h"
#include "fixtures/zqda_writer_fixture.h"
#include "platform/fs.h"

using zqtest::TempDir;
using zqtest::ZqdaWriter;
using Ints = std::vector<std::int32_t>;

namespace {

// Failures come back as one-element vectors with a value of their own, so a failed EXPECT_EQ shows
// which step broke: -999 when the query yields no positive type id, -998 when the read count
// differs from n. Values planted by tests must stay clear of these and of ReadBack's -997.
Ints ReadInts(int h, const std::string& name) {
    int tid = -1;
    size_t n = 0;
    zqda_query(h, name.c_str(), &tid, &n);
    if (tid <= 0) return {-999};
    Ints out(n);
    const long long got = zqda_read(h, ZQDA_I4, name.c_str(), 0, n, out.data());
    if (got != static_cast<long long>(n)) return {-998};
    return out;
}

// Opens a read-only handle of its own, so the answer comes from the stored files and not from what
// a writer's handle still knows. Callers therefore end the writer first.
Ints ReadBack(const std::string& base, const std::string& name) {
    const int h = zqda_open(base.c_str(), ZQDA_READONLY);
    if (h < 0) return {-997};
    Ints v = ReadInts(h, name);
    zqda_close(h);
    return v;
}

}  // namespace

TEST(ZqdaWriteRoundTrip, WriteReadModeKeepsEverythingReadable) {
    TempDir dir;
    ZqdaWriter w(dir.file("wr"), ZQDA_WRITEREAD);
    const int h = w.handle();
    w.Write<std::int32_t>("a/b/x", ZQDA_I4, {1, 2, 3});
    const std::int32_t more[2] = {4, 5};
    // Type 0 with an empty name continues the variable written last, here growing /a/b/x from
    // three elements to five.
    ASSERT_EQ(zqda_write(h, 0, "", 2, more), 2);
    // Reading ends the open variable (its record is closed out first).
    EXPECT_EQ(ReadInts(h, "/a/b/x"), (Ints{1, 2, 3, 4, 5}));
    EXPECT_EQ(zqda_write(h, 0, "", 2, more), -1);
    w.WriteLink("/l", "a/b");
    w.Flush();
    w.Write<std::int32_t>("y", ZQDA_I4, {6});
    EXPECT_EQ(ReadInts(h, "/l/x"), (Ints{1, 2, 3, 4, 5}));
    w.Cd("/l");  // a link to a directory is followed
    EXPECT_STREQ(zqda_getpwd(h), "/a/b");
    EXPECT_EQ(ReadInts(h, "/y"), (Ints{6}));
    w.Close();
    EXPECT_EQ(ReadBack(dir.file("wr"), "/a/b/x"), (Ints{1, 2, 3, 4, 5}));
    EXPECT_EQ(ReadBack(dir.file("wr"), "/y"), (Ints{6}));
}

TEST(ZqdaWriteRoundTrip, SplitFamilyReadsBackWhole) {
    TempDir dir;
    {
        ZqdaWriter w(dir.file("fam"));
        w.SetMaxSize(300);
        for (int s = 0; s < 12; ++s) {
            w.Cd("/state_data/" + std::to_string(s));
            // The round parentheses matter: Ints(20, s) is twenty copies of s, while braces would
            // make a two-element vector.
            w.Write("values", ZQDA_I4, Ints(20, s));
            w.Flush();
        }
        // Written again after a change of member: the newest definition wins.
        w.Write<std::int32_t>("/state_data/0/values", ZQDA_I4, {42});
        w.Close();
    }
    // Twelve states of twenty four-byte integers are 960 bytes of values alone, more than three
    // members of 300 would hold, so at least four files are expected.
    EXPECT_GT(zqplatform::ListFilesWithPrefix(dir.path(), "fam").size(), 3u);
    const int h = zqda_open(dir.file("fam").c_str(), ZQDA_READONLY);
    ASSERT_GE(h, 0);
    for (int s = 1; s < 12; ++s) EXPECT_EQ(ReadInts(h, "/state_data/" + std::to_string(s) + "/values"), Ints(20, s));
    // Exact equality checks the length too: the newer one-element definition must hide all twenty
    // older elements, not just replace the first.
    EXPECT_EQ(ReadInts(h, "/state_data/0/values"), (Ints{42}));
    zqda_close(h);
}

TEST(ZqdaWriteRoundTrip, ReadWriteModeContinuesTheLastMember) {
    TempDir dir;
    {
        ZqdaWriter w(dir.file("c"));
        w.Write<std::int32_t>("/old", ZQDA_I4, {1});
        w.NextFile();
        w.Write<std::int32_t>("/mid", ZQDA_I4, {2});
    }
    {
        ZqdaWriter w(dir.file("c"), ZQDA_READWRITE);
        // Members are numbered from 0 for the base, so NextFile above made member 1 and reopening
        // has to land there.
        EXPECT_EQ(zqda_filenum(w.handle()), 1);
        EXPECT_EQ(ReadInts(w.handle(), "/old"), (Ints{1}));
        w.Write<std::int32_t>("/d/new", ZQDA_I4, {3, 4});
        EXPECT_EQ(ReadInts(w.handle(), "/d/new"), (Ints{3, 4}));
        w.Close();
    }
    // The exact list shows that /d/new went into the existing c%001 and that no third member was
    // begun.
    EXPECT_EQ(zqplatform::ListFilesWithPrefix(dir.path(), "c"), (std::vector<std::string>{"c", "c%001"}));
    EXPECT_EQ(ReadBack(dir.file("c"), "/old"), (Ints{1}));
    EXPECT_EQ(ReadBack(dir.file("c"), "/mid"), (Ints{2}));
    EXPECT_EQ(ReadBack(dir.file("c"), "/d/new"), (Ints{3, 4}));
}

TEST(ZqdaWriteRoundTrip, AppendModeContinuesAndKeepsNoOldVariables) {
    TempDir dir;
    {
        ZqdaWriter w(dir.file("ap"));
        w.Write<std::int32_t>("/x", ZQDA_I4, {1});
    }
    {
        ZqdaWriter w(dir.file("ap"), ZQDA_APPEND);
        int tid = 0;
        size_t n = 0;
        zqda_query(w.handle(), "/x", &tid, &n);
        EXPECT_EQ(tid, -1);  // pruned after reading: only the member and its chain end serve
        w.Write<std::int32_t>("/y", ZQDA_I4, {2});
        w.Close();
    }
    EXPECT_EQ(ReadBack(dir.file("ap"), "/x"), (Ints{1}));
    EXPECT_EQ(ReadBack(dir.file("ap"), "/y"), (Ints{2}));
}

TEST(ZqdaWriteRoundTrip, ForeignLayoutMemberIsLeftAlone) {
    TempDir dir;
    zqtest::ZqdaWidths big;
    big.L = 4;
    big.O = 4;
    big.order = 0;
    const auto member = zqtest::BuildHandMember(big, {zqtest::ZqdaHandVar::Of<std::int32_t>("/", "x", 3, {7, 8})});
    ASSERT_TRUE(member.save(dir.file("f")));
    const std::vector<std::uint8_t> before = zqtest::ReadFileBytes(dir.file("f"));
    {
        ZqdaWriter w(dir.file("f"), ZQDA_READWRITE);
        // Already 1 before anything is written: the writer moves on to a new member at open
        // instead of extending the hand-built base.
        EXPECT_EQ(zqda_filenum(w.handle()), 1);
        w.Write<std::int32_t>("/y", ZQDA_I4, {9});
        w.Close();
    }
    EXPECT_EQ(zqtest::ReadFileBytes(dir.file("f")), before);
    EXPECT_EQ(ReadBack(dir.file("f"), "/x"), (Ints{7, 8}));
    EXPECT_EQ(ReadBack(dir.file("f"), "/y"), (Ints{9}));
}

TEST(ZqdaWriteRoundTrip, LongDirectoryPathsReadBack) {
    // Symbol-table CD records longer than 64 bytes: the writer emits them for deep directories.
    TempDir dir;
    // The directory path is 1+63+1+63+1+40 = 169 characters long. Both variables below share it
    // and differ only in their 63-character names.
    const std::string deep = "/" + std::string(63, 'a') + "/" + std::string(63, 'b') + "/" + std::string(40, 'c');
    {
        ZqdaWriter w(dir.file("long"));
        w.Write<std::int32_t>(deep + "/" + std::string(63, 'v'), ZQDA_I4, {11});
        w.Write<std::int32_t>(deep + "/" + std::string(63, 'w'), ZQDA_I4, {12});
    }
    EXPECT_EQ(ReadBack(dir.file("long"), deep + "/" + std::string(63, 'v')), (Ints{11}));
    EXPECT_EQ(ReadBack(dir.file("long"), deep + "/" + std::string(63, 'w')), (Ints{12}));
}

namespace {

// The buffer is cleared on each pass, so an entry that leaves it empty ends the loop; its 64 bytes
// take a 63-character name and the terminator. A directory that cannot be opened gives an empty
// list.
std::vector<std::string> ListNames(int h, const char* path) {
    std::vector<std::string> names;
    ZQDADir* d = zqda_opendir(h, path);
    if (!d) return names;
    for (;;) {
        char name[64] = "";
        int type = 0, filenum = 0;
        size_t length = 0;
        zqda_readdir(d, name, &type, &length, &filenum);
        if (!name[0]) break;
        names.push_back(name);
    }
    zqda_closedir(d);
    return names;
}

// The number is not padded, so byte order differs from numeric order: component_10 sorts before
// component_2.
std::string Component(int k) { return "component_" + std::to_string(k); }

}  // namespace

// A large directory that two members hold, taken in from their tables at open, then written amid
// (names before, between and after the ones read, in scrambled order) and redefined through the
// same handle: every name is listed once, in byte order, and reads its last definition, before
// and after the archive is closed.
TEST(ZqdaWriteRoundTrip, WritesAmidADirectoryReadFromSeveralMembers) {
    TempDir dir;
    const int n = 600;
    {
        ZqdaWriter w(dir.file("f"));
        w.Cd("/s");
        for (int k = 0; k < 2 * n; k += 2) w.Write<std::int32_t>(Component(k), ZQDA_I4, {k});
        w.NextFile();
        w.Cd("/s");
        for (int k = 0; k < 2 * n; k += 10) w.Write<std::int32_t>(Component(k), ZQDA_I4, {k + 100000});
        w.Close();
    }
    std::map<std::string, std::int32_t> expected;
    // Multiples of 10 were defined again in the second member: component_12 reads 12, but
    // component_20 reads 100020.
    for (int k = 0; k < 2 * n; k += 2) expected[Component(k)] = k % 10 ? k : k + 100000;
    // Holds expected by reference, so each call judges against the writes made so far, and the
    // map's key order is the byte order the listing must have. A failed ASSERT leaves only the
    // lambda, so it ends this check but not the test.
    auto check = [&](int h) {
        std::vector<std::string> names;
        for (const auto& e : expected) names.push_back(e.first);
        EXPECT_EQ(ListNames(h, "/s"), names);
        for (const auto& e : expected) ASSERT_EQ(ReadInts(h, "/s/" + e.first), (Ints{e.second})) << e.first;
    };
    {
        ZqdaWriter w(dir.file("f"), ZQDA_READWRITE);
        check(w.handle());
        w.Cd("/s");
        for (int i = 0; i < n; ++i) {
            // 7919 leaves 119 modulo 600, which shares no factor with 600, so the 600 steps hit
            // 600 different odd numbers: 1, 239, 477 and so on.
            const int k = (i * 7919) % n * 2 + 1;  // every odd number once
            w.Write<std::int32_t>(Component(k), ZQDA_I4, {k});
            expected[Component(k)] = k;
            if (i % 50 == 0) {
                // Steps 0, 50, 100 and so on pick the twelve multiples of 100 from 0 to 1100,
                // names that both older members define. Step 50 gives 1550 % 600 = 350, so
                // component_700 becomes -700.
                const int old = (i * 31) % n * 2;
                w.Write<std::int32_t>(Component(old), ZQDA_I4, {-old});
                expected[Component(old)] = -old;
            }
        }
        w.Write<std::int32_t>("a", ZQDA_I4, {-1});
        w.Write<std::int32_t>("zz", ZQDA_I4, {-2});
        expected["a"] = -1;
        expected["zz"] = -2;
        check(w.handle());
        w.Close();
    }
    const int h = zqda_open(dir.file("f").c_str(), ZQDA_READONLY);
    ASSERT_GE(h, 0);
    check(h);
    zqda_close(h);
}
