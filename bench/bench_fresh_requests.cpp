// The first requests of a fresh reader ("open the family, read the mesh once"), on families of
// 100,000 and 1,000,000 elements a class (a hundredth in smoke runs; the row's last argument), each
// class (solids, thick shells, beams, shells) in four parts as scattered_parts_family.h shapes them:
// its first half in one run, the rest shared by two parts taking turns every five elements
// (thousands of runs each), and its last element alone.
//
// Every reader is opened untimed, and the memory the process freed is given back to the system
// first (malloc_trim), as a fresh process has none to reuse. Each figure is the fastest of the
// row's turns (a shared machine's noise only ever adds), and the passes of a turn take turns at
// going first. Every ratio is time / time: lower is better.
//
// BM_FreshWholeConnectivity: a class's whole connectivity, the first, second and fifth request of a
// fresh reader, against a pread of its stored bytes (first_over_pread, second_over_pread,
// warm_over_pread; the bound: 2). Where the answer's records are wider than the stored ones (solids
// and thick shells: 11 words from 9, shells: 9 from 5), the answer has more bytes to write than the
// pread reads: for a class held in the caches, writing the answer alone costs about as much as the
// pread. first_over_floor compares the first request with a floor that reads the stored bytes in
// the pieces of 256 KB the request expands and writes the answer's bytes once (a pread into the
// answer where the records are the same).
// BM_FreshPartIndex: the first request of a one-element part of a class on a fresh reader, its
// count (which builds the class's part index and reads nothing else) and its connectivity, against
// a pread of the class's stored connectivity, whose records hold the part words the index is built
// from (index_over_pread; the bound: 3). index_over_floor compares the index with a floor that reads
// the stored records in pieces of 256 KB and compares each record's part word with the one before:
// the index reads such pieces through the thread's kept room once a whole-class request made it
// that large, and 64 KB at a time before (a row run on its own).
// BM_FreshPartFirstRequest: a part's first element request on a fresh reader (a result and, where
// the class has them, its von Mises measure, its centroid and its Green strain) against a fresh
// reader's first request of the whole class plus the index (part_over_whole_and_index; the
// bound: 2), with the page faults (ru_minflt) of each first request.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/v7plotreader.h>

#include "bench_common.h"
#include "scattered_parts_family.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace {

const char* const kClassNames[] = {"solid", "thick shell", "beam", "shell"};
// Words of a stored connectivity record of each class, and of an answer record.
const int kStoredWords[] = {9, 9, 6, 5};
const int kAnswerWords[] = {11, 11, 6, 9};

// n elements of each class, parted and laid out as ScatteredPartsFamily does.
struct FreshFamily : ScatteredPartsFamily {
    int n;

    explicit FreshFamily(int elements)
        : ScatteredPartsFamily(elements, elements, elements, elements, RingColumns(elements, Smoke() ? 30 : 500)),
          n(elements) {}

    // Where the stored connectivity of class `cls` lies in the base file, and its bytes: the mesh
    // follows the control words, the node coordinates and the classes before it.
    std::int64_t ConnectivityBytes(int cls) const { return 4LL * kStoredWords[cls] * n; }
};

// The row's size argument: elements a class.
int ElementsOf(std::int64_t arg) { return Smoke() ? static_cast<int>(arg / 100) : static_cast<int>(arg); }

FreshFamily& FamilyOf(int elements) {
    // One family on disk at a time.
    static std::unique_ptr<FreshFamily> family;
    if (!family || family->n != elements) {
        family.reset();
        family.reset(new FreshFamily(elements));
    }
    return *family;
}

constexpr V7P_DataType kNone = static_cast<V7P_DataType>(-1);

struct ClassItems {
    V7P_DataType count, connectivity, result, measure, centroid, strain;
    int ipt;
};

const ClassItems kItems[] = {
    {V7P_NUM_SOLID, V7P_SOLID_CONNECTIVITY_MAT, V7P_SOLID_STRESS, V7P_SOLID_VON_MISES_STRESS,
     V7P_SOLID_ELEMENT_CENTROID, V7P_SOLID_GREEN_STRAIN, -1},
    {V7P_NUM_TSHELL, V7P_TSHELL_CONNECTIVITY_MAT, V7P_TSHELL_STRESS, V7P_TSHELL_VON_MISES_STRESS,
     V7P_TSHELL_ELEMENT_CENTROID, V7P_TSHELL_GREEN_STRAIN, 0},
    {V7P_NUM_BEAM, V7P_BEAM_CONNECTIVITY_THIRD_MAT, V7P_BEAM_AXIAL_FORCE, kNone, V7P_BEAM_ELEMENT_CENTROID, kNone, -1},
    {V7P_NUM_SHELL, V7P_SHELL_CONNECTIVITY_MAT, V7P_SHELL_STRESS, V7P_SHELL_VON_MISES_STRESS,
     V7P_SHELL_ELEMENT_CENTROID, V7P_SHELL_GREEN_STRAIN, 0},
};

