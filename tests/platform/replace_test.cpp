// Where a replacing write lands, and what a recovery does with records it cannot trust.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <zqreader/binout.h>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"
#include "platform/family_replace.h"
#include "platform/file_steps.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Where every writer, reader, lock and recovery of an archive family looks for its files: beside
// the path given, under its name; only where that folder holds no member of the name and a link at
// the base (or at a member name's base) leads to a file with members of its own name beside it,
// the family is that file's.
TEST(PlatformReplace, AFamilyLiesBesideThePathGivenUnlessALinkThereLeadsToOneWithMembers) {
    zqtest::TempDir dir("family_place");
    ASSERT_TRUE(fs::create_directory(dir.file("other")));
    WriteFile(dir.file("other/arc"), "x");
    WriteFile(dir.file("other/arc%001"), "x");
    WriteFile(dir.file("other/alone"), "x");
    ASSERT_EQ(symlink("other/arc", dir.file("L").c_str()), 0);             // relative to the link's folder
    ASSERT_EQ(symlink(dir.file("L").c_str(), dir.file("chain").c_str()), 0);  // through another link
    ASSERT_EQ(symlink("other/new", dir.file("dangling").c_str()), 0);      // where nothing is yet
    ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
    ASSERT_EQ(symlink("other/arc", dir.file("M").c_str()), 0);  // a family of its own beside it
    WriteFile(dir.file("M%001"), "x");
    ASSERT_EQ(symlink("other/alone", dir.file("A").c_str()), 0);  // its target has no members
    WriteFile(dir.file("plain"), "x");
    const std::string d = dir.path();
    const struct {
        std::string path, directory, name;
        bool throughLink;
    } cases[] = {
        {d + "/L", d + "/other", "arc", true},
        {d + "/L/", d + "/other", "arc", true},
        {d + "/chain", d + "/other", "arc", true},
        {d + "/L%002", d + "/other", "arc%002", true},  // a member of the family the link leads to
        {d + "/M", d, "M", false},                      // its own member beside it
        {d + "/M%001", d, "M%001", false},
        {d + "/M%002", d, "M%002", false},
        {d + "/A", d, "A", false},  // a base linked alone: read through the link, beside it
        {d + "/dangling", d, "dangling", false},
        {d + "/loop", d, "loop", false},  // an open says why
        {d + "/plain", d, "plain", false},
        {d + "/plain%001", d, "plain%001", false},
        {d + "/absent", d, "absent", false},
        {"arc", ".", "arc", false},
        {d + "\\arc", d, "arc", false},  // either separator, as the archive library splits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const zqplatform::FamilyPlace place = zqplatform::PlaceOfFamily(c.path);
        EXPECT_EQ(place.directory, c.directory);
        EXPECT_EQ(place.name, c.name);
        EXPECT_EQ(place.throughLink, c.throughLink);
    }
}

