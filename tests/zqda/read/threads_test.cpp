// Archives used from several threads at once: each open archive has its own lock, so calls on
// different archives run side by side, calls on one archive take turns, and the table of handles
// stays sound while other threads open, close and walk it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"
#include "tests/zqda/read/read_helpers.h"
#include "zqda/zqda_model.h"

using zqreadtest::Reader;

namespace {

constexpr int kDirs = 6, kVars = 40;

std::string VarPath(int d, int v) { return "/dir" + std::to_string(d) + "/v" + std::to_string(v); }

// A family of several members: variable v of directory d holds d*1000 + v*10 + k, k = 0..v.
void WriteSample(const std::string& base) {
    zqtest::ZqdaWriter w(base);
    w.SetMaxSize(4000);
    for (int d = 0; d < kDirs; ++d) {
        w.Cd("/dir" + std::to_string(d));
        for (int v = 0; v < kVars; ++v) {
            std::vector<std::int32_t> values;
            for (int k = 0; k <= v; ++k) values.push_back(d * 1000 + v * 10 + k);
            w.Write("v" + std::to_string(v), ZQDA_I4, values);
        }
        w.Flush();
    }
    w.Close();
}

// Every variable of the sample through one handle, in a fixed order.
std::vector<std::vector<std::int32_t>> ReadAll(int handle) {
    std::vector<std::vector<std::int32_t>> out;
    for (int d = 0; d < kDirs; ++d)
        for (int v = 0; v < kVars; ++v) {
            std::vector<std::int32_t> values(kVars + 1, -1);
            const long long n = zqda_read(handle, ZQDA_I4, VarPath(d, v).c_str(), 0, values.size(), values.data());
            values.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
            out.push_back(values);
        }
    return out;
}

}  // namespace

TEST(ZqdaThreads, SeparateHandlesOnSeveralThreadsReadAsOneThread) {
    zqtest::TempDir dir;
    const std::string base = dir.file("fam");
    WriteSample(base);
    std::vector<std::vector<std::int32_t>> expected;
    {
        Reader one(base);
        ASSERT_GE(one.h(), 0);
        expected = ReadAll(one.h());
    }
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(kDirs * kVars));
    EXPECT_EQ(expected[kVars + 3], (std::vector<std::int32_t>{1030, 1031, 1032, 1033}));

    constexpr int kThreads = 4, kRounds = 15;
    std::vector<int> mismatches(kThreads, 0), failedOpens(kThreads, 0);
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Opening, reading and closing while the other threads do the same: slots are taken
                // and given back under each other's feet.
                const int h = zqda_open(base.c_str(), ZQDA_READONLY);
                if (h < 0) {
                    ++failedOpens[t];
                    continue;
                }
                if (ReadAll(h) != expected) ++mismatches[t];
                zqda_close(h);
            }
        });
    // Meanwhile another thread walks the table and names what it finds open.
    std::thread walker([&] {
        while (!done) {
            for (int h = zqda_nextopen(-1); h >= 0; h = zqda_nextopen(h)) zqda_getbasename(h);
            zqda_gethandle("fam");
        }
    });
    for (std::thread& t : threads) t.join();
    done = true;
    walker.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failedOpens[t], 0) << "thread " << t;
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    }
    EXPECT_EQ(zqda_nextopen(-1), -1);  // every archive closed again
}

TEST(ZqdaThreads, OneArchiveBusyLeavesTheOthersFree) {
    zqtest::TempDir dir;
    WriteSample(dir.file("a"));
    WriteSample(dir.file("b"));
    Reader a(dir.file("a")), b(dir.file("b"));
    ASSERT_GE(a.h(), 0);
    ASSERT_GE(b.h(), 0);
    auto readOne = [](int handle) {
        std::int32_t v = 0;
        return zqda_read(handle, ZQDA_I4, "/dir2/v3", 1, 1, &v) == 1 ? v : -1;
    };
    std::future<int> onA, onB;
    {
        // This thread holds archive a as a call in progress would.
        zqda::CallLocks call;
        ASSERT_NE(zqda::OpenFile(a.h()), nullptr);
        onB = std::async(std::launch::async, readOne, b.h());
        ASSERT_EQ(onB.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "b waited for a";
        EXPECT_EQ(onB.get(), 2031);
        onA = std::async(std::launch::async, readOne, a.h());
        EXPECT_EQ(onA.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout) << "a did not wait";
    }
    EXPECT_EQ(onA.get(), 2031);  // runs once the call above has ended
}

TEST(ZqdaThreads, CallsWaitingForAClosedHandleFindItGone) {
    zqtest::TempDir dir;
    WriteSample(dir.file("a"));
    const int h = zqda_open(dir.file("a").c_str(), ZQDA_READONLY);
    ASSERT_GE(h, 0);
    std::future<long long> late;
    {
        zqda::CallLocks call;
        ASSERT_NE(zqda::OpenFile(h), nullptr);
        late = std::async(std::launch::async, [h] {
            std::int32_t v = 0;
            return zqda_read(h, ZQDA_I4, "/dir0/v0", 0, 1, &v);
        });
        EXPECT_EQ(late.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        EXPECT_EQ(zqda_close(h), 1);  // the same thread may close what it holds
    }
    EXPECT_EQ(late.get(), -1);
    EXPECT_EQ(*_zqda_errno(), 2);
}