// The items a part's first request is timed for: the class's result, its von Mises, its centroid
// and its Green strain (the row's item argument, 0 to 3).
const char* const kItemNames[] = {"its result", "its von Mises", "its centroid", "its Green strain"};
V7P_DataType ItemOf(const ClassItems& c, std::int64_t item) {
    const V7P_DataType items[] = {c.result, c.measure, c.centroid, c.strain};
    return items[item];
}

// Rows of one family size after another, as the family is written once for its rows.
const int kSizes[] = {100000, 1000000};
void SizesThenClasses(benchmark::internal::Benchmark* b) {
    for (int size : kSizes)
        for (int cls = 0; cls < 4; ++cls) b->Args({size, cls});
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double SecondsOf(const std::function<void()>& fn) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::unique_ptr<V7plotReader> FreshReader(const FreshFamily& f) {
    std::unique_ptr<V7plotReader> reader(new V7plotReader(f.plot.c_str(), "v7plot"));
    malloc_trim(0);
    return reader;
}

// A pread of the class's stored connectivity into a buffer of its size (touched before).
struct ConnectivityPread {
    int fd = -1;
    std::int64_t at = 0;
    std::vector<char> words;

    ConnectivityPread(const FreshFamily& f, int cls) : words(static_cast<size_t>(f.ConnectivityBytes(cls)), 1) {
        fd = open(f.plot.c_str(), O_RDONLY | O_CLOEXEC);
        at = ConnectivityOffset(f, cls);
    }
    ~ConnectivityPread() { close(fd); }
    bool operator()() { return pread(fd, words.data(), words.size(), at) == static_cast<ssize_t>(words.size()); }
    // The same bytes read into `room` (of `roomBytes`) as many whole records of `recordBytes` at a
    // time as it holds, take(done, n) called with each piece's offset and bytes once it is read.
    template <class Take>
    bool InPieces(void* room, size_t roomBytes, size_t recordBytes, Take take) const {
        const size_t bytes = words.size(), piece = roomBytes / recordBytes * recordBytes;
        bool ok = true;
        for (size_t done = 0; done < bytes; done += piece) {
            const size_t n = std::min(piece, bytes - done);
            ok = pread(fd, room, n, at + static_cast<off_t>(done)) == static_cast<ssize_t>(n) && ok;
            take(done, n);
        }
        return ok;
    }

    // The mesh's words past its start: the node coordinates, then each class's records.
    static std::int64_t ConnectivityOffset(const FreshFamily& f, int cls) {
        const V7plotReaderImpRaw layout(f.plot, zqextract::PlotItems());
        std::int64_t words = 3LL * f.nodes;
        for (int c = 0; c < cls; ++c) words += static_cast<std::int64_t>(kStoredWords[c]) * f.n;
        return layout.stateRecords[0].geomDataStart + 4 * words;
    }
};

// The least a whole class's connectivity costs: its stored bytes read and the answer's bytes
// written, the stored ones a piece at a time through a kept room where each piece is expanded.
struct AnswerFloor {
    const ConnectivityPread& raw;
    size_t recordBytes, answerRecordBytes;
    std::vector<char> room;

    AnswerFloor(const ConnectivityPread& from, int cls)
        : raw(from),
          recordBytes(4 * static_cast<size_t>(kStoredWords[cls])),
          answerRecordBytes(4 * static_cast<size_t>(kAnswerWords[cls])),
          room(size_t{256} << 10, 1) {}
    bool operator()(char* answer) {
        const size_t bytes = raw.words.size();
        if (recordBytes == answerRecordBytes)
            return pread(raw.fd, answer, bytes, raw.at) == static_cast<ssize_t>(bytes);
        return raw.InPieces(room.data(), room.size(), recordBytes, [&](size_t done, size_t n) {
            std::memset(answer + done / recordBytes * answerRecordBytes, room[n - 1], n / recordBytes * answerRecordBytes);
        });
    }
};

// Arguments: elements a class, class.
void BM_FreshWholeConnectivity(benchmark::State& state) {
    const int cls = static_cast<int>(state.range(1));
    FreshFamily& f = FamilyOf(ElementsOf(state.range(0)));
    const ClassItems& c = kItems[cls];
    V7P_Parameter whole;
    whole.ist = f.ist;
    std::vector<char> answer(static_cast<size_t>(f.n) * 11 * 8 + 64, 1);
    ConnectivityPread raw(f, cls);
    AnswerFloor floor(raw, cls);
    double best[5] = {1e300, 1e300, 1e300, 1e300, 1e300};
    bool ok = true;
    int turn = 0;
    for (auto _ : state) {
        const auto reader = [&] {
            std::unique_ptr<V7plotReader> r = FreshReader(f);
            double t[3] = {0, 0, 0};
            for (int k = 0; k < 5; ++k) {
                const double s = SecondsOf([&] { ok = r->GetData(c.connectivity, answer.data(), whole, false) && ok; });
                if (k < 2) t[k] = s;
                if (k == 4) t[2] = s;
            }
            for (int k = 0; k < 3; ++k) best[k] = std::min(best[k], t[k]);
        };
        const auto read = [&] {
            best[3] = std::min(best[3], SecondsOf([&] { ok = raw() && ok; }));
            best[4] = std::min(best[4], SecondsOf([&] { ok = floor(answer.data()) && ok; }));
        };
        if (turn ^= 1) {
            reader();
            read();
        } else {
            read();
            reader();
        }
    }
    if (!ok) state.SkipWithError("a request answers false");
    state.counters["first_ms"] = best[0] * 1e3;
    state.counters["second_ms"] = best[1] * 1e3;
    state.counters["pread_ms"] = best[3] * 1e3;
    state.counters["first_over_pread"] = best[0] / best[3];
    state.counters["second_over_pread"] = best[1] / best[3];
    state.counters["warm_over_pread"] = best[2] / best[3];
    state.counters["floor_ms"] = best[4] * 1e3;
    state.counters["first_over_floor"] = best[0] / best[4];
    state.SetLabel(std::string(kClassNames[cls]) +
                   " connectivity, fresh reader: requests 1, 2, 5 / pread (bound 2); the first / stored bytes read "
                   "and the answer written");
}
BENCHMARK(BM_FreshWholeConnectivity)
    ->Apply(SizesThenClasses)
    ->Iterations(Smoke() ? 1 : 12)
    ->Unit(benchmark::kMillisecond);

// The least a class's part index costs: its stored records read 256 KB at a time through a kept
// room, each record's part word (its last) compared with the one before.
struct IndexFloor {
    const ConnectivityPread& raw;
    size_t recordWords;
    std::vector<int> room = std::vector<int>((256 << 10) / sizeof(int), 1);
    long long changes = 0;

    IndexFloor(const ConnectivityPread& from, int cls) : raw(from), recordWords(static_cast<size_t>(kStoredWords[cls])) {}
    bool operator()() {
        int last = 0;
        return raw.InPieces(room.data(), room.size() * sizeof(int), recordWords * sizeof(int), [&](size_t, size_t n) {
            const size_t records = n / sizeof(int) / recordWords;
            for (size_t r = 0; r < records; ++r) {
                const int number = room[r * recordWords + recordWords - 1];
                changes += number != last;
                last = number;
            }
        });
    }
};

// Arguments: elements a class, class.
void BM_FreshPartIndex(benchmark::State& state) {
    const int cls = static_cast<int>(state.range(1));
    FreshFamily& f = FamilyOf(ElementsOf(state.range(0)));
    const ClassItems& c = kItems[cls];
    V7P_Parameter part;
    part.ist = f.ist;
    part.ipart = ScatteredPartsFamily::PartIndex(cls, ScatteredPartsFamily::kOneElement);
    std::vector<char> answer(1 << 12, 1);
    ConnectivityPread raw(f, cls);
    IndexFloor floor(raw, cls);
    double best[4] = {1e300, 1e300, 1e300, 1e300};
    long faults[2] = {LONG_MAX, LONG_MAX};
    bool ok = true;
    int turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            const int which = (turn + k) % 3;
            if (which == 2) {
                best[2] = std::min(best[2], SecondsOf([&] { ok = raw() && ok; }));
                best[3] = std::min(best[3], SecondsOf([&] { ok = floor() && ok; }));
                continue;
            }
            const V7P_DataType type = which == 0 ? c.count : c.connectivity;
            std::unique_ptr<V7plotReader> r = FreshReader(f);
            const long before = MinorFaults();
            best[which] =
                std::min(best[which], SecondsOf([&] { ok = r->GetData(type, answer.data(), part, false) && ok; }));
            faults[which] = std::min(faults[which], MinorFaults() - before);
        }
        turn = (turn + 1) % 3;
    }
    if (!ok) state.SkipWithError("a request answers false");
    state.counters["index_ms"] = best[0] * 1e3;
    state.counters["pread_ms"] = best[2] * 1e3;
    state.counters["index_over_pread"] = best[0] / best[2];
    state.counters["floor_ms"] = best[3] * 1e3;
    state.counters["index_over_floor"] = best[0] / best[3];
    benchmark::DoNotOptimize(floor.changes);
    state.counters["connectivity_over_pread"] = best[1] / best[2];
    state.counters["index_faults"] = double(faults[0]);
    state.counters["connectivity_faults"] = double(faults[1]);
    state.SetLabel(std::string(kClassNames[cls]) +
                   ", one-element part, first request of a fresh reader: its count (the index) and its "
                   "connectivity / pread of the class's connectivity (bound 3); the index / the class read "
                   "in 256 KB pieces, each part word compared");
}
BENCHMARK(BM_FreshPartIndex)->Apply(SizesThenClasses)->Iterations(Smoke() ? 1 : 12)->Unit(benchmark::kMillisecond);

