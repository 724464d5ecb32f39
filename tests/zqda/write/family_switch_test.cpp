// Writers that make a family afresh (modes 1 and 3) or cut it back (zqda_reopen in mode 4) over a
// family of a base and two members. A step the system refuses leaves the family as it was and the
// call refused, naming the file and the reason; a writer held between any two of its steps shows
// a reader the old family whole, the new one as far as written, or a refusal while it is halfway;
// killed there, the next open finds the old family or the new one.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"
#include "platform/file_steps.h"
#include "small_family.h"

namespace {

namespace fs = std::filesystem;

using Names = zqtest::FamilyNames;
const Names kOld = {"/b", "/b2", "/m1", "/m2"};
// Where the base's first symbol table ends (the same in every family the tests write).
std::size_t g_firstTableEnd = 0;
const char* const kRefused = zqtest::kRefusedFamily;

bool Put(int h, const char* name, std::int32_t value) { return zqtest::PutI4(h, name, value); }

// "/b" and "/b2" in the base, in two symbol tables; "/m1" in arc%001, "/m2" in arc%002.
void WriteOld(const std::string& arc) { zqtest::WriteSmallFamily(arc, true, &g_firstTableEnd); }

Names Read(const std::string& arc) { return zqtest::ReadSmallFamily(arc); }
std::string Text(const Names& names) { return zqtest::NamesText(names); }

struct Writer {
    const char* name;
    // The call that switches the family, then "/n" written and the archive closed; false when refused.
    std::function<bool(const std::string&)> write;
    std::vector<Names> fresh;  // the new family as far as written
};

std::vector<Writer> Writers() {
    const auto afresh = [](int mode) {
        return [mode](const std::string& arc) {
            const int h = zqda_open(arc.c_str(), mode);
            return h >= 0 && Put(h, "/n", 20) && zqda_close(h) == 1;
        };
    };
    return {
        {"mode 1", afresh(ZQDA_WRITEONLY), {{}, {"/n"}}},
        {"mode 3", afresh(ZQDA_WRITEREAD), {{}, {"/n"}}},
        {"zqda_reopen at the base's end, mode 4",
         [](const std::string& arc) {
             const int h = zqda_reopen(arc.c_str(), 0, static_cast<size_t>(fs::file_size(arc)), ZQDA_APPEND);
             return h >= 0 && Put(h, "/n", 20) && zqda_close(h) == 1;
         },
         {{"/b", "/b2"}, {"/b", "/b2", "/n"}}},
        // The base cut back after its first table: the cut's bytes are part of the switch.
        {"zqda_reopen inside the base, mode 4",
         [](const std::string& arc) {
             const int h = zqda_reopen(arc.c_str(), 0, g_firstTableEnd, ZQDA_APPEND);
             return h >= 0 && Put(h, "/n", 20) && zqda_close(h) == 1;
         },
         {{"/b"}, {"/b", "/n"}}},
    };
}

bool IsFresh(const Writer& w, const Names& seen) {
    for (const Names& f : w.fresh)
        if (seen == f) return true;
    return false;
}

// Nothing a writer made for itself is left beside the family.
void ExpectNoStage(const std::string& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().rfind(".zqda-write-", 0), 0u) << e.path();
}

// How many steps a whole write takes.
long StepsOf(const Writer& w) {
    zqtest::TempDir dir("zqda_switch");
    const std::string arc = dir.file("arc");
    WriteOld(arc);
    zqplatform::StepFaults count;  // steps are counted while a fault is set: one never met
    count.exitAt = 1L << 40;
    zqplatform::SetStepFaults(count);
    EXPECT_TRUE(w.write(arc));
    const long steps = zqplatform::StepsTaken();
    zqplatform::SetStepFaults(zqplatform::StepFaults());
    EXPECT_TRUE(IsFresh(w, Read(arc))) << w.name;
    return steps;
}

// Sets or clears the immutable flag; false where the file system does not support it.
bool SetImmutable(const std::string& path, bool on) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
}

}  // namespace

