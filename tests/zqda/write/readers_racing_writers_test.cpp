// Read-only opens of a family that writers of the same user replace meanwhile: a reader sees one
// write's family (the old one whole, the new one as far as written), or is refused; never the
// entries of two writes, nor a member its writer is still adding to refused as changed.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/child_process.h"
#include "fixtures/temp_dir.h"

namespace {

// Writer `w`'s write number `i`: every entry of it carries the number in its name and value.
int Generation(int w, int i) { return (w + 1) * 100000 + i; }
// How many files writer `w` writes (the first family, generation 0, has three).
int FilesOf(int generation) { return generation == 0 ? 3 : generation / 100000 == 1 ? 6 : 4; }

// The last write each writer finished (-1: none), shared with the writers' processes.
struct Finished {
    std::atomic<int> last[2];
    bool Before(int generation) const {
        return generation == 0 || generation % 100000 <= last[generation / 100000 - 1].load();
    }
};

// Entries in each file of a write: a reader takes a while over each file, as over a real family.
constexpr int kPerFile = 60;

// One write in mode 1, file j (the base first, then its members) holding "g<G>_<j>_<k>" = G*10+j.
bool WriteGeneration(const std::string& arc, int generation, int files) {
    const int h = zqda_open(arc.c_str(), ZQDA_WRITEONLY);
    if (h < 0) return false;
    bool ok = true;
    for (int j = 0; j < files && ok; ++j) {
        if (j > 0) ok = zqda_nextfile(h) >= 0;
        const std::int32_t value = generation * 10 + j;
        for (int k = 0; k < kPerFile && ok; ++k) {
            const std::string name = "/g" + std::to_string(generation) + "_" + std::to_string(j) + "_" + std::to_string(k);
            ok = zqda_write(h, ZQDA_I4, name.c_str(), 1, &value) == 1;
        }
    }
    return zqda_close(h) == 1 && ok;
}

struct Tally {
    int reads = 0, refused = 0, valueRefused = 0;
    std::map<std::string, int> bad;  // what a read found wrong, and how often
};

// The names the archive lists at its top.
std::vector<std::string> ListedNames(int h) {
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
    return names;
}

// One read: the family's names and values, judged. A write finished before the read began is
// read whole, if at all.
void ReadOnce(const std::string& arc, Tally& tally, const Finished* finished) {
    const Finished before = {{finished ? finished->last[0].load() : 0, finished ? finished->last[1].load() : 0}};
    const int h = zqda_open(arc.c_str(), ZQDA_READONLY);
    ++tally.reads;
    if (h < 0) {
        ++tally.refused;
        return;
    }
    const std::vector<std::string> names = ListedNames(h);
    std::map<int, std::map<int, int>> byGeneration;  // generation: file: entries listed
    for (const std::string& name : names) {
        int generation = 0, j = 0, k = 0;
        if (std::sscanf(name.c_str(), "g%d_%d_%d", &generation, &j, &k) != 3) {
            ++tally.bad["an entry no write made: " + name];
            continue;
        }
        ++byGeneration[generation][j];
        if (k != 0) continue;  // one value of each file is read
        std::int32_t v = -1;
        const std::string path = "/" + name;
        if (zqda_read(h, ZQDA_I4, path.c_str(), 0, 1, &v) != 1)
            ++tally.valueRefused;  // a member replaced since the open: refused, never mixed in
        else if (v != generation * 10 + j)
            ++tally.bad["a value of another write: " + name + "=" + std::to_string(v)];
    }
    zqda_close(h);
    std::string listed;
    for (const auto& [generation, files] : byGeneration)
        for (const auto& [j, n] : files)
            listed += " g" + std::to_string(generation) + "_" + std::to_string(j) + " (" + std::to_string(n) + ")";
    if (byGeneration.size() > 1) ++tally.bad["entries of two writes:" + listed];
    // As far as written: the files of one write from its first on, none left out, each whole but
    // the last (a member's entries reach its tables together, at its switch or the close).
    for (const auto& [generation, files] : byGeneration) {
        int expected = 0;
        for (const auto& [j, n] : files)
            if (j != expected++ || (n != kPerFile && j != files.rbegin()->first)) {
                ++tally.bad["a write with a file left out or cut short:" + listed];
                break;
            }
        if (finished != nullptr && before.Before(generation) &&
            (expected != FilesOf(generation) || files.rbegin()->second != kPerFile))
            ++tally.bad["a write finished before the read, not whole:" + listed];
    }
}

}  // namespace

