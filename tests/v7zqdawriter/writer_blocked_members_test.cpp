// A write refused because members of the old archive may not be replaced names those members and
// the reason, not only the target the caller gave: the caller may own the base and not see why.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <zqreader/exceptions.h>

#include "fixtures/child_process.h"
#include "fixtures/failure.h"
#include "writer_harness.h"

namespace {

using zqtest::ConvertedFamily;
using zqtest::Files;
using zqtest::Members;

constexpr unsigned kGroup = 54330, kWriter = 54331, kOther = 54332;

// The text of the failure of the archive write in a child run as `uid`; "written" when it wrote.
std::string WriteFailureAs(ConvertedFamily& f, unsigned uid) {
    return zqtest::TextFromChild(
        [uid](const std::function<int()>& body) { return zqtest::RunAsUser(uid, kGroup, body); },
        [&] {
            const auto failure = zqtest::FailureOf<V7plotException, ZQDAWriterException>([&] { f.Convert(); });
            return failure ? std::to_string(failure->code) + " " + failure->text : std::string("written");
        });
}

}  // namespace

TEST(WriterBlockedMembers, TheMembersThatBlockAWriteAreNamedWithTheReason) {
    if (!zqtest::CanSwitchUser()) GTEST_SKIP() << "two users need a suite that runs as root to switch to them";
    ConvertedFamily f;
    ASSERT_TRUE(zqtest::ConvertWithRollover(f, 1));  // a member per state
    const std::string base = f.archivePath;
    ASSERT_GE(Members(f).size(), 3u);
    // A group-shared folder: the writer may replace its own base there, not the other's members.
    ASSERT_EQ(chown(f.dir.path().c_str(), 0, kGroup), 0);
    ASSERT_EQ(chmod(f.dir.path().c_str(), 02775), 0);
    ASSERT_EQ(chown(base.c_str(), kWriter, kGroup), 0);
    ASSERT_EQ(chmod(base.c_str(), 0644), 0);
    ASSERT_EQ(chmod(f.plotPath.c_str(), 0644), 0);
    std::vector<std::string> members;
    for (const auto& m : Members(f)) {
        const std::string path = f.dir.file(m.first);
        if (path == base) continue;
        members.push_back(path);
        ASSERT_EQ(chown(path.c_str(), kWriter, kGroup), 0);
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    }
    const std::string start = "10 zqda_open failed for \"" + base + "\" (";

    const Files before = Members(f);
    ASSERT_EQ(before.size(), members.size() + 1);

    // One member another user's, then two: each is named, with the reason they share.
    const auto givenToOther = [&](std::size_t n) {
        for (std::size_t i = 0; i < members.size(); ++i)
            ASSERT_EQ(chown(members[i].c_str(), i < n ? kOther : kWriter, kGroup), 0);
    };
    givenToOther(1);
    EXPECT_EQ(WriteFailureAs(f, kWriter),
              start + "its member \"" + members[0] + "\" may not be replaced: Permission denied);");
    givenToOther(2);
    EXPECT_EQ(WriteFailureAs(f, kWriter), start + "its members \"" + members[0] + "\", \"" + members[1] +
                                              "\" may not be replaced: Permission denied);");
    // Members blocked for different reasons each say their own.
    ASSERT_EQ(unlink(members[0].c_str()), 0);
    ASSERT_EQ(symlink(base.c_str(), members[0].c_str()), 0);
    EXPECT_EQ(WriteFailureAs(f, kWriter), start + "its members \"" + members[0] + "\" (not a regular file), \"" +
                                              members[1] + "\" (Permission denied) may not be replaced);");
    ASSERT_EQ(unlink(members[0].c_str()), 0);
    // Nothing was written over the members left.
    Files expected = before;
    expected.erase(members[0].substr(f.dir.path().size() + 1));
    EXPECT_TRUE(Members(f) == expected);
    members.erase(members.begin());
    // The other user gives them back: the write goes on.
    givenToOther(0);
    EXPECT_EQ(WriteFailureAs(f, kWriter), "written");
    EXPECT_EQ(Members(f).size(), 1u);
}
