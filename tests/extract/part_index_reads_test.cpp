// A class's part index on a fresh reader: built from the part words of the stored records, read in
// pieces through the thread's kept room, with no answer record made for it.
#include <sys/resource.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

#include "extract_test_util.h"
#include "fixtures/bytes_read.h"
#include "fixtures/largest_allocation.h"
#include "v7plotreader_cxx/derived/part_index.h"

using namespace extract_test;

namespace {

// Elements a class: many pieces of 64 KB (a solid record of 8-byte words is 72 bytes).
constexpr int kElements = 20000;
const int kStoredWords[] = {9, 9, 6, 5};
const int kKinds[] = {V7plotReaderTool::kElementSolid, V7plotReaderTool::kElementTshell,
                      V7plotReaderTool::kElementBeam, V7plotReaderTool::kElementShell};

// Part of element e of class `cls`: the first fifth in one run of part 3, the rest in runs of 7 of
// parts 1 and 2 taking turns, the last element alone in part 4 (scattered: grouped by part).
int PartOf(int cls, int e) {
    (void)cls;
    if (e == kElements - 1) return 4;
    if (e < kElements / 5) return 3;
    return 1 + (e / 7) % 2;
}

zqtest::PlotFamilySpec ScatteredSpec(int wordBytes) {
    zqtest::PlotFamilySpec spec;
    spec.format.wordBytes = wordBytes;
    zqtest::MeshModel& m = spec.mesh;
    m.numNodes = 4 * kElements + 8;
    m.numSolids = m.numTshells = m.numBeams = m.numShells = kElements;
    m.numSolidMats = m.numTshellMats = m.numBeamMats = m.numShellMats = 4;
    m.numStates = 1;
    m.elements.connectivityWord = [](int cls, int e, int k) -> std::int32_t {
        if (k == kStoredWords[cls] - 1) return PartOf(cls, e);
        return 1 + (4 * e + 3 * k + cls) % (4 * kElements + 8);
    };
    return spec;
}

}  // namespace

TEST(PartIndexReads, StoredPartWordsInPiecesOfAPartsSize) {
    for (int wordBytes : {4, 8})
    for (bool streamed : {false, true}) {
        Family f(ScatteredSpec(wordBytes));
        for (int cls = 0; cls < 4; ++cls) {
            SCOPED_TRACE(testing::Message() << "word bytes " << wordBytes << ", class " << cls << ", streamed " << streamed);
            V7plotReaderImpRaw fresh(f.base(), zqextract::PlotItems());
            PartProxy proxy;
            proxy.SetReader(&fresh, streamed ? &fresh : nullptr);
            const Part* part = proxy.IndexOf(kKinds[cls], At(0));
            ASSERT_NE(part, nullptr);
            std::map<int, std::vector<int>> expected;
            for (int e = 0; e < kElements; ++e) expected[PartOf(cls, e)].push_back(e);
            ASSERT_FALSE(part->InPartOrder());
            ASSERT_EQ(part->ranges.size(), expected.size());
            proxy.PlaceRuns(*part, {1}, At(0));
            int place = 0;
            for (const auto& entry : expected) {
                const PartRange& range = part->ranges.at(entry.first);
                std::vector<int> elements;
                part->ForEachRun(range, [&](int first, int n) {
                    for (int k = 0; k < n; ++k) elements.push_back(first + k);
                });
                EXPECT_EQ(elements, entry.second) << "part " << entry.first;
                EXPECT_EQ(range.first, place);
                EXPECT_EQ(range.count, static_cast<int>(entry.second.size()));
                EXPECT_EQ(range.elementClass, kKinds[cls]);
                place += range.count;
            }
            // The class was read through the thread's room, or the answer's: a fresh reader's own
            // piece pages in no more than 64 KB for its first part request.
            EXPECT_LE(fresh.pieceBuffer.capacity(), std::size_t(64) << 10);
        }
    }
}