// Two writers of one user take turns replacing the family in mode 1 (one writes a base and five
// members, the other a base and three), while three readers open and list it in a loop.
TEST(ZqdaReadersRacingWriters, EveryReadIsOneWritesFamilyOrARefusal) {
    zqtest::TempDir dir("zqda_race");
    const std::string arc = dir.file("arc");
    ASSERT_TRUE(WriteGeneration(arc, 0, 3));
    constexpr auto kFor = std::chrono::milliseconds(3000);
    void* shared = mmap(nullptr, sizeof(Finished), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    Finished* finished = new (shared) Finished{{-1, -1}};
    std::vector<int> writers;
    for (int w = 0; w < 2; ++w)
        writers.push_back(zqtest::StartInChild([&, w] {
            const auto until = std::chrono::steady_clock::now() + kFor;
            for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
                const int generation = Generation(w, i);
                if (!WriteGeneration(arc, generation, FilesOf(generation))) return 1;
                finished->last[w] = i;
            }
            return 0;
        }));
    std::atomic<bool> writing{true};
    std::vector<Tally> tallies(3);
    std::vector<std::thread> readers;
    for (Tally& tally : tallies)
        readers.emplace_back([&] {
            while (writing) ReadOnce(arc, tally, finished);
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
    // A reader that listed a family reads its values, even where a writer replaced it meanwhile.
    EXPECT_EQ(all.valueRefused, 0) << "of " << all.reads << " reads";
    EXPECT_GT(all.reads - all.refused, 20);
    std::printf("%d reads, %d refused at the open, %d values refused\n", all.reads, all.refused, all.valueRefused);
    // Whatever the race, the family is the last write's, whole.
    Tally last;
    ReadOnce(arc, last, finished);
    munmap(shared, sizeof(Finished));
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
}

namespace {

// The descriptors this process has open.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// A read-only archive of `arc` opened each way a reader opens one.
int OpenReadOnly(const std::string& arc, int how) {
    const char* paths[] = {arc.c_str()};
    switch (how) {
    case 0: return zqda_open(arc.c_str(), ZQDA_READONLY);
    case 1: return zqda_open_many(paths, 1);
    default: return zqda_reopen(arc.c_str(), 0, 0, ZQDA_READONLY);
    }
}

// Every entry the archive lists with its value (-1 where the read is refused).
std::map<std::string, int> ListedValues(int h) {
    std::map<std::string, int> values;
    const std::vector<std::string> names = ListedNames(h);
    for (const std::string& name : names) {
        std::int32_t v = -1;
        values[name] = zqda_read(h, ZQDA_I4, ("/" + name).c_str(), 0, 1, &v) == 1 ? v : -1;
    }
    return values;
}

}  // namespace

// A reader that opened the family before a writer replaced it whole (fewer files, so the old
// members are removed, not renamed over) reads every value of the family it listed, whichever way
// it was opened; its descriptors go with its close.
TEST(ZqdaReadersRacingWriters, AReaderOpenedBeforeAReplaceReadsTheFamilyItListed) {
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE("open way " + std::to_string(how));
        zqtest::TempDir dir("zqda_race");
        const std::string arc = dir.file("arc");
        ASSERT_TRUE(WriteGeneration(arc, 0, 3));
        const int before = OpenDescriptors();
        const int r = OpenReadOnly(arc, how);
        ASSERT_GE(r, 0);
        ASSERT_TRUE(WriteGeneration(arc, 7, 1));
        const std::map<std::string, int> values = ListedValues(r);
        EXPECT_EQ(values.size(), 3u * kPerFile);
        int wrong = 0;
        std::string first;
        for (const auto& [name, v] : values) {
            int generation = -1, j = -1, k = -1;
            const bool old = std::sscanf(name.c_str(), "g%d_%d_%d", &generation, &j, &k) == 3 && generation == 0;
            if (!old || v != j) {
                if (wrong++ == 0) first = name + "=" + std::to_string(v);
            }
        }
        EXPECT_EQ(wrong, 0) << "of " << values.size() << " entries listed, first " << first;
        EXPECT_EQ(zqda_close(r), 1);
        EXPECT_EQ(OpenDescriptors(), before);
        // A new reader reads the new family.
        const int fresh = OpenReadOnly(arc, how);
        ASSERT_GE(fresh, 0);
        const std::map<std::string, int> now = ListedValues(fresh);
        EXPECT_EQ(now.size(), static_cast<std::size_t>(kPerFile));
        EXPECT_EQ(now.count("g7_0_0") ? now.at("g7_0_0") : -2, 70);
        EXPECT_EQ(zqda_close(fresh), 1);
    }
}

// Past the process's share of its descriptor limit a read-only archive keeps no more descriptors:
// the members past it are opened again by name, and refused once replaced; never read from the new
// family. The share follows the limit as it stands at the open.
TEST(ZqdaReadersRacingWriters, PastTheDescriptorShareAReplacedMemberIsRefused) {
    zqtest::TempDir dir("zqda_race");
    const std::string arc = dir.file("arc");
    constexpr int kFiles = 40;
    ASSERT_TRUE(WriteGeneration(arc, 0, kFiles));
    struct rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
    struct rlimit low = was;
    low.rlim_cur = 96;  // a share of 24 descriptors
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const int before = OpenDescriptors();
    const int r = zqda_open(arc.c_str(), ZQDA_READONLY);
    const int held = OpenDescriptors() - before;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &was), 0);
    ASSERT_GE(r, 0);
    EXPECT_GT(held, 0);
    EXPECT_LT(held, kFiles);
    ASSERT_TRUE(WriteGeneration(arc, 7, kFiles));
    const std::map<std::string, int> values = ListedValues(r);
    EXPECT_EQ(values.size(), static_cast<std::size_t>(kFiles * kPerFile));
    std::set<int> readFiles, refusedFiles;
    int wrong = 0;
    for (const auto& [name, v] : values) {
        int generation = -1, j = -1, k = -1;
        if (std::sscanf(name.c_str(), "g%d_%d_%d", &generation, &j, &k) != 3 || generation != 0 || (v != -1 && v != j))
            ++wrong;  // an entry or a value of the new family
        else
            (v == -1 ? refusedFiles : readFiles).insert(j);
    }
    EXPECT_EQ(wrong, 0);
    // The files kept are read whole, the others refused whole.
    EXPECT_EQ(readFiles.size(), static_cast<std::size_t>(held));
    EXPECT_EQ(refusedFiles.size(), static_cast<std::size_t>(kFiles - held));
    EXPECT_EQ(zqda_close(r), 1);
    EXPECT_EQ(OpenDescriptors(), before);
}
