// What a writer does when the system refuses one of its steps for a reason other than "absent":
// too many open files, an I/O error, no memory, a permission, a full disk. Only a base that does
// not exist is made anew; any other refusal of an open, a read, a look at a file or a listing
// refuses the call with the family as it was, byte for byte. A base alone is emptied in place only
// where its folder will not take a new file because the caller may not write it. A member switch
// that fails leaves no member of its own beside the family, and its failure stays until the close.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zqda_bytes_builder.h"
#include "platform/family_replace.h"
#include "platform/file_steps.h"
#include "small_family.h"

namespace {

namespace fs = std::filesystem;

using Names = zqtest::FamilyNames;
const char* const kRefused = zqtest::kRefusedFamily;
const Names kBaseAlone = {"/b", "/b2"};
const Names kWithMembers = {"/b", "/b2", "/m1", "/m2"};
// Where the base's first symbol table ends (the same in every family the tests write).
std::size_t g_firstTableEnd = 0;

bool Put(int h, const char* name, std::int32_t value) { return zqtest::PutI4(h, name, value); }

// "/b" and "/b2" in the base, in two symbol tables; with members, "/m1" in arc%001 and "/m2" in
// arc%002.
void WriteOld(const std::string& arc, bool members) { zqtest::WriteSmallFamily(arc, members, &g_firstTableEnd); }

Names Read(const std::string& arc) { return zqtest::ReadSmallFamily(arc); }
std::string Text(const Names& names) { return zqtest::NamesText(names); }

// Every file of a folder but the writers' lock file, with its bytes.
std::map<std::string, std::string> Files(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.size() > 13 && name.compare(name.size() - 13, 13, ".writer-lock") == 0) continue;
        if (name.find(".writer-lock") != std::string::npos) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[name] = bytes.str();
    }
    return files;
}

std::uint64_t Inode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct Writer {
    const char* name;
    bool needsMembers;   // a cut at a member
    bool makesAnew;      // modes 1 and 3: the only writers that may empty a base alone in place
    std::function<bool(const std::string&)> write;  // the call, "/n" written, the close
    std::function<Names(const Names& old)> fresh;
};

std::vector<Writer> Writers() {
    const auto opened = [](int mode) {
        return [mode](const std::string& arc) {
            const int h = zqda_open(arc.c_str(), mode);
            return h >= 0 && Put(h, "/n", 20) && zqda_close(h) == 1;
        };
    };
    const auto reopened = [](int member, bool inside) {
        return [member, inside](const std::string& arc) {
            const int h = zqda_reopen(arc.c_str(), member, inside ? g_firstTableEnd : 0, ZQDA_APPEND);
            return h >= 0 && Put(h, "/n", 20) && zqda_close(h) == 1;
        };
    };
    const auto plus = [](Names names) {
        names.insert("/n");
        return names;
    };
    return {
        {"mode 1", false, true, opened(ZQDA_WRITEONLY), [](const Names&) { return Names{"/n"}; }},
        {"mode 3", false, true, opened(ZQDA_WRITEREAD), [](const Names&) { return Names{"/n"}; }},
        {"mode 2", false, false, opened(ZQDA_READWRITE), plus},
        {"mode 4", false, false, opened(ZQDA_APPEND), plus},
        {"zqda_reopen inside the base, mode 4", false, false, reopened(0, true),
         [](const Names&) { return Names{"/b", "/n"}; }},
        {"zqda_reopen at member 1, mode 4", true, false, reopened(1, false),
         [](const Names&) { return Names{"/b", "/b2", "/m1", "/n"}; }},
        {"mode 2, a member switch first", false, false,
         [](const std::string& arc) {
             const int h = zqda_open(arc.c_str(), ZQDA_READWRITE);
             return h >= 0 && zqda_nextfile(h) > 0 && Put(h, "/n", 20) && zqda_close(h) == 1;
         },
         plus},
    };
}

// How many steps `call` takes, none refused (steps are counted while a fault is set: one never met).
long CountSteps(const std::function<bool()>& call) {
    zqplatform::StepFaults count;
    count.exitAt = 1L << 40;
    zqplatform::SetStepFaults(count);
    EXPECT_TRUE(call());
    const long steps = zqplatform::StepsTaken();
    zqplatform::SetStepFaults(zqplatform::StepFaults());
    return steps;
}

