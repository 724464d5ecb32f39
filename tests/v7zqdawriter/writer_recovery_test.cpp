// A write over an archive that fails or dies at any one of its file steps: once the next open or
// write of the path has run, the old family or the new one is there whole, and nothing of the
// write is left beside it. Links, permission bits and rights as the HDF5 writer treats them.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <zqreader/exceptions.h>
#include <zqreader/zqda.h>

#include "fixtures/child_process.h"
#include "fixtures/failure.h"
#include "platform/file_steps.h"
#include "zqda/archive_stage.h"
#include "v7zqdawriter_cxx/zqda_writer_imp.h"
#include "writer_harness.h"

namespace {

using zqtest::LiveProcess;

namespace fs = std::filesystem;
using zqtest::ConvertedFamily;
using zqtest::Files;
using zqtest::Hidden;
using zqtest::Members;

// Rollover 1 writes five members, 0 one: the old and the new family differ in their members.
bool Convert(ConvertedFamily& f, std::uint64_t rollover) { return ConvertWithRollover(f, rollover); }

// What a failed write threw, or "" when it returned.
std::string ConvertQuietly(ConvertedFamily& f, std::uint64_t rollover, int* code = nullptr) {
    testing::internal::CaptureStderr();
    const auto failure = zqtest::FailureOf<ZQDAWriterException>([&] { Convert(f, rollover); });
    testing::internal::GetCapturedStderr();
    if (!failure) return "";
    if (code != nullptr) *code = failure->code;
    return failure->text;
}

// The next open of the path: the "v7zqda" reader, or the archive library itself.
void OpenOnce(const ConvertedFamily& f, bool throughReader) {
    if (throughReader) {
        zqtest::FailureOf<std::exception>([&] { V7plotReader reader(f.archivePath.c_str(), "v7zqda"); });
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

// Gives every stage folder a dead writer left the pid of a live process, as if the pid had been
// taken again (or the writer had run in another pid namespace).
void ReusePid(const std::string& dir, int pid) {
    const std::string prefix = ".zqda-write-";
    for (const std::string& name : Hidden(dir)) {
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string tail = name.substr(name.find('-', prefix.size()));
        fs::rename(fs::path(dir) / name, fs::path(dir) / (prefix + std::to_string(pid) + tail));
    }
}

// Stage folders and what is in them are the writer's alone.
void ExpectOwnerOnly(const std::string& dir) {
    for (const std::string& name : Hidden(dir)) {
        struct stat st;
        ASSERT_EQ(lstat((fs::path(dir) / name).c_str(), &st), 0);
        if (S_ISDIR(st.st_mode)) EXPECT_EQ(st.st_mode & 077, 0u) << name;
    }
}

void SetBits(const ConvertedFamily& f, unsigned bits) {
    for (const auto& member : Members(f)) chmod(f.dir.file(member.first).c_str(), bits);
}

// The permission bits the members have.
std::set<unsigned> MemberBits(const ConvertedFamily& f) {
    std::set<unsigned> bits;
    for (const auto& member : Members(f)) {
        struct stat st;
        if (stat(f.dir.file(member.first).c_str(), &st) == 0) bits.insert(st.st_mode & 07777);
    }
    return bits;
}

// Killed at each step, with the pid of the dead writer taken by a live process or not; the next
// open, the next write of another result, and an open after the live process has ended. Both ways:
// five members written over by one, and one by five (the base is then both an old and a new name).
TEST(WriterRecovery, AWriteKilledAtAnyStepLeavesTheOldOrTheNewArchive) {
    ConvertedFamily f;
    const Families ref = Reference(f);
    for (bool grows : {false, true}) {
        SCOPED_TRACE(grows ? "one member written over by five" : "five members written over by one");
        const std::uint64_t from = grows ? 0 : 1, to = grows ? 1 : 0;
        const Files& before = grows ? ref.fresh : ref.old;
        const Files& after = grows ? ref.old : ref.fresh;
        int oldSeen = 0, newSeen = 0;
        bool whole = false;
        for (long n = 1; !whole; ++n) {
            ASSERT_LT(n, 500) << "the write never ends";
            for (bool reused : {false, true}) {
                SCOPED_TRACE("killed at step " + std::to_string(n) + (reused ? ", its pid used again" : ""));
                ASSERT_TRUE(Convert(f, from));
                const zqtest::ChildEnd child = zqtest::RunInChild([&] {
                    zqplatform::SetStepFaults({0, false, n});
                    return Convert(f, to) ? 0 : 1;
                });
                ASSERT_TRUE(child.exited);
                whole = child.status == 0;  // fewer steps than n: the write is whole
                if (whole) break;
                ASSERT_EQ(child.status, zqplatform::kStepExitStatus);
                ExpectOwnerOnly(f.dir.path());
                std::unique_ptr<LiveProcess> live;
                if (reused) {
                    live = std::make_unique<LiveProcess>();
                    ReusePid(f.dir.path(), live->pid);
                }
                OpenOnce(f, n % 2 == 0);
                // The open settled it: the old or the new family whole, nothing beside it.
                const Files now = Members(f);
                EXPECT_TRUE(now == before || now == after) << now.size() << " members";
                EXPECT_EQ(Hidden(f.dir.path()), std::vector<std::string>{});
                oldSeen += now == before;
                newSeen += now == after;
                // A second writer writes its own result whole, whatever the first left.
                ASSERT_TRUE(Convert(f, now == before ? to : from));
                const Files second = Members(f);
                EXPECT_TRUE(second == (now == before ? after : before));
                EXPECT_EQ(Hidden(f.dir.path()), std::vector<std::string>{});
                // Nothing of the dead writer comes back over it later.
                live.reset();
                OpenOnce(f, n % 2 == 1);
                EXPECT_TRUE(Members(f) == second);
            }
        }
        EXPECT_TRUE(Members(f) == after);
        EXPECT_GT(oldSeen, 3);
        EXPECT_GT(newSeen, 0);
    }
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
            // What the failed write kept (old members it could not put back, a clean-up it could
            // not finish) is settled by the next open, whatever pid its folder carries.
            LiveProcess live;
            ReusePid(f.dir.path(), live.pid);
            OpenOnce(f, n % 2 == 1);
            const Files now = Members(f);
            EXPECT_TRUE(now == ref.old || (what.empty() && now == ref.fresh)) << what;
            EXPECT_EQ(Hidden(f.dir.path()), std::vector<std::string>{}) << what;
            ASSERT_TRUE(Convert(f, 1));
            EXPECT_EQ(Hidden(f.dir.path()), std::vector<std::string>{});
            ASSERT_TRUE(Members(f) == ref.old);
        }
        EXPECT_GT(failures, 3);
        if (!once) EXPECT_GT(kept, 0);
    }
}

// Folders a write meets beside its target: whether their writer lives is told by their lock, never
// by the pid in their name. A dead writer's goes, whatever its record holds; another target's
// planned replacement waits for that target's next write or open.
TEST(WriterRecovery, TemporariesOfDeadWritersGoAndALiveWritersStay) {
    ConvertedFamily f;
    ASSERT_TRUE(Convert(f, 1));
    const pid_t dead = zqtest::EndedPid();
    auto stage = [&](pid_t pid, const std::string& tag, const std::string& record) {
        const std::string folder = f.dir.file(".zqda-write-" + std::to_string(pid) + "-" + tag);
        fs::create_directories(folder + "/n");
        std::ofstream(folder + "/record") << record;
        std::ofstream(folder + "/n/model.zqda") << "half";
        return folder;
    };
    const std::string header = "zqda-replace 1\ntarget 10:model.zqda\n";
    const std::string unlockedLivePid = stage(1, "AAAAAA", header);  // pid 1 lives: it proves nothing
    const std::string stale = stage(dead, "BBBBBB", header);
    const std::string empty = stage(dead, "EEEEEE", "");  // killed before the record's first line
    const std::string cut = stage(dead, "FFFFFF", "zqda-replace 1\ntarget 10:model.zq");
    // A live writer (of this or another target) holds its folder's lock.
    const std::string locked = stage(dead, "DDDDDD", "zqda-replace 1\ntarget 5:other\n");
    zqplatform::WriterLock lock;
    ASSERT_TRUE(lock.Take(locked));
    // A dead writer's planned replacement of another archive is that archive's business.
    const std::string other = stage(dead, "CCCCCC", "zqda-replace 1\ntarget 5:other\nold 5:other\nnew 5:other\nend\n");
    ASSERT_TRUE(Convert(f, 0));
    for (const std::string& gone : {unlockedLivePid, stale, empty, cut}) EXPECT_FALSE(fs::exists(gone)) << gone;
    EXPECT_TRUE(fs::exists(locked + "/n/model.zqda"));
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
        const auto failure = zqtest::FailureOf<ZQDAWriterException>([&] { f.Convert(); });
        if (!failure) return 1;
        return failure->code == 10 ? 0 : 2;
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
    const auto failure = zqtest::FailureOf([&] { reader.WriteZqdaFile(dir.file("model.zqda").c_str(), ""); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(failure, (zqtest::Failure{2, "Undefined file type!"}));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}


// The steps a whole write of rollover `rollover` takes.
long StepsOfAWrite(ConvertedFamily& f, std::uint64_t rollover) {
    zqplatform::SetStepFaults({1L << 40, false, 0});
    Convert(f, rollover);
    const long steps = zqplatform::StepsTaken();
    zqplatform::SetStepFaults({});
    return steps;
}

// Two writes of one 0600 archive: the first held at each step of its commit while the second is
// asked. The second waits for the first and then writes whole; the archive is the second's result,
// never a mix of members of both, and its bits are read under the lock, never while the first has
// the old base moved aside.
TEST(WriterRecovery, TwoWritersOfOneArchiveNeverInterleaveNorWidenItsBits) {
    ConvertedFamily f;
    const Families ref = Reference(f);
    const long total = StepsOfAWrite(f, 0);
    ASSERT_TRUE(Convert(f, 1));
    ASSERT_GT(total, 8);
    int baseAside = 0;
    // The last steps: the record, the renames of five old and one new member, the clean-up. Step 1
    // comes before the first writer has its lock: the second would simply go first.
    for (long at = total - 30 > 2 ? total - 30 : 2; at <= total; at += 3) {
        SCOPED_TRACE("the first writer is held at step " + std::to_string(at));
        SetBits(f, 0600);
        zqtest::StepGate held;
        const int first = zqtest::StartInChild([&] {
            zqplatform::SetStepFaults({0, false, 0, at, &zqtest::StepGate::Hold});
            return Convert(f, 0) ? 0 : 1;
        });
        ASSERT_TRUE(held.WaitUntilHeld());
        baseAside += !fs::exists(f.archivePath);
        const int second = zqtest::StartInChild([&] { return Convert(f, 1) ? 0 : 1; });
        usleep(300 * 1000);
        EXPECT_TRUE(zqtest::ChildRunning(second)) << "the second writer did not wait";
        held.Resume();
        const zqtest::ChildEnd a = zqtest::WaitChild(first), b = zqtest::WaitChild(second);
        EXPECT_TRUE(a.exited && a.status == 0);
        EXPECT_TRUE(b.exited && b.status == 0);
        EXPECT_TRUE(Members(f) == ref.old) << Members(f).size() << " members";
        EXPECT_EQ(MemberBits(f), std::set<unsigned>{0600u});
        EXPECT_EQ(Hidden(f.dir.path()), std::vector<std::string>{});
    }
    EXPECT_GT(baseAside, 0) << "no round held the first writer between its renames";
}

// A 0600 archive whose writer was killed at any step, written again at once (no open first):
// the next writer settles the dead one's replace under the lock before it reads the bits, so the
// result is 0600 also where the writer died with the old base moved aside.
TEST(WriterRecovery, AKillAtAnyStepNeverWidensA0600Archive) {
    ConvertedFamily f;
    const Families ref = Reference(f);
    int baseAside = 0;
    bool whole = false;
    for (long n = 1; !whole; ++n) {
        ASSERT_LT(n, 500) << "the write never ends";
        SCOPED_TRACE("killed at step " + std::to_string(n));
        ASSERT_TRUE(Convert(f, 1));
        SetBits(f, 0600);
        const zqtest::ChildEnd child = zqtest::RunInChild([&] {
            zqplatform::SetStepFaults({0, false, n});
            return Convert(f, 0) ? 0 : 1;
        });
        ASSERT_TRUE(child.exited);
        whole = child.status == 0;
        if (whole) break;
        ASSERT_EQ(child.status, zqplatform::kStepExitStatus);
        baseAside += !fs::exists(f.archivePath);
        ASSERT_TRUE(Convert(f, 0));
        EXPECT_TRUE(Members(f) == ref.fresh) << Members(f).size() << " members";
        EXPECT_EQ(MemberBits(f), std::set<unsigned>{0600u});
        EXPECT_EQ(Hidden(f.dir.path()), std::vector<std::string>{});
    }
    EXPECT_GT(baseAside, 0) << "no kill came between the renames";
}

// A writer that stops itself before the step `at`, until it is sent SIGCONT; killed if the test
// ends first.
struct StoppedWriter {
    static void Stop() { raise(SIGSTOP); }
    int pid = -1;
    bool reaped = false;
    StoppedWriter(ConvertedFamily& f, long at) {
        pid = zqtest::StartInChild([&f, at] {
            zqplatform::SetStepFaults({0, false, 0, at, &StoppedWriter::Stop});
            return Convert(f, 0) ? 0 : 1;
        });
    }
    ~StoppedWriter() {
        if (reaped) return;
        kill(pid, SIGKILL);
        zqtest::WaitChild(pid);
    }
    bool WaitUntilStopped() const { return zqtest::WaitUntilStopped(pid); }
    zqtest::ChildEnd Continue() {
        kill(pid, SIGCONT);
        reaped = true;
        return zqtest::WaitChild(pid);
    }
};

// The first step at which a write of rollover 0 over the old family has its base moved aside.
long StepWithTheBaseAside(ConvertedFamily& f, long total) {
    for (long at = total; at > 1 && at > total - 40; --at) {
        zqtest::StepGate held;
        const int writer = zqtest::StartInChild([&] {
            zqplatform::SetStepFaults({0, false, 0, at, &zqtest::StepGate::Hold});
            return Convert(f, 0) ? 0 : 1;
        });
        const bool aside = held.WaitUntilHeld() && !fs::exists(f.archivePath);
        held.Resume();
        zqtest::WaitChild(writer);
        if (!Convert(f, 1)) return 0;
        if (aside) return at;
    }
    return 0;
}

// A writer stopped (SIGSTOP) between the renames of its commit: a reader opened meanwhile waits
// for the commit and reads its result, never "files not found" while the writer goes on soon; it
// waits no longer than its bound while the writer stays stopped; a second writer waits for it
// without limit and then writes whole.
TEST(WriterRecovery, AWriterStoppedInItsCommitHoldsReadersForABoundedTime) {
    ConvertedFamily f;
    const Families ref = Reference(f);
    const long total = StepsOfAWrite(f, 0);
    ASSERT_TRUE(Convert(f, 1));
    const long at = StepWithTheBaseAside(f, total);
    ASSERT_GT(at, 0) << "no step of the commit has the base aside";
    {
        SCOPED_TRACE("the writer goes on while the reader waits");
        StoppedWriter writer(f, at);
        ASSERT_TRUE(writer.WaitUntilStopped());
        ASSERT_FALSE(fs::exists(f.archivePath));
        const int reader = zqtest::StartInChild([&] {
            alarm(60);
            V7plotReader opened(f.archivePath.c_str(), "v7zqda");  // throws when refused
            return Members(f) == ref.fresh ? 0 : 1;
        });
        usleep(300 * 1000);
        EXPECT_TRUE(zqtest::ChildRunning(reader)) << "the reader did not wait for the commit";
        const zqtest::ChildEnd w = writer.Continue(), r = zqtest::WaitChild(reader);
        EXPECT_TRUE(w.exited && w.status == 0);
        EXPECT_TRUE(r.exited && r.status == 0) << (r.exited ? "status " : "signal ") << r.status;
        EXPECT_TRUE(Members(f) == ref.fresh);
    }
    ASSERT_TRUE(Convert(f, 1));
    {
        SCOPED_TRACE("the writer stays stopped");
        StoppedWriter writer(f, at);
        ASSERT_TRUE(writer.WaitUntilStopped());
        for (bool library : {false, true}) {
            const zqtest::ChildEnd r = zqtest::RunInChild([&] {
                alarm(60);
                zqplatform::StepFaults faults;
                faults.commitWaitMs = 400;
                zqplatform::SetStepFaults(faults);
                const auto start = std::chrono::steady_clock::now();
                OpenOnce(f, !library);
                const auto waited = std::chrono::steady_clock::now() - start;
                return waited >= std::chrono::milliseconds(400) && waited < std::chrono::seconds(10) ? 0 : 1;
            });
            EXPECT_TRUE(r.exited && r.status == 0) << (library ? "zqda_open" : "the reader");
        }
        const int second = zqtest::StartInChild([&] { return Convert(f, 1) ? 0 : 1; });
        usleep(300 * 1000);
        EXPECT_TRUE(zqtest::ChildRunning(second)) << "the second writer did not wait";
        const zqtest::ChildEnd w = writer.Continue(), b = zqtest::WaitChild(second);
        EXPECT_TRUE(w.exited && w.status == 0);
        EXPECT_TRUE(b.exited && b.status == 0);
        EXPECT_TRUE(Members(f) == ref.old);
        EXPECT_EQ(Hidden(f.dir.path()), std::vector<std::string>{});
    }
}

// A converter never writes onto the family it reads: the base, a member, a link to the base,
// or an archive whose members would replace the source's. Refused with code 2 before anything
// beside the output is made; the source stays as it was.
TEST(WriterRecovery, TheSourceFamilyIsNeverAnOutput) {
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();
    spec.statesPerMember = 2;  // the base and members 01 and 02
    ConvertedFamily f(spec);
    const std::string member = f.plotPath + "01";
    ASSERT_TRUE(fs::exists(member));
    const std::string link = f.dir.file("link");
    ASSERT_EQ(symlink("model.v7p", link.c_str()), 0);
    auto files = [&] {
        Files out;
        for (const auto& e : fs::directory_iterator(f.dir.path())) {
            std::ifstream in(e.path(), std::ios::binary);
            out[e.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
        }
        return out;
    };
    const Files before = files();
    for (const std::string& target : {f.plotPath, member, link}) {
        SCOPED_TRACE(target);
        for (bool hdf5 : {false, true}) {
            testing::internal::CaptureStderr();
            EXPECT_TRUE(zqtest::FailsContaining(
                [&] {
                    if (hdf5)
                        f.plot->WriteHdf5File(target.c_str(), false, false, 0.0f);
                    else
                        f.plot->WriteZqdaFile(target.c_str(), "");
                },
                2, hdf5 ? "family being exported" : "family being converted"));
            testing::internal::GetCapturedStderr();
            EXPECT_TRUE(files() == before);
        }
    }
    // A name beside the family is no member of it.
    EXPECT_TRUE(f.plot->WriteZqdaFile(f.dir.file("model.v7p.zqda").c_str(), ""));
}

// A configuration that never ends or blocks ends the conversion promptly with code 10, and nothing
// is left of the archive.
TEST(WriterRecovery, AConfigurationThatIsNoRegularFileIsRefusedPromptly) {
    ConvertedFamily f;
    const std::string fifo = f.dir.file("fifo.json");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& config : {std::string("/dev/zero"), fifo}) {
        SCOPED_TRACE(config);
        const zqtest::ChildEnd end = zqtest::RunInChild([&] {
            alarm(20);
            const auto failure = zqtest::FailureOf<ZQDAWriterException>(
                [&] { f.plot->WriteZqdaFile(f.archivePath.c_str(), config.c_str()); });
            if (!failure) return 1;
            return failure->code == 10 ? 0 : 2;
        });
        EXPECT_TRUE(end.exited) << "signal " << end.status;
        EXPECT_EQ(end.status, 0);
        EXPECT_FALSE(fs::exists(f.archivePath));
        EXPECT_EQ(Hidden(f.dir.path()), std::vector<std::string>{});
    }
}

}  // namespace
