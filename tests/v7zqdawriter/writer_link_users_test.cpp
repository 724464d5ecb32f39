// Two users write one archive by two names: `other/arc` in a folder both may write, and the link
// `a/L -> ../other/arc` in a folder only root may write. Whoever writes by whichever name, the
// writers find the family where the readers do, and a family made through the link lies beside
// the file it leads to: after every write both names read the same variables. A write that cannot
// make its files where they go, or that would leave one name reading another family, is refused
// before anything changes, naming the place and the reason.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/zqda.h>

#include "fixtures/child_process.h"
#include "fixtures/failure.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"
#include "writer_harness.h"

namespace {

namespace fs = std::filesystem;
using zqtest::Held;
using zqtest::Put;

std::vector<std::string> Entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every file of a folder with its bytes.
std::map<std::string, std::vector<std::uint8_t>> Bytes(const std::string& dir) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const std::string& name : Entries(dir))
        if (fs::is_regular_file(fs::symlink_status(dir + "/" + name))) files[name] = zqtest::ReadFileBytes(dir + "/" + name);
    return files;
}

// `a/` (root's, 0755) holds `L -> ../other/arc`; `other/` may be written by everyone. The
// library names the file the link leads to as the link's folder and text make it (`named`).
struct TwoNames {
    zqtest::TempDir dir{"link_users"};
    std::string a = dir.file("a"), other = dir.file("other");
    std::string link = a + "/L", target = other + "/arc", named = a + "/../other/arc";
    TwoNames() {
        chmod(dir.path().c_str(), 0755);
        fs::create_directory(a);
        fs::create_directory(other);
        chmod(a.c_str(), 0755);
        chmod(other.c_str(), 0777);
    }
    void Link() const {
        if (symlink("../other/arc", link.c_str()) != 0) ADD_FAILURE() << "no link";
    }
};

// Runs `body` as root or as the unprivileged user, in a child, making files every user may write
// (the members a write adds take the family's bits); its result.
int As(bool nobody, const std::function<int()>& body) {
    const auto shared = [&] {
        umask(0);
        return body();
    };
    const zqtest::ChildEnd end = nobody ? zqtest::RunUnprivileged(shared) : zqtest::RunInChild(shared);
    return end.exited ? end.status : 100 + end.status;
}

// Writes `name` in a mode, then a member holding `name` + "m": 0 when every call answered true.
int WriteWithAMember(const std::string& path, int mode, const std::string& name) {
    const int h = zqda_open(path.c_str(), mode);
    if (h < 0) return 1;
    const bool written = Put(h, name.c_str(), 1) && zqda_nextfile(h) > 0 && Put(h, (name + "m").c_str(), 2);
    return zqda_close(h) == 1 && written ? 0 : 2;
}

// What an open answers in a child at report level 1: "<handle> <code>\n" and what it said.
std::string Refusal(bool nobody, const std::function<int()>& open) {
    return zqtest::TextFromChild(nobody ? zqtest::RunUnprivileged : zqtest::RunInChild, [&] {
        zqda_setreportlevel(1);
        testing::internal::CaptureStderr();
        *_zqda_errno() = 0;
        const int h = open();
        const int code = *_zqda_errno();
        const std::string said = testing::internal::GetCapturedStderr();
        if (h >= 0) zqda_close(h);
        return std::to_string(h) + " " + std::to_string(code) + "\n" + said;
    });
}