// What `call` answers with its step `k` refused once, for `reason`.
bool RefusedAt(long k, int reason, const std::function<bool()>& call) {
    zqplatform::StepFaults faults;
    faults.failFrom = k;
    faults.failOnce = true;
    faults.failError = reason;
    zqplatform::SetStepFaults(faults);
    const bool answered = call();
    zqplatform::SetStepFaults(zqplatform::StepFaults());
    return answered;
}

// How many steps a whole write takes.
long StepsOf(const Writer& w, bool members) {
    zqtest::TempDir dir("zqda_refusal");
    const std::string arc = dir.file("arc");
    WriteOld(arc, members);
    return CountSteps([&] { return w.write(arc); });
}

// Each step of each writer refused in turn, for each of the reasons the system gives: the call is
// refused with every file of the family as it was (and nothing of the writer's left beside it), or
// it succeeds with the new family. A base alone is never emptied in place but for a permission.
// An append over a file that is no archive refuses and leaves it as it was: a user's text, an empty
// file (what a writer killed while it emptied a base leaves; mode 1 makes it anew), a file shorter
// than a header, one whose header is an archive's but none of whose tables can be read; directly
// and through a link. Where nothing stands at the name (a link that leads nowhere included), the
// archive is made.
TEST(ZqdaRefusals, AnAppendOverAFileThatIsNoArchiveLeavesIt) {
    zqtest::TempDir dir("zqda_refusal");
    std::string header;
    {
        const std::string sound = dir.file("sound");
        WriteOld(sound, false);
        std::ifstream in(sound, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // The header and the first record's start, whose link leads past the end.
        header = bytes.str().substr(0, 16);
        fs::remove(sound);
    }
    const struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a text file", "Dear diary,\ntoday the run finished.\n"},
        {"an empty file", ""},
        {"shorter than a header", "\x08\x08"},
        {"a header and no table", header},
    };
    zqda_setreportlevel(1);
    for (const Case& c : cases)
        for (const bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (throughLink ? ", through a link" : ""));
            const std::string file = dir.file("notes"), at = throughLink ? dir.file("link") : file;
            std::ofstream(file, std::ios::binary) << c.bytes;
            if (throughLink) fs::create_symlink(file, at);
            const auto before = Files(dir.path());
            testing::internal::CaptureStderr();
            EXPECT_EQ(zqda_open(at.c_str(), ZQDA_APPEND), -1);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(*_zqda_errno(), 8);
            EXPECT_NE(said.find("zqda_open: Cannot append to " + file + ": the file is not an archive; it was left as it is\n"),
                      std::string::npos)
                << said;
            EXPECT_EQ(Files(dir.path()), before);
            fs::remove(file);
            if (throughLink) fs::remove(at);
        }
    zqda_setreportlevel(0);
    for (const bool throughLink : {false, true}) {
        const std::string file = dir.file("fresh"), at = throughLink ? dir.file("link") : file;
        if (throughLink) fs::create_symlink(file, at);
        const int h = zqda_open(at.c_str(), ZQDA_APPEND);
        ASSERT_GE(h, 0);
        ASSERT_TRUE(Put(h, "/n", 20));
        ASSERT_EQ(zqda_close(h), 1);
        EXPECT_EQ(Text(Read(file)), Text({"/n"}));
        fs::remove(file);
        if (throughLink) fs::remove(at);
    }
}

