// A folder every user may write (mode 1777) holds anyone's `.zqda-write-...` folder beside an
// archive. Only a stage the archive's owner made is the family's, and only names that are exactly
// the family's files are obeyed, with the cut's offset and bytes checked against the member before
// anything is written: whatever else stands beside the family, the owner's reads and writes change,
// move or remove nothing of it, and wait for none of it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>
#include <zqreader/zqda.h>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"
#include "platform/family_replace.h"
#include "writer_harness.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kOwner = 54321, kOwnerGroup = 54320;
constexpr unsigned kOther = zqtest::kNobody;

// Every file under `dir` (its folders' files too) with its bytes, owner and inode.
struct Seen {
    std::string bytes;
    unsigned uid = 0;
    unsigned long long inode = 0;
    bool operator==(const Seen& o) const { return bytes == o.bytes && uid == o.uid && inode == o.inode; }
};
std::map<std::string, Seen> Tree(const std::string& dir) {
    std::map<std::string, Seen> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st;
        if (lstat(e.path().c_str(), &st) != 0) continue;
        Seen& s = out[fs::relative(e.path(), dir).string()];
        s.uid = st.st_uid;
        s.inode = st.st_ino;
        if (S_ISREG(st.st_mode)) {
            std::ifstream in(e.path(), std::ios::binary);
            s.bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
    }
    return out;
}

// One line of a stage's record, as the writers write it.
std::string Field(const std::string& tag, const std::string& value) {
    return tag + " " + std::to_string(value.size()) + ":" + value + "\n";
}

// A stage as a planting user lays it out: its folder, the record, and files in its folders.
struct Planted {
    std::string folder;  // its name beside the archive
    unsigned bits;       // of the folder
    std::string record;  // the lines after the header and the target, without "end"
    std::map<std::string, std::string> files;  // "o/a%001" -> bytes
    unsigned recordBits = 0600;
};

bool Plant(const std::string& dir, const Planted& p) {
    const std::string folder = dir + "/" + p.folder;
    if (mkdir(folder.c_str(), 0700) != 0) return false;
    for (const char* sub : {"o", "n", "f"})
        if (mkdir((folder + "/" + sub).c_str(), 0777) != 0 || chmod((folder + "/" + sub).c_str(), 0777) != 0)
            return false;
    for (const auto& file : p.files) {
        std::ofstream out(folder + "/" + file.first, std::ios::binary);
        out << file.second;
        if (!out.flush() || chmod((folder + "/" + file.first).c_str(), 0666) != 0) return false;
    }
    {
        std::ofstream out(folder + "/record", std::ios::binary);
        out << "zqda-replace 1\n" << Field("target", "a") << p.record << "end\n";
        if (!out.flush()) return false;
    }
    return chmod((folder + "/record").c_str(), p.recordBits) == 0 && chmod(folder.c_str(), p.bits) == 0;
}

// The archive `a` of three members (/v0 in the base, /v1 and /v2 in a%001 and a%002), the
// owner's, with two unrelated files of root's beside it whose names begin with its name.
void MakeFamily(const zqtest::TempDir& dir) {
    const std::string a = dir.file("a");
    const int h = zqda_open(a.c_str(), ZQDA_WRITEONLY);
    ASSERT_GE(h, 0);
    ASSERT_TRUE(zqtest::Put(h, "/v0", 10));
    ASSERT_EQ(zqda_nextfile(h), 1);
    ASSERT_TRUE(zqtest::Put(h, "/v1", 11));
    ASSERT_EQ(zqda_nextfile(h), 2);
    ASSERT_TRUE(zqtest::Put(h, "/v2", 12));
    ASSERT_EQ(zqda_close(h), 1);
    for (const char* name : {"a", "a%001", "a%002"}) {
        ASSERT_EQ(chown(dir.file(name).c_str(), kOwner, kOwnerGroup), 0);
        ASSERT_EQ(chmod(dir.file(name).c_str(), 0644), 0);
    }
    for (const char* name : {"a.txt", "ab"}) {
        std::ofstream(dir.file(name)) << "an unrelated file of root's, " << name;
        ASSERT_EQ(chmod(dir.file(name).c_str(), 0644), 0);
    }
    ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
}

