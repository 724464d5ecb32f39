// Shell stresses of every state through the reader, against a plain pread of the same shell
// blocks in the same run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/records.h>

#include "fixtures/element_family.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace {

bool Smoke() { return std::getenv("ZQREADER_BENCH_SMOKE") != nullptr; }

struct Sample {
  zqtest::TempDir dir{"bench_shell_read"};
  std::string path;
  int shells = 0;
  int states = 0;

  Sample() {
    zqfix::ElementFamilySpec s;
    s.numShells = shells = Smoke() ? 1000 : 1000000;
    s.numStates = states = Smoke() ? 2 : 5;
    s.shellWords = 7;
    s.shellPoints = 1;
    s.stateWord = [](int ist, int, int e, int j) { return float(ist * 10 + j) + float(e % 1000) * 0.001f; };
    path = zqfix::WriteElementFamily(dir.path(), s);
  }
};

void BM_ShellStressAllStates(benchmark::State& state) {
  static Sample sample;
  V7plotReaderImpRaw reader(sample.path);
  std::vector<float> out(static_cast<std::size_t>(sample.shells) * 6);
  std::vector<char> raw(static_cast<std::size_t>(sample.shells) * 7 * 4);
  const int fd = open(sample.path.c_str(), O_RDONLY | O_CLOEXEC);
  double readerSeconds = 0, rawSeconds = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int ist = 0; ist < sample.states; ++ist) {
      V7P_Parameter p;
      p.ist = ist;
      p.ipt = 0;
      reader.GetData(V7P_SHELL_STRESS, reinterpret_cast<char*>(out.data()), p, false);
      benchmark::DoNotOptimize(out.data());
    }
    auto t1 = std::chrono::steady_clock::now();
    for (int ist = 0; ist < sample.states; ++ist) {
      const StateRecord& s = reader.stateRecords[static_cast<std::size_t>(ist)];
      const off_t pos = static_cast<off_t>(s.stateStart + 4 * s.shellOffset);
      if (pread(fd, raw.data(), raw.size(), pos) != static_cast<ssize_t>(raw.size())) state.SkipWithError("short pread");
      benchmark::DoNotOptimize(raw.data());
    }
    auto t2 = std::chrono::steady_clock::now();
    readerSeconds += std::chrono::duration<double>(t1 - t0).count();
    rawSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  close(fd);
  const double bytes = double(raw.size()) * sample.states * double(state.iterations());
  state.counters["reader_MBps"] = bytes / readerSeconds / 1e6;
  state.counters["pread_MBps"] = bytes / rawSeconds / 1e6;
  state.counters["ratio"] = rawSeconds / readerSeconds;
  state.SetLabel("ratio = reader throughput / pread throughput");
}
BENCHMARK(BM_ShellStressAllStates)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