TEST(ZqdaRefusals, AStepRefusedForAnyReasonLeavesTheFamilyAsItWas) {
    const int reasons[] = {ENOSPC, EMFILE, EACCES};  // EIO: ZqdaFamilySwitch
    for (const bool members : {false, true}) {
        for (const Writer& w : Writers()) {
            if (w.needsMembers && !members) continue;
            SCOPED_TRACE(std::string(w.name) + (members ? ", with members" : ", a base alone"));
            const Names old = members ? kWithMembers : kBaseAlone;
            const long steps = StepsOf(w, members);
            ASSERT_GT(steps, 2);
            for (const int reason : reasons) {
                for (long k = 1; k <= steps; ++k) {
                    SCOPED_TRACE("step " + std::to_string(k) + " of " + std::to_string(steps) + " refused: " +
                                 std::strerror(reason));
                    zqtest::TempDir dir("zqda_refusal");
                    const std::string arc = dir.file("arc");
                    WriteOld(arc, members);
                    const auto before = Files(dir.path());
                    const std::uint64_t baseInode = Inode(arc);
                    const bool written = RefusedAt(k, reason, [&] { return w.write(arc); });
                    if (!written) {
                        EXPECT_TRUE(Files(dir.path()) == before) << "the family changed";
                        EXPECT_EQ(Read(arc), old);
                        continue;
                    }
                    EXPECT_EQ(Read(arc), w.fresh(old));
                    if (w.makesAnew && reason != EACCES)
                        EXPECT_NE(Inode(arc), baseInode) << "the base was emptied in place";
                    for (const auto& [name, bytes] : Files(dir.path()))
                        EXPECT_NE(name.rfind(".zqda-write-", 0), 0u) << name;
                }
            }
        }
    }
}

// The text of a call run in a child: its answer, its code and what it said.
struct Said {
    int answer = 0;
    int code = 0;
    std::string text;
};

Said Parse(const std::string& text) {
    Said s;
    std::istringstream in(text);
    in >> s.answer >> s.code;
    std::getline(in, s.text, '\0');
    return s;
}

// The call as user nobody, who owns the folder and the family.
Said AsNobody(const std::function<int()>& call) {
    return Parse(zqtest::TextFromChild(zqtest::RunUnprivileged, [&] {
        zqda_setreportlevel(1);
        testing::internal::CaptureStderr();
        *_zqda_errno() = 0;
        const int h = call();
        const int code = *_zqda_errno();
        if (h >= 0) zqda_close(h);
        return std::to_string(h >= 0 ? 0 : -1) + " " + std::to_string(code) + testing::internal::GetCapturedStderr();
    }));
}