// A class whose parts take turns every element is as many runs as elements. Its index (what a
// part's count needs) is its parts' tallies from one pass of the part words: it pages in no list of
// the runs. The runs are written at the first request of a part of several runs, every part's at
// once, in a list paged in once (no second list of them: the runs in element order, kept beside
// the grouped ones until grouped, doubled the fresh pages); a part of one run needs none written.
// Only where the allocator is the system's (the sanitizer's keeps its own, and its shadow).
TEST(PartIndexReads, TheIndexPagesInNoRunsAndTheRunsArePagedInOnce) {
#ifdef ZQ_ALLOCATION_HOOKS
    GTEST_SKIP() << "the sanitizer's allocator keeps its own memory";
#endif
    // Fewer runs than a list paged in as huge pages holds.
    constexpr int kShells = 60000;
    zqtest::PlotFamilySpec spec;
    zqtest::MeshModel& m = spec.mesh;
    m.numNodes = 8;
    m.numShells = kShells;
    m.numSolids = m.numTshells = m.numBeams = 0;
    m.numShellMats = 3;
    m.numStates = 1;
    // Parts 1 and 2 take turns every element; the last element is part 3's alone.
    m.elements.connectivityWord = [](int, int e, int k) -> std::int32_t {
        return k == 4 ? (e == kShells - 1 ? 3 : 1 + e % 2) : 1 + k;
    };
    Family f(spec);
    V7plotReaderImpRaw fresh(f.base(), zqextract::PlotItems());
    int count = 0;
    fresh.GetData(V7P_NUM_SHELL, reinterpret_cast<char*>(&count), At(0), false);  // the reader's own first pages
    ASSERT_EQ(count, kShells);
    PartProxy proxy;
    proxy.SetReader(&fresh, &fresh);
    const bool countsBytes = zqtest::BytesRead() >= 0;
    // Page faults and bytes read by `ask`.
    const auto cost = [](const auto& ask) {
        rusage before{}, after{};
        const long long read = zqtest::BytesRead();
        getrusage(RUSAGE_THREAD, &before);
        ask();
        getrusage(RUSAGE_THREAD, &after);
        return std::make_pair(after.ru_minflt - before.ru_minflt, zqtest::BytesRead() - read);
    };
    // The grouped list: a page per 512 runs; the class's stored records: 5 words each.
    const long groupedPages = static_cast<long>(kShells) * 8 / 4096;
    const long long classBytes = 20LL * kShells;
    const Part* part = nullptr;
    auto paid = cost([&] { part = proxy.IndexOf(V7plotReaderTool::kElementShell, At(0)); });
    EXPECT_LT(paid.first, groupedPages / 3);
    if (countsBytes) EXPECT_LT(paid.second, classBytes + classBytes / 2);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->ranges.at(1).count, kShells / 2);
    EXPECT_EQ(part->ranges.at(2).count, kShells / 2 - 1);
    const auto runsOf = [&](int number) {
        std::vector<std::pair<int, int>> runs;
        part->ForEachRun(part->ranges.at(number), [&](int first, int n) { runs.emplace_back(first, n); });
        return runs;
    };
    paid = cost([&] { proxy.PlaceRuns(*part, {3}, At(0)); });
    // (Reading the count of bytes read reads a few hundred bytes.)
    EXPECT_EQ(paid.first, 0);
    EXPECT_LT(paid.second, 1024);
    EXPECT_EQ(runsOf(3), (std::vector<std::pair<int, int>>{{kShells - 1, 1}}));
    paid = cost([&] { proxy.PlaceRuns(*part, {2}, At(0)); });
    EXPECT_LT(paid.first, groupedPages + groupedPages / 2);
    if (countsBytes) EXPECT_LT(paid.second, classBytes + classBytes / 2);
    const std::vector<std::pair<int, int>> two = runsOf(2);
    ASSERT_EQ(two.size(), static_cast<size_t>(kShells / 2 - 1));
    for (size_t r = 0; r < two.size(); ++r) ASSERT_EQ(two[r], std::make_pair(static_cast<int>(2 * r + 1), 1)) << r;
    paid = cost([&] { proxy.PlaceRuns(*part, {1}, At(0)); });  // placed with part 2's
    EXPECT_EQ(paid.first, 0);
    EXPECT_LT(paid.second, 1024);
    EXPECT_EQ(runsOf(1).size(), static_cast<size_t>(kShells / 2));
}

