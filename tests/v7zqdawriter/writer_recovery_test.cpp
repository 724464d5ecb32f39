// A write over an archive that fails or dies at any one of its file steps: once the next open or
// write of the path has run, the old family or the new one is there whole, and nothing of the
// write is left beside it. Links, permission bits and rights as the HDF5 writer treats them.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <zqreader/exceptions.h>
#include <zqreader/zqda.h>

#include "fixtures/child_process.h"
#include "platform/file_steps.h"
#include "v7zqdawriter_cxx/zqda_writer_imp.h"
#include "writer_harness.h"

namespace {

namespace fs = std::filesystem;
using zqtest::ConvertedFamily;
using Files = std::map<std::string, std::string>;

// The archive's members with their bytes.
Files Members(const ConvertedFamily& f) {
    Files out;
    for (const auto& e : fs::directory_iterator(f.dir.path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind("model.zqda", 0) != 0) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[name].assign(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// Entries a write leaves beside its target (its folders and temporaries are hidden).
std::vector<std::string> Hidden(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.') names.push_back(e.path().filename().string());
    return names;
}

// Rollover 1 writes five members, 0 one: the old and the new family differ in their members.
bool Convert(ConvertedFamily& f, std::uint64_t rollover) {
    std::uint64_t& bytes = ZQDAv7WriterImp::RolloverBytes();
    const std::uint64_t saved = bytes;
    if (rollover != 0) bytes = rollover;
    struct Restore {
        std::uint64_t& bytes;
        std::uint64_t saved;
        ~Restore() { bytes = saved; }
    } restore{bytes, saved};
    return f.Convert();
}

// What a failed write threw, or "" when it returned.
std::string ConvertQuietly(ConvertedFamily& f, std::uint64_t rollover, int* code = nullptr) {
    testing::internal::CaptureStderr();
    std::string what;
    try {
        Convert(f, rollover);
    } catch (const ZQDAWriterException& e) {
        what = e.what();
        if (code != nullptr) *code = e.GetCode();
    }
    testing::internal::GetCapturedStderr();
    return what;
}

// The next open of the path: the "v7zqda" reader, or the archive library itself.
void OpenOnce(const ConvertedFamily& f, bool throughReader) {
    if (throughReader) {
        try {
            V7plotReader reader(f.archivePath.c_str(), "v7zqda");
        } catch (const std::exception&) {
        }
        return;
    }
    const int h = zqda_open(f.archivePath.c_str(), ZQDA_READONLY);
    if (h >= 0) zqda_close(h);
}

struct Families {
    Files old, fresh;
};

// The family the writes start from (rollover 1) and the one they write (rollover 0).
Families Reference(ConvertedFamily& f) {
    Families r;
    EXPECT_TRUE(Convert(f, 0));
    r.fresh = Members(f);
    EXPECT_TRUE(Convert(f, 1));
    r.old = Members(f);
    EXPECT_EQ(r.old.size(), 5u);
    EXPECT_EQ(r.fresh.size(), 1u);
    return r;
}

TEST(WriterRecovery, AWriteKilledAtAnyStepLeavesTheOldOrTheNewArchive) {
    ConvertedFamily f;
    const Families ref = Reference(f);
    int oldSeen = 0, newSeen = 0;
    long n = 1;
    for (;; ++n) {
        ASSERT_LT(n, 500) << "the write never ends";
        SCOPED_TRACE("killed at step " + std::to_string(n));
        const zqtest::ChildEnd child = zqtest::RunInChild([&] {
            zqplatform::SetStepFaults({0, false, n});
            return Convert(f, 0) ? 0 : 1;
        });
        ASSERT_TRUE(child.exited);
        if (child.status == 0) break;  // fewer steps than n: the write is whole
        ASSERT_EQ(child.status, zqplatform::kStepExitStatus);
        OpenOnce(f, n % 2 == 0);
        const Files now = Members(f);
        EXPECT_TRUE(now == ref.old || now == ref.fresh) << now.size() << " members";
        oldSeen += now == ref.old;
        newSeen += now == ref.fresh;
        // The next write cleans up what the dead one left, and puts the old family back.
        ASSERT_TRUE(Convert(f, 1));
        EXPECT_EQ(Hidden(f.dir.path()), std::vector<std::string>{});
        ASSERT_TRUE(Members(f) == ref.old);
    }
    EXPECT_GT(oldSeen, 3);
    EXPECT_GT(newSeen, 0);
    EXPECT_TRUE(Members(f) == ref.fresh);
}

TEST(WriterRecovery, AWriteFailingAtAnyStepLeavesTheOldOrTheNewArchive) {
    ConvertedFamily f;
    const Families ref = Reference(f);
    for (bool once : {true, false}) {
        ASSERT_TRUE(Convert(f, 1));
        int failures = 0, kept = 0;
        for (long n = 1;; ++n) {
            ASSERT_LT(n, 500);
            SCOPED_TRACE(std::string(once ? "step " : "every step from ") + std::to_string(n) + " fails");
            zqplatform::SetStepFaults({n, once, 0});
            int code = 0;
            const std::string what = ConvertQuietly(f, 0, &code);
            const long steps = zqplatform::StepsTaken();
            zqplatform::SetStepFaults({});
            if (steps < n) {
                EXPECT_EQ(what, "");
                break;
            }
            if (!what.empty()) {
                ++failures;
                EXPECT_EQ(code, 10) << what;
                // Old members the undo could not put back are named, and are where it says.
                const std::size_t at = what.find("its old members are kept in \"");
                if (at != std::string::npos) {
                    ++kept;
                    const std::size_t from = at + 29;
                    const std::string folder = what.substr(from, what.find('"', from) - from);
                    EXPECT_FALSE(fs::is_empty(folder)) << what;
                }
                // A failure the write could undo leaves the old family as it was at once.
                if (once) EXPECT_TRUE(Members(f) == ref.old) << what;
            }
            OpenOnce(f, n % 2 == 1);
            const Files now = Members(f);
            EXPECT_TRUE(now == ref.old || (what.empty() && now == ref.fresh)) << what;
            ASSERT_TRUE(Convert(f, 1));
            EXPECT_EQ(Hidden(f.dir.path()), std::vector<std::string>{});
            ASSERT_TRUE(Members(f) == ref.old);
        }
        EXPECT_GT(failures, 3);
        if (!once) EXPECT_GT(kept, 0);
    }
}

// Folders a write meets beside its target: a live writer's is left alone, a dead one's goes.
TEST(WriterRecovery, TemporariesOfDeadWritersGoAndALiveWritersStay) {
    ConvertedFamily f;
    ASSERT_TRUE(Convert(f, 1));
    const Files old = Members(f);
    // A pid that has just ended, and pid 1, which lives as long as the system.
    const pid_t dead = zqtest::EndedPid();
    const std::string header = "zqda-replace 1\ntarget 10:model.zqda\n";
    auto stage = [&](pid_t pid, const std::string& tag) {
        const std::string folder = f.dir.file(".zqda-write-" + std::to_string(pid) + "-" + tag);
        fs::create_directories(folder + "/n");
        std::ofstream(folder + "/record") << header;
        std::ofstream(folder + "/n/model.zqda") << "half";
        return folder;
    };
    const std::string live = stage(1, "AAAAAA");
    const std::string stale = stage(dead, "BBBBBB");
    // A writer whose pid means nothing here (another pid namespace) holds its record's lock.
    const std::string locked = stage(dead, "DDDDDD");
    zqplatform::WriterLock lock;
    ASSERT_TRUE(lock.Take(locked + "/record"));
    // Another archive's folder is not this write's business.
    const std::string other = f.dir.file(".zqda-write-" + std::to_string(dead) + "-CCCCCC");
    fs::create_directories(other + "/n");
    std::ofstream(other + "/record") << "zqda-replace 1\ntarget 5:other\n";
    ASSERT_TRUE(Convert(f, 0));
    EXPECT_TRUE(fs::exists(live + "/n/model.zqda"));
    EXPECT_TRUE(fs::exists(locked + "/n/model.zqda"));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(other + "/record"));
    EXPECT_EQ(Members(f).size(), 1u);
}

TEST(WriterRecovery, ALinkIsWrittenThroughAndThePermissionBitsKept) {
    ConvertedFamily f;
    ASSERT_TRUE(Convert(f, 1));
    const std::string real = f.archivePath;
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    const std::string link = f.dir.file("link.zqda");
    ASSERT_EQ(symlink("model.zqda", link.c_str()), 0);
    f.archivePath = link;
    ASSERT_TRUE(Convert(f, 0));
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(real.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(fs::exists(real + "%001")) << "the old family's extra members stay";
    f.archivePath = real;
    EXPECT_EQ(Members(f).size(), 1u);
    EXPECT_EQ(Hidden(f.dir.path()), std::vector<std::string>{});
}

// The checks run as an unprivileged user even when the suite runs as root.
TEST(WriterRecovery, WhatTheCallerMayNotWriteIsRefusedAndKept) {
    ConvertedFamily f;
    ASSERT_TRUE(Convert(f, 1));
    const Files old = Members(f);
    ASSERT_EQ(chmod(f.dir.path().c_str(), 0755), 0);
    // A read-only member in a folder the caller may write.
    zqtest::GiveToUnprivileged(f.dir.path());
    ASSERT_EQ(chmod(f.archivePath.c_str(), 0444), 0);
    auto refused = [&] {
        try {
            f.Convert();
        } catch (const ZQDAWriterException& e) {
            return e.GetCode() == 10 ? 0 : 2;
        } catch (...) {
            return 3;
        }
        return 1;
    };
    zqtest::ChildEnd child = zqtest::RunUnprivileged(refused);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_TRUE(Members(f) == old);
    struct stat st;
    ASSERT_EQ(stat(f.archivePath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(Hidden(f.dir.path()), std::vector<std::string>{});
    // A folder the caller may not write.
    ASSERT_EQ(chmod(f.archivePath.c_str(), 0644), 0);
    ASSERT_EQ(chmod(f.dir.path().c_str(), 0555), 0);
    child = zqtest::RunUnprivileged(refused);
    ASSERT_EQ(chmod(f.dir.path().c_str(), 0755), 0);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_TRUE(Members(f) == old);
}

TEST(WriterRecovery, AReaderOfNoKindIsRefusedBeforeAnythingIsPrintedOrMade) {
    zqtest::TempDir dir("zqdawriter_kind");
    V7plotReader reader(dir.file("model.v7p").c_str(), "v7nothing");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::pair<int, std::string> thrown{-1, ""};
    try {
        reader.WriteZqdaFile(dir.file("model.zqda").c_str(), "");
    } catch (const V7plotException& e) {
        thrown = {e.GetCode(), e.what()};
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(thrown, (std::pair<int, std::string>{2, "Undefined file type!"}));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