// Every step refused in turn (once): the call is refused and the family is the old one whole, or
// the call succeeds and the family is the new one; never a success with an old member left, never
// a refusal after an old member went.
TEST(ZqdaFamilySwitch, AStepRefusedLeavesTheFamilyAsItWas) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        const long steps = StepsOf(w);
        ASSERT_GT(steps, 2);
        for (long k = 1; k <= steps; ++k) {
            SCOPED_TRACE("step " + std::to_string(k) + " of " + std::to_string(steps) + " refused");
            zqtest::TempDir dir("zqda_switch");
            const std::string arc = dir.file("arc");
            WriteOld(arc);
            zqplatform::StepFaults faults;
            faults.failFrom = k;
            faults.failOnce = true;
            zqplatform::SetStepFaults(faults);
            const bool written = w.write(arc);
            zqplatform::SetStepFaults(zqplatform::StepFaults());
            const Names seen = Read(arc);
            if (written)
                EXPECT_TRUE(IsFresh(w, seen)) << Text(seen);
            else
                EXPECT_EQ(seen, kOld) << Text(seen);
            ExpectNoStage(dir.path());
        }
    }
}

// A member or a base the system will not let go (an immutable file; a file mounted over), as root:
// the call is refused, names the file and the system's reason, and the family is as it was.
TEST(ZqdaFamilySwitch, AFileTheSystemWillNotLetGoRefusesTheCallWithTheFamilyWhole) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a file immutable or mount over one";
    struct Blocker {
        const char* name;
        std::function<bool(const std::string&, const std::string&)> block;  // file, a spare file
        std::function<void(const std::string&)> unblock;
        const char* reason;
    };
    const std::vector<Blocker> blockers = {
        {"immutable", [](const std::string& f, const std::string&) { return SetImmutable(f, true); },
         [](const std::string& f) { SetImmutable(f, false); }, "Operation not permitted"},
        {"mounted over",
         [](const std::string& f, const std::string& spare) {
             return mount(spare.c_str(), f.c_str(), nullptr, MS_BIND, nullptr) == 0;
         },
         [](const std::string& f) { umount2(f.c_str(), MNT_DETACH); }, "Device or resource busy"},
    };
    int ran = 0;
    for (const Blocker& b : blockers) {
        for (const Writer& w : Writers()) {
            // The base is never replaced by a cut.
            for (const std::string member : {"arc%002", "arc%001", "arc"}) {
                if (member == "arc" && std::string(w.name).find("reopen") != std::string::npos) continue;
                SCOPED_TRACE(std::string(b.name) + " " + member + ", " + w.name);
                zqtest::TempDir dir("zqda_switch");
                const std::string arc = dir.file("arc"), file = dir.file(member), spare = dir.file("spare");
                WriteOld(arc);
                fs::copy_file(file, spare);
                if (!b.block(file, spare)) {
                    std::printf("[ SKIPPED  ] %s is not supported here: %s\n", b.name, std::strerror(errno));
                    continue;
                }
                ++ran;
                zqda_setreportlevel(1);
                testing::internal::CaptureStderr();
                *_zqda_errno() = 0;
                const bool written = w.write(arc);
                const int code = *_zqda_errno();
                const std::string said = testing::internal::GetCapturedStderr();
                zqda_setreportlevel(0);
                const Names seen = Read(arc);
                b.unblock(file);
                EXPECT_FALSE(written);
                EXPECT_EQ(code, 8);
                EXPECT_NE(said.find(file + ": " + b.reason), std::string::npos) << said;
                EXPECT_EQ(seen, kOld) << Text(seen);
                EXPECT_EQ(Read(arc), kOld);
                ExpectNoStage(dir.path());
            }
        }
    }
    if (ran == 0) GTEST_SKIP() << "no file can be blocked here";
}

