// The lock a write takes beside its target, for both writers and the archive library's own write
// modes: nothing planted at its name hangs a writer or a reader of the target, a lock the system
// refuses ends the write at once with the system's reason, a writer that waits for another process's
// says so at the verbose level, and a second writer of a target this process writes is refused.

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
using zqtest::Held;
using zqtest::Put;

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

// Another process that holds a target's lock until Release (or the end of the test).
class LockHeldElsewhere {
public:
    LockHeldElsewhere(const std::string& directory, const std::string& base) {
        if (pipe(taken_) != 0 || pipe(release_) != 0) return;
        pid_ = zqtest::StartInChild([&] {
            close(taken_[0]);
            close(release_[1]);
            zqplatform::TargetLock lock;
            std::string reason;
            char c = lock.Take(directory, base, reason) ? 1 : 0;
            if (write(taken_[1], &c, 1) != 1 || c == 0) return 1;
            return read(release_[0], &c, 1) >= 0 ? 0 : 1;  // until the test lets go, or ends
        });
        close(taken_[1]);
        close(release_[0]);
        taken_[1] = release_[0] = -1;
        char c = 0;
        held_ = read(taken_[0], &c, 1) == 1 && c == 1;
    }
    ~LockHeldElsewhere() {
        Release();
        for (int fd : {taken_[0], taken_[1], release_[0], release_[1]})
            if (fd >= 0) close(fd);
    }
    bool Held() const { return held_; }
    void Release() {
        if (pid_ <= 0) return;
        const char go = 1;
        if (write(release_[1], &go, 1) != 1) ADD_FAILURE() << "the holder was not told to let go";
        close(release_[1]);
        release_[1] = -1;
        zqtest::WaitChild(pid_);
        pid_ = -1;
    }

private:
    int taken_[2] = {-1, -1}, release_[2] = {-1, -1};
    int pid_ = -1;
    bool held_ = false;
};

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
            // In another process: a second writer of this process's target is refused instead.
            LockHeldElsewhere other(f.dir.path(), w.base);
            ASSERT_TRUE(other.Held());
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



// The archive library's write modes take the lock every writer of a target takes: one that finds
// another process writing the archive (through the library, or converting onto it) waits for it
// and then writes, so that what each wrote is there as its mode says, none of it lost in a mix.
TEST(WriterLock, TheArchiveLibrarysWritersWaitForAnotherProcessWritingTheArchive) {
    struct First {
        const char* name;
        bool converts;
        std::vector<std::string> wrote;
    } const firsts[] = {
        {"a handle of the archive library", false, {"/first", "/more"}},
        {"WriteZqdaFile", true, {"/filetype"}},
    };
    struct Second {
        const char* name;
        int mode;          // -1: WriteZqdaFile
        bool keepsFirsts;  // continues what the first wrote
    } const seconds[] = {
        {"zqda_open mode 1", ZQDA_WRITEONLY, false}, {"zqda_open mode 2", ZQDA_READWRITE, true},
        {"zqda_open mode 3", ZQDA_WRITEREAD, false}, {"zqda_open mode 4", ZQDA_APPEND, true},
        {"WriteZqdaFile", -1, false},
    };
    for (const First& first : firsts) {
        for (const Second& second : seconds) {
            SCOPED_TRACE(std::string(first.name) + ", then " + second.name);
            ConvertedFamily f;
            zqtest::StepGate gate;
            const int firstPid = zqtest::StartInChild([&] {
                alarm(60);
                if (first.converts) {
                    // Held once the lock is taken: step 1 takes it.
                    zqplatform::SetStepFaults({0, false, 0, 2, &zqtest::StepGate::Hold});
                    return f.Convert() ? 0 : 1;
                }
                const int h = zqda_open(f.archivePath.c_str(), ZQDA_WRITEONLY);
                if (h < 0 || !Put(h, "/first", 1)) return 1;
                zqtest::StepGate::Hold();
                return Put(h, "/more", 2) && zqda_close(h) == 1 ? 0 : 1;
            });
            ASSERT_TRUE(gate.WaitUntilHeld());
            const int secondPid = zqtest::StartInChild([&] {
                alarm(60);
                if (second.mode < 0) return f.Convert() ? 0 : 1;
                const int h = zqda_open(f.archivePath.c_str(), second.mode);
                return h >= 0 && Put(h, "/second", 3) && zqda_close(h) == 1 ? 0 : 1;
            });
            usleep(300 * 1000);
            EXPECT_TRUE(zqtest::ChildRunning(secondPid)) << "the second writer did not wait";
            gate.Resume();
            const zqtest::ChildEnd a = zqtest::WaitChild(firstPid), b = zqtest::WaitChild(secondPid);
            EXPECT_TRUE(a.exited && a.status == 0);
            EXPECT_TRUE(b.exited && b.status == 0);
            std::vector<std::string> expected;
            if (second.keepsFirsts) expected = first.wrote;
            if (second.mode < 0) expected.push_back("/filetype");
            else expected.push_back("/second");
            std::vector<std::string> names = first.wrote;
            names.push_back("/second");
            if (!first.converts) names.push_back("/filetype");
            std::sort(expected.begin(), expected.end());
            std::sort(names.begin(), names.end());
            EXPECT_EQ(Held(f.archivePath, names), expected);
            EXPECT_EQ(zqtest::Hidden(f.dir.path()), std::vector<std::string>{});
        }
    }
}

