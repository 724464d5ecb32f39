// Opening a plot family: the scan reads each mesh's header and one time word per state, so its
// cost grows with the number of states, not with their size. Reported per state, and as the ratio
// open time / time of a plain loop that reads each state's time word (lower is better), the two
// taking turns at going first in the same run.

#include "alternating_passes.h"
#include "bench_common.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Family {
    std::unique_ptr<zqtest::TempDir> dir;
    std::string base;
    std::vector<std::string> paths;
    int states = 0;
};

Family MakeFamily(int states, int members, int nodes) {
    Family f;
    f.dir = std::make_unique<zqtest::TempDir>("bench_plot_open");
    f.base = f.dir->file("v7plot");
    zqtest::PlotFamilySpec spec;
    spec.mesh.numNodes = nodes;
    spec.mesh.numSolids = nodes / 2;
    spec.mesh.numShells = nodes / 2;
    spec.mesh.numStates = states;
    spec.statesPerMember = members > 1 ? (states + members - 1) / members : 0;
    f.paths = zqtest::WritePlotFamily(spec, f.base);
    f.states = states;
    return f;
}

struct TimeWord {
    int member;
    off_t offset;
};

// Where each state's time word lies: the member and the offset in it.
std::vector<TimeWord> TimeWords(const Family& f) {
    std::vector<TimeWord> words;
    V7plotReaderImpRaw r(f.base, zqextract::PlotItems());
    for (int ist = 0; ist < r.numStates; ++ist) {
        const StateRecord& s = r.stateRecords[static_cast<size_t>(ist)];
        int k = static_cast<int>(s.stateFiles - r.familyFiles.data());
        int64_t pos = s.stateStart;
        while (k + 1 < r.numFamilyFiles && pos >= r.familyFiles[static_cast<size_t>(k)].layoutBytes)
            pos -= r.familyFiles[static_cast<size_t>(k++)].layoutBytes;
        words.push_back({k, static_cast<off_t>(pos * r.Words().wordFactor)});
    }
    return words;
}

// The loop a user would write for the same answer: open each member in turn and read the time
// word of each of its states with one pread.
void ReadTimeWords(const Family& f, const std::vector<TimeWord>& words) {
    int open_member = -1, fd = -1;
    float t = 0;
    for (const TimeWord& w : words) {
        if (w.member != open_member) {
            if (fd >= 0) close(fd);
            fd = open(f.paths[static_cast<size_t>(w.member)].c_str(), O_RDONLY);
            open_member = w.member;
        }
        benchmark::DoNotOptimize(pread(fd, &t, 4, w.offset));
    }
    if (fd >= 0) close(fd);
}

void OpenFamily(benchmark::State& state, const Family& f) {
    const std::vector<TimeWord> words = TimeWords(f);
    bool wrong = false;
    const std::vector<double> t = RotatePasses(state, {[&] {
                                                           V7plotReaderImpRaw r(f.base, zqextract::PlotItems());
                                                           benchmark::DoNotOptimize(r.numStates);
                                                           wrong = wrong || r.numStates != f.states;
                                                       },
                                                       [&] { ReadTimeWords(f, words); }});
    if (wrong) state.SkipWithError("wrong number of states");
    state.SetItemsProcessed(state.iterations() * f.states);
    state.counters["us_per_state"] = t[0] / double(state.iterations()) / f.states * 1e6;
    state.counters["ratio"] = t[0] / t[1];
}

void BM_OpenManyStates(benchmark::State& state) {
    static Family f = MakeFamily(Smoke() ? 100 : 10000, 1, 8);
    OpenFamily(state, f);
}

void BM_OpenOverTwentyMembers(benchmark::State& state) {
    static Family f = MakeFamily(Smoke() ? 40 : 1000, Smoke() ? 4 : 20, 200);
    OpenFamily(state, f);
}

// Large states: the open reads one word of each, so it costs a small fraction of reading them.
void BM_OpenLargeStates(benchmark::State& state) {
    static Family f = MakeFamily(Smoke() ? 10 : 200, 1, Smoke() ? 100 : 4000);
    OpenFamily(state, f);
}

// Resident bytes of this process, now (VmRSS) or at its peak since the last reset (VmHWM).
int64_t StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atoll(line.c_str() + n + 1);
    return 0;
}

void ResetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

// A long run of small states (one node, its coordinates and the globals): the open's cost and
// the state table's memory per state, against a loop that reads each state's time word.
void BM_OpenMillionStates(benchmark::State& state) {
    static Family f = [] {
        Family fam;
        fam.dir = std::make_unique<zqtest::TempDir>("bench_plot_open");
        fam.base = fam.dir->file("v7plot");
        zqtest::PlotFamilySpec spec;
        spec.mesh.numNodes = 1;
        spec.mesh.numSolids = spec.mesh.numTshells = spec.mesh.numBeams = spec.mesh.numShells = 0;
        spec.mesh.velocityFlag = 0;
        spec.mesh.numStates = Smoke() ? 2000 : 1000000;
        spec.statesPerMember = spec.mesh.numStates / 4 + 1;
        fam.paths = zqtest::WritePlotFamily(spec, fam.base);
        fam.states = spec.mesh.numStates;
        return fam;
    }();
    // The raw loop: one positioned read of each state's time word, members opened once.
    zqtest::MeshModel m;
    m.numNodes = 1;
    m.numSolids = m.numTshells = m.numBeams = m.numShells = 0;
    m.velocityFlag = 0;
    const int64_t words = zqtest::StateWordCount(m);
    const int64_t geometry = zqtest::GeometryWordCount(m);
    int64_t peakKiB = 0;
    bool wrong = false;
    int64_t seen = 0;
    const std::vector<double> t = RotatePasses(state, {[&] {
                                                           const int64_t before = StatusKiB("VmRSS:");
                                                           ResetPeak();
                                                           {
                                                               V7plotReaderImpRaw r(f.base, zqextract::PlotItems());
                                                               benchmark::DoNotOptimize(r.numStates);
                                                               wrong = wrong || r.numStates != f.states;
                                                           }
                                                           peakKiB = std::max(peakKiB, StatusKiB("VmHWM:") - before);
                                                       },
                                                       [&] {
                                                           seen = 0;
                                                           for (size_t k = 0; k < f.paths.size(); ++k) {
                                                               int fd = open(f.paths[k].c_str(), O_RDONLY);
                                                               const int64_t size = lseek(fd, 0, SEEK_END);
                                                               for (int64_t at = k == 0 ? 4 * geometry : 0;
                                                                    at + 4 * words <= size; at += 4 * words) {
                                                                   float time;
                                                                   if (pread(fd, &time, 4, at) == 4) ++seen;
                                                                   benchmark::DoNotOptimize(time);
                                                               }
                                                               close(fd);
                                                           }
                                                       }});
    if (wrong) state.SkipWithError("wrong number of states");
    if (seen != f.states) state.SkipWithError("raw loop missed states");
    state.SetItemsProcessed(state.iterations() * f.states);
    state.counters["us_per_state"] = t[0] / double(state.iterations()) / f.states * 1e6;
    state.counters["peak_bytes_per_state"] = 1024.0 * static_cast<double>(peakKiB) / f.states;
    state.counters["ratio"] = t[0] / t[1];
}

}  // namespace

BENCHMARK(BM_OpenMillionStates)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());
BENCHMARK(BM_OpenLargeStates)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());
BENCHMARK(BM_OpenManyStates)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());
BENCHMARK(BM_OpenOverTwentyMembers)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());
BENCHMARK_MAIN();