// Held before each step in turn: a reader meanwhile sees the old family whole, the new one as far as
// written, or is refused while the writer is halfway through moving files; once the writer is
// killed there, the next open finds the old family whole or the new one.
TEST(ZqdaFamilySwitch, AWriterHeldOrKilledBetweenTwoStepsLeavesOneFamily) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        const long steps = StepsOf(w);
        int refusals = 0;
        for (long k = 1; k <= steps; ++k) {
            SCOPED_TRACE("held before step " + std::to_string(k) + " of " + std::to_string(steps));
            zqtest::TempDir dir("zqda_switch");
            const std::string arc = dir.file("arc");
            WriteOld(arc);
            zqtest::StepGate gate;
            const int pid = zqtest::StartInChild([&] {
                zqplatform::StepFaults faults;
                faults.pauseAt = k;
                faults.pause = zqtest::StepGate::Hold;
                zqplatform::SetStepFaults(faults);
                return w.write(arc) ? 0 : 1;
            });
            ASSERT_TRUE(gate.WaitUntilHeld());
            // A reader waits a little for a writer moving its files, then gives up.
            zqplatform::StepFaults wait;
            wait.commitWaitMs = 50;
            zqplatform::SetStepFaults(wait);
            const Names meanwhile = Read(arc);
            EXPECT_TRUE(meanwhile == kOld || IsFresh(w, meanwhile) || meanwhile == Names{kRefused})
                << Text(meanwhile);
            refusals += meanwhile == Names{kRefused};
            kill(pid, SIGKILL);
            zqtest::WaitChild(pid);
            zqplatform::SetStepFaults(zqplatform::StepFaults());
            const Names after = Read(arc);
            EXPECT_TRUE(after == kOld || IsFresh(w, after)) << Text(after);
            EXPECT_EQ(Read(arc), after);
            ExpectNoStage(dir.path());
        }
        // A writer held between two of its renames is met, and refused.
        EXPECT_GT(refusals, 0);
    }
}

// The family's three files, byte for byte.
std::string FamilyBytes(const std::string& arc) {
    std::string all;
    for (const std::string& name : {arc, arc + "%001", arc + "%002"}) {
        std::ifstream in(name, std::ios::binary);
        all += std::string(std::istreambuf_iterator<char>(in), {}) + '|';
    }
    return all;
}

// Whether a writer stands after its record is whole but before it changed a file of the family:
// its stage's record ends the plan, and every file of the family is as it was.
bool RecordWholeNothingMoved(const std::string& dir, const std::string& arc, const std::string& before) {
    bool whole = false;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().rfind(".zqda-write-", 0) != 0) continue;
        std::ifstream in(e.path() / "record", std::ios::binary);
        const std::string record((std::istreambuf_iterator<char>(in)), {});
        whole = whole || (record.size() >= 4 && record.compare(record.size() - 4, 4, "end\n") == 0);
    }
    return whole && FamilyBytes(arc) == before;
}

// A writer stopped after its record is whole and before its first rename (or the cut's bytes)
// has changed nothing of the family: a reader reads the old family whole at once, never waiting
// for renames that have not begun.
TEST(ZqdaFamilySwitch, AWriterHeldBeforeItsFirstStepOnTheFamilyLeavesReadersTheOldOne) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        const long steps = StepsOf(w);
        int met = 0;
        for (long k = 1; k <= steps; ++k) {
            zqtest::TempDir dir("zqda_switch");
            const std::string arc = dir.file("arc");
            WriteOld(arc);
            const std::string before = FamilyBytes(arc);
            zqtest::StepGate gate;
            const int pid = zqtest::StartInChild([&] {
                zqplatform::StepFaults faults;
                faults.pauseAt = k;
                faults.pause = zqtest::StepGate::Hold;
                zqplatform::SetStepFaults(faults);
                return w.write(arc) ? 0 : 1;
            });
            ASSERT_TRUE(gate.WaitUntilHeld());
            if (RecordWholeNothingMoved(dir.path(), arc, before)) {
                SCOPED_TRACE("held before step " + std::to_string(k) + " of " + std::to_string(steps));
                ++met;
                zqplatform::StepFaults wait;
                wait.commitWaitMs = 4000;
                zqplatform::SetStepFaults(wait);
                const auto start = std::chrono::steady_clock::now();
                const Names meanwhile = Read(arc);
                const auto took = std::chrono::steady_clock::now() - start;
                zqplatform::SetStepFaults(zqplatform::StepFaults());
                EXPECT_EQ(meanwhile, kOld) << Text(meanwhile);
                EXPECT_LT(took, std::chrono::milliseconds(2000));
                EXPECT_EQ(FamilyBytes(arc), before);
                // Let go, the writer ends its write.
                gate.Resume();
                const zqtest::ChildEnd end = zqtest::WaitChild(pid);
                EXPECT_TRUE(end.exited && end.status == 0);
                EXPECT_EQ(Read(arc), w.fresh.back());
            } else {
                kill(pid, SIGKILL);
                zqtest::WaitChild(pid);
            }
        }
        EXPECT_GT(met, 0);
    }
}

