// Every archive the writer completes opens again: directory paths of any length and the deepest
// directory the reader takes, in every writing mode and across members. What the reader could not
// take back is refused before anything is written. A link pruned from the tree gives way to a
// directory of the same name, in the writer's tree and in the reader's.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"
#include "zqda/zqda_format.h"

using zqtest::TempDir;
using zqtest::ZqdaWriter;
using Ints = std::vector<std::int32_t>;

namespace {

int Err() { return *_zqda_errno(); }

Ints Read(int h, const std::string& name) {
    int tid = -1;
    size_t n = 0;
    zqda_query(h, name.c_str(), &tid, &n);
    if (tid != ZQDA_I4) return {-999};
    Ints out(n);
    if (zqda_read(h, ZQDA_I4, name.c_str(), 0, n, out.data()) != static_cast<long long>(n)) return {-998};
    return out;
}

// An absolute path of at least `bytes` bytes, in components of 50 bytes that differ in letter.
std::string LongPath(std::size_t bytes) {
    std::string p;
    for (char c = 'a'; p.size() < bytes; c = c == 'z' ? 'a' : static_cast<char>(c + 1)) p += "/" + std::string(50, c);
    return p;
}

// An absolute path to a directory `depth` levels below the root.
std::string DeepPath(int depth) {
    std::string p;
    for (int i = 0; i < depth; ++i) p += "/d";
    return p;
}

struct Case {
    const char* what;
    std::string dir;
};

std::vector<Case> Cases() {
    return {{"1 KB", LongPath(1024)},
            {"2.5 KB", LongPath(2560)},
            {"10 KB", LongPath(10240)},
            {"deepest", DeepPath(zqda::kMaxDirectoryDepth)}};
}

// Writes through one handle: a root variable, one in the long directory, a change of member, one
// more there by absolute name and one by a relative name after changing into it.
void WriteSet(int h, const std::string& dir, std::int32_t base) {
    const Ints r{base}, v{base + 1, base + 2}, w{base + 3}, u{base + 4};
    ASSERT_EQ(zqda_write(h, ZQDA_I4, "/r", 1, r.data()), 1);
    ASSERT_EQ(zqda_write(h, ZQDA_I4, (dir + "/v").c_str(), 2, v.data()), 2);
    ASSERT_EQ(zqda_flush(h), 0);
    ASSERT_GE(zqda_nextfile(h), 1);
    ASSERT_EQ(zqda_write(h, ZQDA_I4, (dir + "/w").c_str(), 1, w.data()), 1);
    ASSERT_EQ(zqda_cd(h, dir.c_str()), 1);
    ASSERT_EQ(zqda_write(h, ZQDA_I4, "u", 1, u.data()), 1);
    ASSERT_EQ(zqda_cd(h, "/"), 1);
}

void ExpectSet(int h, const std::string& dir, std::int32_t base, const char* what) {
    EXPECT_EQ(Read(h, "/r"), (Ints{base})) << what;
    EXPECT_EQ(Read(h, dir + "/v"), (Ints{base + 1, base + 2})) << what;
    EXPECT_EQ(Read(h, dir + "/w"), (Ints{base + 3})) << what;
    EXPECT_EQ(Read(h, dir + "/u"), (Ints{base + 4})) << what;
}

}  // namespace

TEST(ZqdaLongPaths, EveryWritingModeReadsBack) {
    for (const Case& c : Cases()) {
        TempDir dir;
        const std::string base = dir.file("arch");
        {
            // Mode 1, then mode 0.
            const int h = zqda_open(base.c_str(), ZQDA_WRITEONLY);
            ASSERT_GE(h, 0) << c.what;
            WriteSet(h, c.dir, 100);
            ASSERT_EQ(zqda_close(h), 1) << c.what;
        }
        {
            const int h = zqda_open(base.c_str(), ZQDA_READONLY);
            ASSERT_GE(h, 0) << c.what << " code " << Err();
            ExpectSet(h, c.dir, 100, c.what);
            zqda_close(h);
        }
        {
            // Mode 2 continues the last member.
            const int h = zqda_open(base.c_str(), ZQDA_READWRITE);
            ASSERT_GE(h, 0) << c.what << " code " << Err();
            const Ints x{200};
            ASSERT_EQ(zqda_write(h, ZQDA_I4, (c.dir + "/x2").c_str(), 1, x.data()), 1);
            ASSERT_EQ(zqda_close(h), 1);
        }
        {
            // Mode 4 appends after reading with pruning.
            const int h = zqda_open(base.c_str(), ZQDA_APPEND);
            ASSERT_GE(h, 0) << c.what << " code " << Err();
            ASSERT_GE(zqda_nextfile(h), 1);
            const Ints x{400};
            ASSERT_EQ(zqda_write(h, ZQDA_I4, (c.dir + "/x4").c_str(), 1, x.data()), 1);
            ASSERT_EQ(zqda_close(h), 1);
        }
        const int h = zqda_open(base.c_str(), ZQDA_READONLY);
        ASSERT_GE(h, 0) << c.what << " code " << Err();
        ExpectSet(h, c.dir, 100, c.what);
        EXPECT_EQ(Read(h, c.dir + "/x2"), (Ints{200})) << c.what;
        EXPECT_EQ(Read(h, c.dir + "/x4"), (Ints{400})) << c.what;
        zqda_close(h);
    }
}

