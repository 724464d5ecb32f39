// Two users of a folder both may write (group-writable, no sticky bit): the second user's mode-1
// writer of the first user's family dies with the old base moved aside into its own stage, which
// no one else may look into. Its maker's next open puts the family back, by whichever call it
// reads; every other read (an open, an open of many families, a reopen) or continuing write
// refuses the family, naming the stage and its maker, rather than take the members alone for the
// family.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"
#include "platform/family_replace.h"
#include "platform/file_steps.h"
#include "small_family.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kGroup = 54340, kOwner = 54341, kOther = 54342;
constexpr int kBaseAside = 42;

// The base of the write under test, for the step hook below.
std::string g_base;

// Ends the writer before the step it is about to take once the old base has moved aside.
void EndWithTheBaseAside() {
    struct stat st;
    if (lstat(g_base.c_str(), &st) != 0) _exit(kBaseAside);
}

// The family of the first user: "/b" and "/b2" in the base, "/m1" and "/m2" in two members.
int WriteFamily(const std::string& arc) {
    const int h = zqda_open(arc.c_str(), ZQDA_WRITEONLY);
    if (h < 0) return 1;
    const bool ok = zqtest::PutI4(h, "/b", 10) && zqda_flush(h) == 0 && zqtest::PutI4(h, "/b2", 13) &&
                    zqda_nextfile(h) == 1 && zqtest::PutI4(h, "/m1", 11) && zqda_nextfile(h) == 2 &&
                    zqtest::PutI4(h, "/m2", 12);
    return zqda_close(h) == 1 && ok ? 0 : 1;
}

// The entries of the folder, hidden ones included, with their owners: what an answer changed. A
// dead writer's lock file, which an open that may write the family removes, is left out.
std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".writer-lock") != std::string::npos) continue;
        struct stat st;
        lstat(entry.path().c_str(), &st);
        names.push_back(entry.path().filename().string() + ":" + std::to_string(st.st_uid));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What a call answers, with its diagnostics: "<answer> <error code> <text>".
std::string Answer(const std::function<int()>& call) {
    zqda_setreportlevel(1);
    testing::internal::CaptureStderr();
    const int answer = call();
    const int code = *_zqda_errno();
    const std::string text = testing::internal::GetCapturedStderr();
    zqda_setreportlevel(0);
    if (answer >= 0) zqda_close(answer);
    return std::to_string(answer < 0 ? -1 : 0) + " " + std::to_string(code) + " " + text;
}