// A base that is a link, with its members beside the link: every writer writes through the link
// (the file it points to takes the new base, the link stays) and the members beside it go.
TEST(ZqdaFamilySwitch, ABaseThatIsALinkIsWrittenWhereItPoints) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        zqtest::TempDir dir("zqda_switch");
        fs::create_directory(dir.file("family"));
        fs::create_directory(dir.file("elsewhere"));
        const std::string arc = dir.file("family/arc");
        WriteOld(arc);
        fs::rename(arc, dir.file("elsewhere/arc"));
        fs::create_symlink("../elsewhere/arc", arc);
        ASSERT_EQ(Read(arc), kOld);
        ASSERT_TRUE(w.write(arc));
        EXPECT_EQ(Read(arc), w.fresh.back());
        EXPECT_TRUE(fs::is_symlink(arc));
        EXPECT_FALSE(fs::exists(arc + "%001"));
        EXPECT_FALSE(fs::exists(arc + "%002"));
        ExpectNoStage(dir.file("family"));
    }
}

namespace {

std::string g_arc;
constexpr int kAfterLastRename = 42;

// Ends the writer before its next step once its new base stands at the archive's name while the
// old base is still in its stage (its last rename done, its clean-up and its return not yet).
void EndOnceTheNewBaseIsIn() {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fs::path(g_arc).parent_path(), ec))
        if (e.path().filename().string().rfind(".zqda-write-", 0) == 0 && fs::exists(e.path() / "o" / "arc") &&
            fs::exists(g_arc))
            _exit(kAfterLastRename);
}

}  // namespace

// A writer that makes the archive afresh, killed after its last rename and before its open
// returned: the old files are aside and the record says the new family is in place, so the next
// open finishes it forward: the new archive, empty, and no stage left.
TEST(ZqdaFamilySwitch, AWriterKilledAfterItsLastRenameLeavesTheNewArchive) {
    for (const int mode : {ZQDA_WRITEONLY, ZQDA_WRITEREAD}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const Writer w = Writers()[mode == ZQDA_WRITEONLY ? 0 : 1];
        const long steps = StepsOf(w);
        bool met = false;
        for (long k = 1; k <= steps && !met; ++k) {
            zqtest::TempDir dir("zqda_switch");
            g_arc = dir.file("arc");
            WriteOld(g_arc);
            const zqtest::ChildEnd end = zqtest::RunInChild([&] {
                zqplatform::StepFaults faults;
                faults.pauseAt = k;
                faults.pause = EndOnceTheNewBaseIsIn;
                zqplatform::SetStepFaults(faults);
                const int h = zqda_open(g_arc.c_str(), mode);
                _exit(h >= 0 ? 0 : 1);  // the open returned: not the instant sought
                return 0;
            });
            if (!end.exited || end.status != kAfterLastRename) continue;
            met = true;
            SCOPED_TRACE("killed before step " + std::to_string(k) + " of " + std::to_string(steps));
            EXPECT_EQ(Read(g_arc), Names{});
            EXPECT_EQ(Read(g_arc), Names{});
            ExpectNoStage(dir.path());
            for (const char* member : {"arc%001", "arc%002"}) EXPECT_FALSE(fs::exists(dir.file(member))) << member;
        }
        EXPECT_TRUE(met) << "no step found between the last rename and the open's return";
    }
}
