// Derived results through the front class: von Mises stress of every shell and state against the
// stored shell stress of the same states, both also against a plain pread of the shell blocks;
// and a shell stress history of one element, whose cost per state must not grow with the model.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/records.h>
#include <zqreader/v7plotreader.h>

#include "bench_common.h"
#include "fixtures/element_family.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace {

struct Sample {
  zqtest::TempDir dir{"bench_derived"};
  std::string path;
  int shells = 0;
  int states = 0;

  explicit Sample(int numShells) {
    zqfix::ElementFamilySpec s;
    s.numShells = shells = numShells;
    s.numStates = states = Smoke() ? 2 : 5;
    s.shellWords = 7;
    s.shellPoints = 1;
    s.stateWord = [](int ist, int, int e, int j) { return float(ist * 10 + j) + float(e % 1000) * 0.001f; };
    zqtest::PlotFamilySpec plot = zqfix::ToPlotFamily(s);
    plot.mesh.userNumbers = zqtest::SequentialUserIds(plot.mesh);
    path = dir.file("bench.v7p");
    zqtest::WritePlotFamily(plot, path);
  }

  static Sample& Of(int numShells) {
    static std::map<int, std::unique_ptr<Sample>> samples;
    auto& s = samples[numShells];
    if (!s) s = std::make_unique<Sample>(numShells);
    return *s;
  }
};

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void BM_VonMisesAgainstStress(benchmark::State& state) {
  Sample& sample = Sample::Of(Smoke() ? 1000 : 1000000);
  V7plotReader reader(sample.path.c_str(), "v7plot");
  V7plotReaderImpRaw layout(sample.path);
  std::vector<float> stress(static_cast<std::size_t>(sample.shells) * 6);
  std::vector<float> vm(static_cast<std::size_t>(sample.shells));
  std::vector<char> raw(static_cast<std::size_t>(sample.shells) * 7 * 4);
  const int fd = open(sample.path.c_str(), O_RDONLY | O_CLOEXEC);
  double vmSeconds = 0, stressSeconds = 0, rawSeconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int ist = 0; ist < sample.states; ++ist) {
      V7P_Parameter p;
      p.ist = ist;
      p.ipt = 0;
      reader.GetData(V7P_SHELL_VON_MISES_STRESS, reinterpret_cast<char*>(vm.data()), p, false);
      benchmark::DoNotOptimize(vm.data());
    }
    auto t1 = std::chrono::steady_clock::now();
    for (int ist = 0; ist < sample.states; ++ist) {
      V7P_Parameter p;
      p.ist = ist;
      p.ipt = 0;
      reader.GetData(V7P_SHELL_STRESS, reinterpret_cast<char*>(stress.data()), p, false);
      benchmark::DoNotOptimize(stress.data());
    }
    auto t2 = std::chrono::steady_clock::now();
    for (int ist = 0; ist < sample.states; ++ist) {
      const StateRecord& s = layout.stateRecords[static_cast<std::size_t>(ist)];
      const off_t pos = static_cast<off_t>(s.stateStart + 4 * s.shellOffset);
      if (pread(fd, raw.data(), raw.size(), pos) != static_cast<ssize_t>(raw.size())) state.SkipWithError("short pread");
      benchmark::DoNotOptimize(raw.data());
    }
    auto t3 = std::chrono::steady_clock::now();
    vmSeconds += Seconds(t0, t1);
    stressSeconds += Seconds(t1, t2);
    rawSeconds += Seconds(t2, t3);
  }
  close(fd);
  state.counters["vm_over_stress"] = vmSeconds / stressSeconds;
  state.counters["stress_ratio"] = rawSeconds / stressSeconds;
  state.counters["vm_ratio"] = rawSeconds / vmSeconds;
  state.SetLabel("vm_over_stress = von Mises time / stress time; *_ratio = pread throughput share");
}
BENCHMARK(BM_VonMisesAgainstStress)->Unit(benchmark::kMillisecond);

// Microseconds per state of one shell's stress history; the argument is the number of shells.
void BM_ShellStressHistory(benchmark::State& state) {
  Sample& sample = Sample::Of(static_cast<int>(state.range(0)));
  V7plotReader reader(sample.path.c_str(), "v7plot");
  std::vector<float> history(static_cast<std::size_t>(sample.states) * 6);
  V7P_Parameter p;
  p.iuser = sample.shells / 2;
  p.ipt = 0;
  reader.GetData(V7P_SHELL_STRESS_HISTORY, reinterpret_cast<char*>(history.data()), p, false);  // ids cached
  double seconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    reader.GetData(V7P_SHELL_STRESS_HISTORY, reinterpret_cast<char*>(history.data()), p, false);
    benchmark::DoNotOptimize(history.data());
    seconds += Seconds(t0, std::chrono::steady_clock::now());
  }
  state.counters["us_per_state"] = seconds * 1e6 / double(state.iterations()) / sample.states;
}
BENCHMARK(BM_ShellStressHistory)->Arg(10000)->Arg(Smoke() ? 20000 : 1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