TEST(ZqdaAnotherUsersStage, ItsMakerPutsTheFamilyBackAndNoOneElseTakesTheMembersForTheFamily) {
    if (!zqtest::CanSwitchUser()) GTEST_SKIP() << "two users need a suite that runs as root to switch to them";
    zqtest::TempDir dir("another_users_stage");
    ASSERT_EQ(chown(dir.path().c_str(), 0, kGroup), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 02775), 0);
    const std::string arc = dir.file("arc");
    g_base = arc;
    auto asOwner = [&](const std::function<int()>& body) { return zqtest::RunAsUser(kOwner, kGroup, body); };
    auto asOther = [&](const std::function<int()>& body) { return zqtest::RunAsUser(kOther, kGroup, body); };
    auto writeOld = [&] {
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
        const zqtest::ChildEnd end = asOwner([&] { return WriteFamily(arc); });
        return end.exited && end.status == 0;
    };
    const zqtest::FamilyNames whole{"/b", "/b2", "/m1", "/m2"};

    // The second user's mode-1 writer dies at the first step it takes with the old base aside
    // (found once); the name of the stage it leaves, or "" where it did not die so.
    long dyingStep = 1;
    auto leaveStage = [&]() -> std::string {
        for (long at = dyingStep; at < 400; ++at) {
            if (!writeOld()) return "";
            const zqtest::ChildEnd end = asOther([&] {
                zqplatform::SetStepFaults({0, false, 0, at, &EndWithTheBaseAside});
                const int h = zqda_open(arc.c_str(), ZQDA_WRITEONLY);
                return h >= 0 && zqda_close(h) == 1 ? 0 : 1;
            });
            if (!end.exited) return "";
            if (end.status != kBaseAside) continue;
            dyingStep = at;
            if (fs::exists(arc) || !fs::exists(arc + "%001")) return "";
            for (const auto& entry : fs::directory_iterator(dir.path()))
                if (entry.path().filename().string().rfind(".zqda-write-", 0) == 0)
                    return entry.path().filename().string();
            return "";
        }
        return "";
    };
    const std::string stage = leaveStage();
    ASSERT_FALSE(stage.empty());
    const std::vector<std::string> left = Listing(dir.path());
    const std::string member1 = arc + "%001", member2 = arc + "%002";
    const char* const one[] = {arc.c_str()};
    const char* const members[] = {member1.c_str(), member2.c_str()};

    // The owner, and root (who may carry out no stage of another user's over the owner's family),
    // are refused by every read and continuing write, with the stage and its maker named; nothing
    // changes.
    auto refusedNaming = [&](const std::string& answer) {
        return answer.rfind("-1 8 ", 0) == 0 && answer.find(stage) != std::string::npos &&
               answer.find("uid " + std::to_string(kOther)) != std::string::npos;
    };
    // `family`: a read of the whole family, which its maker's read puts back.
    struct Attempt {
        const char* what;
        bool read, family;
        std::function<int()> call;
    } const attempts[] = {
        {"read", true, true, [&] { return zqda_open(arc.c_str(), ZQDA_READONLY); }},
        {"read of many", true, true, [&] { return zqda_open_many(one, 1); }},
        {"read of many, the members", true, false, [&] { return zqda_open_many(members, 2); }},
        {"read again", true, true, [&] { return zqda_reopen(arc.c_str(), 0, 0, ZQDA_READONLY); }},
        {"read from a member", true, false, [&] { return zqda_fopen(arc.c_str(), 1, 0, ZQDA_READONLY, -1); }},
        {"mode 4", false, false, [&] { return zqda_open(arc.c_str(), ZQDA_APPEND); }},
        {"mode 2", false, false, [&] { return zqda_open(arc.c_str(), 2); }},
        {"a cut", false, false, [&] { return zqda_reopen(arc.c_str(), 1, 0, ZQDA_WRITEONLY); }},
        {"mode 4 from a member", false, false, [&] { return zqda_fopen(arc.c_str(), 2, 0, ZQDA_APPEND, -1); }},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.what);
        const std::string byOwner = zqtest::TextFromChild(asOwner, [&] { return Answer(a.call); });
        EXPECT_TRUE(refusedNaming(byOwner)) << byOwner;
        EXPECT_EQ(Listing(dir.path()), left);
        if (!a.read) continue;
        zqplatform::SetStepFaults({0, false, 0, 0, nullptr, 0, 200});
        const std::string byRoot = Answer(a.call);
        zqplatform::SetStepFaults({});
        EXPECT_TRUE(refusedNaming(byRoot)) << byRoot;
        EXPECT_EQ(Listing(dir.path()), left);
    }

    // Its maker's next read, by any of the calls that read the whole family, puts the family back
    // whole, and everyone reads it then.
    for (const Attempt& a : attempts) {
        if (!a.family) continue;
        SCOPED_TRACE(a.what);
        const std::string again = leaveStage();
        ASSERT_FALSE(again.empty());
        const std::string byMaker =
            zqtest::TextFromChild(asOther, [&] { return zqtest::NamesText(zqtest::NamesIn(a.call())); });
        EXPECT_EQ(byMaker, zqtest::NamesText(whole));
        EXPECT_FALSE(fs::exists(dir.file(again)));
        struct stat st;
        ASSERT_EQ(stat(arc.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOwner);
        EXPECT_EQ(zqtest::TextFromChild(asOwner, [&] { return zqtest::NamesText(zqtest::ReadSmallFamily(arc)); }),
                  zqtest::NamesText(whole));
    }
}

// While the base is there, a stage planted beside it by another user of the folder, named as the
// family's writers name theirs, changes nothing and holds no one up.
TEST(ZqdaAnotherUsersStage, APlantedStageBesideTheBaseChangesNothing) {
    if (!zqtest::CanSwitchUser()) GTEST_SKIP() << "two users need a suite that runs as root to switch to them";
    zqtest::TempDir dir("planted_stage_base");
    ASSERT_EQ(chown(dir.path().c_str(), 0, kGroup), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 02775), 0);
    const std::string arc = dir.file("arc");
    auto asOwner = [&](const std::function<int()>& body) { return zqtest::RunAsUser(kOwner, kGroup, body); };
    ASSERT_TRUE(asOwner([&] { return WriteFamily(arc); }).status == 0);
    const std::string stage = dir.file(".zqda-write-1-" + zqplatform::TargetTag("arc") + "-abcdef");
    ASSERT_EQ(zqtest::RunAsUser(kOther, kGroup, [&] {
                  return mkdir(stage.c_str(), 0700) == 0 && mkdir((stage + "/o").c_str(), 0700) == 0 ? 0 : 1;
              }).status,
              0);
    const std::vector<std::string> before = Listing(dir.path());
    const zqtest::FamilyNames whole{"/b", "/b2", "/m1", "/m2"};
    EXPECT_EQ(zqtest::TextFromChild(asOwner, [&] { return zqtest::NamesText(zqtest::ReadSmallFamily(arc)); }),
              zqtest::NamesText(whole));
    EXPECT_EQ(zqtest::NamesText(zqtest::ReadSmallFamily(arc)), zqtest::NamesText(whole));
    EXPECT_EQ(Listing(dir.path()), before);
    const std::string appended = zqtest::TextFromChild(asOwner, [&] {
        const int h = zqda_open(arc.c_str(), ZQDA_APPEND);
        const bool ok = h >= 0 && zqtest::PutI4(h, "/n", 20) && zqda_close(h) == 1;
        return std::string(ok ? "ok" : "refused");
    });
    EXPECT_EQ(appended, "ok");
    EXPECT_TRUE(fs::exists(stage));
}

}  // namespace
