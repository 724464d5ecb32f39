// The archive library's write modes as writers of an archive that is there: a mode that makes the
// family afresh keeps the old base's permission bits and writes through a link at its name, as
// the writers do; writers in a folder where no lock file can be made take turns on the archive.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"
#include "writer_harness.h"

namespace {

namespace fs = std::filesystem;
using zqtest::ConvertedFamily;
using zqtest::Held;
using zqtest::Put;
using zqtest::kModes;
using zqtest::Mode;

struct UmaskScope {
    explicit UmaskScope(mode_t m) : old(umask(m)) {}
    ~UmaskScope() { umask(old); }
    mode_t old;
};

std::string Octal(mode_t bits) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(bits));
    return text;
}

int Bits(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

TEST(ZqdaOpenWriter, EveryWriteModeKeepsTheArchivesBitsAndWritesThroughALink) {
    for (const Mode& m : kModes) {
        for (const mode_t mask : {mode_t(0), mode_t(022)}) {
            for (const bool linked : {false, true}) {
                SCOPED_TRACE(std::string(m.name) + ", umask " + Octal(mask) + (linked ? ", a link" : ""));
                ConvertedFamily f;
                ASSERT_TRUE(f.Convert());
                ASSERT_EQ(chmod(f.archivePath.c_str(), 0600), 0);
                const std::string link = f.dir.file("linked.zqda");
                if (linked) ASSERT_EQ(symlink("model.zqda", link.c_str()), 0);
                {
                    const UmaskScope scope(mask);
                    const int h = zqda_open((linked ? link : f.archivePath).c_str(), m.mode);
                    ASSERT_GE(h, 0);
                    EXPECT_TRUE(Put(h, "/fresh", 5));
                    // Members of their own, made as the family grows.
                    ASSERT_EQ(zqda_setmaxsize(h, 300), 1);
                    const std::vector<std::int32_t> block(25, 7);
                    for (const char* name : {"/b0", "/b1", "/b2"})
                        EXPECT_EQ(zqda_write(h, ZQDA_I4, name, block.size(), block.data()), static_cast<int>(block.size()));
                    EXPECT_EQ(zqda_close(h), 1);
                }
                EXPECT_EQ(Bits(f.archivePath), 0600);
                int members = 0;
                for (const auto& e : fs::directory_iterator(f.dir.path())) {
                    const std::string name = e.path().filename().string();
                    if (name.find(".zqda%") == std::string::npos) continue;
                    ++members;
                    EXPECT_EQ(Bits(e.path().string()), 0600) << name;
                }
                EXPECT_GT(members, 0);
                const std::vector<std::string> kept = {"/filetype", "/fresh"}, fresh = {"/fresh"};
                EXPECT_EQ(Held(f.archivePath, kept), m.keeps ? kept : fresh);
                if (linked) {
                    EXPECT_TRUE(fs::is_symlink(link));
                    EXPECT_EQ(fs::read_symlink(link), "model.zqda");
                }
                EXPECT_EQ(zqtest::Hidden(f.dir.path()), std::vector<std::string>{});
            }
        }
    }
}

// Where nothing was, the archive has the bits any new file gets.
TEST(ZqdaOpenWriter, ANewArchiveHasTheBitsAnyNewFileGets) {
    zqtest::TempDir dir("zqda_open_new");
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        SCOPED_TRACE("umask " + Octal(mask));
        const std::string path = dir.file("new" + std::to_string(mask) + ".zqda");
        {
            const UmaskScope scope(mask);
            const int h = zqda_open(path.c_str(), ZQDA_WRITEONLY);
            ASSERT_GE(h, 0);
            EXPECT_EQ(zqda_close(h), 1);
        }
        EXPECT_EQ(Bits(path), static_cast<int>(0666 & ~mask));
    }
}