// What an open in mode 0 reads: the three values, or the error code of a refusal.
std::string ReadAll(const std::string& a) {
    const int h = zqda_open(a.c_str(), ZQDA_READONLY);
    if (h < 0) return "refused, code " + std::to_string(*_zqda_errno());
    std::string text;
    for (const char* name : {"/v0", "/v1", "/v2"}) {
        const std::vector<std::int32_t> v = zqtest::ReadVar<std::int32_t>(h, name, ZQDA_I4);
        text += std::string(name) + "=" + (v.size() == 1 ? std::to_string(v[0]) : "-") + " ";
    }
    zqda_close(h);
    return text;
}
const std::string kWhole = "/v0=10 /v1=11 /v2=12 ";

// The opens of the archive a stage must not change anything through: the owner's and root's reads
// in mode 0, and a "v7zqda" reader (which refuses this archive, being no converted one, after its
// recovery has run). Each answer is checked, then everything beside the family.
void ReadersChangeNothing(const zqtest::TempDir& dir) {
    const std::string a = dir.file("a");
    EXPECT_EQ(zqtest::TextFromChild([](const std::function<int()>& body) { return zqtest::RunAsUser(kOwner, kOwnerGroup, body); },
                                    [&] { return ReadAll(a); }),
              kWhole)
        << "the owner's read";
    EXPECT_EQ(zqtest::TextFromChild(zqtest::RunInChild, [&] { return ReadAll(a); }), kWhole) << "root's read";
    const zqtest::ChildEnd end = zqtest::RunAsUser(kOwner, kOwnerGroup, [&] {
        try {
            V7plotReader reader(a.c_str(), "v7zqda");
        } catch (const std::exception&) {
        }
        return 0;
    });
    EXPECT_TRUE(end.exited && end.status == 0);
}

// A stage planted by another user, each as the issue found it obeyed: a cut that wrote the
// record's bytes into the base, an old file put over a member, a new file that took a member
// away, a planted file renamed over the base by a record without the file identities, and names
// that only begin with the base's name (`a.txt`, `ab`).
TEST(PlantedStage, AnotherUsersStageBesideTheFamilyChangesNothing) {
    if (!zqtest::CanSwitchUser()) GTEST_SKIP() << "a second user needs a suite that runs as root to switch to it";
    const std::vector<Planted> stages = {
        {".zqda-write-cut", 0755, Field("old", "a%002") + Field("cut", "a") + Field("at", "0") + Field("was", "PLANTED!"), {}},
        {".zqda-write-old", 0755, Field("old", "a%001"), {{"o/a%001", "the other user's member"}}},
        {".zqda-write-new", 0777, Field("new", "a%001") + Field("new", "a%009"), {{"n/a%009", "x"}}},
        {".zqda-write-base", 0755, Field("old", "a"), {{"o/a", "the other user's base"}}},
        {".zqda-write-prefix", 0755, Field("old", "ab") + Field("cut", "a.txt") + Field("at", "0") + Field("was", "PLANTED!"),
         {{"o/ab", "the other user's ab"}}},
        {".zqda-write-1-" + zqplatform::TargetTag("a") + "-abcdef", 0700, Field("old", "a%002"), {{"o/a%002", "theirs"}}},
    };
    for (const Planted& p : stages) {
        SCOPED_TRACE(p.folder);
        zqtest::TempDir dir{"planted_stage"};
        MakeFamily(dir);
        // With a file at the name of a temporary of the archive's writers.
        const std::string temporary = ".a.123." + zqplatform::TargetTag("x") + ".tmp";
        const zqtest::ChildEnd planted = zqtest::RunAsUser(kOther, kOther, [&] {
            std::ofstream(dir.file(temporary)) << "the other user's";
            return Plant(dir.path(), p) && fs::exists(dir.file(temporary)) ? 0 : 1;
        });
        ASSERT_TRUE(planted.exited && planted.status == 0) << "could not plant";
        const auto before = Tree(dir.path());

        ReadersChangeNothing(dir);
        EXPECT_TRUE(Tree(dir.path()) == before) << "a read changed a file";

        // The owner's writer continues the family as it stands: the planted stage neither refuses
        // nor changes it.
        const std::string a = dir.file("a");
        const zqtest::ChildEnd wrote = zqtest::RunAsUser(kOwner, kOwnerGroup, [&] {
            alarm(30);
            const int h = zqda_open(a.c_str(), ZQDA_APPEND);
            return h >= 0 && zqtest::Put(h, "/w", 1) && zqda_close(h) == 1 ? 0 : 1;
        });
        EXPECT_TRUE(wrote.exited && wrote.status == 0) << "the owner's write: " << wrote.status;
        EXPECT_EQ(zqtest::Held(a, {"/v0", "/v1", "/v2", "/w"}), (std::vector<std::string>{"/v0", "/v1", "/v2", "/w"}));
        auto after = Tree(dir.path());
        for (const std::string& unrelated : {std::string("a.txt"), std::string("ab"), temporary})
            EXPECT_TRUE(after[unrelated] == before.at(unrelated)) << unrelated;
        for (const auto& entry : before)
            if (entry.first.rfind(p.folder, 0) == 0) EXPECT_TRUE(after[entry.first] == entry.second) << entry.first;
    }
}

