// The lock a write takes beside its target, for both writers: nothing planted at its name hangs a
// writer or a reader of the target, a lock the system refuses ends the write at once with the
// system's reason, and a writer that waits for another says so at the verbose level.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/zqda.h>

#include "fixtures/child_process.h"
#include "fixtures/failure.h"
#include "platform/file_steps.h"
#include "writer_harness.h"

namespace {

namespace fs = std::filesystem;
using zqtest::ConvertedFamily;

struct Writer {
    const char* name;
    std::string base;  // of the target, in the family's folder
    int code;          // of a refusal
    const char* readerKind;
    bool archive;
};

const Writer kWriters[] = {
    {"archive", "model.zqda", 10, "v7zqda", true},
    {"HDF5 export", "model.h5", 2, "v7hdf5", false},
};

std::string Target(const ConvertedFamily& f, const Writer& w) { return f.dir.file(w.base); }

bool Write(ConvertedFamily& f, const Writer& w) {
    const std::string target = Target(f, w);
    return w.archive ? f.plot->WriteZqdaFile(target.c_str(), f.configPath.c_str())
                     : f.plot->WriteHdf5File(target.c_str(), false, false, 0.0f);
}

// The target's files with their bytes.
zqtest::Files Written(const ConvertedFamily& f, const Writer& w) {
    zqtest::Files out;
    for (const auto& e : fs::directory_iterator(f.dir.path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind(w.base, 0) != 0) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[name].assign(std::istreambuf_iterator<char>(in), {});
    }
    return out;
}

// How a child that writes and then reads ended.
enum Outcome { kAsExpected = 0, kWritten = 1, kOtherFailure = 2, kReaderRefused = 3, kLibraryRefused = 4, kSlow = 5 };

// Run in a child with an alarm, so that a hang fails the test rather than holding it: the write
// is refused with the writer's code and `part` in its text, at once, and the readers of the
// target open what was there.
int RefusedAtOnceButReadable(ConvertedFamily& f, const Writer& w, const std::string& part) {
    alarm(20);
    const auto start = std::chrono::steady_clock::now();
    const auto failure = zqtest::FailureOf<V7plotException, ZQDAWriterException>([&] { Write(f, w); });
    if (!failure) return kWritten;
    if (failure->code != w.code || failure->text.find(part) == std::string::npos) return kOtherFailure;
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) return kSlow;
    const std::string target = Target(f, w);
    if (zqtest::FailureOf<std::exception>([&] { V7plotReader reader(target.c_str(), w.readerKind); }))
        return kReaderRefused;
    if (w.archive) {
        const int h = zqda_open(target.c_str(), ZQDA_READONLY);
        if (h < 0) return kLibraryRefused;
        zqda_close(h);
    }
    return kAsExpected;
}

// A FIFO (which anyone who may create a file in the folder can make), a device, a folder or a
// link at the lock's name: refused with a clear text, never opened to wait on, left where it is.
TEST(WriterLock, NothingPlantedAtTheLockNameHangsAWriterOrAReader) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        ConvertedFamily f;
        ASSERT_TRUE(Write(f, w));
        const std::string lock = f.dir.file(zqplatform::TargetLock::FileName(w.base));
        const std::string notRegular = "its writer lock cannot be made: \"" + lock + "\" is not a regular file";
        struct Planted {
            const char* name;
            std::function<int()> plant;
            std::string part;
            mode_t kind;
        } const planted[] = {
            {"a FIFO", [&] { return mkfifo(lock.c_str(), 0666); }, notRegular, S_IFIFO},
            {"a device", [&] { return mknod(lock.c_str(), S_IFCHR | 0666, makedev(1, 3)); }, notRegular, S_IFCHR},
            {"a folder", [&] { return mkdir(lock.c_str(), 0755); }, std::strerror(EISDIR), S_IFDIR},
            {"a link", [&] { return symlink(w.base.c_str(), lock.c_str()); }, std::strerror(ELOOP), S_IFLNK},
        };
        for (const Planted& p : planted) {
            SCOPED_TRACE(p.name);
            const zqtest::Files old = Written(f, w);  // an export's bytes differ from one to the next
            if (p.plant() != 0) {
                // Making a device needs a right the suite may not have.
                EXPECT_EQ(p.kind, S_IFCHR) << std::strerror(errno);
                continue;
            }
            const zqtest::ChildEnd end = zqtest::RunInChild([&] { return RefusedAtOnceButReadable(f, w, p.part); });
            EXPECT_TRUE(end.exited) << "ended by signal " << end.status;
            EXPECT_EQ(end.status, kAsExpected);
            EXPECT_TRUE(Written(f, w) == old);
            struct stat st;
            ASSERT_EQ(lstat(lock.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & S_IFMT, p.kind);
            fs::remove(lock);
            ASSERT_TRUE(Write(f, w));
            EXPECT_EQ(zqtest::Hidden(f.dir.path()), std::vector<std::string>{});
        }
    }
}

