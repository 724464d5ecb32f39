// Multisolver domains: the values of a vector variable of a node domain in every state, asked of
// V7plotReader (V7P_MS_DOMAIN_DATA_IN_STATE), against a pread of the same bytes in the same run, in
// single precision on a 4-byte family and in double precision on an 8-byte one. And the open of a
// family without adaptive domains: its cost per state at a few and at many states, against a loop
// that reads each state's time word. Every ratio is library time / raw time (lower is better); the
// sides take turns at going first.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/v7plotreader.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "fixtures/multisolver_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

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

// The variable of every state asked of the front class.
void ReadAll(V7plotReader& reader, int states, bool wantDouble, std::vector<char>& out) {
    V7P_Parameter p;
    p.index_multisolver = 0;
    p.id_var_multisolver = kVector;
    for (int ist = 0; ist < states; ++ist) {
        p.ist = ist;
        reader.GetData(V7P_MS_DOMAIN_DATA_IN_STATE, out.data(), p, wantDouble);
        benchmark::DoNotOptimize(out.data());
    }
}

// A pread of the same bytes, at the positions the layout recorded.
void PreadAll(const std::string& path, V7plotReaderImpRaw& r, std::vector<char>& scratch) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int factor = r.Words().wordFactor;
    for (int ist = 0; ist < r.getNumStates(); ++ist) {
        const int64_t at = r.multisolver.domainsStatesOffset[ist][0].varOffset.at(kVector);
        const size_t bytes = static_cast<size_t>(3) * TheSample().nodes * 4 * factor;
        if (pread(fd, scratch.data(), bytes, static_cast<off_t>(at * factor)) < 0) break;
        benchmark::DoNotOptimize(scratch.data());
    }
    close(fd);
}

void RunRead(benchmark::State& state, bool wideFamily) {
    Sample& s = TheSample();
    const std::string& path = wideFamily ? s.wide : s.narrow;
    // The raw reader only tells where the layout put the values.
    std::unique_ptr<V7plotReaderImpRaw> r(wideFamily ? new V7plotReaderImpRawDouble(path, zqextract::PlotItems())
                                                     : new V7plotReaderImpRaw(path, zqextract::PlotItems()));
    V7plotReader reader(path.c_str(), "v7plot");
    std::vector<char> out(static_cast<size_t>(24) * s.nodes), scratch(out.size());
    const std::vector<double> t = RotatePasses(
        state, {[&] { ReadAll(reader, r->getNumStates(), wideFamily, out); }, [&] { PreadAll(path, *r, scratch); }});
    state.counters["ratio"] = t[0] / t[1];
    state.SetLabel(wideFamily ? "8-byte family, double: variable values vs pread"
                              : "4-byte family, single: variable values vs pread");
}

void BM_VectorVariableFourByte(benchmark::State& state) { RunRead(state, false); }
void BM_VectorVariableEightByteDouble(benchmark::State& state) { RunRead(state, true); }
BENCHMARK(BM_VectorVariableFourByte)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());
BENCHMARK(BM_VectorVariableEightByteDouble)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());

// Opens a family of `states` states without adaptive domains; false when it counts others.
bool Open(const std::string& path, int states) {
    V7plotReaderImpRaw r(path, zqextract::PlotItems());
    return r.getNumStates() == states;
}

// Where each state's time word lies in the family's one file.
std::vector<off_t> TimeWordOffsets(const std::string& path) {
    V7plotReaderImpRaw r(path, zqextract::PlotItems());
    std::vector<off_t> at;
    if (r.numFamilyFiles != 1) return at;
    for (int ist = 0; ist < r.getNumStates(); ++ist)
        at.push_back(static_cast<off_t>(r.stateRecords[static_cast<size_t>(ist)].stateStart * r.Words().wordFactor));
    return at;
}

// What any open must at least do: read each state's time word.
void ReadTimeWords(const std::string& path, const std::vector<off_t>& at) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    float t = 0;
    for (off_t offset : at) benchmark::DoNotOptimize(pread(fd, &t, 4, offset));
    close(fd);
}

void BM_OpenCostPerState(benchmark::State& state) {
    static zqtest::TempDir dir{"bench_multisolver_open"};
    const int few = Smoke() ? 20 : 200, many = Smoke() ? 200 : 10000;
    static const std::string small = Write(dir, "few", 4, 16, few);
    static const std::string large = Write(dir, "many", 4, 16, many);
    const std::vector<off_t> timeWords = TimeWordOffsets(large);
    if (timeWords.size() != static_cast<size_t>(many)) state.SkipWithError("time words not found in one file");
    bool wrong = false;
    const std::vector<double> t =
        RotatePasses(state, {[&] { wrong = !Open(small, few) || wrong; }, [&] { wrong = !Open(large, many) || wrong; },
                             [&] { ReadTimeWords(large, timeWords); }});
    if (wrong) state.SkipWithError("wrong number of states");
    const double opens = double(state.iterations());
    state.counters["us_per_state_few"] = 1e6 * t[0] / opens / few;
    state.counters["us_per_state_many"] = 1e6 * t[1] / opens / many;
    // Near 1 when the open costs the same per state at both counts.
    state.counters["many_vs_few"] = (t[1] / many) / (t[0] / few);
    state.counters["ratio"] = t[1] / t[2];
    state.SetLabel(
        "open without adaptive domains at many states vs reading their time words; per-state cost at many "
        "states vs few");
}
BENCHMARK(BM_OpenCostPerState)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());

}  // namespace

BENCHMARK_MAIN();