// A thread's first index reads the part words of a class of a few megabytes 64 KB at a time (the
// pages of a full room would cost a fresh process more than the reads they save) and those of a
// class of 8 MB or more of stored records about 256 KB at a time, as the reads saved repay the room.
TEST(PartIndexReads, AClassOfManyMegabytesIsReadInFullPieces) {
    if (zqtest::ReadCalls() < 0) GTEST_SKIP() << "the system does not count read calls";
    const struct {
        int shells;
        long long piece;  // bytes a read
    } cases[] = {{150000, 64 << 10}, {440000, 256 << 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shells << " shells");
        zqtest::PlotFamilySpec spec;
        zqtest::MeshModel& m = spec.mesh;
        m.numNodes = 8;
        m.numShells = c.shells;
        m.numSolids = m.numTshells = m.numBeams = 0;
        m.numShellMats = 3;
        m.numStates = 1;
        const int shells = c.shells;
        m.elements.connectivityWord = [shells](int, int e, int k) -> std::int32_t {
            return k == 4 ? (e == shells - 1 ? 3 : 1 + e % 2) : 1 + k;
        };
        Family f(spec);
        long long calls = -1;
        int parts = 0;
        // A thread of its own: none of its rooms is made yet.
        std::thread([&] {
            V7plotReaderImpRaw fresh(f.base(), zqextract::PlotItems());
            int count = 0;
            fresh.GetData(V7P_NUM_SHELL, reinterpret_cast<char*>(&count), At(0), false);
            PartProxy proxy;
            proxy.SetReader(&fresh, &fresh);
            const long long before = zqtest::ReadCalls();
            const Part* part = proxy.IndexOf(V7plotReaderTool::kElementShell, At(0));
            calls = zqtest::ReadCalls() - before;
            parts = part == nullptr ? 0 : static_cast<int>(part->ranges.size());
        }).join();
        EXPECT_EQ(parts, 3);
        const long long pieces = (20LL * c.shells + c.piece - 1) / c.piece;
        EXPECT_GE(calls, pieces);
        EXPECT_LE(calls, pieces + 4);
    }
}

// A family rewritten under the reader after a class's index was built: the runs written at the first
// request that needs them are the index's where the part words still read as they did, and are
// refused as a changed file (code 6) where they do not, never written past the index's places.
TEST(PartIndexReads, RunsOfAFamilyRewrittenUnderTheReaderAreTheIndexsOrRefused) {
    const auto partOf = [](int e) { return PartOf(3, e); };
    const struct {
        const char* what;
        std::function<int(int)> part;  // of each shell in the rewritten family
        int nodeShift;                 // of its node words
    } cases[] = {
        {"node words alone", partOf, 1},
        {"runs of other lengths", [](int e) { return e == kElements - 1 ? 4 : e < kElements / 5 ? 3 : 1 + (e / 3) % 2; }, 0},
        {"a part's run moved", [&](int e) { return e == kElements - 2 ? 4 : e == kElements - 1 ? partOf(kElements - 2) : partOf(e); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        zqtest::PlotFamilySpec spec = ScatteredSpec(4);
        Family f(spec);
        spec.mesh.elements.connectivityWord = [&](int cls, int e, int k) -> std::int32_t {
            if (k == kStoredWords[cls] - 1) return cls == 3 ? c.part(e) : PartOf(cls, e);
            return 1 + (4 * e + 3 * k + cls + c.nodeShift) % (4 * kElements + 8);
        };
        Family changed(spec);
        V7plotReaderImpRaw fresh(f.base(), zqextract::PlotItems());
        PartProxy proxy;
        proxy.SetReader(&fresh, &fresh);
        const Part* part = proxy.IndexOf(V7plotReaderTool::kElementShell, At(0));
        ASSERT_NE(part, nullptr);
        {
            std::ifstream in(changed.base(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::fstream out(f.base(), std::ios::in | std::ios::out | std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            ASSERT_TRUE(out.good());
        }
        bool same = true;
        for (int e = 0; e < kElements; ++e) same = same && c.part(e) == partOf(e);
        if (!same) {
            EXPECT_TRUE(zqtest::FailsWith([&] { proxy.PlaceRuns(*part, {1}, At(0)); }, 6));
            continue;
        }
        proxy.PlaceRuns(*part, {1}, At(0));
        for (int number : {1, 2, 3, 4}) {
            std::vector<int> elements, expected;
            part->ForEachRun(part->ranges.at(number), [&](int first, int n) {
                for (int k = 0; k < n; ++k) elements.push_back(first + k);
            });
            for (int e = 0; e < kElements; ++e)
                if (partOf(e) == number) expected.push_back(e);
            EXPECT_EQ(elements, expected) << "part " << number;
        }
    }
}