std::function<void()> g_inCallback;
bool g_called = false;

// The first message of a write runs the second writer; later ones (the second's own) do nothing.
void RunOnce(const char*, float) {
    if (g_called) return;
    g_called = true;
    g_inCallback();
}

// A second writer of a target this process writes (a host's callback on the writer's own thread,
// which would wait for ever; another handle of the archive library) is refused at once with its
// writer's code, and the first writes whole.
TEST(WriterLock, ASecondWriterOfATargetThisProcessWritesIsRefusedAtOnce) {
    enum Kind { Library, Archive, Export };
    struct Writer {
        const char* name;
        Kind kind;
        int mode;             // of the archive library
        bool member = false;  // writes a member name of the archive: its target too
    };
    const Writer firsts[] = {
        {"a handle of the archive library", Library, ZQDA_WRITEONLY},
        {"WriteZqdaFile, its callback", Archive, 0},
        {"WriteHdf5File, its callback", Export, 0},
    };
    const Writer seconds[] = {
        {"zqda_open mode 1", Library, ZQDA_WRITEONLY}, {"zqda_open mode 2", Library, ZQDA_READWRITE},
        {"zqda_open mode 3", Library, ZQDA_WRITEREAD}, {"zqda_open mode 4", Library, ZQDA_APPEND},
        {"WriteZqdaFile", Archive, 0},                 {"WriteHdf5File", Export, 0},
        {"zqda_open mode 1 of a member name", Library, ZQDA_WRITEONLY, true},
        {"WriteZqdaFile of a member name", Archive, 0, true},
        {"WriteHdf5File of a member name", Export, 0, true},
    };
    // How a child ended.
    enum { kRefused = 0, kSecondWritten = 1, kOtherFailure = 2, kFirstFailed = 3 };
    for (const Writer& first : firsts) {
        for (const Writer& second : seconds) {
            SCOPED_TRACE(std::string(first.name) + ", then " + second.name);
            ConvertedFamily f;
            ASSERT_TRUE(f.Convert());
            const std::string target = f.archivePath;
            const std::string secondTarget = target + (second.member ? "%001" : "");
            const zqtest::ChildEnd end = zqtest::RunInChild([&] {
                alarm(20);
                int outcome = kOtherFailure;
                g_inCallback = [&] {
                    if (second.kind == Library) {
                        const int h = zqda_open(secondTarget.c_str(), second.mode);
                        if (h >= 0) {
                            zqda_close(h);
                            outcome = kSecondWritten;
                        } else if (*_zqda_errno() == 8) {
                            outcome = kRefused;
                        }
                        return;
                    }
                    const auto failure = zqtest::FailureOf<V7plotException, ZQDAWriterException>([&] {
                        if (second.kind == Archive) f.plot->WriteZqdaFile(secondTarget.c_str(), "");
                        else f.plot->WriteHdf5File(secondTarget.c_str(), false, false, 0.0f);
                    });
                    if (!failure) outcome = kSecondWritten;
                    else if (failure->code == (second.kind == Archive ? 10 : 2) &&
                             failure->text.find("this process is writing it already") != std::string::npos)
                        outcome = kRefused;
                };
                g_called = false;
                f.plot->SetMessageCallback(RunOnce);
                bool written = false;
                if (first.kind == Library) {
                    const int h = zqda_open(target.c_str(), first.mode);
                    if (h < 0) return int(kFirstFailed);
                    RunOnce("", 0.0f);
                    written = Put(h, "/first", 1) && zqda_close(h) == 1 && Held(target, {"/first"}).size() == 1;
                } else {
                    const auto failure = zqtest::FailureOf<V7plotException, ZQDAWriterException>([&] {
                        written = first.kind == Archive ? f.plot->WriteZqdaFile(target.c_str(), "")
                                                        : f.plot->WriteHdf5File(target.c_str(), false, false, 0.0f);
                    });
                    written = written && !failure && g_called;
                }
                return written ? outcome : int(kFirstFailed);
            });
            EXPECT_TRUE(end.exited) << "ended by signal " << end.status;
            EXPECT_EQ(end.status, kRefused);
            EXPECT_EQ(zqtest::Hidden(f.dir.path()), std::vector<std::string>{});
        }
    }
}