// A stage of the owner's whose record names files that are not the family's, or a cut whose
// offset and bytes are not the member's: nothing outside the family moves and no member's bytes
// are written. The owner's stage beside it otherwise stays for the owner to see.
TEST(PlantedStage, TheOwnersRecordIsObeyedOnlyForTheFamilysOwnFilesAndBytes) {
    if (!zqtest::CanSwitchUser()) GTEST_SKIP() << "a second user needs a suite that runs as root to switch to it";
    const std::vector<Planted> stages = {
        {".zqda-write-txt", 0700, Field("old", "a%002") + Field("cut", "a.txt") + Field("at", "0") + Field("was", "PLANTED!"), {}},
        {".zqda-write-ab", 0700, Field("old", "ab"), {{"o/ab", "put over ab"}}},
        {".zqda-write-offset", 0700, Field("old", "a%002") + Field("cut", "a%001") + Field("at", "0") + Field("was", "PLANTED!"),
         {}},
    };
    for (const Planted& p : stages) {
        SCOPED_TRACE(p.folder);
        zqtest::TempDir dir{"owner_stage"};
        MakeFamily(dir);
        const zqtest::ChildEnd planted =
            zqtest::RunAsUser(kOwner, kOwnerGroup, [&] { return Plant(dir.path(), p) ? 0 : 1; });
        ASSERT_TRUE(planted.exited && planted.status == 0) << "could not plant";
        auto before = Tree(dir.path());
        ReadersChangeNothing(dir);
        auto after = Tree(dir.path());
        for (const char* name : {"a", "a%001", "a%002", "a.txt", "ab"})
            EXPECT_TRUE(after[name] == before.at(name)) << name << " changed";
    }
}

// Another user's stage whose folder that user holds locked, as a live writer's is, with a whole
// record: the owner's reads and writes do not wait for it (a writer used to wait without limit).
TEST(PlantedStage, AnotherUsersLockedStageBlocksNoReaderOrWriter) {
    if (!zqtest::CanSwitchUser()) GTEST_SKIP() << "a second user needs a suite that runs as root to switch to it";
    zqtest::TempDir dir{"planted_locked"};
    MakeFamily(dir);
    // Its record readable: a writer used to read it and wait for the folder's lock.
    const Planted p{".zqda-write-1-" + zqplatform::TargetTag("a") + "-locked", 0755, Field("old", "a%002"), {}, 0644};
    zqtest::StepGate gate;
    const int holder = zqtest::StartAsUser(kOther, kOther, [&] {
        alarm(120);
        if (!Plant(dir.path(), p)) return 1;
        const int fd = open(dir.file(p.folder).c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) return 2;
        zqtest::StepGate::Hold();
        return 0;
    });
    ASSERT_TRUE(gate.WaitUntilHeld());
    const auto before = Tree(dir.path());
    const std::string a = dir.file("a");
    const auto started = std::chrono::steady_clock::now();
    const zqtest::ChildEnd end = zqtest::RunAsUser(kOwner, kOwnerGroup, [&] {
        alarm(20);
        if (ReadAll(a) != kWhole) return 1;
        const int h = zqda_open(a.c_str(), ZQDA_APPEND);
        if (h < 0 || !zqtest::Put(h, "/w", 1) || zqda_close(h) != 1) return 2;
        return ReadAll(a) == kWhole ? 0 : 3;
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    gate.Resume();
    zqtest::WaitChild(holder);
    EXPECT_TRUE(end.exited && end.status == 0) << (end.exited ? "status " : "signal ") << end.status;
    EXPECT_LT(seconds, 5.0);
    auto after = Tree(dir.path());
    for (const auto& entry : before)
        if (entry.first.rfind(p.folder, 0) == 0) EXPECT_TRUE(after[entry.first] == entry.second) << entry.first;
}

}  // namespace
