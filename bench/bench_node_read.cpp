// Node vectors of every state through GetData against a plain pread loop over the same bytes,
// in one run: 4-byte words in the machine's order, the other byte order and 8-byte words.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/records.h>

#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace {

bool Smoke() { return std::getenv("ZQREADER_BENCH_SMOKE") != nullptr; }

struct Family {
  zqtest::TempDir dir{"bench_node_read"};
  std::string base;
  zqtest::MeshModel mesh;
  int wordBytes = 4;
};

// One generated family per word layout, made once per run.
Family& GetFamily(int layout) {
  static std::unique_ptr<Family> families[3];
  if (!families[layout]) {
    auto f = std::make_unique<Family>();
    zqtest::PlotFamilySpec spec;
    spec.format.wordBytes = layout == 2 ? 8 : 4;
    spec.format.bigEndian = layout == 1;
    zqtest::MeshModel& m = spec.mesh;
    m.numNodes = Smoke() ? 1000 : 1000000;
    m.numStates = Smoke() ? 3 : 20;
    m.numSolids = m.numTshells = m.numBeams = m.numShells = 0;
    m.numSolidMats = m.numTshellMats = m.numBeamMats = 0;
    m.numShellMats = 1;
    m.velocityFlag = 0;
    f->base = f->dir.file("bench_v7plot");
    zqtest::WritePlotFamily(spec, f->base);
    f->mesh = m;
    f->wordBytes = spec.format.wordBytes;
    families[layout] = std::move(f);
  }
  return *families[layout];
}

// Each iteration reads the coordinate block of every state twice: once with plain positioned
// reads of the stored bytes (no conversion), once through GetData. The counters give both
// throughputs and their ratio; the iteration time is that of GetData.
void BM_NodeRead(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Family& f = GetFamily(static_cast<int>(state.range(0)));
  const int64_t stateWords = zqtest::StateWordCount(f.mesh);
  const int64_t geomWords = zqtest::GeometryWordCount(f.mesh);
  const int64_t block = int64_t(f.wordBytes) * 3 * f.mesh.numNodes;
  std::vector<char> raw(static_cast<size_t>(block));
  std::vector<V7P_Vector> out(static_cast<size_t>(f.mesh.numNodes));
  V7plotReaderImpRaw reader(f.base);
  const int fd = ::open(f.base.c_str(), O_RDONLY | O_CLOEXEC);
  double preadSeconds = 0, getSeconds = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int s = 0; s < f.mesh.numStates; ++s) {
      const int64_t word = geomWords + s * stateWords + 1 + f.mesh.numGlobals;
      benchmark::DoNotOptimize(::pread(fd, raw.data(), static_cast<size_t>(block), word * f.wordBytes));
    }
    const auto t1 = Clock::now();
    for (int s = 0; s < f.mesh.numStates; ++s) {
      V7P_Parameter p;
      p.ist = s;
      reader.GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(out.data()), p, false);
      benchmark::DoNotOptimize(out.data());
    }
    const auto t2 = Clock::now();
    preadSeconds += std::chrono::duration<double>(t1 - t0).count();
    getSeconds += std::chrono::duration<double>(t2 - t1).count();
    bytes += block * f.mesh.numStates;
    state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
  }
  ::close(fd);
  const double mb = double(bytes) / 1e6;
  state.counters["pread_MBps"] = mb / preadSeconds;
  state.counters["getdata_MBps"] = mb / getSeconds;
  state.counters["ratio"] = preadSeconds / getSeconds;
  static const char* labels[] = {"4-byte native", "4-byte swapped", "8-byte"};
  state.SetLabel(labels[state.range(0)]);
}

}  // namespace

// 0: 4-byte words in the machine's order; 1: the other byte order; 2: 8-byte words.
BENCHMARK(BM_NodeRead)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