TEST(PlatformReplace, LinksAreFollowedToTheFileTheyReach) {
    zqtest::TempDir dir("replace_links");
    ASSERT_TRUE(fs::create_directory(dir.file("sub")));
    WriteFile(dir.file("sub/real"), "x");
    ASSERT_EQ(chmod(dir.file("sub/real").c_str(), 0640), 0);
    ASSERT_EQ(symlink("sub/real", dir.file("first").c_str()), 0);  // relative to the link's folder
    ASSERT_EQ(symlink(dir.file("first").c_str(), dir.file("second").c_str()), 0);
    ASSERT_EQ(symlink("sub/none", dir.file("dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
    zqplatform::ReplaceTarget t;
    std::string reason;
    ASSERT_TRUE(zqplatform::ResolveReplaceTarget(dir.file("second"), t, reason)) << reason;
    EXPECT_EQ(t.path, dir.file("sub/real"));
    EXPECT_EQ(t.directory, dir.file("sub"));
    EXPECT_EQ(t.name, "real");
    EXPECT_EQ(zqplatform::PermissionBits(t.path), 0640);
    // A link to nothing yet is written where it points.
    ASSERT_TRUE(zqplatform::ResolveReplaceTarget(dir.file("dangling"), t, reason)) << reason;
    EXPECT_EQ(t.path, dir.file("sub/none"));
    EXPECT_EQ(zqplatform::PermissionBits(t.path), -1);
    EXPECT_FALSE(zqplatform::ResolveReplaceTarget(dir.file("loop"), t, reason));
    EXPECT_FALSE(zqplatform::ResolveReplaceTarget(dir.file("sub"), t, reason));
    ASSERT_TRUE(zqplatform::ResolveReplaceTarget("bare.h5", t, reason));
    EXPECT_EQ(t.directory, ".");
    EXPECT_EQ(t.name, "bare.h5");
}

// A relative link target is taken beside the link, in the link's folder as it was written; a path
// without a folder stays without one.
TEST(PlatformReplace, RelativeLinkTargetsLieBesideTheLink) {
    zqtest::TempDir dir("replace_relative");
    ASSERT_TRUE(fs::create_directory(dir.file("a.b.c")));
    ASSERT_EQ(symlink("../x.y.z", dir.file("a.b.c/link").c_str()), 0);
    ASSERT_EQ(symlink("real.v1.2", dir.file("bare").c_str()), 0);
    struct Case {
        std::string path, resolved;
    } const cases[] = {
        {dir.file("a.b.c/link"), dir.file("a.b.c/../x.y.z")},
        {dir.file("a.b.c") + "//link", dir.file("a.b.c") + "//../x.y.z"},
        {dir.file("a.b.c/"), dir.file("a.b.c/")},  // a folder, not a link
        {dir.file("bare"), dir.file("real.v1.2")},
    };
    for (const Case& c : cases) {
        std::string resolved, reason;
        ASSERT_TRUE(zqplatform::FollowLinks(c.path, resolved, reason)) << c.path << ": " << reason;
        EXPECT_EQ(resolved, c.resolved) << c.path;
    }
    // Named from inside its folder, the link has no folder and neither has its target.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    std::string resolved, reason;
    const bool followed = zqplatform::FollowLinks("bare", resolved, reason);
    fs::current_path(before);
    ASSERT_TRUE(followed) << reason;
    EXPECT_EQ(resolved, "real.v1.2");
}

TEST(PlatformReplace, TemporaryNamesAreTheirTargetsAndUnforeseeable) {
    const std::string a = zqplatform::TemporaryNameBeside("d", "x.h5");
    const std::string b = zqplatform::TemporaryNameBeside("d", "x.h5");
    EXPECT_NE(a, b);
    const std::string prefix = "d/.x.h5." + std::to_string(getpid()) + ".";
    EXPECT_EQ(a.compare(0, prefix.size(), prefix), 0) << a;
    EXPECT_EQ(a.size(), prefix.size() + 16 + 4) << a;
}

// Records a recovery cannot trust move nothing and remove nothing of the old family.
TEST(PlatformReplace, UntrustedRecordsLeaveTheOldFilesWhereTheyAre) {
    const int dead = zqtest::EndedPid();
    const std::string header = "zqda-replace 1\ntarget 1:m\n";
    const char* records[] = {
        "garbage",
        "zqda-replace 1\n",                                   // no target
        "zqda-replace 1\ntarget 1:m\nold 1:m\nnew 1:m\n",     // no end: renames never began
        "zqda-replace 1\ntarget 1:m\nold 9:../escape\nend\n",  // a name outside the folder
        "zqda-replace 1\ntarget 1:m\nold 1:x\nend\n",          // a name of another family
        "zqda-replace 1\ntarget 1:m\nold 99:m\nend\n",         // a length past the end
        "zqda-replace 1\ntarget 1:m\nend\nold 1:m\n",          // a name after the end
    };
    for (const char* record : records) {
        SCOPED_TRACE(record);
        zqtest::TempDir dir("replace_records");
        const std::string stage = dir.file(".zqda-write-" + std::to_string(dead) + "-abcdef");
        ASSERT_TRUE(fs::create_directories(stage + "/o"));
        WriteFile(stage + "/record", record);
        WriteFile(stage + "/o/m", "old");
        WriteFile(dir.file("escape"), "outside");
        zqplatform::RecoverFamily(dir.path(), "m");
        EXPECT_EQ(ReadFile(stage + "/o/m"), "old");
        EXPECT_FALSE(fs::exists(dir.file("m")));
        EXPECT_EQ(ReadFile(dir.file("escape")), "outside");
    }
}

// A sound record of a replacement that never finished: the old file comes back, the new one goes.
TEST(PlatformReplace, ASoundRecordPutsTheOldFamilyBack) {
    const int dead = zqtest::EndedPid();
    zqtest::TempDir dir("replace_undo");
    const std::string stage = dir.file(".zqda-write-" + std::to_string(dead) + "-abcdef");
    ASSERT_TRUE(fs::create_directories(stage + "/o"));
    ASSERT_TRUE(fs::create_directories(stage + "/n"));
    WriteFile(stage + "/record", "zqda-replace 1\ntarget 1:m\nold 1:m\nnew 1:m\nnew 4:m%01\nend\n");
    WriteFile(stage + "/o/m", "old");
    WriteFile(stage + "/n/m", "new");
    WriteFile(dir.file("m%01"), "new member");  // placed before the writer died
    zqplatform::RecoverReplacementOf(dir.file("m"));
    EXPECT_EQ(ReadFile(dir.file("m")), "old");
    EXPECT_FALSE(fs::exists(dir.file("m%01")));
    EXPECT_FALSE(fs::exists(stage));
}

// One writer of a target at a time, whatever object or thread asks; the lock leaves no file once
// let go, and one a dead holder left is taken and removed by the next.
TEST(PlatformReplace, TheTargetLockIsOneHoldersAndLeavesNothing) {
    zqtest::TempDir dir("replace_lock");
    zqplatform::TargetLock first, second;
    std::string reason;
    ASSERT_TRUE(first.Take(dir.path(), "out.h5", reason)) << reason;
    EXPECT_FALSE(second.TryTake(dir.path(), "out.h5"));
    EXPECT_TRUE(second.TryTake(dir.path(), "other.h5"));
    second.Release();
    first.Release();
    EXPECT_TRUE(fs::is_empty(dir.path()));
    WriteFile(dir.file(zqplatform::TargetLock::FileName("out.h5")), "");  // a dead holder's
    ASSERT_TRUE(second.TryTake(dir.path(), "out.h5"));
    second.Release();
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A host's callback that throws while the writer waits for another process's lock leaves the
// target free for this process's next writer once that holder is gone.
TEST(PlatformReplace, AWaitEndedByTheHostsExceptionLeavesTheTargetFree) {
    zqtest::TempDir dir("replace_lock_throw");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        zqplatform::TargetLock held;
        std::string why;
        const char ok = held.Take(dir.path(), "out.h5", why) ? 1 : 0;
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        for (;;) pause();
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(ok, 1);
    {
        zqplatform::TargetLock waiter;
        std::string reason;
        EXPECT_THROW(waiter.Take(dir.path(), "out.h5", reason, [] { throw std::runtime_error("host"); }),
                     std::runtime_error);
    }
    // Killed, the holder leaves its lock file: the next writer takes it as a dead holder's.
    kill(holder, SIGKILL);
    int status = 0;
    waitpid(holder, &status, 0);
    zqplatform::TargetLock next;
    std::string reason;
    EXPECT_TRUE(next.Take(dir.path(), "out.h5", reason)) << reason;
}

// A text history over an old one: a failure or a kill at any step leaves the old file whole (or
// the new one whole, when the kill came after the rename), with its permission bits, and nothing
// is left beside it once the next write has run.
TEST(PlatformReplace, ATextHistoryKeepsItsOldFileOnAnyFailure) {
    zqtest::TempDir dir("replace_history");
    const std::string path = dir.file("h.txt");
    const std::vector<double> x{0.0, 0.5, 1.0}, y{1.5, -2.25, 3e10};
    ASSERT_TRUE(BinoutReader::Write(path.c_str(), {2.0}, {4.0}));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const std::string old = ReadFile(path);
    ASSERT_TRUE(BinoutReader::Write(path.c_str(), x, y));
    const std::string fresh = ReadFile(path);
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
        return names;
    };
    auto mode = [&] {
        struct stat st;
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    int failures = 0, kills = 0;
    for (int kind = 0; kind < 3; ++kind) {  // fails once, fails from then on, killed
        bool whole = false;
        for (long n = 1; !whole; ++n) {
            ASSERT_LT(n, 100);
            SCOPED_TRACE("kind " + std::to_string(kind) + ", step " + std::to_string(n));
            ASSERT_TRUE(BinoutReader::Write(path.c_str(), {2.0}, {4.0}));
            if (kind < 2) {
                zqplatform::SetStepFaults({n, kind == 0, 0});
                const bool written = BinoutReader::Write(path.c_str(), x, y);
                whole = zqplatform::StepsTaken() < n;
                zqplatform::SetStepFaults({});
                if (whole) EXPECT_TRUE(written);
                failures += !written;
                EXPECT_EQ(ReadFile(path), written ? fresh : old);
            } else {
                const zqtest::ChildEnd child = zqtest::RunInChild([&] {
                    zqplatform::SetStepFaults({0, false, n});
                    return BinoutReader::Write(path.c_str(), x, y) ? 0 : 1;
                });
                ASSERT_TRUE(child.exited);
                whole = child.status == 0;
                kills += !whole;
                const std::string now = ReadFile(path);
                EXPECT_TRUE(now == old || now == fresh);
            }
            EXPECT_EQ(mode(), 0640u);
            ASSERT_TRUE(BinoutReader::Write(path.c_str(), x, y));
            EXPECT_EQ(entries(), std::vector<std::string>{"h.txt"});
        }
    }
    EXPECT_GT(failures, 4);
    EXPECT_GT(kills, 2);
}

}  // namespace

namespace {

// A member name of an archive family is its family's target: one lock covers them all.
TEST(PlatformTargetLock, AMemberNameIsLockedAsItsFamily) {
    const struct {
        const char* name;
        const char* covering;
    } cases[] = {
        {"arc", "arc"},          {"arc%001", "arc"}, {"arc%", "arc"},   {"a%1%002", "a"},
        {"arc%00x", "arc%00x"},  {"%001", "%001"},   {"x%001.h5", "x%001.h5"},
    };
    for (const auto& c : cases) EXPECT_EQ(zqplatform::TargetLock::Covering(c.name), c.covering) << c.name;

    zqtest::TempDir dir("target_lock_member");
    zqplatform::TargetLock base, member;
    std::string reason;
    ASSERT_TRUE(base.Take(dir.path(), "arc", reason)) << reason;
    EXPECT_FALSE(member.Take(dir.path(), "arc%001", reason));
    EXPECT_EQ(reason, "this process is writing it already");
    base.Release();
    ASSERT_TRUE(member.Take(dir.path(), "arc%001", reason)) << reason;
    EXPECT_TRUE(fs::exists(dir.file(".arc.writer-lock")));
    member.Release();
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// The lock on a target itself: one holder at a time, the file left where it is.
TEST(PlatformTargetLock, ALockOnTheTargetItselfKeepsTheFile) {
    zqtest::TempDir dir("target_lock_file");
    const std::string target = dir.file("arc");
    std::ofstream(target) << "archive";
    // Another process (started before this one holds anything) waits for the holder: told when
    // it begins to, it ends there.
    const int waiter = zqtest::StartInChild([&] {
        alarm(10);
        usleep(300 * 1000);
        zqplatform::TargetLock other;
        std::string why;
        return other.TakeFile(target, why, [] { _exit(0); }) ? 1 : 2;
    });
    zqplatform::TargetLock first, second;
    std::string reason;
    ASSERT_TRUE(first.TakeFile(target, reason)) << reason;
    EXPECT_FALSE(second.TakeFile(target, reason));
    EXPECT_EQ(reason, "this process is writing it already");
    const zqtest::ChildEnd waited = zqtest::WaitChild(waiter);
    EXPECT_TRUE(waited.exited && waited.status == 0) << waited.status;
    first.Release();
    EXPECT_TRUE(fs::exists(target));
    ASSERT_TRUE(second.TakeFile(target, reason)) << reason;
    second.Release();
    EXPECT_FALSE(second.TakeFile(dir.file("absent"), reason));
    EXPECT_NE(reason.find("No such file or directory"), std::string::npos) << reason;
}

// A target whose folder is missing: the refusal names the folder.
TEST(PlatformTargetLock, AMissingFolderIsNamed) {
    zqtest::TempDir dir("target_lock_folder");
    const std::string folder = dir.file("absent");
    zqplatform::TargetLock lock;
    std::string reason;
    EXPECT_FALSE(lock.Take(folder, "arc", reason));
    EXPECT_EQ(reason, "its folder \"" + folder + "\" does not exist");
    std::ofstream(dir.file("file")) << "x";
    EXPECT_FALSE(lock.Take(dir.file("file"), "arc", reason));
    EXPECT_EQ(reason, "\"" + dir.file("file") + "\" is not a folder");
}

}  // namespace