// The sequence that once gave one base two member sets: `other/arc` in mode 1 with a member, the
// link made, `a/L` in mode 1 with a member, `other/arc` in mode 2, `a/L` in mode 1, each write by
// one of two users in turn (both orders). After each, both names read the same variables, and
// the family lies beside `other/arc` alone.
TEST(WriterLinkUsers, BothNamesReadOneFamilyAfterEveryWrite) {
    if (!zqtest::CanSwitchUser()) GTEST_SKIP() << "two users need a suite that runs as root to switch to them";
    for (const bool nobodyFirst : {true, false}) {
        SCOPED_TRACE(nobodyFirst ? "the unprivileged user first" : "root first");
        TwoNames t;
        const std::vector<std::string> all = {"/s1", "/s1m", "/s3", "/s3m", "/s4", "/s4m", "/s5", "/s5m"};
        const struct Step {
            const char* what;
            bool byLink;
            int mode;
            const char* name;
            std::vector<std::string> held;
            std::vector<std::string> there;
        } steps[] = {
            {"other/arc in mode 1", false, ZQDA_WRITEONLY, "/s1", {"/s1", "/s1m"}, {"arc", "arc%001"}},
            {"a/L in mode 1", true, ZQDA_WRITEONLY, "/s3", {"/s3", "/s3m"}, {"arc", "arc%001"}},
            {"other/arc in mode 2", false, ZQDA_READWRITE, "/s4", {"/s3", "/s3m", "/s4", "/s4m"},
             {"arc", "arc%001", "arc%002"}},
            {"a/L in mode 1", true, ZQDA_WRITEONLY, "/s5", {"/s5", "/s5m"}, {"arc", "arc%001"}},
        };
        bool nobody = nobodyFirst;
        for (const Step& s : steps) {
            SCOPED_TRACE(std::string(s.what) + (nobody ? " by the unprivileged user" : " by root"));
            const std::string path = s.byLink ? t.link : t.target;
            ASSERT_EQ(As(nobody, [&] { return WriteWithAMember(path, s.mode, s.name); }), 0);
            if (!fs::is_symlink(t.link)) t.Link();
            EXPECT_EQ(Held(t.target, all), s.held);
            EXPECT_EQ(Held(t.link, all), s.held);
            EXPECT_EQ(Entries(t.other), s.there);
            EXPECT_EQ(Entries(t.a), std::vector<std::string>{"L"});
            EXPECT_EQ(fs::read_symlink(t.link), "../other/arc");
            nobody = !nobody;
        }
    }
}

// The unprivileged user owns the family in `other/` and writes it through the link from `a/`,
// which it may not write: every mode makes or continues the family beside `other/arc`, members
// included. Where the family there cannot be replaced (`other/` root's), modes 1 and 3 are refused
// before anything changes, naming the member or the base and the system's reason.
TEST(WriterLinkUsers, AWriteThroughALinkFromAFolderTheCallerMayNotWrite) {
    if (!zqtest::CanSwitchUser()) GTEST_SKIP() << "two users need a suite that runs as root to switch to them";
    const std::vector<std::string> all = {"/old", "/oldm", "/new", "/newm"};
    for (const zqtest::Mode& m : zqtest::kModes) {
        SCOPED_TRACE(m.name);
        TwoNames t;
        t.Link();
        ASSERT_EQ(As(true, [&] { return WriteWithAMember(t.target, ZQDA_WRITEONLY, "/old"); }), 0);
        ASSERT_EQ(As(true, [&] { return WriteWithAMember(t.link, m.mode, "/new"); }), 0);
        const std::vector<std::string> expected =
            m.keeps ? all : std::vector<std::string>{"/new", "/newm"};
        EXPECT_EQ(Held(t.link, all), expected);
        EXPECT_EQ(Held(t.target, all), expected);
        EXPECT_EQ(Entries(t.a), std::vector<std::string>{"L"});
        EXPECT_EQ(Entries(t.other).size(), m.keeps ? 3u : 2u);
    }
    for (const bool withMember : {true, false}) {
        for (const zqtest::Mode& m : {zqtest::kModes[0], zqtest::kModes[2]}) {
            SCOPED_TRACE(std::string(m.name) + (withMember ? ", a member it may not remove" : ", a base it may not write"));
            TwoNames t;
            t.Link();
            ASSERT_EQ(WriteWithAMember(t.target, ZQDA_WRITEONLY, "/old"), 0);
            if (withMember) {
                for (const std::string& file : {t.target, t.target + "%001"}) zqtest::GiveToUnprivileged(file);
            } else {
                fs::remove(t.target + "%001");
            }
            ASSERT_EQ(chmod(t.other.c_str(), 0755), 0);
            const auto before = Bytes(t.other);
            const std::string said = Refusal(true, [&] { return zqda_open(t.link.c_str(), m.mode); });
            EXPECT_EQ(said, withMember ? "-1 8\nzqda_open: Cannot remove file " + t.named +
                                             "%001: Permission denied\nCheck permissions\n"
                                       : "-1 8\nzqda_open: Cannot open file " + t.link + " (a link to \"" + t.named +
                                             "\"): Permission denied\nCheck permissions\n");
            EXPECT_EQ(Bytes(t.other), before);
            EXPECT_EQ(Entries(t.a), std::vector<std::string>{"L"});
        }
    }
}

