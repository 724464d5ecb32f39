// An export over an existing file that fails or dies at any one of its file steps leaves the old
// file or the complete new one, prints nothing, and the next export leaves nothing of it behind.
// Links, permission bits and rights as the archive writer treats them.
#include "hdf5_test_util.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>

#include "fixtures/child_process.h"
#include "fixtures/scripted_reader.h"
#include "fixtures/temp_dir.h"
#include "platform/file_steps.h"
#include "v7plotreader_cxx/reader_access.h"

namespace {

using hdf5_test::Contents;
using hdf5_test::Entries;
using hdf5_test::Thrown;

// One state and one item of `values` values: the old export has 4, the new one 8.
V7plotReader Model(int values) { return V7plotReaderAccess::Make(hdf5_test::OneItemModel(values)); }

const char kItem[] = "/states/0/V7P_NODE_TEMPERATURE_DIVIDE_TIME";

// The values of the export's item; -1 when the file is no complete export.
long long Values(const std::string& path) {
    H5E_auto2_t func = nullptr;
    void* data = nullptr;
    H5Eget_auto2(H5E_DEFAULT, &func, &data);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    long long n = -1;
    const hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    if (f >= 0) {
        if (hdf5_test::Exists(f, "/states") && hdf5_test::Exists(f, "/states/0") && hdf5_test::Exists(f, kItem))
            n = static_cast<long long>(hdf5_test::Dataset<float>(f, kItem).size());
        H5Fclose(f);
    }
    H5Eset_auto2(H5E_DEFAULT, func, data);
    return n;
}

bool Export(int values, const std::string& target) {
    V7plotReader reader = Model(values);
    return reader.WriteHdf5File(target.c_str(), false, false, 0.0f);
}

TEST(WriterReplace, AnExportKilledAtAnyStepLeavesTheOldOrTheNewFile) {
    zqtest::TempDir dir("hdf5_kill");
    const std::string target = dir.file("out.h5");
    ASSERT_TRUE(Export(4, target));
    std::vector<std::string> temporaries;
    int oldSeen = 0, newSeen = 0;
    for (long n = 1;; ++n) {
        ASSERT_LT(n, 2000) << "the export never ends";
        SCOPED_TRACE("killed at step " + std::to_string(n));
        const std::string before = Contents(target);
        const zqtest::ChildEnd child = zqtest::RunInChild([&] {
            zqplatform::SetStepFaults({0, false, n});
            return Export(8, target) ? 0 : 1;
        });
        ASSERT_TRUE(child.exited);
        if (child.status == 0) break;
        ASSERT_EQ(child.status, zqplatform::kStepExitStatus);
        const bool old = Contents(target) == before;
        const bool fresh = Values(target) == 8;
        EXPECT_TRUE(old || fresh);
        oldSeen += old;
        newSeen += fresh;
        for (const std::string& name : Entries(dir.path()))
            if (name != "out.h5") temporaries.push_back(name);
        // The next export removes what the dead one left.
        ASSERT_TRUE(Export(4, target));
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.h5"});
        EXPECT_EQ(Values(target), 4);
    }
    EXPECT_GT(oldSeen, 3);
    EXPECT_GT(newSeen, 0);
    EXPECT_EQ(Values(target), 8);
    // Temporaries are named after the target, the writer's pid and a random part nobody can foretell.
    ASSERT_GT(temporaries.size(), 2u);
    const std::regex form(R"(\.out\.h5\.[0-9]+\.[0-9a-f]{16}\.tmp)");
    for (const std::string& name : temporaries) EXPECT_TRUE(std::regex_match(name, form)) << name;
    std::sort(temporaries.begin(), temporaries.end());
    EXPECT_TRUE(std::adjacent_find(temporaries.begin(), temporaries.end()) == temporaries.end());
}

TEST(WriterReplace, AnExportFailingAtAnyStepKeepsTheOldFileAndPrintsNothing) {
    for (bool once : {true, false}) {
        zqtest::TempDir dir("hdf5_fail");
        const std::string target = dir.file("out.h5");
        ASSERT_TRUE(Export(4, target));
        int failures = 0;
        for (long n = 1;; ++n) {
            ASSERT_LT(n, 2000);
            SCOPED_TRACE(std::string(once ? "step " : "every step from ") + std::to_string(n) + " fails");
            const std::string before = Contents(target);
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            zqplatform::SetStepFaults({n, once, 0});
            bool answered = false;
            const auto thrown = Thrown([&] { answered = Export(8, target); });
            const long steps = zqplatform::StepsTaken();
            zqplatform::SetStepFaults({});
            const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
            EXPECT_EQ(printed, "");
            if (steps < n) {
                EXPECT_TRUE(answered);
                break;
            }
            if (answered) {
                EXPECT_EQ(Values(target), 8);
            } else {
                ++failures;
                EXPECT_EQ(thrown.first, 2);
                EXPECT_TRUE(Contents(target) == before);
            }
            ASSERT_TRUE(Export(4, target));
            EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.h5"});
        }
        EXPECT_GT(failures, 3);
    }
}

TEST(WriterReplace, ALinkIsWrittenThroughAndThePermissionBitsKept) {
    zqtest::TempDir dir("hdf5_link");
    const std::string real = dir.file("real.h5");
    const std::string link = dir.file("link.h5");
    ASSERT_TRUE(Export(4, real));
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink("real.h5", link.c_str()), 0);
    ASSERT_TRUE(Export(8, link));
    struct stat st;
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(lstat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Values(real), 8);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"link.h5", "real.h5"}));
}

// The checks run as an unprivileged user even when the suite runs as root.
TEST(WriterReplace, WhatTheCallerMayNotWriteIsRefusedAndKept) {
    zqtest::TempDir dir("hdf5_rights");
    const std::string target = dir.file("out.h5");
    ASSERT_TRUE(Export(4, target));
    const std::string before = Contents(target);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    zqtest::GiveToUnprivileged(dir.path());
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);
    auto refused = [&] {
        const auto thrown = Thrown([&] { Export(8, target); });
        return thrown == std::pair<int, std::string>{2, "Failed to create " + target} ? 0 : 1;
    };
    zqtest::ChildEnd child = zqtest::RunUnprivileged(refused);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_TRUE(Contents(target) == before);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    // A folder the caller may not write.
    ASSERT_EQ(chmod(target.c_str(), 0644), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    child = zqtest::RunUnprivileged(refused);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 0);
    EXPECT_TRUE(Contents(target) == before);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.h5"});
}

TEST(WriterReplace, TemporariesOfDeadWritersGoAndALiveWritersStay) {
    zqtest::TempDir dir("hdf5_stale");
    const pid_t dead = zqtest::EndedPid();
    const std::string stale = ".out.h5." + std::to_string(dead) + ".0123456789abcdef.tmp";
    const std::string live = ".out.h5.1.0123456789abcdef.tmp";                          // pid 1 lives on
    const std::string other = ".out.h5.x." + std::to_string(dead) + ".0123456789abcdef.tmp";  // another target's
    // A writer whose pid means nothing here (another pid namespace) holds its temporary's lock.
    const std::string locked = ".out.h5." + std::to_string(dead) + ".fedcba9876543210.tmp";
    for (const std::string& name : {stale, live, other, locked}) std::ofstream(dir.file(name)) << "half";
    zqplatform::WriterLock lock;
    ASSERT_TRUE(lock.Take(dir.file(locked)));
    ASSERT_TRUE(Export(4, dir.file("out.h5")));
    std::vector<std::string> kept = {live, other, locked, "out.h5"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Entries(dir.path()), kept);
}

}  // namespace
