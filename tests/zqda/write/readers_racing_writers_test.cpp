// Read-only opens of a family that writers of the same user replace meanwhile: a reader sees one
// write's family (the old one whole, the new one as far as written), or is refused; never the
// entries of two writes, nor a member its writer is still adding to refused as changed.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"

namespace {

// Writer `w`'s write number `i`: every entry of it carries the number in its name and value.
int Generation(int w, int i) { return (w + 1) * 100000 + i; }

// One write in mode 1: "g<G>_<j>" = G*10+j, entry j in member j (the base first).
bool WriteGeneration(const std::string& arc, int generation, int entries) {
    const int h = zqda_open(arc.c_str(), ZQDA_WRITEONLY);
    if (h < 0) return false;
    bool ok = true;
    for (int j = 0; j < entries && ok; ++j) {
        if (j > 0) ok = zqda_nextfile(h) >= 0;
        const std::string name = "/g" + std::to_string(generation) + "_" + std::to_string(j);
        const std::int32_t value = generation * 10 + j;
        ok = ok && zqda_write(h, ZQDA_I4, name.c_str(), 1, &value) == 1;
    }
    return zqda_close(h) == 1 && ok;
}

struct Tally {
    int reads = 0, refused = 0, valueRefused = 0;
    std::map<std::string, int> bad;  // what a read found wrong, and how often
};

// One read: the family's names and values, judged.
void ReadOnce(const std::string& arc, Tally& tally) {
    const int h = zqda_open(arc.c_str(), ZQDA_READONLY);
    ++tally.reads;
    if (h < 0) {
        ++tally.refused;
        return;
    }
    std::vector<std::string> names;
    if (ZQDADir* d = zqda_opendir(h, "/")) {
        for (;;) {
            char name[1100] = {0};
            int type = 0, member = 0;
            size_t length = 0;
            zqda_readdir(d, name, &type, &length, &member);
            if (!name[0]) break;
            names.push_back(name);
        }
        zqda_closedir(d);
    }
    std::map<int, std::vector<int>> byGeneration;  // generation: the entry numbers listed
    std::string listed;
    for (const std::string& name : names) {
        listed += " " + name;
        int generation = 0, j = 0;
        if (std::sscanf(name.c_str(), "g%d_%d", &generation, &j) != 2) {
            ++tally.bad["an entry no write made:" + name];
            continue;
        }
        byGeneration[generation].push_back(j);
        std::int32_t v = -1;
        const std::string path = "/" + name;
        if (zqda_read(h, ZQDA_I4, path.c_str(), 0, 1, &v) != 1)
            ++tally.valueRefused;  // a member replaced since the open: refused, never mixed in
        else if (v != generation * 10 + j)
            ++tally.bad["a value of another write:" + name + "=" + std::to_string(v)];
    }
    zqda_close(h);
    if (byGeneration.size() > 1) ++tally.bad["entries of two writes:" + listed];
    // As far as written: the entries of one write from its first on, none left out.
    for (auto& [generation, js] : byGeneration) {
        std::sort(js.begin(), js.end());
        for (std::size_t k = 0; k < js.size(); ++k)
            if (js[k] != static_cast<int>(k)) {
                ++tally.bad["a write with a member left out:" + listed];
                break;
            }
    }
}

}  // namespace

// Two writers of one user take turns replacing the family in mode 1 (one writes a base and two
// members, the other a base and one), while three readers open and list it in a loop.
TEST(ZqdaReadersRacingWriters, EveryReadIsOneWritesFamilyOrARefusal) {
    zqtest::TempDir dir("zqda_race");
    const std::string arc = dir.file("arc");
    ASSERT_TRUE(WriteGeneration(arc, 0, 3));
    constexpr auto kFor = std::chrono::milliseconds(3000);
    std::vector<int> writers;
    for (int w = 0; w < 2; ++w)
        writers.push_back(zqtest::StartInChild([&, w] {
            const auto until = std::chrono::steady_clock::now() + kFor;
            for (int i = 0; std::chrono::steady_clock::now() < until; ++i)
                if (!WriteGeneration(arc, Generation(w, i), w == 0 ? 3 : 2)) return 1;
            return 0;
        }));
    std::atomic<bool> writing{true};
    std::vector<Tally> tallies(3);
    std::vector<std::thread> readers;
    for (Tally& tally : tallies)
        readers.emplace_back([&] {
            while (writing) ReadOnce(arc, tally);
        });
    for (int pid : writers) {
        const zqtest::ChildEnd end = zqtest::WaitChild(pid);
        EXPECT_TRUE(end.exited && end.status == 0) << "a writer failed: " << end.status;
    }
    writing = false;
    for (std::thread& t : readers) t.join();
    Tally all;
    for (const Tally& t : tallies) {
        all.reads += t.reads;
        all.refused += t.refused;
        all.valueRefused += t.valueRefused;
        for (const auto& [what, n] : t.bad) all.bad[what] += n;
    }
    int bad = 0, shown = 0;
    for (const auto& [what, n] : all.bad) {
        bad += n;
        if (++shown <= 10) ADD_FAILURE() << n << " x " << what;
    }
    EXPECT_EQ(bad, 0) << "of " << all.reads << " reads";
    EXPECT_GT(all.reads - all.refused, 100);
    std::printf("%d reads, %d refused at the open, %d values refused\n", all.reads, all.refused, all.valueRefused);
    // Whatever the race, the family is the last write's, whole.
    Tally last;
    ReadOnce(arc, last);
    EXPECT_TRUE(last.bad.empty());
    EXPECT_EQ(last.refused + last.valueRefused, 0);
}

// A reader of a family its writer is still adding to reads what it listed: the member that grew
// since the open is the one it read, not one put in its place.
TEST(ZqdaReadersRacingWriters, AMemberItsWriterAddsToStaysReadable) {
    zqtest::TempDir dir("zqda_race");
    const std::string arc = dir.file("arc");
    const int w = zqda_open(arc.c_str(), ZQDA_WRITEONLY);
    ASSERT_GE(w, 0);
    const std::int32_t one = 1, two = 2;
    ASSERT_EQ(zqda_write(w, ZQDA_I4, "/a", 1, &one), 1);
    ASSERT_EQ(zqda_flush(w), 0);
    const int r = zqda_open(arc.c_str(), ZQDA_READONLY);
    ASSERT_GE(r, 0);
    ASSERT_EQ(zqda_write(w, ZQDA_I4, "/b", 1, &two), 1);
    ASSERT_EQ(zqda_flush(w), 0);
    std::int32_t v = 0;
    EXPECT_EQ(zqda_read(r, ZQDA_I4, "/a", 0, 1, &v), 1);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(zqda_close(r), 1);
    EXPECT_EQ(zqda_close(w), 1);
    // Replaced since the open, the family is refused, never mixed in.
    const int again = zqda_open(arc.c_str(), ZQDA_READONLY);
    ASSERT_GE(again, 0);
    ASSERT_TRUE(WriteGeneration(arc, 7, 1));
    EXPECT_EQ(zqda_read(again, ZQDA_I4, "/a", 0, 1, &v), -1);
    EXPECT_EQ(zqda_close(again), 1);
}
