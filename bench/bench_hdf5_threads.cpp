// Separate "v7hdf5" readers on N threads (2 and 4) against the same work done by the N readers one
// after another on one thread. The reader holds one process-wide turn at the HDF5 library for each
// request, so the threads take turns request by request: threads_vs_series is the N-thread time /
// the serial time (lower is better; about 1 means the threads lose nothing to each other, the HDF5
// library being one reader at a time either way; above 1 is what the turns and the switches between
// threads cost). Each pass keeps its fastest run.
// Full run: ~30,000 elements and 10 states; ZQREADER_BENCH_SMOKE=1: ~300 elements, 2 states.

#include <benchmark/benchmark.h>

#include <string>
#include <thread>
#include <vector>

#include <zqreader/v7plotreader.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "solid_shell_family.h"
#include "fixtures/hdf5_file_builder.h"
#include "fixtures/temp_dir.h"

namespace {

zqtest::PlotFamilySpec BenchSpec() { return SolidShellFamily(100, 150); }

// One reader's work: every state's node, solid and shell results, many small requests each.
void ReadAll(const std::string& path, int states) {
    V7plotReader reader(path.c_str(), "v7hdf5");
    for (int ist = 0; ist < states; ++ist) {
        V7P_Parameter p;
        p.ist = ist;
        benchmark::DoNotOptimize(reader.GetDataVectorArray(V7P_NODE_COORDINATES, p));
        benchmark::DoNotOptimize(reader.GetDataVectorArray(V7P_NODE_VELOCITIES, p));
        benchmark::DoNotOptimize(reader.GetDataFloatArray(V7P_SHELL_THICKNESS, p));
        p.ipt = 0;
        benchmark::DoNotOptimize(reader.GetDataTensorArray(V7P_SOLID_STRESS, p));
        benchmark::DoNotOptimize(reader.GetDataTensorArray(V7P_SHELL_STRESS, p));
        for (int k = 0; k < 50; ++k) benchmark::DoNotOptimize(reader.GetDataInt(V7P_NUM_NODES, p));
    }
}

// Each of `readers` readers' `work` on the family at `path`, one after another and on as many threads.
void CompareSeriesAndThreads(benchmark::State& state, const std::string& path, int states, int readers,
                             void (*work)(const std::string&, int)) {
    const auto series = [&] {
        for (int k = 0; k < readers; ++k) work(path, states);
    };
    const auto threads = [&] {
        std::vector<std::thread> running;
        for (int k = 0; k < readers; ++k) running.emplace_back([&] { work(path, states); });
        for (std::thread& t : running) t.join();
    };
    const std::vector<double> t = RotatePasses(state, {series, threads}, true);
    state.counters["series_s"] = t[0];
    state.counters["threads_s"] = t[1];
    state.counters["threads_vs_series"] = t[1] / t[0];
}

void BM_Hdf5ReadersOnThreads(benchmark::State& state) {
    zqtest::TempDir dir("bench_hdf5_threads");
    const zqtest::PlotFamilySpec spec = BenchSpec();
    const std::string path = zqtest::ExportPlotFamily(spec, dir.path(), false, false, 0.0f);
    CompareSeriesAndThreads(state, path, spec.mesh.numStates, static_cast<int>(state.range(0)), ReadAll);
}
BENCHMARK(BM_Hdf5ReadersOnThreads)
    ->Arg(2)
    ->Arg(4)
    ->MinTime(MinSeconds())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One reader's work on a small model, where what a request costs beside its bytes shows: node
// coordinates and one global value at every state, 200 rounds.
void AskRepeatedly(const std::string& path, int states) {
    V7plotReader reader(path.c_str(), "v7hdf5");
    for (int round = 0; round < 200; ++round)
        for (int ist = 0; ist < states; ++ist) {
            V7P_Parameter p;
            p.ist = ist;
            benchmark::DoNotOptimize(reader.GetDataVectorArray(V7P_NODE_COORDINATES, p));
            benchmark::DoNotOptimize(reader.GetDataFloat(V7P_GLOBAL_KINETIC_ENERGY, p));
        }
}

void BM_Hdf5RepeatedRequestsOnFourThreads(benchmark::State& state) {
    zqtest::TempDir dir("bench_hdf5_repeated");
    zqtest::PlotFamilySpec spec = BenchSpec();
    spec.mesh.numNodes = 100;
    spec.mesh.numSolids = spec.mesh.numShells = 50;
    const std::string path = zqtest::ExportPlotFamily(spec, dir.path(), false, false, 0.0f);
    CompareSeriesAndThreads(state, path, spec.mesh.numStates, 4, AskRepeatedly);
}
BENCHMARK(BM_Hdf5RepeatedRequestsOnFourThreads)->MinTime(MinSeconds())->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