TEST(ZqdaLongPaths, WriteReadModeReadsBackBeforeAndAfterClosing) {
    for (const Case& c : Cases()) {
        TempDir dir;
        const std::string base = dir.file("wr");
        const int h = zqda_open(base.c_str(), ZQDA_WRITEREAD);
        ASSERT_GE(h, 0) << c.what;
        WriteSet(h, c.dir, 300);
        ExpectSet(h, c.dir, 300, c.what);
        ASSERT_EQ(zqda_close(h), 1);
        const int again = zqda_open(base.c_str(), ZQDA_READONLY);
        ASSERT_GE(again, 0) << c.what << " code " << Err();
        ExpectSet(again, c.dir, 300, c.what);
        zqda_close(again);
    }
}

TEST(ZqdaLongPaths, TooDeepIsRefusedAndNothingIsWritten) {
    TempDir dir;
    const std::string base = dir.file("deep");
    const std::string deepest = DeepPath(zqda::kMaxDirectoryDepth);
    const int h = zqda_open(base.c_str(), ZQDA_WRITEREAD);
    ASSERT_GE(h, 0);
    const Ints one{1}, two{2};
    ASSERT_EQ(zqda_write(h, ZQDA_I4, (deepest + "/v").c_str(), 1, one.data()), 1);
    ASSERT_EQ(zqda_flush(h), 0);
    const size_t size = zqda_fsize(h);

    ASSERT_EQ(zqda_cd(h, deepest.c_str()), 1);
    *_zqda_errno() = 0;
    EXPECT_EQ(zqda_cd(h, "e"), -1);
    EXPECT_EQ(Err(), 12);
    EXPECT_EQ(std::string(zqda_getpwd(h)), deepest);
    for (const std::string& name : {std::string("e/x"), deepest + "/e/f/x", DeepPath(5000) + "/x"}) {
        *_zqda_errno() = 0;
        EXPECT_EQ(zqda_write(h, ZQDA_I4, name.c_str(), 1, two.data()), -1) << name.size();
        EXPECT_EQ(Err(), 12) << name.size();
    }
    EXPECT_EQ(std::string(zqda_getpwd(h)), deepest);
    // Nothing of the refused paths was made, and nothing reached the file.
    int tid = 0;
    size_t n = 0;
    zqda_query(h, (deepest + "/e").c_str(), &tid, &n);
    EXPECT_EQ(tid, -1);
    zqda_query(h, "/d", &tid, &n);
    EXPECT_EQ(tid, 0);
    EXPECT_EQ(zqda_fsize(h), size);
    ASSERT_EQ(zqda_close(h), 1);

    const int r = zqda_open(base.c_str(), ZQDA_READONLY);
    ASSERT_GE(r, 0) << Err();
    EXPECT_EQ(Read(r, deepest + "/v"), (Ints{1}));
    zqda_close(r);
}

TEST(ZqdaLongPaths, PrunedLinkGivesWayToADirectoryOfItsName) {
    TempDir dir;
    const std::string base = dir.file("links");
    {
        ZqdaWriter w(base);
        w.Write<std::int32_t>("/t/x", ZQDA_I4, {5});
        w.WriteLink("/l", "/t");
        w.Flush();   // mode 1: the link leaves the tree
        w.Cd("/l");  // so this makes a directory where the link was
        w.Write<std::int32_t>("y", ZQDA_I4, {6});
        int tid = 0;
        size_t n = 0;
        zqda_query(w.handle(), "/l", &tid, &n);
        EXPECT_EQ(tid, 0);
        w.Close();
    }
    *_zqda_errno() = 0;
    const int h = zqda_open(base.c_str(), ZQDA_READONLY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(Err(), 0);
    int tid = 0;
    size_t n = 0;
    zqda_lquery(h, "/l", &tid, &n);
    EXPECT_EQ(tid, 0);  // a directory, as the writer saw it
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(Read(h, "/l/y"), (Ints{6}));
    EXPECT_EQ(Read(h, "/t/x"), (Ints{5}));
    EXPECT_EQ(Err(), 0);
    zqda_close(h);
}

TEST(ZqdaLongPaths, LinksIntoLongDirectoriesAreFollowed) {
    TempDir dir;
    const std::string base = dir.file("farlinks");
    const std::string far = LongPath(2560);
    {
        ZqdaWriter w(base);
        w.Write<std::int32_t>(far + "/v", ZQDA_I4, {31, 32});
        w.WriteLink("/abs", far + "/v");
        w.WriteLink(far + "/rel", "v");
        w.WriteLink(far + "/up", std::string("..") + far.substr(far.rfind('/')) + "/v");
        w.Close();
    }
    const int h = zqda_open(base.c_str(), ZQDA_READONLY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(Read(h, "/abs"), (Ints{31, 32}));
    EXPECT_EQ(Read(h, far + "/rel"), (Ints{31, 32}));
    EXPECT_EQ(Read(h, far + "/up"), (Ints{31, 32}));
    zqda_close(h);
}