const char* const kShapeNames[] = {"one run", "thousands of runs", "", "one element"};

// Arguments: elements a class, class, shape (ScatteredPartsFamily::Shape), item (0 the result, 1
// its von Mises).
void BM_FreshPartFirstRequest(benchmark::State& state) {
    const int cls = static_cast<int>(state.range(1));
    const auto shape = static_cast<ScatteredPartsFamily::Shape>(state.range(2));
    const ClassItems& c = kItems[cls];
    const V7P_DataType type = ItemOf(c, state.range(3));
    FreshFamily& f = FamilyOf(ElementsOf(state.range(0)));
    V7P_Parameter whole;
    whole.ist = f.ist;
    whole.ipt = state.range(3) < 2 ? c.ipt : -1;  // the centroid and the strains have no point
    V7P_Parameter part = whole;
    part.ipart = ScatteredPartsFamily::PartIndex(cls, shape);
    std::vector<char> answer(static_cast<size_t>(f.n) * 6 * 8 + 64, 1);
    double best[3] = {1e300, 1e300, 1e300};
    long faults[3] = {LONG_MAX, LONG_MAX, LONG_MAX};
    bool ok = true;
    int turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) {
            const int which = (turn + k) % 3;
            const V7P_DataType asked = which == 2 ? c.count : type;
            const V7P_Parameter& p = which == 0 ? whole : part;
            std::unique_ptr<V7plotReader> r = FreshReader(f);
            const long before = MinorFaults();
            best[which] =
                std::min(best[which], SecondsOf([&] { ok = r->GetData(asked, answer.data(), p, false) && ok; }));
            faults[which] = std::min(faults[which], MinorFaults() - before);
        }
        turn = (turn + 1) % 3;
    }
    if (!ok) state.SkipWithError("a request answers false");
    state.counters["whole_ms"] = best[0] * 1e3;
    state.counters["part_ms"] = best[1] * 1e3;
    state.counters["index_ms"] = best[2] * 1e3;
    state.counters["part_over_whole_and_index"] = best[1] / (best[0] + best[2]);
    state.counters["part_over_whole"] = best[1] / best[0];
    state.counters["whole_faults"] = double(faults[0]);
    state.counters["part_faults"] = double(faults[1]);
    state.SetLabel(std::string(kClassNames[cls]) + " part of " + kShapeNames[shape] + ", " +
                   kItemNames[state.range(3)] +
                   ": first request of a fresh reader / the whole class's + the index (bound 2)");
}
BENCHMARK(BM_FreshPartFirstRequest)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (int size : kSizes)
            for (int cls = 0; cls < 4; ++cls)
                for (int shape : {ScatteredPartsFamily::kOneRun, ScatteredPartsFamily::kScattered,
                                  ScatteredPartsFamily::kOneElement})
                    for (int item = 0; item < 4; ++item)
                        if (ItemOf(kItems[cls], item) != kNone) b->Args({size, cls, shape, item});
    })
    ->Iterations(Smoke() ? 1 : 8)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Blocks of 4 MB or more are mapped anew at each allocation and returned when freed.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
