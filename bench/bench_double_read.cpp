// Node coordinates and shell stresses of every state with want-double, through the front class:
// the double-precision reader on a family of 8-byte words and the widened chain answer on the
// same model in 4-byte words, each against want-double false on the same family and against a plain
// pread of the blocks it reads, in the same run, the three passes taking turns at going first.
// Each reader keeps to one precision. One more row asks 100 node requests of a family of many states,
// alternating want-double false and true on one reader, against the same requests of one kind
// alone on readers of their own: `alternating_over_slower` is the alternating time over the
// slower kind's.
// Ratios are library time / raw time: want-double time over want-double false time, and over
// the pread time (lower is better). The coordinates of the 4-byte family have a floor pass too:
// the same blocks read in the reader's pieces into one reused buffer, each piece widened into the
// answer around the cache (`floor_over_pread`: what an answer of twice the bytes read costs when
// the copy out of the kernel and the stores into the answer come one after the other;
// `double_over_floor`: what the reader adds to that).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/records.h>
#include <zqreader/v7plotreader.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "fixtures/element_family.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/core/widening_table.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

namespace {

struct Sample {
    zqtest::TempDir dir{"bench_double_read"};
    std::string narrow, wide;
    int n = 0;
    int states = 0;

    Sample() {
        zqfix::ElementFamilySpec s;
        s.numNodes = s.numShells = n = Smoke() ? 1000 : 1000000;
        s.numStates = states = Smoke() ? 2 : 5;
        s.shellWords = 7;
        s.shellPoints = 1;
        s.stateWord = [](int ist, int, int e, int j) { return float(ist * 10 + j) + float(e % 1000) * 0.25f; };
        zqtest::TempDir* d = &dir;
        s.format.wordBytes = 4;
        narrow = zqfix::WriteElementFamily(d->path() + "", s);
        // Written into a folder of its own: the base name is the builder's.
        const std::string wideDir = d->path() + "/w";
        std::system(("mkdir -p '" + wideDir + "'").c_str());
        s.format.wordBytes = 8;
        wide = zqfix::WriteElementFamily(wideDir, s);
    }
};

Sample& TheSample() {
    static Sample sample;
    return sample;
}

// The item a row reads: its data type and its stored words per node or shell.
struct Item {
    V7P_DataType type;
    int words;
    std::int64_t StateRecord::*offset;
    const char* name;
};
const Item kCoordinates{V7P_NODE_COORDINATES, 3, &StateRecord::coordOffset, "node coordinates"};
const Item kShellStress{V7P_SHELL_STRESS, 7, &StateRecord::shellOffset, "shell stresses"};

// Every state's answer of `item` through one reader.
void ReadAll(V7plotReader& reader, const Item& item, bool wantDouble, std::vector<char>& out) {
    const Sample& s = TheSample();
    for (int ist = 0; ist < s.states; ++ist) {
        V7P_Parameter p;
        p.ist = ist;
        p.ipt = 0;
        reader.GetData(item.type, out.data(), p, wantDouble);
        benchmark::DoNotOptimize(out.data());
    }
}

// A pread of the same blocks (the item's stored words of every state).
void PreadAll(const V7plotReaderImpRaw& raw, int fd, const Item& item, std::vector<char>& scratch) {
    const Sample& s = TheSample();
    const int factor = raw.Words().wordFactor;
    const std::size_t bytes = std::size_t(item.words) * s.n * 4 * factor;
    if (scratch.size() < bytes) scratch.resize(bytes);
    for (int ist = 0; ist < s.states; ++ist) {
        const StateRecord& r = raw.stateRecords[static_cast<std::size_t>(ist)];
        if (pread(fd, scratch.data(), bytes, static_cast<off_t>((r.stateStart + 4 * (r.*item.offset)) * factor)) < 0)
            break;
        benchmark::DoNotOptimize(scratch.data());
    }
}

// The floor of widening the item's blocks of a 4-byte family: each state's block read in pieces
// of the reader's size into one reused buffer, every word widened into `out` around the cache.
void PreadWidenAll(const V7plotReaderImpRaw& raw, int fd, const Item& item, std::vector<char>& piece,
                   std::vector<char>& out) {
    const Sample& s = TheSample();
    constexpr std::size_t kPieceBytes = 256 << 10;  // the node reader's pieces
    const std::size_t bytes = std::size_t(item.words) * s.n * 4;
    if (piece.size() < kPieceBytes) piece.resize(kPieceBytes);
    for (int ist = 0; ist < s.states; ++ist) {
        const StateRecord& r = raw.stateRecords[static_cast<std::size_t>(ist)];
        const off_t at = static_cast<off_t>(r.stateStart + 4 * (r.*item.offset));  // 4-byte words: factor 1
        for (std::size_t done = 0; done < bytes; done += kPieceBytes) {
            const std::size_t n = std::min(kPieceBytes, bytes - done);
            if (pread(fd, piece.data(), n, at + static_cast<off_t>(done)) != static_cast<ssize_t>(n)) return;
            zqreader::WidenFloatsStreaming(piece.data(), out.data() + 2 * done, n / 4);
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void Run(benchmark::State& state, bool wideFamily, const Item& item) {
    Sample& s = TheSample();
    const std::string& path = wideFamily ? s.wide : s.narrow;
    V7plotReader doubles(path.c_str(), "v7plot");
    V7plotReader singles(path.c_str(), "v7plot");
    V7plotReaderImpRaw raw(path, zqextract::PlotItems());
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<char> wide(std::size_t(8) * 6 * s.n), narrow(std::size_t(4) * 6 * s.n), scratch, piece;
    std::vector<std::function<void()>> passes{[&] { ReadAll(doubles, item, true, wide); },
                                              [&] { ReadAll(singles, item, false, narrow); },
                                              [&] { PreadAll(raw, fd, item, scratch); }};
    const bool floor = !wideFamily && &item == &kCoordinates;  // every stored word is answered, widened
    if (floor) {
        passes.push_back([&] { PreadWidenAll(raw, fd, item, piece, wide); });
        // The floor widens the bytes the reader answers: the last state's answers agree.
        const std::size_t bytes = std::size_t(8) * item.words * s.n;
        ReadAll(doubles, item, true, wide);
        const std::vector<char> answered(wide.begin(), wide.begin() + bytes);
        PreadWidenAll(raw, fd, item, piece, wide);
        if (!std::equal(answered.begin(), answered.end(), wide.begin())) {
            state.SkipWithError("the floor pass widens other bytes than the reader answers");
            close(fd);
            return;
        }
    }
    const std::vector<double> t = RotatePasses(state, passes);
    close(fd);
    const double perPass = 1e3 / double(state.iterations());
    state.counters["double_ms"] = t[0] * perPass;
    state.counters["single_ms"] = t[1] * perPass;
    state.counters["pread_ms"] = t[2] * perPass;
    state.counters["double_over_single"] = t[0] / t[1];
    state.counters["double_over_pread"] = t[0] / t[2];
    if (floor) {
        state.counters["floor_ms"] = t[3] * perPass;
        state.counters["floor_over_pread"] = t[3] / t[2];
        state.counters["double_over_floor"] = t[0] / t[3];
    }
    state.SetLabel(std::string(wideFamily ? "double-precision reader (8-byte family), "
                                          : "widened chain answer (4-byte family), ") +
                   item.name +
                   ": want-double time / want-double false time, / pread time");
}

void BM_DoubleReaderCoordinates(benchmark::State& state) { Run(state, true, kCoordinates); }
void BM_DoubleReaderShellStress(benchmark::State& state) { Run(state, true, kShellStress); }
void BM_WidenedChainCoordinates(benchmark::State& state) { Run(state, false, kCoordinates); }
void BM_WidenedChainShellStress(benchmark::State& state) { Run(state, false, kShellStress); }
BENCHMARK(BM_DoubleReaderCoordinates)->MinTime(MinSeconds());
BENCHMARK(BM_DoubleReaderShellStress)->MinTime(MinSeconds());
BENCHMARK(BM_WidenedChainCoordinates)->MinTime(MinSeconds());
BENCHMARK(BM_WidenedChainShellStress)->MinTime(MinSeconds());

// A small mesh with many states: what a switch of precision costs shows beside the requests.
struct ManyStatesSample {
    zqtest::TempDir dir{"bench_double_alternate"};
    std::string path;
    int states = Smoke() ? 20 : 1000;
    int nodes = Smoke() ? 100 : 1000;

    ManyStatesSample() {
        zqfix::ElementFamilySpec s;
        s.format.wordBytes = 8;
        s.numNodes = nodes;
        s.numStates = states;
        path = zqfix::WriteElementFamily(dir.path(), s);
    }
};

void BM_AlternatingPrecisions(benchmark::State& state) {
    static ManyStatesSample s;
    constexpr int kRequests = 100;
    V7plotReader alternating(s.path.c_str(), "v7plot");
    V7plotReader singles(s.path.c_str(), "v7plot");
    V7plotReader doubles(s.path.c_str(), "v7plot");
    std::vector<char> out(std::size_t(8) * 3 * s.nodes);
    auto requests = [&](V7plotReader& reader, int wantDouble) {
        for (int k = 0; k < kRequests; ++k) {
            V7P_Parameter p;
            p.ist = (k * 7) % s.states;
            reader.GetData(V7P_NODE_COORDINATES, out.data(), p, wantDouble < 0 ? k % 2 == 1 : wantDouble == 1);
            benchmark::DoNotOptimize(out.data());
        }
    };
    const std::vector<double> t = RotatePasses(
        state, {[&] { requests(alternating, -1); }, [&] { requests(singles, 0); }, [&] { requests(doubles, 1); }});
    const double perPass = 1e3 / double(state.iterations());
    state.counters["alternating_ms"] = t[0] * perPass;
    state.counters["single_ms"] = t[1] * perPass;
    state.counters["double_ms"] = t[2] * perPass;
    state.counters["alternating_over_slower"] = t[0] / std::max(t[1], t[2]);
    state.SetLabel("100 node requests alternating want-double false / true on an 8-byte family of " +
                   std::to_string(s.states) + " states / the slower kind alone");
}
BENCHMARK(BM_AlternatingPrecisions)->MinTime(MinSeconds());

}  // namespace

BENCHMARK_MAIN();
