// Shell stress of one part (a tenth of the shells, numbered in one run) in every state, against the whole-model read of
// the same states and against plain preads of the shell blocks that read goes through. Counters: the part extraction's
// time over the whole-model item, and over that item plus the copy of the part's records, the
// whole-model read over the preads, and how often the part index was built (once per geometry state).
// Every ratio is library time / the other side's time (lower is better); the three passes take turns
// at going first.
//
// Node items of one part (about a tenth of the nodes) at every state against the whole model's, through
// the public reader as a host asks them, each side's fastest pass kept: the part's data at every state
// over the whole model's (`part_over_whole`, summed over the states), the part's length over the whole
// model's data at one state (`length_over_whole`), and the first request of a fresh reader (index, the
// part's nodes and the data of one state) over the whole model's data at one state (`fresh_over_whole`)
// and over a fresh reader's first whole-model request (`fresh_over_fresh_whole`).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "state_blocks.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "v7plotreader_cxx/derived/check_file_type.h"
#include "v7plotreader_cxx/chain/facade.h"
#include "v7plotreader_cxx/core/forwarding.h"
#include "v7plotreader_cxx/derived/processed_data.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

namespace {

// Sits between the chain and the raw reader and counts connectivity reads: index builds.
class CountingReader : public ForwardingReader<V7plotReaderImp> {
public:
    explicit CountingReader(V7plotReaderImp* inner) : inner_(inner) {}
    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& p, bool wantDouble) override {
        if (type == V7P_SHELL_CONNECTIVITY_MAT) ++connectivityReads;
        return inner_->GetData(type, buf, p, wantDouble);
    }
    int IsAdaptive() override { return inner_->IsAdaptive(); }
    void Close() override { inner_->Close(); }
    int connectivityReads = 0;

protected:
    V7plotReaderImp* ForwardTarget() override { return inner_.get(); }

private:
    std::unique_ptr<V7plotReaderImp> inner_;
};

struct Sample {
    zqtest::TempDir dir;
    std::string base;
    int numShells;
    int numStates;
    Sample() {
        zqtest::PlotFamilySpec spec;
        zqtest::MeshModel& m = spec.mesh;
        m.numShells = Smoke() ? 2000 : 200000;
        m.numShellMats = 10;
        m.numNodes = Smoke() ? 1000 : 50000;
        m.numSolids = 0;
        m.numSolidMats = 0;
        m.numTshells = 0;
        m.numTshellMats = 0;
        m.numBeams = 0;
        m.numBeamMats = 0;
        m.numStates = Smoke() ? 3 : 10;
        // Each part's shells numbered in one run, as a model's parts usually are: part 1 holds
        // the first tenth.
        const int perPart = m.numShells / m.numShellMats;
        const int nodes = m.numNodes;
        m.elements.connectivityWord = [perPart, nodes](int cls, int e, int k) -> int32_t {
            if (cls == 3 && k == 4) return std::min(e / perPart, 9) + 1;
            return (e * 7 + k * 3 + cls) % nodes + 1;
        };
        numShells = m.numShells;
        numStates = m.numStates;
        base = dir.path() + "/bench.v7p";
        zqtest::WritePlotFamily(spec, base);
    }
};

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void BM_ShellStressOfOnePart(benchmark::State& state) {
    static Sample sample;
    auto* rawReader = new V7plotReaderImpRaw(sample.base, zqextract::PlotItems());
    auto* counter = new CountingReader(rawReader);
    V7plotReaderFacade chain(new V7plotReaderProcessedData(new V7plotReaderCheckFileType(counter)));
    const size_t wholeBytes = static_cast<size_t>(sample.numShells) * 24;
    std::vector<char> whole(wholeBytes), part(wholeBytes), copy(wholeBytes);
    const int fd = open(sample.base.c_str(), O_RDONLY | O_CLOEXEC);
    // The stress is picked from whole shell records: the raw read takes the state's shell block.
    const StateRecord& first = rawReader->stateRecords[0];
    const size_t blockBytes = static_cast<size_t>(sample.numShells) * first.shellWords * 4;
    std::vector<char> raw(blockBytes);
    if (blockBytes == 0) state.SkipWithError("no shell block");
    // The part index is built once per geometry state (counted below); build it before timing.
    {
        V7P_Parameter warm;
        warm.ist = 0;
        warm.ipt = 0;
        warm.ipart = 0;
        chain.GetData(V7P_SHELL_STRESS, part.data(), warm, false);
    }
    auto ask = [&](int ist, int ipart, std::vector<char>& into) {
        V7P_Parameter p;
        p.ist = ist;
        p.ipt = 0;
        p.ipart = ipart;
        chain.GetData(V7P_SHELL_STRESS, into.data(), p, false);
        benchmark::DoNotOptimize(into.data());
    };
    double copySeconds = 0;
    const std::vector<double> t =
        RotatePasses(state, {[&] {
                                 for (int ist = 0; ist < sample.numStates; ++ist) ask(ist, 0, part);
                             },
                             [&] {
                                 for (int ist = 0; ist < sample.numStates; ++ist) {
                                     ask(ist, -1, whole);
                                     // The copy a part costs on top of the whole-model read: a tenth of the records.
                                     const auto t0 = std::chrono::steady_clock::now();
                                     std::memcpy(copy.data(), whole.data(), wholeBytes / 10);
                                     benchmark::DoNotOptimize(copy.data());
                                     copySeconds += Seconds(t0, std::chrono::steady_clock::now());
                                 }
                             },
                             [&] {
                                 PreadEveryState(state, fd, rawReader->stateRecords, sample.numStates, raw.data(),
                                                 blockBytes, [](const StateRecord& s) { return s.shellOffset; });
                             }});
    const double partSeconds = t[0], wholeSeconds = t[1] - copySeconds, preadSeconds = t[2];
    close(fd);
    state.counters["part_over_whole"] = partSeconds / wholeSeconds;
    state.counters["part_over_whole_and_copy"] = partSeconds / (wholeSeconds + copySeconds);
    state.counters["whole_over_pread"] = wholeSeconds / preadSeconds;
    state.counters["index_builds"] = counter->connectivityReads;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * sample.numStates * wholeBytes);
}
BENCHMARK(BM_ShellStressOfOnePart)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());