// Refusals the system gives an ordinary user, as nobody (the suite runs as root, whom permissions
// do not refuse): a base the user may write but not read, and a folder the user may write and
// search but not list (mode 0333). Each call is refused naming the path and the reason, and the
// family is as it was; the folder that could not be listed is never read as one without members.
TEST(ZqdaRefusals, AFileOrFolderTheUserMayNotReadIsNeverTakenForNone) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    struct Case {
        const char* name;
        bool members;
        mode_t folderMode, baseMode;
        std::function<int(const std::string&)> call;
    };
    const auto open = [](int mode) { return [mode](const std::string& arc) { return zqda_open(arc.c_str(), mode); }; };
    const std::vector<Case> cases = {
        {"mode 4 over a base it may not read", false, 0755, 0200, open(ZQDA_APPEND)},
        {"mode 2 over a base it may not read", true, 0755, 0200, open(ZQDA_READWRITE)},
        {"mode 1 in a folder it may not list", true, 0333, 0644, open(ZQDA_WRITEONLY)},
        {"mode 1 over a base alone in a folder it may not list", false, 0333, 0644, open(ZQDA_WRITEONLY)},
        {"mode 3 in a folder it may not list", true, 0333, 0644, open(ZQDA_WRITEREAD)},
        {"mode 4 in a folder it may not list", true, 0333, 0644, open(ZQDA_APPEND)},
        {"zqda_reopen inside the base in a folder it may not list", true, 0333, 0644,
         [](const std::string& arc) { return zqda_reopen(arc.c_str(), 0, g_firstTableEnd, ZQDA_APPEND); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zqtest::TempDir top("zqda_refusal");
        ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
        const std::string dir = top.file("family"), arc = dir + "/arc";
        fs::create_directory(dir);
        WriteOld(arc, c.members);
        for (const auto& e : fs::directory_iterator(dir)) ASSERT_EQ(chown(e.path().c_str(), zqtest::kNobody, zqtest::kNobody), 0);
        ASSERT_EQ(chown(dir.c_str(), zqtest::kNobody, zqtest::kNobody), 0);
        ASSERT_EQ(chmod(arc.c_str(), c.baseMode), 0);
        ASSERT_EQ(chmod(dir.c_str(), c.folderMode), 0);
        const auto before = Files(dir);
        const Said said = AsNobody([&] { return c.call(arc); });
        EXPECT_EQ(said.answer, -1) << said.text;
        EXPECT_NE(said.code, 0);
        EXPECT_NE(said.text.find(": Permission denied"), std::string::npos) << said.text;
        EXPECT_NE(said.text.find(c.folderMode == 0333 ? dir : arc), std::string::npos) << said.text;
        EXPECT_TRUE(Files(dir) == before) << "the family changed";
        EXPECT_EQ(Read(arc), c.members ? kWithMembers : kBaseAlone);
    }
}

// A family written through a link: which family a write lands in is told by the members beside the
// link and beside the file it leads to. Where either folder may be written and searched but not
// listed (mode 0333, as nobody), the write is refused naming that folder and the reason, and
// neither family changes: a folder that cannot be listed is never taken for one without members.
TEST(ZqdaRefusals, AFamilyThroughALinkBesideAFolderTheUserMayNotListIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    const auto open = [](int mode) { return [mode](const std::string& at) { return zqda_open(at.c_str(), mode); }; };
    const std::vector<std::pair<const char*, std::function<int(const std::string&)>>> calls = {
        {"mode 1", open(ZQDA_WRITEONLY)},
        {"mode 2", open(ZQDA_READWRITE)},
        {"mode 4", open(ZQDA_APPEND)},
        {"zqda_reopen at member 1, mode 4",
         [](const std::string& at) { return zqda_reopen(at.c_str(), 1, 0, ZQDA_APPEND); }},
    };
    for (const bool linkFolder : {true, false}) {
        for (const auto& [name, call] : calls) {
            SCOPED_TRACE(std::string(name) + (linkFolder ? ", the link's folder" : ", the target's folder") +
                         " unlisted");
            zqtest::TempDir top("zqda_refusal");
            ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
            const std::string near = top.file("a"), far = top.file("other");
            fs::create_directory(near);
            fs::create_directory(far);
            // a/L -> ../other/arc, with the link's own members a/L%001 and a/L%002; beside the target
            // a member of its own name only where the target's folder is the one unlisted.
            WriteOld(far + "/arc", true);
            ASSERT_EQ(rename((far + "/arc%001").c_str(), (near + "/L%001").c_str()), 0);
            ASSERT_EQ(rename((far + "/arc%002").c_str(), (near + "/L%002").c_str()), 0);
            if (!linkFolder) fs::copy_file(near + "/L%001", far + "/arc%001");
            ASSERT_EQ(symlink("../other/arc", (near + "/L").c_str()), 0);
            for (const std::string& d : {near, far}) {
                for (const auto& e : fs::directory_iterator(d))
                    ASSERT_EQ(lchown(e.path().c_str(), zqtest::kNobody, zqtest::kNobody), 0);
                ASSERT_EQ(chown(d.c_str(), zqtest::kNobody, zqtest::kNobody), 0);
            }
            const std::string unlisted = linkFolder ? near : far;
            ASSERT_EQ(chmod(unlisted.c_str(), 0333), 0);
            const auto nearBefore = Files(near), farBefore = Files(far);
            const Said said = AsNobody([&, call = call] { return call(near + "/L"); });
            EXPECT_EQ(said.answer, -1) << said.text;
            EXPECT_EQ(said.code, 8) << said.text;
            // The target's folder as the link spells it (a/../other).
            EXPECT_NE(said.text.find((linkFolder ? near : std::string("/other")) + ": Permission denied"),
                      std::string::npos)
                << said.text;
            EXPECT_TRUE(Files(near) == nearBefore) << "the family beside the link changed";
            EXPECT_TRUE(Files(far) == farBefore) << "the family beside the target changed";
            EXPECT_EQ(Read(near + "/L"), kWithMembers);
        }
    }
}

// Fills a file system until it takes no byte more.
void Fill(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string chunk(4096, 'x');
    while (write(fd, chunk.data(), chunk.size()) > 0) {
    }
    while (write(fd, chunk.data(), 1) > 0) {
    }
    close(fd);
}

struct SmallFileSystem {
    std::string at;
    bool mounted = false;
    explicit SmallFileSystem(const std::string& folder) : at(folder) {
        fs::create_directory(at);
        mounted = mount("zqda-refusal", at.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallFileSystem() {
        if (mounted) umount2(at.c_str(), MNT_DETACH);
    }
};

// A full disk, where the suite may mount one: a base alone is refused whole by the writers that
// make it anew (never emptied in place), and a member switch that cannot write its member's header
// fails, leaves no member behind and its failure stays until the close.
TEST(ZqdaRefusals, AFullDiskNeverEmptiesABaseNorLeavesAnEmptyMember) {
    zqtest::TempDir dir("zqda_refusal");
    SmallFileSystem small(dir.file("small"));
    if (!small.mounted) GTEST_SKIP() << "no file system can be mounted here: " << std::strerror(errno);
    const std::string arc = small.at + "/arc";
    for (const int mode : {ZQDA_WRITEONLY, ZQDA_WRITEREAD}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        for (const auto& e : fs::directory_iterator(small.at)) fs::remove_all(e.path());
        WriteOld(arc, false);
        Fill(small.at + "/filler");
        const auto before = Files(small.at);
        *_zqda_errno() = 0;
        const int h = zqda_open(arc.c_str(), mode);
        if (h >= 0) zqda_close(h);
        EXPECT_LT(h, 0);
        EXPECT_EQ(*_zqda_errno(), 8);
        EXPECT_TRUE(Files(small.at) == before) << "the family changed";
        EXPECT_EQ(Read(arc), kBaseAlone);
    }
    for (const int mode : {ZQDA_WRITEONLY, ZQDA_READWRITE}) {
        SCOPED_TRACE("a member switch, mode " + std::to_string(mode));
        for (const auto& e : fs::directory_iterator(small.at)) fs::remove_all(e.path());
        if (mode != ZQDA_WRITEONLY) WriteOld(arc, false);
        const int h = zqda_open(arc.c_str(), mode);
        ASSERT_GE(h, 0);
        ASSERT_TRUE(Put(h, "/n", 20));
        ASSERT_EQ(zqda_flush(h), 0);
        Fill(small.at + "/filler");
        *_zqda_errno() = 0;
        const int switched = zqda_nextfile(h);
        const int code = *_zqda_errno();
        const int closed = zqda_close(h);
        EXPECT_LT(switched, 0);
        EXPECT_NE(code, 0);
        EXPECT_EQ(closed, -1);
        EXPECT_EQ(*_zqda_errno(), code) << "the close answers the switch's failure";
        EXPECT_FALSE(fs::exists(arc + "%001")) << "the failed switch left its member";
        fs::remove(small.at + "/filler");
        const Names held = Read(arc);
        EXPECT_EQ(held.count("/n"), 1u) << Text(held);
    }
}

// A member switch refused at each of its steps, for a full disk and for too many open files:
// nothing of the switch is left beside the family, and every later call answers the failure.
TEST(ZqdaRefusals, AMemberSwitchRefusedLeavesNoMemberBehind) {
    for (const int reason : {ENOSPC, EMFILE}) {
        for (long k = 1;; ++k) {
            ASSERT_LT(k, 100);
            SCOPED_TRACE("step " + std::to_string(k) + " of the switch refused: " + std::strerror(reason));
            zqtest::TempDir dir("zqda_refusal");
            const std::string arc = dir.file("arc");
            const int h = zqda_open(arc.c_str(), ZQDA_WRITEONLY);
            ASSERT_GE(h, 0);
            ASSERT_TRUE(Put(h, "/b", 10));
            zqplatform::StepFaults faults;
            faults.failFrom = k;
            faults.failOnce = true;
            faults.failError = reason;
            zqplatform::SetStepFaults(faults);
            const int switched = zqda_nextfile(h);
            const long steps = zqplatform::StepsTaken();
            zqplatform::SetStepFaults(zqplatform::StepFaults());
            if (switched > 0) {
                EXPECT_LT(steps, k);
                EXPECT_EQ(zqda_close(h), 1);
                break;
            }
            const int code = *_zqda_errno();
            EXPECT_FALSE(Put(h, "/n", 20));
            EXPECT_EQ(*_zqda_errno(), code);
            EXPECT_EQ(zqda_close(h), -1);
            EXPECT_EQ(*_zqda_errno(), code);
            EXPECT_FALSE(fs::exists(arc + "%001")) << "the failed switch left its member";
            EXPECT_EQ(Read(arc), Names{"/b"});
        }
    }
}

// A cut into a member in another layout (a hand-made big-endian base of two tables, "x" then
// "y"), which new records cannot join: the member switch that takes them must follow the cut, whose
// removal may free the name it takes. Each step refused in turn, the cut's and the switch's: a
// refused call leaves every file as it was (the cut put back), a call that succeeds reads "x" and
// the new "z" without "y".
TEST(ZqdaRefusals, ASwitchAfterACutThatFailsPutsTheCutBack) {
    const auto make = [](const std::string& base, bool member, std::size_t& cutAt) {
        zqtest::ZqdaWidths be4;
        be4.L = be4.O = 4;
        be4.order = 0;
        zqtest::ZqdaBytesBuilder b(be4);
        b.header();
        const std::size_t first = b.symbolTableOffset();
        b.cd("/");
        const std::size_t dx = b.data(3, "x", std::vector<std::int32_t>{-1, 2});
        b.beginTable();
        b.cd("/");
        b.variable("x", 3, dx, 2);
        const std::size_t end1 = b.endTable(first);
        const std::size_t dy = b.data(3, "y", std::vector<std::int32_t>{9});
        b.beginTable();
        b.cd("/");
        b.variable("y", 3, dy, 1);
        b.endTable(end1);
        ASSERT_TRUE(b.save(base));
        cutAt = end1 + 4;
        if (member) {
            // A member of the writer's own layout past the cut, holding "w".
            const std::string other = base + "-other";
            const int h = zqda_open(other.c_str(), ZQDA_WRITEONLY);
            ASSERT_GE(h, 0);
            ASSERT_TRUE(Put(h, "/w", 30));
            ASSERT_EQ(zqda_close(h), 1);
            ASSERT_EQ(rename(other.c_str(), (base + "%001").c_str()), 0);
        }
    };
    const auto cutAndWrite = [](const std::string& base, std::size_t cutAt) {
        const int h = zqda_reopen(base.c_str(), 0, cutAt, ZQDA_APPEND);
        const std::int16_t z = 5;
        return h >= 0 && zqda_write(h, ZQDA_I2, "z", 1, &z) == 1 && zqda_close(h) == 1;
    };
    const auto holds = [](const std::string& base, const char* name) {
        const int h = zqda_open(base.c_str(), ZQDA_READONLY);
        if (h < 0) return false;
        std::int64_t v = 0;
        const bool found = zqda_read(h, ZQDA_I8, name, 0, 1, &v) == 1;
        zqda_close(h);
        return found;
    };
    for (const bool member : {false, true}) {
        SCOPED_TRACE(member ? "a member past the cut" : "the base alone");
        long steps = 0;
        {
            zqtest::TempDir dir("zqda_refusal");
            std::size_t cutAt = 0;
            make(dir.file("be"), member, cutAt);
            steps = CountSteps([&] { return cutAndWrite(dir.file("be"), cutAt); });
        }
        ASSERT_GT(steps, 2);
        for (const int reason : {ENOSPC, EIO}) {
            for (long k = 1; k <= steps; ++k) {
                SCOPED_TRACE("step " + std::to_string(k) + " of " + std::to_string(steps) + " refused: " +
                             std::strerror(reason));
                zqtest::TempDir dir("zqda_refusal");
                const std::string base = dir.file("be");
                std::size_t cutAt = 0;
                make(base, member, cutAt);
                const auto before = Files(dir.path());
                const bool written = RefusedAt(k, reason, [&] { return cutAndWrite(base, cutAt); });
                if (!written) {
                    EXPECT_TRUE(Files(dir.path()) == before) << "the family changed";
                    EXPECT_TRUE(holds(base, "y"));
                    continue;
                }
                EXPECT_TRUE(holds(base, "x"));
                EXPECT_TRUE(holds(base, "z"));
                EXPECT_FALSE(holds(base, "y"));
                EXPECT_FALSE(holds(base, "/w"));
            }
        }
    }
}

// A reopen at a member that is not there (nor the base), with a member past it: the members past
// it go, then the member is made afresh as mode 1 makes a family; a refused make puts the removed
// members back. Each step refused in turn: a refused call leaves every file as it was, one that
// succeeds leaves the new member alone.
TEST(ZqdaRefusals, AReopenThatMakesItsMemberAfreshAfterTheCutPutsTheCutBackWhenRefused) {
    const auto make = [](const std::string& arc) {
        WriteOld(arc, true);
        fs::remove(arc);
        fs::remove(arc + "%001");
    };
    const auto cutAndWrite = [](const std::string& arc) {
        const int h = zqda_reopen(arc.c_str(), 1, 0, ZQDA_APPEND);
        return h >= 0 && Put(h, "/n", 20) && zqda_close(h) == 1;
    };
    long steps = 0;
    {
        zqtest::TempDir dir("zqda_refusal");
        make(dir.file("arc"));
        steps = CountSteps([&] { return cutAndWrite(dir.file("arc")); });
    }
    ASSERT_GT(steps, 2);
    for (const int reason : {ENOSPC, EIO}) {
        for (long k = 1; k <= steps; ++k) {
            SCOPED_TRACE("step " + std::to_string(k) + " of " + std::to_string(steps) + " refused: " +
                         std::strerror(reason));
            zqtest::TempDir dir("zqda_refusal");
            const std::string arc = dir.file("arc");
            make(arc);
            const auto before = Files(dir.path());
            const bool written = RefusedAt(k, reason, [&] { return cutAndWrite(arc); });
            if (!written) {
                EXPECT_TRUE(Files(dir.path()) == before) << "the family changed";
                continue;
            }
            EXPECT_FALSE(fs::exists(arc));
            EXPECT_TRUE(fs::exists(arc + "%001"));
            EXPECT_FALSE(fs::exists(arc + "%002"));
            EXPECT_EQ(Read(arc + "%001"), Names{"/n"});
        }
    }
}

// Sets or clears the immutable flag; false where the file system does not support it.
bool SetImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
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

// A cut the system will not let the writer make (an immutable base, a read-only mount), as root:
// refused with code 8 and the system's reason, never as an archive without the table, and the
// family is as it was.
TEST(ZqdaRefusals, ACutTheSystemRefusesAnswersItsReason) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make a file immutable or mount a folder";
    int ran = 0;
    for (const bool readOnlyMount : {false, true}) {
        SCOPED_TRACE(readOnlyMount ? "a read-only mount" : "an immutable base");
        zqtest::TempDir dir("zqda_refusal");
        const std::string family = dir.file("family"), view = dir.file("view");
        fs::create_directory(family);
        WriteOld(family + "/arc", true);
        std::string arc = family + "/arc";
        const char* reason = "Operation not permitted";
        struct Undo {
            std::function<void()> undo;
            ~Undo() {
                if (undo) undo();
            }
        } undo;
        if (readOnlyMount) {
            fs::create_directory(view);
            if (mount(family.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0) continue;
            undo.undo = [view] { umount2(view.c_str(), MNT_DETACH); };
            if (mount(nullptr, view.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) continue;
            arc = view + "/arc";
            reason = "Read-only file system";
        } else {
            if (!SetImmutable(arc, true)) continue;
            undo.undo = [arc] { SetImmutable(arc, false); };
        }
        ++ran;
        const auto before = Files(family);
        zqda_setreportlevel(1);
        testing::internal::CaptureStderr();
        *_zqda_errno() = 0;
        const int h = zqda_reopen(arc.c_str(), 0, g_firstTableEnd, ZQDA_APPEND);
        const int code = *_zqda_errno();
        const std::string said = testing::internal::GetCapturedStderr();
        zqda_setreportlevel(0);
        if (h >= 0) zqda_close(h);
        EXPECT_LT(h, 0);
        EXPECT_EQ(code, 8) << said;
        EXPECT_NE(said.find(arc + ": " + reason), std::string::npos) << said;
        EXPECT_TRUE(Files(family) == before) << "the family changed";
        EXPECT_EQ(Read(arc), kWithMembers);
    }
    if (ran == 0) GTEST_SKIP() << "no file can be blocked here";
}

// A dead mode-1 writer's stage whose undo had begun: every file moved (the old ones aside, the new
// base in place), then "rollback" appended past the record's first 64 KB (a record of many
// members). Read whole, the record puts the old family back; read only in part (a read the system
// refuses after the first bytes), it would seem to say the new family is in place, and the old
// files would go with the stage. Each step of a read-only open and of a mode-2 writer over it is
// refused in turn: the record is obeyed whole or not at all, and the next open puts the old
// family back.
void PlantUndoneStage(const std::string& dir, const std::string& arc) {
    const std::string fresh = dir + "/fresh";
    fs::create_directory(fresh);
    const int h = zqda_open((fresh + "/arc").c_str(), ZQDA_WRITEONLY);
    ASSERT_GE(h, 0);
    ASSERT_TRUE(Put(h, "/n", 20));
    ASSERT_EQ(zqda_close(h), 1);
    const std::string stage = dir + "/.zqda-write-99999-" + zqplatform::TargetTag("arc") + "-abcdef";
    ASSERT_EQ(mkdir(stage.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((stage + "/o").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((stage + "/n").c_str(), 0700), 0);
    const auto field = [](const std::string& tag, const std::string& value) {
        return tag + " " + std::to_string(value.size()) + ":" + value + "\n";
    };
    std::string record = "zqda-replace 1\n" + field("target", "arc");
    for (const char* name : {"arc", "arc%001", "arc%002"}) {
        ASSERT_EQ(rename((dir + "/" + name).c_str(), (stage + "/o/" + name).c_str()), 0);
        record += field("old", name);
    }
    ASSERT_EQ(rename((fresh + "/arc").c_str(), arc.c_str()), 0);
    fs::remove_all(fresh);
    // Members that were never there, so that "end" closes the record's first 64 KB exactly.
    const std::string tail = field("new", "arc") + "end\n";
    constexpr std::size_t kFirstRead = 65536;
    for (int n = 3; record.size() + tail.size() < kFirstRead; ++n) {
        const std::size_t left = kFirstRead - record.size() - tail.size();
        std::string name = "arc%" + std::to_string(n);
        // The last one takes what is left: as many digits as fill it.
        if (left < 2 * field("old", name + "00000").size()) {
            for (std::string digits = "1"; field("old", "arc%" + digits).size() <= left; digits += "0")
                name = "arc%" + digits;
            while (field("old", name).size() < left) name += "0";
        }
        record += field("old", name);
    }
    record += tail;
    ASSERT_EQ(record.size(), kFirstRead);
    record += "rollback\n";
    std::ofstream(stage + "/record", std::ios::binary) << record;
}

TEST(ZqdaRefusals, ARecordReadOnlyInPartIsNotObeyed) {
    struct Call {
        const char* name;
        std::function<bool(const std::string&)> call;
    };
    const std::vector<Call> calls = {
        {"a read-only open",
         [](const std::string& arc) {
             const int h = zqda_open(arc.c_str(), ZQDA_READONLY);
             return h >= 0 && zqda_close(h) == 1;
         }},
        {"mode 2",
         [](const std::string& arc) {
             const int h = zqda_open(arc.c_str(), ZQDA_READWRITE);
             return h >= 0 && Put(h, "/n", 20) && zqda_close(h) == 1;
         }},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        long steps = 0;
        {
            zqtest::TempDir dir("zqda_refusal");
            const std::string arc = dir.file("arc");
            WriteOld(arc, true);
            PlantUndoneStage(dir.path(), arc);
            steps = CountSteps([&] { return c.call(arc); });
            Names whole = kWithMembers;
            if (std::string(c.name) == "mode 2") whole.insert("/n");
            ASSERT_EQ(Read(arc), whole) << "the whole record puts the old family back";
        }
        ASSERT_GT(steps, 2);
        for (long k = 1; k <= steps; ++k) {
            SCOPED_TRACE("step " + std::to_string(k) + " of " + std::to_string(steps) + " refused");
            zqtest::TempDir dir("zqda_refusal");
            const std::string arc = dir.file("arc");
            WriteOld(arc, true);
            PlantUndoneStage(dir.path(), arc);
            const bool done = RefusedAt(k, EIO, [&] { return c.call(arc); });
            const Names seen = Read(arc);
            EXPECT_TRUE(seen == kWithMembers || (done && seen.count("/n") == 1 && seen.size() == 5))
                << "done " << done << ": " << Text(seen);
        }
    }
}

}  // namespace
