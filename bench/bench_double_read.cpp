// Node coordinates and shell stresses of every state with want-double, through the front class:
// the double-precision reader on a family of 8-byte words and the widening road on the same
// model in 4-byte words, each against want-double false on the same family and against a plain
// pread of the blocks it reads, in the same run. One road's requests run in a row (a switch of
// road rebuilds the chain).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/records.h>
#include <zqreader/v7plotreader.h>

#include "bench_common.h"
#include "fixtures/element_family.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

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

// Seconds of every state's coordinates and shell stresses through one reader.
double ReadAll(V7plotReader& reader, bool wantDouble, std::vector<char>& nodes, std::vector<char>& shells) {
  const Sample& s = TheSample();
  const auto t0 = std::chrono::steady_clock::now();
  for (int ist = 0; ist < s.states; ++ist) {
    V7P_Parameter p;
    p.ist = ist;
    p.ipt = 0;
    reader.GetData(V7P_NODE_COORDINATES, nodes.data(), p, wantDouble);
    reader.GetData(V7P_SHELL_STRESS, shells.data(), p, wantDouble);
    benchmark::DoNotOptimize(nodes.data());
    benchmark::DoNotOptimize(shells.data());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Seconds of a pread of the same blocks (coordinates and shell records of every state).
double PreadAll(const std::string& path, std::vector<char>& scratch) {
  const Sample& s = TheSample();
  V7plotReaderImpRaw raw(path);
  const int factor = raw.wordFactor;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const auto t0 = std::chrono::steady_clock::now();
  for (int ist = 0; ist < s.states; ++ist) {
    const StateRecord& r = raw.stateRecords[static_cast<std::size_t>(ist)];
    const std::size_t nodeBytes = std::size_t(3) * s.n * 4 * factor;
    const std::size_t shellBytes = std::size_t(7) * s.n * 4 * factor;
    if (scratch.size() < shellBytes) scratch.resize(shellBytes);
    if (pread(fd, scratch.data(), nodeBytes, static_cast<off_t>((r.stateStart + 4 * r.coordOffset) * factor)) < 0) break;
    if (pread(fd, scratch.data(), shellBytes, static_cast<off_t>((r.stateStart + 4 * r.shellOffset) * factor)) < 0) break;
    benchmark::DoNotOptimize(scratch.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  close(fd);
  return seconds;
}

void Run(benchmark::State& state, bool wideFamily) {
  Sample& s = TheSample();
  const std::string& path = wideFamily ? s.wide : s.narrow;
  V7plotReader doubles(path.c_str(), "v7plot");
  V7plotReader singles(path.c_str(), "v7plot");
  std::vector<char> nodes(std::size_t(24) * s.n), shells(std::size_t(48) * s.n), scratch;
  double road = 0, single = 0, raw = 0;
  for (auto _ : state) {
    road += ReadAll(doubles, true, nodes, shells);
    single += ReadAll(singles, false, nodes, shells);
    raw += PreadAll(path, scratch);
  }
  // The same number of values in each run: ratios of values per second.
  state.counters["vs_single"] = single / road;
  state.counters["vs_pread"] = raw / road;
  state.SetLabel(wideFamily ? "road 2 (8-byte family): want-double vs false, vs pread"
                            : "road 3 (4-byte family): want-double vs false, vs pread");
}

void BM_Road2EightByteFamily(benchmark::State& state) { Run(state, true); }
void BM_Road3FourByteFamily(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_Road2EightByteFamily)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Road3FourByteFamily)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
