// GetDataLength against GetData of the same request, for each kind of request a host sizes a buffer
// for: a whole-model item, one part of ten, a history over every state and a derived measure. A
// length is a count: it costs about what the least read of the file costs, whatever the answer it
// sizes. Counters: each side's microseconds per request, the length's time over the data's
// (`length_over_data`), and `ratio`, the length's time over one 4-byte pread of the family's first
// member (the raw floor of any answer). Lower is better; the three passes take turns at going first.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <zqreader/v7plotreader.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"

namespace {

// A model of many shells in ten parts, each part's shells numbered in one run, and a few states.
struct ModelSample {
    zqtest::TempDir dir{"bench-lengths-model"};
    std::string base = dir.path() + "/model.v7p";
    ModelSample() {
        zqtest::PlotFamilySpec spec;
        zqtest::MeshModel& m = spec.mesh;
        m.numShells = Smoke() ? 2000 : 1000000;
        m.numShellMats = 10;
        m.numNodes = Smoke() ? 1000 : 100000;
        m.numSolids = m.numSolidMats = m.numTshells = m.numTshellMats = m.numBeams = m.numBeamMats = 0;
        m.numStates = 2;
        const int perPart = m.numShells / m.numShellMats;
        const int nodes = m.numNodes;
        m.elements.connectivityWord = [perPart, nodes](int cls, int e, int k) -> int32_t {
            if (cls == 3 && k == 4) return std::min(e / perPart, 9) + 1;
            return (e * 7 + k * 3 + cls) % nodes + 1;
        };
        zqtest::WritePlotFamily(spec, base);
    }
};

// A small mesh over a long run of states: a history walks every one of them.
struct HistorySample {
    zqtest::TempDir dir{"bench-lengths-history"};
    std::string base = dir.path() + "/history.v7p";
    HistorySample() {
        zqtest::PlotFamilySpec spec;
        zqtest::MeshModel& m = spec.mesh;
        m.numNodes = 4;
        m.numSolids = m.numSolidMats = m.numTshells = m.numTshellMats = m.numBeams = m.numBeamMats = 0;
        m.numShells = 1;
        m.numShellMats = 1;
        m.numStates = Smoke() ? 200 : 200000;
        m.userNumbers = zqtest::SequentialUserIds(m);
        zqtest::WritePlotFamily(spec, base);
    }
};

struct Request {
    V7P_DataType type;
    V7P_Parameter param;
    long long recordBytes;
};

// One row: the length and the data of `request`, and the raw floor, in turns.
void TimeLength(benchmark::State& state, const std::string& base, const Request& request) {
    V7plotReader reader(base.c_str(), "v7plot");
    const long long n = reader.GetDataLength(request.type, request.param);
    std::vector<char> buffer(static_cast<std::size_t>(std::max(1LL, n) * request.recordBytes));
    // The part index, the file's members and the first answer are made before timing.
    reader.GetData(request.type, buffer.data(), request.param, false);
    const int fd = open(base.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) state.SkipWithError("cannot open the family's first member");
    long long lengths = 0;
    std::int32_t word = 0;
    const std::vector<double> t = RotatePasses(state, {[&] { lengths += reader.GetDataLength(request.type, request.param); },
                                                       [&] {
                                                           reader.GetData(request.type, buffer.data(), request.param, false);
                                                           benchmark::DoNotOptimize(buffer.data());
                                                       },
                                                       [&] {
                                                           benchmark::DoNotOptimize(pread(fd, &word, sizeof word, 0));
                                                       }});
    if (fd >= 0) close(fd);
    benchmark::DoNotOptimize(lengths);
    const double runs = double(state.iterations());
    state.counters["length_us"] = t[0] * 1e6 / runs;
    state.counters["data_us"] = t[1] * 1e6 / runs;
    state.counters["length_over_data"] = t[0] / t[1];
    state.counters["ratio"] = t[0] / t[2];
    state.counters["records"] = double(n);
}

ModelSample& Model() {
    static ModelSample sample;
    return sample;
}

HistorySample& History() {
    static HistorySample sample;
    return sample;
}

void BM_LengthWholeModel(benchmark::State& state) {
    Request r{V7P_SHELL_STRESS, V7P_Parameter(), 24};
    r.param.ipt = 0;
    TimeLength(state, Model().base, r);
}
BENCHMARK(BM_LengthWholeModel)->Unit(benchmark::kMicrosecond)->MinTime(MinSeconds());

void BM_LengthOnePart(benchmark::State& state) {
    Request r{V7P_SHELL_STRESS, V7P_Parameter(), 24};
    r.param.ipt = 0;
    r.param.ipart = 3;
    TimeLength(state, Model().base, r);
}
BENCHMARK(BM_LengthOnePart)->Unit(benchmark::kMicrosecond)->MinTime(MinSeconds());

void BM_LengthDerived(benchmark::State& state) {
    Request r{V7P_SHELL_VON_MISES_STRESS, V7P_Parameter(), 4};
    r.param.ipt = 0;
    TimeLength(state, Model().base, r);
}
BENCHMARK(BM_LengthDerived)->Unit(benchmark::kMicrosecond)->MinTime(MinSeconds());

void BM_LengthHistory(benchmark::State& state) {
    TimeLength(state, History().base, Request{V7P_GLOBAL_KINETIC_ENERGY_HISTORY, V7P_Parameter(), 4});
}
BENCHMARK(BM_LengthHistory)->Unit(benchmark::kMicrosecond)->MinTime(MinSeconds());

void BM_LengthNodeHistory(benchmark::State& state) {
    Request r{V7P_NODE_COORDINATES_HISTORY, V7P_Parameter(), 12};
    r.param.iuser = 1;
    TimeLength(state, History().base, r);
}
BENCHMARK(BM_LengthNodeHistory)->Unit(benchmark::kMicrosecond)->MinTime(MinSeconds());

}  // namespace

BENCHMARK_MAIN();
