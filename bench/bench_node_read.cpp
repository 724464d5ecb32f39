// Node vectors of every state through GetData against a plain pread loop over the same bytes,
// in one run: 4-byte words in the machine's order, the other byte order and 8-byte words. Every
// ratio is library time / raw time (lower is better); the two sides take turns at going first.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/records.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

namespace {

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

// One library request of `type` for every state, into `out`.
void AskEveryState(V7plotReaderImpRaw& reader, V7P_DataType type, void* out, int states) {
    for (int s = 0; s < states; ++s) {
        V7P_Parameter p;
        p.ist = s;
        reader.GetData(type, static_cast<char*>(out), p, false);
        benchmark::DoNotOptimize(out);
    }
}

// Each iteration reads the coordinate block of every state twice: once with plain positioned
// reads of the stored bytes (no conversion), once through GetData. The counters give both
// throughputs and the ratio of their times.
void BM_NodeRead(benchmark::State& state) {
    Family& f = GetFamily(static_cast<int>(state.range(0)));
    const int64_t stateWords = zqtest::StateWordCount(f.mesh);
    const int64_t geomWords = zqtest::GeometryWordCount(f.mesh);
    const int64_t block = int64_t(f.wordBytes) * 3 * f.mesh.numNodes;
    std::vector<char> raw(static_cast<size_t>(block));
    std::vector<V7P_Vector> out(static_cast<size_t>(f.mesh.numNodes));
    V7plotReaderImpRaw reader(f.base, zqextract::PlotItems());
    const int fd = ::open(f.base.c_str(), O_RDONLY | O_CLOEXEC);
    const std::vector<double> t =
        RotatePasses(state, {[&] { AskEveryState(reader, V7P_NODE_COORDINATES, out.data(), f.mesh.numStates); },
                             [&] {
                                 for (int s = 0; s < f.mesh.numStates; ++s) {
                                     const int64_t word = geomWords + s * stateWords + 1 + f.mesh.numGlobals;
                                     benchmark::DoNotOptimize(
                                         ::pread(fd, raw.data(), static_cast<size_t>(block), word * f.wordBytes));
                                 }
                             }});
    ::close(fd);
    const double mb = double(block) * f.mesh.numStates * double(state.iterations()) / 1e6;
    state.counters["pread_MBps"] = mb / t[1];
    state.counters["getdata_MBps"] = mb / t[0];
    state.counters["ratio"] = t[0] / t[1];
    static const char* labels[] = {"4-byte native", "4-byte swapped", "8-byte"};
    state.SetLabel(labels[state.range(0)]);
}

// Displacements of every state from stored coordinates, against what a user would write: read
// the initial coordinates once, then per state one pread of the coordinates and a subtraction.
void BM_Displacements(benchmark::State& state) {
    Family& f = GetFamily(0);
    const int64_t stateWords = zqtest::StateWordCount(f.mesh);
    const int64_t geomWords = zqtest::GeometryWordCount(f.mesh);
    const size_t values = 3 * static_cast<size_t>(f.mesh.numNodes);
    std::vector<float> initial(values), raw(values), out(values);
    V7plotReaderImpRaw reader(f.base, zqextract::PlotItems());
    const int fd = ::open(f.base.c_str(), O_RDONLY | O_CLOEXEC);
    const int64_t geomStart = reader.stateRecords[0].geomDataStart;
    const std::vector<double> t = RotatePasses(
        state, {[&] { AskEveryState(reader, V7P_NODE_DISPLACEMENTS, out.data(), f.mesh.numStates); },
                [&] {
                    if (::pread(fd, initial.data(), values * 4, geomStart) != static_cast<ssize_t>(values * 4))
                        state.SkipWithError("short pread");
                    for (int s = 0; s < f.mesh.numStates; ++s) {
                        const int64_t word = geomWords + s * stateWords + 1 + f.mesh.numGlobals;
                        benchmark::DoNotOptimize(::pread(fd, raw.data(), values * 4, word * 4));
                        for (size_t i = 0; i < values; ++i) raw[i] -= initial[i];
                        benchmark::DoNotOptimize(raw.data());
                    }
                }});
    ::close(fd);
    state.counters["ratio"] = t[0] / t[1];
    state.SetLabel("ratio = library time / raw read + subtraction time");
}

// One global word of a state, asked again and again, against one raw pread of that word.
void BM_OneWordQuery(benchmark::State& state) {
    Family& f = GetFamily(0);
    const int64_t stateWords = zqtest::StateWordCount(f.mesh);
    const int64_t geomWords = zqtest::GeometryWordCount(f.mesh);
    V7plotReaderImpRaw reader(f.base, zqextract::PlotItems());
    const int fd = ::open(f.base.c_str(), O_RDONLY | O_CLOEXEC);
    const int queries = Smoke() ? 100 : 100000;
    float value = 0;
    const std::vector<double> t = RotatePasses(
        state, {[&] {
                    for (int q = 0; q < queries; ++q) {
                        V7P_Parameter p;
                        p.ist = q % f.mesh.numStates;
                        reader.GetData(V7P_GLOBAL_KINETIC_ENERGY, reinterpret_cast<char*>(&value), p, false);
                        benchmark::DoNotOptimize(value);
                    }
                },
                [&] {
                    for (int q = 0; q < queries; ++q) {
                        const int64_t word = geomWords + (q % f.mesh.numStates) * stateWords + 1;
                        benchmark::DoNotOptimize(::pread(fd, &value, 4, word * 4));
                        benchmark::DoNotOptimize(value);
                    }
                }});
    ::close(fd);
    const double queriesRun = double(queries) * double(state.iterations());
    state.counters["ns_per_query"] = t[0] / queriesRun * 1e9;
    state.counters["ns_per_pread"] = t[1] / queriesRun * 1e9;
    state.counters["ratio"] = t[0] / t[1];
}

}  // namespace

// 0: 4-byte words in the machine's order; 1: the other byte order; 2: 8-byte words.
BENCHMARK(BM_NodeRead)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());
BENCHMARK(BM_Displacements)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());
BENCHMARK(BM_OneWordQuery)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());

BENCHMARK_MAIN();