// Members of the link's name beside it and members of the target's beside the target: every
// writer of the link's name refuses before anything changes, naming both places; the readers
// read the family beside the link, as stored, and the target's name writes its own family.
TEST(WriterLinkUsers, MembersOfBothNamesRefuseAWriteThroughTheLink) {
    TwoNames t;
    ASSERT_EQ(WriteWithAMember(t.target, ZQDA_WRITEONLY, "/far"), 0);
    ASSERT_EQ(WriteWithAMember(t.dir.file("made"), ZQDA_WRITEONLY, "/made"), 0);
    ASSERT_EQ(std::rename(t.dir.file("made%001").c_str(), (t.link + "%001").c_str()), 0);
    t.Link();
    const std::vector<std::string> all = {"/far", "/farm", "/madem", "/x", "/xm"};
    const auto here = Bytes(t.a), there = Bytes(t.other);
    const std::string named = "zqda_open: Cannot write " + t.link + ": members of " + t.link +
                              " lie beside the link and members of " + t.named + " beside the file it leads to\n";
    for (const zqtest::Mode& m : zqtest::kModes) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(Refusal(false, [&] { return zqda_open(t.link.c_str(), m.mode); }), "-1 8\n" + named);
        EXPECT_EQ(Refusal(false, [&] { return zqda_reopen(t.link.c_str(), 1, 0, m.mode); }),
                  "-1 8\nzqda_reopen" + named.substr(named.find(':')));
    }
    zqtest::ConvertedFamily f;
    f.archivePath = t.link;
    const auto failure = zqtest::FailureOf<ZQDAWriterException>([&] { f.Convert(); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, 10);
    EXPECT_EQ(failure->text, "zqda_open failed for \"" + t.link + "\" (members of \"" + t.link +
                                 "\" lie beside the link and members of \"" + t.named +
                                 "\" beside the file it leads to);");
    EXPECT_EQ(Bytes(t.a), here);
    EXPECT_EQ(Bytes(t.other), there);
    EXPECT_EQ(Held(t.link, all), (std::vector<std::string>{"/far", "/madem"}));
    // The target's own name is no link: its family is written, the link's member left alone.
    ASSERT_EQ(WriteWithAMember(t.target, ZQDA_WRITEONLY, "/x"), 0);
    EXPECT_EQ(Held(t.target, all), (std::vector<std::string>{"/x", "/xm"}));
    EXPECT_EQ(Held(t.link, all), (std::vector<std::string>{"/madem", "/x"}));
}

// An archive the caller may not read or write: the open names the file and the system's reason,
// with the codes and first words it had.
TEST(WriterLinkUsers, AnOpenThatCannotUseTheArchiveSaysWhy) {
    if (!zqtest::CanSwitchUser()) GTEST_SKIP() << "another user needs a suite that runs as root to switch to it";
    TwoNames t;
    {
        const int h = zqda_open(t.target.c_str(), ZQDA_WRITEONLY);
        ASSERT_GE(h, 0);
        ASSERT_TRUE(Put(h, "/a", 1) && zqda_nextfile(h) == 1 && Put(h, "/b", 2) && zqda_nextfile(h) == 2 &&
                    Put(h, "/c", 3));
        ASSERT_EQ(zqda_close(h), 1);
    }
    // Not readable, in a folder the caller may write.
    ASSERT_EQ(chmod(t.target.c_str(), 0600), 0);
    for (const int mode : {ZQDA_READONLY, ZQDA_READWRITE}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(Refusal(true, [&] { return zqda_open(t.target.c_str(), mode); }),
                  "-1 8\nread_initialize: Cannot open file " + t.target + ": Permission denied\n");
    }
    // Readable, in a folder the caller may not write: the member a mode continues, and the
    // members a cut removes.
    ASSERT_EQ(chmod(t.target.c_str(), 0644), 0);
    ASSERT_EQ(chmod(t.other.c_str(), 0755), 0);
    for (const int mode : {ZQDA_READWRITE, ZQDA_APPEND}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(Refusal(true, [&] { return zqda_reopen(t.target.c_str(), 2, 0, mode); }),
                  "-1 8\nzqda_open: Cannot open file " + t.target + "%002: Permission denied\nCheck permissions\n");
    }
    for (const int mode : {ZQDA_WRITEONLY, ZQDA_APPEND}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(Refusal(true, [&] { return zqda_reopen(t.target.c_str(), 1, 0, mode); }),
                  "-1 8\nzqda_reopen: Cannot remove file " + t.target + "%002: Permission denied\nCheck permissions\n");
    }
}

}  // namespace
