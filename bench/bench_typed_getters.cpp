// What the typed getters cost beside the request they make: each row asks the same items of one
// reader kind through the getters and by hand (GetDataLength, a vector of that many records,
// GetData into it; an int or a float for a single value). ratio = getter time / by-hand time
// (lower is better, 1: the getter adds nothing). "arrays" asks whole node and element results of
// every state, "scalars" a count and a global value many times over, where what a request costs
// beside its bytes shows. Each pass keeps its fastest run.
// Full run: 10,000 nodes, 15,000 solids and shells, 10 states; ZQREADER_BENCH_SMOKE=1: a hundredth, 2 states.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <zqreader/v7plotreader.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "solid_shell_family.h"
#include "fixtures/hdf5_file_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"

namespace {

const char* const kKinds[] = {"v7plot", "v7zqda", "v7hdf5"};

struct Sample {
    zqtest::TempDir dir{"bench_typed_getters"};
    std::string paths[3];
    int states = 0;
    Sample() {
        zqtest::PlotFamilySpec spec = SolidShellFamily(100, 150);
        // The archive writer reads the user ids.
        spec.mesh.userNumbers = zqtest::UserNumberSection(spec.mesh);
        states = spec.mesh.numStates;
        paths[0] = dir.file("plot");
        zqtest::WritePlotFamily(spec, paths[0]);
        paths[1] = dir.file("archive");
        V7plotReader(paths[0].c_str(), "v7plot").WriteZqdaFile(paths[1].c_str(), "");
        paths[2] = zqtest::ExportPlotFamily(spec, dir.path(), false, false, 0.0f);
    }
};

const Sample& TheSample() {
    static const Sample sample;
    return sample;
}

template <class T>
std::vector<T> ByHand(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p) {
    std::vector<T> out(static_cast<std::size_t>(r.GetDataLength(type, p)) + 1);
    if (!r.GetData(type, reinterpret_cast<char*>(out.data()), p, false)) out.clear();
    return out;
}

void Arrays(V7plotReader& r, int states, bool getters) {
    for (int ist = 0; ist < states; ++ist) {
        V7P_Parameter p;
        p.ist = ist;
        if (getters) {
            benchmark::DoNotOptimize(r.GetDataVectorArray(V7P_NODE_COORDINATES, p));
            benchmark::DoNotOptimize(r.GetDataFloatArray(V7P_SHELL_THICKNESS, p));
            benchmark::DoNotOptimize(r.GetDataSolidArray(p));
        } else {
            benchmark::DoNotOptimize(ByHand<V7P_Vector>(r, V7P_NODE_COORDINATES, p));
            benchmark::DoNotOptimize(ByHand<float>(r, V7P_SHELL_THICKNESS, p));
            benchmark::DoNotOptimize(ByHand<V7P_Solid>(r, V7P_SOLID_CONNECTIVITY_MAT, p));
        }
        p.ipt = 0;
        if (getters) {
            benchmark::DoNotOptimize(r.GetDataTensorArray(V7P_SOLID_STRESS, p));
            benchmark::DoNotOptimize(r.GetDataTensorArray(V7P_SHELL_STRESS, p));
        } else {
            benchmark::DoNotOptimize(ByHand<V7P_Tensor>(r, V7P_SOLID_STRESS, p));
            benchmark::DoNotOptimize(ByHand<V7P_Tensor>(r, V7P_SHELL_STRESS, p));
        }
    }
}

void Scalars(V7plotReader& r, int states, bool getters) {
    for (int round = 0; round < 20; ++round)
        for (int ist = 0; ist < states; ++ist) {
            V7P_Parameter p;
            p.ist = ist;
            if (getters) {
                benchmark::DoNotOptimize(r.GetDataInt(V7P_NUM_NODES, p));
                benchmark::DoNotOptimize(r.GetDataFloat(V7P_GLOBAL_KINETIC_ENERGY, p));
            } else {
                int n = 0;
                float e = 0.0f;
                benchmark::DoNotOptimize(r.GetData(V7P_NUM_NODES, reinterpret_cast<char*>(&n), p, false));
                benchmark::DoNotOptimize(r.GetData(V7P_GLOBAL_KINETIC_ENERGY, reinterpret_cast<char*>(&e), p, false));
                benchmark::DoNotOptimize(n);
                benchmark::DoNotOptimize(e);
            }
        }
}

void Compare(benchmark::State& state, void (*work)(V7plotReader&, int, bool)) {
    const Sample& s = TheSample();
    const int kind = static_cast<int>(state.range(0));
    V7plotReader r(s.paths[kind].c_str(), kKinds[kind]);
    state.SetLabel(kKinds[kind]);
    const std::vector<double> t =
        RotatePasses(state, {[&] { work(r, s.states, true); }, [&] { work(r, s.states, false); }}, true);
    state.counters["getters_s"] = t[0];
    state.counters["by_hand_s"] = t[1];
    state.counters["ratio"] = t[0] / t[1];
}

void BM_GetterArrays(benchmark::State& state) { Compare(state, Arrays); }
void BM_GetterScalars(benchmark::State& state) { Compare(state, Scalars); }

}  // namespace

BENCHMARK(BM_GetterArrays)->DenseRange(0, 2)->MinTime(MinSeconds())->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetterScalars)->DenseRange(0, 2)->MinTime(MinSeconds())->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
