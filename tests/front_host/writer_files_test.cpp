// What a host sees of the files a writer leaves, as doc/links-and-locks.md tells it: the lock file's mode
// follows the umask; a replaced file keeps its permission bits, but becomes the writer's, group
// included; another hard link of the old file keeps the old file.

#include <gtest/gtest.h>

#include <zqreader/binout.h>
#include <zqreader/v7plotreader.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "front_host_family.h"
#include "platform/file_steps.h"

namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct stat Stat(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// The three writers, each onto a target name in a folder of the test's.
struct Writers {
    zqtest::TempDir source{"writer_files"};
    std::unique_ptr<V7plotReader> plot;
    Writers() {
        zqtest::WritePlotFamily(zqtest::WriterFamilySpec(), source.file("model"));
        plot = std::make_unique<V7plotReader>(source.file("model").c_str(), "v7plot");
    }
    struct Writer {
        const char* name;
        std::function<bool(const std::string&)> write;
    };
    std::vector<Writer> All() {
        return {
            {"history.txt", [](const std::string& p) { return BinoutReader::Write(p.c_str(), {1.0, 2.0}, {3.0, 4.0}); }},
            {"model.zqda", [this](const std::string& p) { return plot->WriteZqdaFile(p.c_str(), ""); }},
            {"model.h5", [this](const std::string& p) { return plot->WriteHdf5File(p.c_str(), false, false, 0.0f); }},
        };
    }
};

// The lock file seen while a write is held before one of its steps; -1 while there is none.
std::string g_lockPath;
int g_lockMode = -1;
void SeeLock() {
    struct stat st;
    if (lstat(g_lockPath.c_str(), &st) == 0) g_lockMode = static_cast<int>(st.st_mode & 07777);
}

struct UmaskScope {
    explicit UmaskScope(mode_t m) : old(umask(m)) {}
    ~UmaskScope() { umask(old); }
    mode_t old;
};

}  // namespace

// The lock is made 0644 less the writer's umask: under 077 only its user may open it.
TEST(WriterFiles, TheLockFileTakesTheUmask) {
    Writers writers;
    for (const auto& w : writers.All()) {
        SCOPED_TRACE(w.name);
        zqtest::TempDir dir{"writer_files"};
        const std::string target = dir.file(w.name);
        g_lockPath = dir.file(zqplatform::TargetLock::FileName(w.name));
        for (mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
            SCOPED_TRACE(mask);
            const UmaskScope scope(mask);
            std::vector<int> seen;
            // Held before each of its first steps in turn: the lock is there from its first step on.
            for (long step = 1; step <= 4; ++step) {
                g_lockMode = -1;
                zqplatform::StepFaults faults;
                faults.pauseAt = step;
                faults.pause = SeeLock;
                zqplatform::SetStepFaults(faults);
                const bool written = w.write(target);
                zqplatform::SetStepFaults(zqplatform::StepFaults());
                ASSERT_TRUE(written);
                if (g_lockMode >= 0) seen.push_back(g_lockMode);
            }
            ASSERT_FALSE(seen.empty()) << "no step of the write held its lock";
            for (int mode : seen) EXPECT_EQ(mode, static_cast<int>(0644 & ~mask));
            EXPECT_NE(access(g_lockPath.c_str(), F_OK), 0) << "the lock outlived the write";
        }
    }
}

// Replacing a file of another user: the new file has the old one's permission bits, and the
// writer's own user and group (the folder has no set-group-id bit here).
TEST(WriterFiles, AReplacedFileKeepsItsBitsButNotItsOwnerOrGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user to replace";
    Writers writers;
    for (const auto& w : writers.All()) {
        SCOPED_TRACE(w.name);
        zqtest::TempDir dir{"writer_files"};
        const std::string target = dir.file(w.name);
        ASSERT_TRUE(w.write(target));
        ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(target.c_str(), 0640), 0);
        ASSERT_TRUE(w.write(target));
        const struct stat st = Stat(target);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_gid, getegid());
    }
}

// A name is replaced, not the file behind it: another hard link of the old file keeps it, bytes
// and all, and the two names part.
TEST(WriterFiles, AHardLinkKeepsTheOldFileUnderItsOtherName) {
    Writers writers;
    for (const auto& w : writers.All()) {
        SCOPED_TRACE(w.name);
        zqtest::TempDir dir{"writer_files"};
        const std::string target = dir.file(w.name), other = dir.file("kept");
        const std::string old = "old bytes\n";
        std::ofstream(target) << old;
        ASSERT_EQ(link(target.c_str(), other.c_str()), 0);
        ASSERT_TRUE(w.write(target));
        EXPECT_EQ(Contents(other), old);
        EXPECT_NE(Contents(target), old);
        EXPECT_EQ(Stat(other).st_nlink, 1u);
        EXPECT_NE(Stat(other).st_ino, Stat(target).st_ino);
    }
}