// A member name of an archive is the archive's target: an export to it from another process
// waits for the archive's writer, then writes.
TEST(WriterLock, AnExportToAMemberNameWaitsForTheArchivesWriter) {
    ConvertedFamily f;
    const std::string member = f.archivePath + "%001";
    zqtest::StepGate gate;
    const int writer = zqtest::StartInChild([&] {
        alarm(60);
        // Held once the lock is taken: step 1 takes it.
        zqplatform::SetStepFaults({0, false, 0, 2, &zqtest::StepGate::Hold});
        return f.Convert() ? 0 : 1;
    });
    ASSERT_TRUE(gate.WaitUntilHeld());
    const int exporter = zqtest::StartInChild([&] {
        alarm(60);
        return f.plot->WriteHdf5File(member.c_str(), false, false, 0.0f) ? 0 : 1;
    });
    usleep(300 * 1000);
    EXPECT_TRUE(zqtest::ChildRunning(exporter)) << "the export did not wait";
    EXPECT_FALSE(fs::exists(member));
    gate.Resume();
    const zqtest::ChildEnd a = zqtest::WaitChild(writer), b = zqtest::WaitChild(exporter);
    EXPECT_TRUE(a.exited && a.status == 0);
    EXPECT_TRUE(b.exited && b.status == 0);
    EXPECT_TRUE(fs::exists(f.archivePath));
    EXPECT_TRUE(fs::exists(member));
    EXPECT_EQ(zqtest::Hidden(f.dir.path()), std::vector<std::string>{});
}

// A target in a folder that does not exist: the refusal names the folder.
TEST(WriterLock, AMissingFolderIsNamed) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        ConvertedFamily f;
        const std::string folder = f.dir.file("absent");
        const std::string target = folder + "/" + w.base;
        EXPECT_TRUE((zqtest::FailsContaining<V7plotException, ZQDAWriterException>(
            [&] {
                if (w.archive) f.plot->WriteZqdaFile(target.c_str(), "");
                else f.plot->WriteHdf5File(target.c_str(), false, false, 0.0f);
            },
            w.code, "its folder \"" + folder + "\" does not exist")));
        EXPECT_FALSE(fs::exists(folder));
    }
}

}  // namespace