// Some network and user-space file systems refuse locks: the write ends at once with the
// system's reason, never tries again, and leaves the target as it was; a reader opens it.
TEST(WriterLock, ALockTheSystemRefusesEndsTheWriteAtOnce) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        ConvertedFamily f;
        ASSERT_TRUE(Write(f, w));
        for (int err : {ENOLCK, EOPNOTSUPP, EIO}) {
            SCOPED_TRACE(std::strerror(err));
            const zqtest::Files old = Written(f, w);
            const zqtest::ChildEnd end = zqtest::RunInChild([&] {
                zqplatform::StepFaults faults;
                faults.lockError = err;
                zqplatform::SetStepFaults(faults);
                return RefusedAtOnceButReadable(f, w, std::string("its writer lock cannot be taken: ") + std::strerror(err));
            });
            EXPECT_TRUE(end.exited) << "ended by signal " << end.status;
            EXPECT_EQ(end.status, kAsExpected);
            EXPECT_TRUE(Written(f, w) == old);
            // The lock file it made stays for the next write, which removes it.
            ASSERT_TRUE(Write(f, w));
            EXPECT_EQ(zqtest::Hidden(f.dir.path()), std::vector<std::string>{});
        }
    }
}

std::mutex g_heardMutex;
std::vector<std::string> g_heard;

void Hear(const char* text, float) {
    const std::lock_guard<std::mutex> hold(g_heardMutex);
    g_heard.emplace_back(text);
}

std::vector<std::string> Heard() {
    const std::lock_guard<std::mutex> hold(g_heardMutex);
    return g_heard;
}

// A writer that finds another writing the target waits for it without limit, and says so at the
// verbose level only, before its own lines.
TEST(WriterLock, AWriterThatWaitsForAnotherSaysSoAtTheVerboseLevel) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        ConvertedFamily f;
        ASSERT_TRUE(Write(f, w));
        f.plot->SetMessageCallback(Hear);
        const std::string note = "waiting for another writer of \"" + Target(f, w) + "\" to finish...\n";
        for (V7P_MessageType level : {V7P_MESSAGE_VERBOSE, V7P_MESSAGE_NORMAL}) {
            SCOPED_TRACE(level == V7P_MESSAGE_VERBOSE ? "verbose" : "normal");
            {
                const std::lock_guard<std::mutex> hold(g_heardMutex);
                g_heard.clear();
            }
            f.plot->SetMessageLevel(level);
            zqplatform::TargetLock other;
            std::string reason;
            ASSERT_TRUE(other.Take(f.dir.path(), w.base, reason)) << reason;
            std::atomic<bool> done{false}, written{false};
            std::thread writer([&] {
                try {
                    written = Write(f, w);
                } catch (...) {
                }
                done = true;
            });
            auto noted = [&] {
                const std::vector<std::string> heard = Heard();
                return !heard.empty() && heard.front() == note;
            };
            // The note comes as soon as the writer waits: at most 20 seconds are given to it.
            for (int i = 0; i < (level == V7P_MESSAGE_VERBOSE ? 2000 : 30) && !noted(); ++i) usleep(10 * 1000);
            EXPECT_EQ(noted(), level == V7P_MESSAGE_VERBOSE);
            EXPECT_FALSE(done) << "the writer did not wait";
            other.Release();
            writer.join();
            EXPECT_TRUE(written);
            const std::vector<std::string> heard = Heard();
            EXPECT_EQ(std::count(heard.begin(), heard.end(), note), level == V7P_MESSAGE_VERBOSE ? 1 : 0);
        }
    }
}

}  // namespace
