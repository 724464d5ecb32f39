// Two users of one group-shared folder write one archive. A write that answered true is never
// undone: a writer that finds a replacement another user's dead writer left halfway (which it
// cannot look into) refuses, naming it, and a recovery puts old files back only where the target
// is still what the dead writer left. Writers who may make the lock file beside the archive and
// writers who may only write the archive in place take turns, whichever comes first.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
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
using zqtest::Files;
using zqtest::Held;
using zqtest::Hidden;
using zqtest::Members;
using zqtest::Put;

constexpr unsigned kGroup = 54320, kFirstUser = 54321, kSecondUser = 54322;

// Where the write under test puts the target, for the step hook below.
std::string g_target;
constexpr int kBaseAside = 42;

// Ends the writer before the step it is about to take once its old base has moved aside (the step
// is then the rename of its new base into place); lets it go on otherwise.
void EndWithTheBaseAside() {
    if (!fs::exists(g_target)) _exit(kBaseAside);
}

// The stage folders beside the target.
std::vector<std::string> Stages(const ConvertedFamily& f) {
    std::vector<std::string> stages;
    for (const std::string& name : Hidden(f.dir.path()))
        if (name.rfind(".zqda-write-", 0) == 0) stages.push_back(f.dir.file(name));
    return stages;
}

// The states a "v7zqda" reader of the target answers; -1 when it cannot be opened.
int StatesRead(const ConvertedFamily& f) {
    int states = -1;
    zqtest::FailureOf<std::exception>([&] {
        V7plotReader reader(f.archivePath.c_str(), "v7zqda");
        states = reader.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    });
    return states;
}

// The archive written with the configuration at `config` ("" for every state): 0 when written.
int Write(ConvertedFamily& f, const std::string& config) {
    const auto failure =
        zqtest::FailureOf<ZQDAWriterException>([&] { f.plot->WriteZqdaFile(f.archivePath.c_str(), config.c_str()); });
    return failure ? 1 : 0;
}

// A write killed as it is about to move its new base into place, with the old base in its stage;
// the first step from `from` on where that holds. True when the write died there.
bool KillEnteringTheSecondRename(const std::function<zqtest::ChildEnd(const std::function<int()>&)>& run,
                                 ConvertedFamily& f, long from, const std::function<bool()>& restoreOld) {
    g_target = f.archivePath;
    for (long at = from; at < from + 80; ++at) {
        const zqtest::ChildEnd end = run([&] {
            zqplatform::SetStepFaults({0, false, 0, at, &EndWithTheBaseAside});
            return Write(f, "");
        });
        if (end.exited && end.status == kBaseAside) return true;
        if (!end.exited || end.status != 0 || !restoreOld()) return false;
    }
    return false;
}

// The steps a whole write of the new archive takes (in a child: the count stays with it).
long StepsOfAWrite(ConvertedFamily& f) {
    int channel[2];
    if (pipe(channel) != 0) return 0;
    zqtest::RunInChild([&] {
        zqplatform::SetStepFaults({1L << 40, false, 0});
        Write(f, "");
        const long steps = zqplatform::StepsTaken();
        return write(channel[1], &steps, sizeof steps) == static_cast<ssize_t>(sizeof steps) ? 0 : 1;
    });
    long steps = 0;
    if (read(channel[0], &steps, sizeof steps) != static_cast<ssize_t>(sizeof steps)) steps = 0;
    close(channel[0]);
    close(channel[1]);
    return steps;
}

