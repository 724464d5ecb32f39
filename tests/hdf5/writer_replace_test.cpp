// An export over an existing file that fails or dies at any one of its file steps leaves the old
// file or the complete new one, prints nothing, and the next export leaves nothing of it behind.
// Links, permission bits and rights as the archive writer treats them.
#include "hdf5_test_util.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>

#include "fixtures/child_process.h"
#include "fixtures/scripted_reader.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"
#include "platform/file_steps.h"
#include "v7plotreader_cxx/reader_access.h"

namespace {

using zqtest::LiveProcess;

using hdf5_test::Contents;
using hdf5_test::Entries;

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

// Opens the file as a "v7hdf5" reader: the next open of the path, refused or not.
void OpenOnce(const std::string& path) {
    zqtest::FailureOf<std::exception>([&] { V7plotReader reader(path.c_str(), "v7hdf5"); });
}

// A reader of the HDF5 library holds a lock on a file for as long as it has it open: an export
// over it (from this process or another) neither waits for that reader nor is refused, and the
// reader goes on with the file it opened.
TEST(WriterReplace, AnExportOverAFileAReaderHasOpenDoesNotWaitForIt) {
    zqtest::TempDir dir("hdf5_open");
    const std::string target = dir.file("out.h5");
    ASSERT_TRUE(Export(4, target));
    zqtest::StepGate gate;
    const int reader = zqtest::StartInChild([&] {
        alarm(60);
        V7plotReader open(target.c_str(), "v7hdf5");
        zqtest::StepGate::Hold();
        return 0;
    });
    ASSERT_TRUE(gate.WaitUntilHeld());
    const zqtest::ChildEnd end = zqtest::RunInChild([&] {
        alarm(20);
        V7plotReader open(target.c_str(), "v7hdf5");
        return Export(8, target) ? 0 : 1;
    });
    EXPECT_TRUE(end.exited && end.status == 0) << (end.exited ? "status " : "signal ") << end.status;
    gate.Resume();
    const zqtest::ChildEnd held = zqtest::WaitChild(reader);
    EXPECT_TRUE(held.exited && held.status == 0);
    EXPECT_EQ(Values(target), 8);
}

// Killed at each step over a file of mode 0600, with the dead writer's pid taken by a live
// process or not: the temporary is never readable by others, the next open removes it, and the
// next export writes whole.
TEST(WriterReplace, AnExportKilledAtAnyStepLeavesTheOldOrTheNewFile) {
    zqtest::TempDir dir("hdf5_kill");
    const std::string target = dir.file("out.h5");
    ASSERT_TRUE(Export(4, target));
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    std::vector<std::string> temporaries;
    int oldSeen = 0, newSeen = 0;
    bool whole = false;
    for (long n = 1; !whole; ++n) {
        ASSERT_LT(n, 2000) << "the export never ends";
        const bool reused = n % 2 == 0;
        SCOPED_TRACE("killed at step " + std::to_string(n) + (reused ? ", its pid used again" : ""));
        const std::string before = Contents(target);
        const zqtest::ChildEnd child = zqtest::RunInChild([&] {
            zqplatform::SetStepFaults({0, false, n});
            return Export(8, target) ? 0 : 1;
        });
        ASSERT_TRUE(child.exited);
        whole = child.status == 0;
        if (whole) break;
        ASSERT_EQ(child.status, zqplatform::kStepExitStatus);
        const bool old = Contents(target) == before;
        const bool fresh = Values(target) == 8;
        EXPECT_TRUE(old || fresh);
        oldSeen += old;
        newSeen += fresh;
        LiveProcess live;
        for (const std::string& name : Entries(dir.path())) {
            if (name == "out.h5" || name == ".out.h5.writer-lock") continue;
            temporaries.push_back(name);
            struct stat st;
            ASSERT_EQ(stat(dir.file(name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 077, 0u) << name << " is readable by others";
            if (reused) {
                const std::size_t from = name.find(".", 7) + 1, to = name.find('.', from);
                const std::string moved = name.substr(0, from) + std::to_string(live.pid) + name.substr(to);
                ASSERT_EQ(rename(dir.file(name).c_str(), dir.file(moved).c_str()), 0);
            }
        }
        // The next open removes what the dead export left.
        OpenOnce(target);
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.h5"});
        ASSERT_TRUE(Export(4, target));
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.h5"});
        EXPECT_EQ(Values(target), 4);
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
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
            const auto failure = zqtest::FailureOf([&] { answered = Export(8, target); });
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
                EXPECT_TRUE(failure && failure->code == 2) << testing::PrintToString(failure);
                // A failure to create says why.
                if (failure && failure->text.rfind("Failed to create ", 0) == 0)
                    EXPECT_TRUE(hdf5_test::FailedToCreate(failure->text, target, "")) << failure->text;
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
        const auto failure = zqtest::FailureOf([&] { Export(8, target); });
        if (failure && failure->code == 2 && hdf5_test::FailedToCreate(failure->text, target, std::strerror(EACCES)))
            return 0;
        std::fprintf(stderr, "%s\n", testing::PrintToString(failure).c_str());
        return 1;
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

// Whether a writer of the target lives is told by the target's lock, never by the pid in a
// temporary's name: with the lock free every temporary of the target is a dead writer's.
TEST(WriterReplace, TemporariesOfDeadWritersGo) {
    zqtest::TempDir dir("hdf5_stale");
    const pid_t dead = zqtest::EndedPid();
    const std::string stale = ".out.h5." + std::to_string(dead) + ".0123456789abcdef.tmp";
    const std::string livePid = ".out.h5.1.0123456789abcdef.tmp";                          // pid 1 lives on
    const std::string other = ".out.h5.x." + std::to_string(dead) + ".0123456789abcdef.tmp";  // another target's
    for (const std::string& name : {stale, livePid, other}) std::ofstream(dir.file(name)) << "half";
    ASSERT_TRUE(Export(4, dir.file("out.h5")));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{other, "out.h5"}));
}

// One export of a target at a time: a second waits while the first holds the target, then writes
// whole; a reader opened after the rename, while the writer has not yet returned, or after it
// returned, is never refused because of it.
TEST(WriterReplace, ASecondExportWaitsAndReadersAreNeverRefused) {
    zqtest::TempDir dir("hdf5_two");
    const std::string target = dir.file("out.h5");
    ASSERT_TRUE(Export(4, target));
    zqplatform::SetStepFaults({1L << 40, false, 0});
    ASSERT_TRUE(Export(8, target));
    const long total = zqplatform::StepsTaken();
    zqplatform::SetStepFaults({});
    for (long at : {2L, total}) {  // just after the temporary is made; after the rename
        SCOPED_TRACE("the first export is held at step " + std::to_string(at));
        ASSERT_TRUE(Export(4, target));
        static int reached[2], resume[2];
        ASSERT_EQ(pipe(reached), 0);
        ASSERT_EQ(pipe(resume), 0);
        const int first = zqtest::StartInChild([&] {
            zqplatform::SetStepFaults({0, false, 0, at, [] {
                                           char c = 1;
                                           if (write(reached[1], &c, 1) != 1 || read(resume[0], &c, 1) != 1) _exit(97);
                                       }});
            return Export(8, target) ? 0 : 1;
        });
        char c = 0;
        ASSERT_EQ(read(reached[0], &c, 1), 1);
        if (at == total) {
            V7plotReader reader(target.c_str(), "v7hdf5");  // throws when refused
            EXPECT_EQ(Values(target), 8);
        }
        const int second = zqtest::StartInChild([&] { return Export(4, target) ? 0 : 1; });
        usleep(300 * 1000);
        EXPECT_TRUE(zqtest::ChildRunning(second)) << "the second export did not wait";
        ASSERT_EQ(write(resume[1], &c, 1), 1);
        const zqtest::ChildEnd a = zqtest::WaitChild(first), b = zqtest::WaitChild(second);
        EXPECT_TRUE(a.exited && a.status == 0);
        EXPECT_TRUE(b.exited && b.status == 0);
        EXPECT_EQ(Values(target), 4);
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.h5"});
        for (int fd : {reached[0], reached[1], resume[0], resume[1]}) close(fd);
    }
    // Right after the call returned.
    ASSERT_TRUE(Export(8, target));
    V7plotReader reader(target.c_str(), "v7hdf5");
    EXPECT_EQ(Values(target), 8);
}

}  // namespace
