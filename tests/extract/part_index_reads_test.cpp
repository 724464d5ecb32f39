// A class's part index on a fresh reader: built from the part words of the stored records, read in
// pieces of 64 KB through the reader's one piece, with no answer record made for it.
#include <sys/resource.h>

#include <cstdint>
#include <map>
#include <vector>

#include "extract_test_util.h"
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
    for (int wordBytes : {4, 8}) {
        Family f(ScatteredSpec(wordBytes));
        for (int cls = 0; cls < 4; ++cls) {
            SCOPED_TRACE(testing::Message() << "word bytes " << wordBytes << ", class " << cls);
            V7plotReaderImpRaw fresh(f.base(), zqextract::PlotItems());
            PartProxy proxy;
            proxy.SetReader(&fresh);
            const Part* part = proxy.IndexOf(kKinds[cls], At(0));
            ASSERT_NE(part, nullptr);
            std::map<int, std::vector<int>> expected;
            for (int e = 0; e < kElements; ++e) expected[PartOf(cls, e)].push_back(e);
            ASSERT_FALSE(part->InPartOrder());
            ASSERT_EQ(part->ranges.size(), expected.size());
            int place = 0;
            for (const auto& entry : expected) {
                const PartRange& range = part->ranges.at(entry.first);
                std::vector<int> elements;
                for (int k = range.firstRun; k <= range.lastRun; ++k)
                    for (int n = 0; n < part->runs[static_cast<size_t>(k)].second; ++n)
                        elements.push_back(part->runs[static_cast<size_t>(k)].first + n);
                EXPECT_EQ(elements, entry.second) << "part " << entry.first;
                EXPECT_EQ(range.first, place);
                EXPECT_EQ(range.count, static_cast<int>(entry.second.size()));
                EXPECT_EQ(range.elementClass, kKinds[cls]);
                place += range.count;
            }
            // The class was read in pieces of at most 64 KB of stored words: a fresh reader pages in
            // no more for its first part request.
            EXPECT_LE(fresh.pieceBuffer.capacity(), std::size_t(64) << 10);
        }
    }
}

// A class whose parts take turns every element is as many runs as elements: the index pages in the
// grouped list of its runs and its one piece, and no second list of them (the runs in element
// order, kept beside the grouped ones until grouped, doubled the fresh pages of the first part
// request). Only where the allocator is the system's (the sanitizer's keeps its own, and its
// shadow).
TEST(PartIndexReads, ARunAnElementPagesInTheGroupedRunsOnce) {
#ifdef ZQ_ALLOCATION_HOOKS
    GTEST_SKIP() << "the sanitizer's allocator keeps its own memory";
#endif
    constexpr int kShells = 200000;
    zqtest::PlotFamilySpec spec;
    zqtest::MeshModel& m = spec.mesh;
    m.numNodes = 8;
    m.numShells = kShells;
    m.numSolids = m.numTshells = m.numBeams = 0;
    m.numShellMats = 2;
    m.numStates = 1;
    m.elements.connectivityWord = [](int, int e, int k) -> std::int32_t { return k == 4 ? 1 + e % 2 : 1 + k; };
    Family f(spec);
    V7plotReaderImpRaw fresh(f.base(), zqextract::PlotItems());
    int count = 0;
    fresh.GetData(V7P_NUM_SHELL, reinterpret_cast<char*>(&count), At(0), false);  // the reader's own first pages
    ASSERT_EQ(count, kShells);
    PartProxy proxy;
    proxy.SetReader(&fresh);
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    const Part* part = proxy.IndexOf(V7plotReaderTool::kElementShell, At(0));
    getrusage(RUSAGE_THREAD, &after);
    ASSERT_NE(part, nullptr);
    ASSERT_EQ(part->runs.size(), static_cast<size_t>(kShells));
    EXPECT_EQ(part->ranges.at(1).count, kShells / 2);
    EXPECT_EQ(part->runs[static_cast<size_t>(part->ranges.at(2).firstRun)].first, 1);
    // The grouped list: a page per 512 runs; the piece and the rest: a few dozen pages.
    const long groupedPages = static_cast<long>(kShells) * 8 / 4096;
    EXPECT_LT(after.ru_minflt - before.ru_minflt, groupedPages + groupedPages / 2);
}
