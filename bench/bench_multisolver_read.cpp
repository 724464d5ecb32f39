// Multisolver domains: the values of a vector variable of a node domain in every state, asked of
// V7plotReader (V7P_MS_DOMAIN_DATA_IN_STATE), against a pread of the same bytes in the same run, in single precision on a 4-byte family and in double precision on an 8-byte one. And
// the open of a family without adaptive domains: its cost per state at a few and at many states.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/v7plotreader.h>

#include "bench_common.h"
#include "fixtures/multisolver_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace {

constexpr int kVector = 1005;

zqtest::MultisolverModel NodeDomain(int nodes) {
  zqtest::MsDomainModel d;
  d.type = 23;  // nodes of the structure, one mesh for every state
  d.nodes = nodes;
  d.structureNodes = 2 * nodes;
  d.vars = {kVector};
  zqtest::MultisolverModel ms;
  ms.domains = {d};
  return ms;
}

std::string Write(zqtest::TempDir& dir, const std::string& name, int wordBytes, int nodes, int states) {
  zqtest::PlotFamilySpec spec;
  spec.format.wordBytes = wordBytes;
  spec.mesh.numNodes = 8;
  spec.mesh.numStates = states;
  zqtest::AddMultisolver(spec.mesh, NodeDomain(nodes));
  const std::string sub = dir.path() + "/" + name;
  std::system(("mkdir -p '" + sub + "'").c_str());
  zqtest::WritePlotFamily(spec, sub + "/v7plot");
  return sub + "/v7plot";
}

struct Sample {
  zqtest::TempDir dir{"bench_multisolver_read"};
  int nodes = Smoke() ? 1000 : 1000000;
  int states = Smoke() ? 2 : 10;
  std::string narrow = Write(dir, "w4", 4, nodes, states);
  std::string wide = Write(dir, "w8", 8, nodes, states);
};

Sample& TheSample() {
  static Sample sample;
  return sample;
}

// Seconds of the variable of every state asked of the front class.
double ReadAll(V7plotReader& reader, int states, bool wantDouble, std::vector<char>& out) {
  V7P_Parameter p;
  p.index_multisolver = 0;
  p.id_var_multisolver = kVector;
  const auto t0 = std::chrono::steady_clock::now();
  for (int ist = 0; ist < states; ++ist) {
    p.ist = ist;
    reader.GetData(V7P_MS_DOMAIN_DATA_IN_STATE, out.data(), p, wantDouble);
    benchmark::DoNotOptimize(out.data());
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Seconds of a pread of the same bytes, at the positions the layout recorded.
double PreadAll(const std::string& path, V7plotReaderImpRaw& r, std::vector<char>& scratch) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int factor = r.wordFactor;
  const auto t0 = std::chrono::steady_clock::now();
  for (int ist = 0; ist < r.getNumStates(); ++ist) {
    const int64_t at = r.multisolver.domainsStatesOffset[ist][0].varOffset.at(kVector);
    const size_t bytes = static_cast<size_t>(3) * TheSample().nodes * 4 * factor;
    if (pread(fd, scratch.data(), bytes, static_cast<off_t>(at * factor)) < 0) break;
    benchmark::DoNotOptimize(scratch.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  close(fd);
  return seconds;
}

void RunRead(benchmark::State& state, bool wideFamily) {
  Sample& s = TheSample();
  const std::string& path = wideFamily ? s.wide : s.narrow;
  // The raw reader only tells where the layout put the values.
  std::unique_ptr<V7plotReaderImpRaw> r(wideFamily ? new V7plotReaderImpRawDouble(path) : new V7plotReaderImpRaw(path));
  V7plotReader reader(path.c_str(), "v7plot");
  std::vector<char> out(static_cast<size_t>(24) * s.nodes), scratch(out.size());
  double core = 0, raw = 0;
  for (auto _ : state) {
    core += ReadAll(reader, r->getNumStates(), wideFamily, out);
    raw += PreadAll(path, *r, scratch);
  }
  // The same bytes in each: the reader's speed as a fraction of pread's (target 0.8 and above).
  state.counters["vs_pread"] = raw / core;
  state.SetLabel(wideFamily ? "8-byte family, double: variable values vs pread"
                            : "4-byte family, single: variable values vs pread");
}

void BM_VectorVariableFourByte(benchmark::State& state) { RunRead(state, false); }
void BM_VectorVariableEightByteDouble(benchmark::State& state) { RunRead(state, true); }
BENCHMARK(BM_VectorVariableFourByte)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorVariableEightByteDouble)->Unit(benchmark::kMillisecond);

// Microseconds per state of opening a family of `states` states without adaptive domains.
double OpenPerState(const std::string& path, int states) {
  const auto t0 = std::chrono::steady_clock::now();
  V7plotReaderImpRaw r(path);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (r.getNumStates() != states) return -1;
  return 1e6 * seconds / states;
}

void BM_OpenCostPerState(benchmark::State& state) {
  static zqtest::TempDir dir{"bench_multisolver_open"};
  const int few = Smoke() ? 20 : 200, many = Smoke() ? 200 : 10000;
  static const std::string small = Write(dir, "few", 4, 16, few);
  static const std::string large = Write(dir, "many", 4, 16, many);
  double a = 0, b = 0;
  for (auto _ : state) {
    a += OpenPerState(small, few);
    b += OpenPerState(large, many);
  }
  // Near 1 when the open costs the same per state at both counts.
  state.counters["us_per_state_few"] = a / state.iterations();
  state.counters["us_per_state_many"] = b / state.iterations();
  state.counters["many_vs_few"] = b / a;
  state.SetLabel("open without adaptive domains: per-state cost at many states vs few");
}
BENCHMARK(BM_OpenCostPerState)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