// A million nodes under shells in ten parts; part k's shells numbered in one run and spread over a
// tenth of the nodes.
struct NodeSample {
    zqtest::TempDir dir{"bench-part-nodes"};
    std::string base = dir.path() + "/nodes.v7p";
    int numNodes = Smoke() ? 2000 : 1000000;
    int numStates = Smoke() ? 2 : 3;
    NodeSample() {
        zqtest::PlotFamilySpec spec;
        zqtest::MeshModel& m = spec.mesh;
        m.numNodes = numNodes;
        m.numShells = numNodes / 5;
        m.numShellMats = 10;
        m.numSolids = m.numSolidMats = m.numTshells = m.numTshellMats = m.numBeams = m.numBeamMats = 0;
        m.numStates = numStates;
        m.accelerationFlag = 1;
        const int perPart = m.numShells / m.numShellMats;
        const int nodes = m.numNodes;
        m.elements.connectivityWord = [perPart, nodes](int cls, int e, int k) -> int32_t {
            if (cls == 3 && k == 4) return std::min(e / perPart, 9) + 1;
            return (e * 5 + k) % nodes + 1;
        };
        m.userNumbers = zqtest::SequentialUserIds(m);
        zqtest::WritePlotFamily(spec, base);
    }
};

NodeSample& Nodes() {
    static NodeSample sample;
    return sample;
}

void BM_NodeItemOfOnePart(benchmark::State& state) {
    const auto type = static_cast<V7P_DataType>(state.range(0));
    const int recordBytes = static_cast<int>(state.range(1));
    NodeSample& sample = Nodes();
    V7P_Parameter whole, part;
    part.ipart = 3;
    std::vector<char> all(static_cast<size_t>(sample.numNodes) * recordBytes), share(all.size());
    // The first request of a fresh reader, the part's and the whole model's (fastest of a few).
    double freshSeconds = 1e300, freshWholeSeconds = 1e300;
    for (int k = 0; k < 3; ++k) {
        for (bool ofPart : {true, false}) {
            V7plotReader fresh(sample.base.c_str(), "v7plot");
            const auto t0 = std::chrono::steady_clock::now();
            fresh.GetData(type, ofPart ? share.data() : all.data(), ofPart ? part : whole, false);
            double& best = ofPart ? freshSeconds : freshWholeSeconds;
            best = std::min(best, Seconds(t0, std::chrono::steady_clock::now()));
        }
    }
    V7plotReader reader(sample.base.c_str(), "v7plot");
    const long long partNodes = reader.GetDataLength(type, part);
    long long lengths = 0;
    const std::vector<double> t = RotatePasses(
        state,
        {[&] {
             for (int ist = 0; ist < sample.numStates; ++ist) {
                 part.ist = ist;
                 reader.GetData(type, share.data(), part, false);
                 benchmark::DoNotOptimize(share.data());
             }
         },
         [&] {
             for (int ist = 0; ist < sample.numStates; ++ist) {
                 whole.ist = ist;
                 reader.GetData(type, all.data(), whole, false);
                 benchmark::DoNotOptimize(all.data());
             }
         },
         [&] { lengths += reader.GetDataLength(type, part); }},
        true);
    benchmark::DoNotOptimize(lengths);
    const double wholeState = t[1] / sample.numStates;
    state.counters["part_over_whole"] = t[0] / t[1];
    state.counters["length_over_whole"] = t[2] / wholeState;
    state.counters["fresh_over_whole"] = freshSeconds / wholeState;
    state.counters["fresh_over_fresh_whole"] = freshSeconds / freshWholeSeconds;
    state.counters["whole_ms"] = wholeState * 1e3;
    state.counters["part_nodes"] = double(partNodes);
}
BENCHMARK(BM_NodeItemOfOnePart)
    ->ArgNames({"type", "bytes"})
    ->Args({V7P_NODE_COORDINATES, 12})
    ->Args({V7P_NODE_INITIAL_COORDINATES, 12})
    ->Args({V7P_NODE_INITIAL_COORDINATES_DOUBLE, 24})
    ->Args({V7P_NODE_IDS, 4})
    ->Args({V7P_NODE_DISPLACEMENTS, 12})
    ->Args({V7P_NODE_VELOCITIES, 12})
    ->Args({V7P_NODE_ACCELERATIONS, 12})
    ->Args({V7P_NODE_COORDINATES_DOUBLE, 24})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(MinSeconds());

}  // namespace

BENCHMARK_MAIN();
