// Two threads writing two archives at once through the one process-wide table.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/temp_dir.h"
#include "fixtures/zqda_writer_fixture.h"
#include "fixtures/failure.h"

using zqtest::ParseWriterMember;
using zqtest::ReadFileBytes;

TEST(ZqdaWriteThreads, TwoArchivesAtOnce) {
    zqtest::TempDir dir;
    constexpr int kStates = 60;
    // Runs on both threads. A failing step returns with *ok still false, and the main thread
    // asserts on the flags after the joins.
    auto writer = [&](const std::string& base, int seed, bool* ok) {
        *ok = false;
        const int h = zqda_open(dir.file(base).c_str(), ZQDA_WRITEONLY);
        if (h < 0) return;
        zqda_setmaxsize(h, 4000);
        for (int s = 0; s < kStates; ++s) {
            const std::string state = "/state_data/" + std::to_string(s);
            if (zqda_cd(h, state.c_str()) < 0) return;
            std::vector<float> values(50);
            // Seed, state and element keep digits of their own: seed 2, state 7, element 3 gives
            // 200703. Numbers of this size are exact in a float, so the state can be worked back
            // out below.
            for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(seed * 100000 + s * 100 + i);
            if (zqda_write(h, ZQDA_R4, "values", values.size(), values.data()) != 50) return;
            if (zqda_flush(h) < 0) return;
        }
        *ok = zqda_close(h) == 1;
    };
    bool ok1 = false, ok2 = false;
    std::thread t1(writer, "one", 1, &ok1);
    std::thread t2(writer, "two", 2, &ok2);
    t1.join();
    t2.join();
    ASSERT_TRUE(ok1);
    ASSERT_TRUE(ok2);

    for (int seed : {1, 2}) {
        const std::string base = seed == 1 ? "one" : "two";
        int found = 0;
        for (int member = 0;; ++member) {
            std::string name = base;
            if (member > 0)
                name += "%" + std::string(member < 10 ? "00" : member < 100 ? "0" : "") + std::to_string(member);
            std::vector<std::uint8_t> bytes;
            // The first member that cannot be read ends the family; the count checked after the
            // loop shows if that came too early.
            if (zqtest::FailureOf<std::exception>([&] { bytes = ReadFileBytes(dir.file(name)); })) break;
            // Starts again at the root for each member, so a member must itself name the directory
            // of the data it holds.
            std::string cwd = "/";
            bool inTable = false;  // symbol tables name directories of their own
            for (const auto& r : ParseWriterMember(bytes)) {
                if (r.cmd == 5 || r.cmd == 6) inTable = r.cmd == 5;
                if (r.cmd == 2 && !inTable) cwd = zqtest::ApplyCd(cwd, r.text);
                if (r.cmd != 3) continue;
                ASSERT_EQ(r.data.size(), 200u);
                float first = 0;
                std::memcpy(&first, r.data.data(), 4);
                // Element 0 gives the state: (200700 - 200000) / 100 = 7. A block of seed 2 found
                // in archive "one" would give 1007, which matches no directory written.
                const int s = (static_cast<int>(first) - seed * 100000) / 100;
                EXPECT_EQ(cwd, "/state_data/" + std::to_string(s)) << name;
                ++found;
            }
        }
        EXPECT_EQ(found, kStates) << base;
    }
}