// The writers run as a user who may write the archive but not its folder (so no lock file can be
// made there): a second one in another process waits for the first, and one of the same process
// is refused at once; what each wrote is there as its mode says.
TEST(ZqdaOpenWriter, WritersInAFolderTheyMayNotWriteTakeTurnsOnTheArchive) {
    if (!zqtest::CanSwitchUser()) GTEST_SKIP() << "switching users needs a suite run as root";
    const unsigned user = zqtest::kNobody;
    for (const Mode& second : kModes) {
        SCOPED_TRACE(std::string("then ") + second.name);
        ConvertedFamily f;
        ASSERT_TRUE(f.Convert());
        ASSERT_EQ(chmod(f.dir.path().c_str(), 0755), 0);
        zqtest::GiveToUnprivileged(f.archivePath);
        zqtest::StepGate gate;
        const int firstPid = zqtest::StartAsUser(user, user, [&] {
            alarm(60);
            const int h = zqda_open(f.archivePath.c_str(), ZQDA_READWRITE);
            if (h < 0 || !Put(h, "/first", 1)) return 1;
            // A second handle of this process is refused at once.
            if (zqda_open(f.archivePath.c_str(), second.mode) >= 0 || *_zqda_errno() != 8) return 2;
            zqtest::StepGate::Hold();
            return Put(h, "/more", 2) && zqda_close(h) == 1 ? 0 : 3;
        });
        ASSERT_TRUE(gate.WaitUntilHeld());
        const int secondPid = zqtest::StartAsUser(user, user, [&] {
            alarm(60);
            const int h = zqda_open(f.archivePath.c_str(), second.mode);
            return h >= 0 && Put(h, "/second", 3) && zqda_close(h) == 1 ? 0 : 1;
        });
        usleep(300 * 1000);
        EXPECT_TRUE(zqtest::ChildRunning(secondPid)) << "the second writer did not wait";
        gate.Resume();
        const zqtest::ChildEnd a = zqtest::WaitChild(firstPid), b = zqtest::WaitChild(secondPid);
        EXPECT_TRUE(a.exited && a.status == 0) << a.status;
        EXPECT_TRUE(b.exited && b.status == 0) << b.status;
        const std::vector<std::string> all = {"/filetype", "/first", "/more", "/second"}, own = {"/second"};
        EXPECT_EQ(Held(f.archivePath, all), second.keeps ? all : own);
        EXPECT_EQ(zqtest::Hidden(f.dir.path()), std::vector<std::string>{});
    }
}

// Mode 1 (and 3) makes the family afresh: a member that the caller may not remove (a folder it may
// not write) would stay and join the new base, its variables mixed into the new archive. The open
// is refused before anything changes; with the base alone, the base is emptied in place.
TEST(ZqdaOpenWriter, AFamilyWhoseMembersCannotBeRemovedIsNotMadeAfresh) {
    for (const Mode& m : {kModes[0], kModes[2]}) {
        SCOPED_TRACE(m.name);
        zqtest::TempDir dir("zqda_open_members");
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        const std::string arc = dir.file("arc");
        const int h = zqda_open(arc.c_str(), ZQDA_WRITEONLY);
        ASSERT_GE(h, 0);
        ASSERT_TRUE(Put(h, "/old", 1));
        ASSERT_EQ(zqda_nextfile(h), 1);
        ASSERT_TRUE(Put(h, "/older", 2));
        ASSERT_EQ(zqda_close(h), 1);
        for (const std::string& file : {arc, arc + "%001"}) zqtest::GiveToUnprivileged(file);
        const std::vector<std::string> names = {"/old", "/older", "/new"};
        const zqtest::ChildEnd refused = zqtest::RunUnprivileged([&] {
            const int g = zqda_open(arc.c_str(), m.mode);
            if (g >= 0) {
                Put(g, "/new", 3);
                zqda_close(g);
                return 1;
            }
            return *_zqda_errno() == 8 ? 0 : 2;
        });
        EXPECT_TRUE(refused.exited && refused.status == 0) << refused.status;
        EXPECT_EQ(Held(arc, names), (std::vector<std::string>{"/old", "/older"}));
        // Without the member, the base is the family: emptied in place and written.
        ASSERT_TRUE(fs::remove(arc + "%001"));
        const zqtest::ChildEnd written = zqtest::RunUnprivileged([&] {
            const int g = zqda_open(arc.c_str(), m.mode);
            return g >= 0 && Put(g, "/new", 3) && zqda_close(g) == 1 ? 0 : 1;
        });
        EXPECT_TRUE(written.exited && written.status == 0) << written.status;
        EXPECT_EQ(Held(arc, names), std::vector<std::string>{"/new"});
    }
}

}  // namespace