TEST(WriterUsers, AWriteThatAnsweredTrueIsNeverUndoneByAnotherUsersDeadWriter) {
    if (!zqtest::CanSwitchUser()) GTEST_SKIP() << "two users need a suite that runs as root to switch to them";
    ConvertedFamily f;
    ASSERT_EQ(chown(f.dir.path().c_str(), 0, kGroup), 0);
    ASSERT_EQ(chmod(f.dir.path().c_str(), 02775), 0);
    f.Config(zqtest::AllOnConfig("", "1"));
    const std::string oneState = f.configPath;
    auto asFirst = [&](const std::function<int()>& body) { return zqtest::RunAsUser(kFirstUser, kGroup, body); };
    auto asSecond = [&](const std::function<int()>& body) { return zqtest::RunAsUser(kSecondUser, kGroup, body); };

    // The old archive (one state) and the new one (every state), each user 1's, 0664 in the group.
    zqtest::ChildEnd end = asFirst([&] { return Write(f, ""); });
    ASSERT_TRUE(end.exited && end.status == 0) << "user 1 could not write the archive (status " << end.status << ")";
    const Files fresh = Members(f);
    auto writeOld = [&] {
        const zqtest::ChildEnd e = asFirst([&] { return Write(f, oneState); });
        return e.exited && e.status == 0;
    };
    ASSERT_TRUE(writeOld());
    const Files old = Members(f);
    ASSERT_EQ(old.size(), 1u);
    ASSERT_FALSE(old == fresh);
    struct stat st;
    ASSERT_EQ(stat(f.archivePath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(st.st_gid, kGroup);

    // User 1's next write dies with the old archive in its owner-only stage.
    const long total = StepsOfAWrite(f);
    ASSERT_GT(total, 10);
    ASSERT_TRUE(writeOld());
    ASSERT_TRUE(KillEnteringTheSecondRename(asFirst, f, total > 40 ? total - 40 : 2, writeOld));
    ASSERT_FALSE(fs::exists(f.archivePath));
    const std::vector<std::string> stages = Stages(f);
    ASSERT_EQ(stages.size(), 1u);
    const std::string stage = stages.front();
    ASSERT_EQ(stat(stage.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kFirstUser);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // User 2 cannot look into it: each writer refuses the target (the writers naming the stage),
    // and leaves everything as it was.
    auto refusedNaming = [&](int code, const std::function<void()>& write) {
        const auto failure = zqtest::FailureOf<V7plotException, ZQDAWriterException>(write);
        if (!failure) return 1;  // written
        return failure->code == code && failure->text.find("\"" + stage + "\"") != std::string::npos ? 0 : 2;
    };
    struct Second {
        const char* name;
        std::function<int()> attempt;  // 0 refused as expected, 1 written, 2 another failure
    } const seconds[] = {
        {"archive", [&] { return refusedNaming(10, [&] { f.plot->WriteZqdaFile(f.archivePath.c_str(), ""); }); }},
        {"HDF5 export",
         [&] {
             return refusedNaming(2, [&] { f.plot->WriteHdf5File(f.archivePath.c_str(), false, false, 0.0f); });
         }},
        {"zqda_open mode 4",
         [&] {
             const int h = zqda_open(f.archivePath.c_str(), ZQDA_APPEND);
             if (h >= 0) zqda_close(h);
             return h >= 0 ? 1 : *_zqda_errno() == 8 ? 0 : 2;
         }},
    };
    for (const Second& s : seconds) {
        SCOPED_TRACE(s.name);
        end = asSecond(s.attempt);
        EXPECT_TRUE(end.exited) << "signal " << end.status;
        EXPECT_EQ(end.status, 0) << (end.status == 1 ? "written" : "another failure");
        EXPECT_FALSE(fs::exists(f.archivePath));
        EXPECT_EQ(Stages(f), stages);
        EXPECT_EQ(Hidden(f.dir.path()).size(), 1u);
    }

    // User 1's next open puts the old archive back; user 2 then writes and reads the new one, and
    // nothing of user 1's dead write comes back over it.
    int states = 0;
    end = asFirst([&] { return StatesRead(f) == 1 ? 0 : 1; });
    EXPECT_TRUE(end.exited && end.status == 0);
    EXPECT_TRUE(Members(f) == old);
    EXPECT_EQ(Hidden(f.dir.path()), std::vector<std::string>{});
    end = asSecond([&] { return Write(f, "") == 0 && StatesRead(f) == 4 ? 0 : 1; });
    EXPECT_TRUE(end.exited && end.status == 0);
    end = asFirst([&] {
        states = StatesRead(f);
        return states == 4 ? 0 : 1;
    });
    EXPECT_TRUE(end.exited && end.status == 0);
    EXPECT_TRUE(Members(f) == fresh);
    EXPECT_EQ(Hidden(f.dir.path()), std::vector<std::string>{});
}

// A write killed with the old archive in its stage, after which something else stands at the
// target (or nothing does): the next open puts the old archive back only over nothing, and never
// over what another program put there since.
TEST(WriterUsers, ARecoveryPutsTheOldArchiveBackOnlyWhereTheDeadWriterLeftTheTarget) {
    struct Case {
        const char* what;
        bool replaced;
    };
    for (const Case& c : {Case{"nothing stands at the target", false}, Case{"another program wrote it", true}}) {
        SCOPED_TRACE(c.what);
        ConvertedFamily f;
        ASSERT_EQ(Write(f, ""), 0);
        f.Config(zqtest::AllOnConfig("", "1"));
        const std::string oneState = f.configPath;
        auto writeOld = [&] { return Write(f, oneState) == 0; };
        ASSERT_TRUE(writeOld());
        const Files old = Members(f);
        const long total = StepsOfAWrite(f);
        ASSERT_GT(total, 10);
        ASSERT_TRUE(writeOld());
        ASSERT_TRUE(KillEnteringTheSecondRename(zqtest::RunInChild, f, total > 40 ? total - 40 : 2, writeOld));
        ASSERT_FALSE(fs::exists(f.archivePath));
        ASSERT_EQ(Stages(f).size(), 1u);
        Files expected = old;
        if (c.replaced) {
            const std::string other = f.dir.file("other");
            std::ofstream(other) << "another program's result";
            ASSERT_EQ(std::rename(other.c_str(), f.archivePath.c_str()), 0);
            expected = Members(f);
        }
        zqtest::FailureOf<std::exception>([&] { V7plotReader reader(f.archivePath.c_str(), "v7zqda"); });
        EXPECT_TRUE(Members(f) == expected);
        EXPECT_EQ(Hidden(f.dir.path()), std::vector<std::string>{});
    }
}

// The folder is its owner's (user 1) alone to write; the archive is writable by the group, so
// user 2 may write it in place but make no file beside it (no lock file either). One of them holds
// the archive open for writing; the other's write waits for it, then writes: nothing that either
// wrote and was answered true is lost in a mix.
TEST(WriterUsers, AWriterWhoCannotMakeTheLockFileTakesTurnsWithOneWhoCan) {
    if (!zqtest::CanSwitchUser()) GTEST_SKIP() << "two users need a suite that runs as root to switch to them";
    enum Kind { kLibrary, kConverter };
    struct Writer {
        const char* name;
        unsigned user;
        Kind kind;
        int mode;
        bool keeps;  // continues what was there before it
    };
    struct Order {
        Writer first, second;
    };
    const Writer ownerMode2{"the owner, zqda_open mode 2", kFirstUser, kLibrary, ZQDA_READWRITE, true};
    const Writer ownerMode4{"the owner, zqda_open mode 4", kFirstUser, kLibrary, ZQDA_APPEND, true};
    const Writer ownerConverts{"the owner, WriteZqdaFile", kFirstUser, kConverter, 0, false};
    const Writer otherMode1{"user 2, zqda_open mode 1", kSecondUser, kLibrary, ZQDA_WRITEONLY, false};
    const Writer otherMode2{"user 2, zqda_open mode 2", kSecondUser, kLibrary, ZQDA_READWRITE, true};
    const Writer otherMode4{"user 2, zqda_open mode 4", kSecondUser, kLibrary, ZQDA_APPEND, true};
    const Order orders[] = {
        {ownerMode2, otherMode2}, {ownerMode2, otherMode1}, {ownerMode4, otherMode4}, {ownerConverts, otherMode2},
        {otherMode1, ownerMode4}, {otherMode2, ownerMode2}, {otherMode1, ownerConverts},
    };
    for (const Order& o : orders) {
        SCOPED_TRACE(std::string(o.first.name) + ", then " + o.second.name);
        ConvertedFamily f;
        ASSERT_EQ(chown(f.dir.path().c_str(), kFirstUser, kGroup), 0);
        ASSERT_EQ(chmod(f.dir.path().c_str(), 0755), 0);
        // The archive before, the owner's: the group may write it (umask 002).
        zqtest::ChildEnd end = zqtest::RunAsUser(kFirstUser, kGroup, [&] {
            const int h = zqda_open(f.archivePath.c_str(), ZQDA_WRITEONLY);
            return h >= 0 && Put(h, "/before", 1) && zqda_close(h) == 1 ? 0 : 1;
        });
        ASSERT_TRUE(end.exited && end.status == 0);
        end = zqtest::RunAsUser(kSecondUser, kGroup, [&] {
            return access(f.dir.path().c_str(), W_OK) != 0 && access(f.archivePath.c_str(), W_OK) == 0 ? 0 : 1;
        });
        ASSERT_TRUE(end.exited && end.status == 0) << "user 2 may write the folder, or not the archive";

        // The names each writes: the library's handles their own, the converter the archive's.
        auto wrote = [](const Writer& w, const char* own) {
            return w.kind == kConverter ? std::vector<std::string>{"/filetype"} : std::vector<std::string>{own};
        };
        auto write = [&](const Writer& w, const char* own, bool hold) {
            if (w.kind == kConverter) {
                // Held once both locks are taken: step 1 takes them.
                if (hold) zqplatform::SetStepFaults({0, false, 0, 2, &zqtest::StepGate::Hold});
                return Write(f, "") == 0 ? 0 : 1;
            }
            const int h = zqda_open(f.archivePath.c_str(), w.mode);
            if (h < 0 || !Put(h, own, 2)) return 1;
            if (hold) zqtest::StepGate::Hold();
            return zqda_close(h) == 1 ? 0 : 1;
        };
        zqtest::StepGate gate;
        const int firstPid = zqtest::StartAsUser(o.first.user, kGroup, [&] {
            alarm(60);
            return write(o.first, "/first", true);
        });
        ASSERT_TRUE(gate.WaitUntilHeld());
        const int secondPid = zqtest::StartAsUser(o.second.user, kGroup, [&] {
            alarm(60);
            return write(o.second, "/second", false);
        });
        usleep(300 * 1000);
        EXPECT_TRUE(zqtest::ChildRunning(secondPid)) << "the second writer did not wait";
        gate.Resume();
        const zqtest::ChildEnd a = zqtest::WaitChild(firstPid), b = zqtest::WaitChild(secondPid);
        EXPECT_TRUE(a.exited && a.status == 0) << "the first writer: " << a.status;
        EXPECT_TRUE(b.exited && b.status == 0) << "the second writer: " << b.status;

        // Each in its turn: the second keeps what the first left, as its mode says.
        std::vector<std::string> expected;
        if (o.second.keeps) {
            if (o.first.keeps) expected.push_back("/before");
            for (const std::string& name : wrote(o.first, "/first")) expected.push_back(name);
        }
        for (const std::string& name : wrote(o.second, "/second")) expected.push_back(name);
        std::vector<std::string> names = {"/before", "/first", "/second", "/filetype"};
        std::sort(expected.begin(), expected.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(Held(f.archivePath, names), expected);
        EXPECT_EQ(Hidden(f.dir.path()), std::vector<std::string>{});
    }
}

// Two users, one archive: one holds it open in a write mode while the other opens it in a write
// mode; whatever the umask (the lock file 0644 or 0600), whether the other may write the folder
// (make or only open the lock file, or neither), whoever holds it and in which mode, the second
// waits until the first closes, then writes: every write whose close answered 1 is in the archive,
// which is one writer's result after the other's. Modes 1 and 3 put a new base in place of the old
// one while they hold the archive: the second writer meets their lock on the new base.
TEST(WriterUsers, TheSecondWriterWaitsWhateverTheUmaskTheModeAndTheLockFile) {
    if (!zqtest::CanSwitchUser()) GTEST_SKIP() << "two users need a suite that runs as root to switch to them";
    struct Owner {
        const char* name;
        unsigned uid;
        std::vector<unsigned> umasks;
    };
    const Owner owners[] = {{"root", 0, {077}}, {"user 1", kFirstUser, {022, 077}}};
    const struct {
        const char* name;
        unsigned bits;
    } folders[] = {{"a folder only its owner may write", 0755}, {"a folder the group may write", 02775}};
    const int holderModes[] = {ZQDA_WRITEONLY, ZQDA_READWRITE, ZQDA_WRITEREAD, ZQDA_APPEND};
    const int secondModes[] = {ZQDA_WRITEONLY, ZQDA_READWRITE, ZQDA_APPEND};
    auto keeps = [](int mode) { return mode == ZQDA_READWRITE || mode == ZQDA_APPEND; };
    for (const Owner& owner : owners)
        for (const auto& folder : folders)
            for (const unsigned mask : owner.umasks)
                for (const bool ownerHolds : {true, false})
                    for (const int held : holderModes)
                        for (const int second : secondModes) {
                            SCOPED_TRACE(std::string(owner.name) + " owns " + folder.name + ", umask 0" +
                                         std::to_string(mask == 077 ? 77 : 22) + ", " +
                                         (ownerHolds ? "the owner" : "user 2") + " holds mode " +
                                         std::to_string(held) + ", the other opens mode " + std::to_string(second));
                            zqtest::TempDir dir{"writer_turns"};
                            const std::string arc = dir.file("arc");
                            ASSERT_EQ(chown(dir.path().c_str(), owner.uid, kGroup), 0);
                            ASSERT_EQ(chmod(dir.path().c_str(), folder.bits), 0);
                            // The archive before, the owner's, which both may write in place.
                            zqtest::ChildEnd end = zqtest::RunAsUser(owner.uid, kGroup, [&] {
                                const int h = zqda_open(arc.c_str(), ZQDA_WRITEONLY);
                                return h >= 0 && Put(h, "/before", 1) && zqda_close(h) == 1 ? 0 : 1;
                            });
                            ASSERT_TRUE(end.exited && end.status == 0);
                            ASSERT_EQ(chmod(arc.c_str(), 0666), 0);
                            const unsigned holder = ownerHolds ? owner.uid : kSecondUser;
                            const unsigned other = ownerHolds ? kSecondUser : owner.uid;
                            zqtest::StepGate gate;
                            const int first = zqtest::StartAsUser(holder, kGroup, [&] {
                                alarm(60);
                                umask(mask);
                                const int h = zqda_open(arc.c_str(), held);
                                if (h < 0 || !Put(h, "/first", 2)) return 1;
                                zqtest::StepGate::Hold();
                                return zqda_close(h) == 1 ? 0 : 2;
                            });
                            ASSERT_TRUE(gate.WaitUntilHeld());
                            const int next = zqtest::StartAsUser(other, kGroup, [&] {
                                alarm(60);
                                umask(mask);
                                const int h = zqda_open(arc.c_str(), second);
                                if (h < 0) return 10 + *_zqda_errno();
                                return Put(h, "/second", 3) && zqda_close(h) == 1 ? 0 : 2;
                            });
                            usleep(200 * 1000);
                            EXPECT_TRUE(zqtest::ChildRunning(next)) << "the second writer did not wait";
                            gate.Resume();
                            const zqtest::ChildEnd a = zqtest::WaitChild(first), b = zqtest::WaitChild(next);
                            EXPECT_TRUE(a.exited && a.status == 0) << "the first writer: " << a.status;
                            EXPECT_TRUE(b.exited && b.status == 0) << "the second writer: " << b.status;
                            // The first's result, then the second's on it as its mode says.
                            std::vector<std::string> expected;
                            if (keeps(second)) {
                                if (keeps(held)) expected.push_back("/before");
                                expected.push_back("/first");
                            }
                            expected.push_back("/second");
                            EXPECT_EQ(Held(arc, {"/before", "/first", "/second"}), expected);
                            EXPECT_EQ(Hidden(dir.path()), std::vector<std::string>{});
                        }
}

// zqda_reopen in modes 1 and 4 at a member's cut cuts the members after it away: by a user who
// may write the members but not their folder it is refused (-1, code 8) before anything changes,
// never answered true with the cut members left to hide its write; by one who may write the
// folder they go, and its write is what a reader finds.
TEST(WriterUsers, AReopenThatCannotCutTheLaterMembersAwayIsRefusedBeforeAnythingChanges) {
    if (!zqtest::CanSwitchUser()) GTEST_SKIP() << "two users need a suite that runs as root to switch to them";
    auto files = [](const std::string& dir) {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) {
            std::ifstream in(e.path(), std::ios::binary);
            out[e.path().filename().string()].assign(std::istreambuf_iterator<char>(in), {});
        }
        return out;
    };
    for (const int mode : {ZQDA_WRITEONLY, ZQDA_APPEND})
        for (const bool mayWriteTheFolder : {false, true}) {
            SCOPED_TRACE(std::string("mode ") + std::to_string(mode) +
                         (mayWriteTheFolder ? ", a folder it may write" : ", a folder it may not write"));
            zqtest::TempDir dir{"writer_reopen"};
            const std::string arc = dir.file("arc");
            // /v is 1 in member 1 up to its cut, then 2 in member 2, which the cut removes.
            const int h = zqda_open(arc.c_str(), ZQDA_WRITEONLY);
            ASSERT_GE(h, 0);
            ASSERT_TRUE(Put(h, "/base", 0));
            ASSERT_EQ(zqda_nextfile(h), 1);
            ASSERT_TRUE(Put(h, "/v", 1));
            ASSERT_EQ(zqda_flush(h), 0);
            const std::size_t cut = zqda_fsize(h);
            ASSERT_EQ(zqda_nextfile(h), 2);
            ASSERT_TRUE(Put(h, "/v", 2));
            ASSERT_EQ(zqda_close(h), 1);
            for (const char* name : {"arc", "arc%001", "arc%002"}) ASSERT_EQ(chmod(dir.file(name).c_str(), 0666), 0);
            ASSERT_EQ(chmod(dir.path().c_str(), mayWriteTheFolder ? 0777 : 0755), 0);
            const auto before = files(dir.path());
            const zqtest::ChildEnd end = zqtest::RunAsUser(kSecondUser, kGroup, [&] {
                const int r = zqda_reopen(arc.c_str(), 1, cut, mode);
                if (r < 0) return 10 + *_zqda_errno();
                return Put(r, "/v", 9) && zqda_close(r) == 1 ? 0 : 1;
            });
            ASSERT_TRUE(end.exited);
            if (!mayWriteTheFolder) {
                EXPECT_EQ(end.status, 10 + 8) << "not refused with code 8";
                EXPECT_TRUE(files(dir.path()) == before) << "changed";
                continue;
            }
            EXPECT_EQ(end.status, 0);
            EXPECT_FALSE(fs::exists(dir.file("arc%002")));
            const int r = zqda_open(arc.c_str(), ZQDA_READONLY);
            ASSERT_GE(r, 0);
            EXPECT_EQ(zqtest::ReadVar<std::int32_t>(r, "/v", ZQDA_I4), std::vector<std::int32_t>{9});
            zqda_close(r);
        }
}

}  // namespace
