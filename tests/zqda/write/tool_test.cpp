// The class utilities shared by the archive clients.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/temp_dir.h"
#include "common/archive_helpers.h"
#include "zqda/zqda_model.h"

TEST(ZqdaTool, SplitString) {
    struct Case {
        std::string text, delimiter;
        std::vector<std::string> pieces;
    };
    // Empty pieces are kept at the front and in the middle but dropped at the end, so "a,b," gives
    // two. Empty text gives none, and an empty delimiter leaves the text whole.
    for (const Case& c : {Case{"a,,b", ",", {"a", "", "b"}}, Case{"a,b,", ",", {"a", "b"}}, Case{",a", ",", {"", "a"}},
                          Case{"", ",", {}}, Case{"1:5", ":", {"1", "5"}}, Case{"x.tar.gz", ".", {"x", "tar", "gz"}},
                          Case{"a::b", "::", {"a", "b"}}, Case{"abc", "", {"abc"}}}) {
        // The element already there shows that pieces are appended and the vector is not cleared.
        std::vector<std::string> out{"kept"};
        SplitString(c.text, out, c.delimiter);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(out, expected) << c.text;
    }
    std::vector<std::wstring> wide;
    SplitString(std::wstring(L"\u00e9,,b,"), wide, std::wstring(L","));
    EXPECT_EQ(wide, (std::vector<std::wstring>{L"\u00e9", L"", L"b"}));
}

TEST(ZqdaTool, MutexIsReentrantAndExcludesOtherThreads) {
    IMutex* mutex = new ReentrantMutex;
    std::atomic<bool> entered{false};
    // Declared outside the locked block so that it is joined after outer is released; a join
    // inside would wait forever on a thread that waits for the mutex.
    std::thread other;
    {
        MutexLock outer(mutex);
        {
            MutexLock inner(mutex);  // the owner takes it again without blocking
        }
        // Started after inner is gone: if the thread got in now, the inner release would have
        // given up outer's hold as well.
        other = std::thread([&] {
            MutexLock lock(mutex);
            entered = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(entered.load());
    }
    other.join();
    EXPECT_TRUE(entered.load());
    delete mutex;
}

TEST(ZqdaTool, CdGuardEntersAndLeaves) {
    zqtest::TempDir dir;
    const int h = zqda_open(dir.file("g").c_str(), ZQDA_WRITEONLY);
    ASSERT_GE(h, 0);
    ASSERT_EQ(zqda_cd(h, "/top"), 1);
    {
        // The relative path with its trailing slash is resolved against /top, and the end of this
        // block must bring that directory back.
        CdGuard guard(h, "./sub/");
        EXPECT_EQ(zqda::OpenFile(h)->CwdPath(), "/top/sub");  // made on an archive open for writing
    }
    EXPECT_EQ(zqda::OpenFile(h)->CwdPath(), "/top");
    EXPECT_EQ(zqda_close(h), 1);
}
