// One process's writers of different names never refuse each other: the claim that refuses a
// second writer of a target in this process lasts no longer than the file it claims is open.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/temp_dir.h"
#include "platform/file_steps.h"

namespace {

// Threads of one process lock targets of their own names in one folder, each made anew and
// removed on every turn, so that the files they lock (lock files and targets) are freed while the
// other threads make theirs: a file system that gives a freed file's inode number to the next
// file made (ext4 does, at once) makes a new file look like one that is being written.
TEST(PlatformTargetLock, WritersOfDifferentNamesInOneProcessNeverRefuseEachOther) {
    zqtest::TempDir dir("target_lock_claims");
    constexpr int kThreads = 3;
    std::atomic<long> refused{0}, taken{0};
    std::vector<std::string> reasons(kThreads);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const std::string name = "t" + std::to_string(t);
            for (int turn = 0; turn < 20000 && std::chrono::steady_clock::now() < until; ++turn) {
                std::ofstream(dir.file(name)) << "x";
                zqplatform::TargetLock lock;
                std::string reason;
                if (lock.Take(dir.path(), name, reason)) {
                    ++taken;
                } else {
                    ++refused;
                    reasons[t] = reason;
                }
                unlink(dir.file(name).c_str());
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(refused.load(), 0) << "of " << (taken.load() + refused.load()) << ": " << reasons[0] << reasons[1]
                                 << reasons[2];
    EXPECT_GT(taken.load(), 0);

    // A second writer of one name in this process is still refused, by any name of the file.
    std::ofstream(dir.file("same")) << "x";
    ASSERT_EQ(link(dir.file("same").c_str(), dir.file("other").c_str()), 0);
    zqplatform::TargetLock first, second, linked;
    std::string reason;
    ASSERT_TRUE(first.Take(dir.path(), "same", reason)) << reason;
    EXPECT_FALSE(second.Take(dir.path(), "same", reason));
    EXPECT_EQ(reason, "this process is writing it already");
    EXPECT_FALSE(linked.TakeFile(dir.file("other"), reason));
    EXPECT_EQ(reason, "this process is writing it already");
    first.Release();
    EXPECT_TRUE(second.Take(dir.path(), "same", reason)) << reason;
}

}  // namespace
