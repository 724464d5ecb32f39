// Error codes and reporting of the writing side: invalid and stale handles, refused writes,
// failed writes, zqda_perror texts and the report level.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"
#include "zqda/zqda_model.h"

using zqtest::ParseWriterMember;
using zqtest::ReadFileBytes;
using zqtest::TempDir;
using zqtest::ZqdaWriter;

namespace {

int Errno() { return *_zqda_errno(); }

std::string PerrorText(int code) {
    *_zqda_errno() = code;
    testing::internal::CaptureStderr();
    zqda_perror("x");
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(ZqdaWriteErrors, InvalidAndStaleHandles) {
    TempDir dir;
    const int closed = zqda_open(dir.file("c").c_str(), ZQDA_WRITEONLY);
    ASSERT_GE(closed, 0);
    ASSERT_EQ(zqda_close(closed), 1);
    const int v = 1;
    for (int h : {-1, 9999, closed}) {
        SCOPED_TRACE(h);
        *_zqda_errno() = 0;
        EXPECT_EQ(zqda_write(h, ZQDA_I4, "x", 1, &v), -1);
        EXPECT_EQ(Errno(), 2);
        *_zqda_errno() = 0;
        EXPECT_EQ(zqda_cd(h, "/"), -1);
        EXPECT_EQ(Errno(), 2);
        *_zqda_errno() = 0;
        EXPECT_EQ(zqda_fsize(h), 0u);
        EXPECT_EQ(Errno(), 2);
        *_zqda_errno() = 0;
        EXPECT_EQ(zqda_filenum(h), -1);
        EXPECT_EQ(Errno(), 2);
        *_zqda_errno() = 0;
        EXPECT_EQ(zqda_nextfile(h), -1);
        EXPECT_EQ(Errno(), 2);
        *_zqda_errno() = 0;
        EXPECT_EQ(zqda_setmaxsize(h, 100), -1);
        EXPECT_EQ(Errno(), 2);
        *_zqda_errno() = 0;
        EXPECT_EQ(zqda_flush(h), -1);
        EXPECT_EQ(Errno(), 2);
        *_zqda_errno() = 0;
        EXPECT_EQ(zqda_close(h), -1);  // a second close included
        EXPECT_EQ(Errno(), 13);
    }
}

TEST(ZqdaWriteErrors, BadModeLeavesTheSlotFree) {
    TempDir dir;
    for (int mode : {5, -1}) {
        EXPECT_EQ(zqda_open(dir.file("m").c_str(), mode), -1);
        EXPECT_NE(Errno(), 0);
    }
    const int h = zqda_open(dir.file("m").c_str(), ZQDA_WRITEONLY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(zqda_nextopen(-1), h);  // the refused opens took no slot before it
    zqda_close(h);
}

TEST(ZqdaWriteErrors, OpenFailuresReportTheirCodes) {
    TempDir dir;
    EXPECT_EQ(zqda_open(dir.file("missing/x").c_str(), ZQDA_WRITEONLY), -1);
    EXPECT_EQ(Errno(), 7);
    ASSERT_EQ(zqda_cd(-5, "/"), -1);  // leaves a code that a successful open clears
    const int h = zqda_open(dir.file("ok").c_str(), ZQDA_WRITEONLY);
    EXPECT_EQ(Errno(), 0);
    zqda_close(h);
}

TEST(ZqdaWriteErrors, RefusedWritesWriteNoData) {
    TempDir dir;
    ZqdaWriter w(dir.file("r"), ZQDA_WRITEREAD);
    const int h = w.handle();
    const std::int32_t v[2] = {1, 2};
    w.Write<std::int32_t>("x", ZQDA_I4, {1});
    w.Cd("/d");
    w.Cd("/");
    struct Case {
        int type;
        const char* name;
        int code;
    };
    for (const Case& c :
         {Case{23, "y", 10}, Case{0, "y", 10}, Case{ZQDA_I4, "d", 12}, Case{ZQDA_I4, ".", 12}, Case{ZQDA_I4, "..", 12},
          Case{ZQDA_I4, "d/..", 12}, Case{ZQDA_R4, "x", 12}, Case{ZQDA_I4, "x/y", 12}, Case{ZQDA_I4, "a/", 12}}) {
        SCOPED_TRACE(c.name);
        *_zqda_errno() = 0;
        EXPECT_EQ(zqda_write(h, c.type, c.name, 2, v), -1);
        EXPECT_EQ(Errno(), c.code);
        EXPECT_EQ(zqda::OpenFile(h)->CwdPath(), "/");
    }
    EXPECT_EQ(zqda_write(h, ZQDA_I4, "z", 2, nullptr), -1);
    w.Close();
    int data = 0;
    for (const auto& r : ParseWriterMember(ReadFileBytes(dir.file("r"))))
        if (r.cmd == 3) ++data;
    EXPECT_EQ(data, 1);
}

TEST(ZqdaWriteErrors, EmptyNameNeedsAnOpenVariable) {
    TempDir dir;
    ZqdaWriter w(dir.file("e"));
    const std::int32_t v = 3;
    EXPECT_EQ(zqda_write(w.handle(), ZQDA_I4, "", 1, &v), -1);
    EXPECT_EQ(Errno(), 9);
    w.WriteRaw("x", ZQDA_I4, &v, 1);
    EXPECT_EQ(zqda_write(w.handle(), 0, "", 1, &v), 1);
    w.Flush();
    *_zqda_errno() = 0;
    EXPECT_EQ(zqda_write(w.handle(), 0, "", 1, &v), -1);
    EXPECT_EQ(Errno(), 9);
}

TEST(ZqdaWriteErrors, FailedWritesAreErrors) {
    // A file size limit makes the stream's writes fail part way.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    TempDir dir;
    const int h = zqda_open(dir.file("big").c_str(), ZQDA_WRITEONLY);
    ASSERT_GE(h, 0);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::vector<std::int32_t> block(64 * 1024, 1);
    *_zqda_errno() = 0;
    const long long written = zqda_write(h, ZQDA_I4, "x", block.size(), block.data());
    const int writeCode = Errno();
    const int flushed = zqda_flush(h);
    const int flushCode = Errno();
    const int closed = zqda_close(h);
    const int closeCode = Errno();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    // Buffering decides which call meets the failure first; none of them may report success.
    if (written == -1)
        EXPECT_EQ(writeCode, 5);
    else if (flushed == -1)
        EXPECT_EQ(flushCode, 5);
    else
        EXPECT_EQ(closed == -1 ? closeCode : -1, 13);
    if (closed == -1) zqda_close(h);
}

TEST(ZqdaWriteErrors, PerrorTexts) {
    EXPECT_EQ(PerrorText(0), "x : No error\n");
    EXPECT_EQ(PerrorText(2), "x : Attempt to reopen non-existant file\n");
    EXPECT_EQ(PerrorText(9), "x : Write with empty variable name when\nlast file operation was not a write\n");
    EXPECT_EQ(PerrorText(12),
              "x : Illegal directory change\nMost likely a component in the specified pathalready exists as a\n"
              " variable\n");
    EXPECT_EQ(PerrorText(42), "x : Unknown error 42\n");
    EXPECT_EQ(Errno(), 0);
}

TEST(ZqdaWriteErrors, ReportLevelGatesDiagnostics) {
    const int v = 1;
    testing::internal::CaptureStderr();
    zqda_write(99, ZQDA_I4, "x", 1, &v);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    zqda_setreportlevel(1);
    testing::internal::CaptureStderr();
    zqda_write(99, ZQDA_I4, "x", 1, &v);
    zqda_close(-1);  // never prints
    zqda_setreportlevel(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "zqda_write: invalid handle 99");
    EXPECT_EQ(Errno(), 13);
}

// No path is the caller's mistake: the directory code (7), not 12, which names a path that cannot
// be entered (a variable on the way, the depth limit). The current directory stays.
TEST(ZqdaWriteErrors, NullPathOfCdIsTheDirectoryCode) {
    TempDir dir;
    ZqdaWriter w(dir.file("n"));
    const std::int32_t v = 3;
    w.WriteRaw("/a/x", ZQDA_I4, &v, 1);
    ASSERT_EQ(zqda_cd(w.handle(), "/a"), 1);
    *_zqda_errno() = 0;
    EXPECT_EQ(zqda_cd(w.handle(), nullptr), -1);
    EXPECT_EQ(Errno(), 7);
    EXPECT_EQ(zqda::OpenFile(w.handle())->CwdPath(), "/a");
    *_zqda_errno() = 0;
    EXPECT_EQ(zqda_cd(w.handle(), "x/y"), -1);
    EXPECT_EQ(Errno(), 12);
}

// A step of zqda_nextfile that fails says which file and the system's reason, then that the step
// failed, each on a line of its own: a member that cannot be made (a folder at its name), and the
// member it leaves that cannot be written out (onto a full device). The archive reports the code
// of the failure: a member not made, or a write (never the seek that follows it).
TEST(ZqdaWriteErrors, AFailedNextFileSaysWhyOnLinesOfItsOwn) {
    const struct {
        const char* name;
        bool full;  // else a folder where the next member would go
        int code;
    } cases[] = {{"a member that cannot be made", false, 8}, {"a member that cannot be written out", true, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string base = dir.file("arc");
        const int h = zqda_open(base.c_str(), ZQDA_WRITEONLY);
        ASSERT_GE(h, 0);
        const std::int32_t v = 1;
        ASSERT_EQ(zqda_write(h, ZQDA_I4, "a", 1, &v), 1);
        // Capturing flushes every stream: the variable reaches the file, its table stays pending.
        zqda_setreportlevel(1);
        testing::internal::CaptureStderr();
        if (c.full) {
            const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
            ASSERT_GE(full, 0);
            ASSERT_GE(dup2(full, fileno(zqda::OpenFile(h)->writeStream)), 0);
            close(full);
        } else {
            ASSERT_EQ(mkdir((base + "%001").c_str(), 0755), 0);
        }
        *_zqda_errno() = 0;
        const int next = zqda_nextfile(h);
        const int code = Errno();
        const std::string said = testing::internal::GetCapturedStderr();
        zqda_setreportlevel(0);
        EXPECT_EQ(next, -1);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(said, c.full ? "zqda_writesymboltable: write error on file " + base +
                                     ": No space left on device\nzqda_nextfile: error processing file " + base + "\n"
                               : "zqda_nextfile: error opening file " + base +
                                     "%001: Is a directory\nzqda_nextfile: error processing file " + base + "%001\n");
        zqda_close(h);
    }
}

// Paths an open cannot use say which and why, with the system's reason; the codes and the first
// words stay: a missing folder (7), a link that leads nowhere and a link loop (8).
TEST(ZqdaWriteErrors, AnOpenThatCannotUseItsPathNamesItAndTheReason) {
    TempDir dir;
    ASSERT_EQ(symlink("other/arc", dir.file("dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
    const std::string missing = dir.file("missing");
    const struct {
        std::string path;
        int mode, code;
        std::string said;
    } cases[] = {
        {missing + "/arc", ZQDA_READONLY, 7,
         "read_initialize: Cannot open directory " + missing + ": No such file or directory\n"},
        {missing + "/arc", ZQDA_WRITEONLY, 7,
         "zqda_open: Cannot open directory " + missing + ": No such file or directory\n"},
        {dir.file("dangling"), ZQDA_READONLY, 8,
         "read_initialize: Cannot open file " + dir.file("dangling") + ": No such file or directory\n"},
        {dir.file("dangling"), ZQDA_WRITEONLY, 8,
         "zqda_open: Cannot open file " + dir.file("dangling") + " (a link to \"" + dir.file("other/arc") +
             "\"): No such file or directory\n"},
        {dir.file("loop"), ZQDA_READONLY, 8,
         "read_initialize: Cannot open file " + dir.file("loop") + ": Too many levels of symbolic links\n"},
        {dir.file("loop"), ZQDA_WRITEONLY, 8,
         "zqda_open: Cannot open file " + dir.file("loop") + ": Too many levels of symbolic links\n"},
    };
    zqda_setreportlevel(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + ", mode " + std::to_string(c.mode));
        testing::internal::CaptureStderr();
        *_zqda_errno() = 0;
        const int h = zqda_open(c.path.c_str(), c.mode);
        const int code = Errno();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(h, -1);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(said, c.said);
        if (h >= 0) zqda_close(h);
    }
    zqda_setreportlevel(0);
}
