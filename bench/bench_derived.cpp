// Derived results through the front class: von Mises stress of every shell and state against the
// stored shell stress of the same states, both also against a plain pread of the shell blocks;
// and a shell stress history of one element, whose cost per state must not grow with the model,
// against a pread of that element's stress words in every state. The passes of a row take turns
// at going first. Ratios are library time / raw time (lower is better).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/records.h>
#include <zqreader/v7plotreader.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "state_blocks.h"
#include "fixtures/element_family.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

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

// Every state's answer of `type` through the reader.
void AskEveryState(V7plotReader& reader, V7P_DataType type, const Sample& sample, void* out) {
    for (int ist = 0; ist < sample.states; ++ist) {
        V7P_Parameter p;
        p.ist = ist;
        p.ipt = 0;
        reader.GetData(type, static_cast<char*>(out), p, false);
        benchmark::DoNotOptimize(out);
    }
}

void BM_VonMisesAgainstStress(benchmark::State& state) {
    Sample& sample = Sample::Of(Smoke() ? 1000 : 1000000);
    V7plotReader reader(sample.path.c_str(), "v7plot");
    V7plotReaderImpRaw layout(sample.path, zqextract::PlotItems());
    std::vector<float> stress(static_cast<std::size_t>(sample.shells) * 6);
    std::vector<float> vm(static_cast<std::size_t>(sample.shells));
    std::vector<char> raw(static_cast<std::size_t>(sample.shells) * 7 * 4);
    const int fd = open(sample.path.c_str(), O_RDONLY | O_CLOEXEC);
    const std::vector<double> t =
        RotatePasses(state, {[&] { AskEveryState(reader, V7P_SHELL_VON_MISES_STRESS, sample, vm.data()); },
                             [&] { AskEveryState(reader, V7P_SHELL_STRESS, sample, stress.data()); },
                             [&] {
                                 PreadEveryState(state, fd, layout.stateRecords, sample.states, raw.data(), raw.size(),
                                                 [](const StateRecord& s) { return s.shellOffset; });
                             }});
    close(fd);
    state.counters["vm_over_stress"] = t[0] / t[1];
    state.counters["stress_over_pread"] = t[1] / t[2];
    state.counters["vm_over_pread"] = t[0] / t[2];
    state.SetLabel("von Mises time / stress time; each / pread time of the shell blocks");
}
BENCHMARK(BM_VonMisesAgainstStress)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());

// One shell's stress history; the argument is the number of shells. The raw side reads that
// shell's six stress words of every state with one pread each.
void BM_ShellStressHistory(benchmark::State& state) {
    Sample& sample = Sample::Of(static_cast<int>(state.range(0)));
    V7plotReader reader(sample.path.c_str(), "v7plot");
    V7plotReaderImpRaw layout(sample.path, zqextract::PlotItems());
    std::vector<float> history(static_cast<std::size_t>(sample.states) * 6);
    float words[6];
    V7P_Parameter p;
    p.iuser = sample.shells / 2;
    p.ipt = 0;
    reader.GetData(V7P_SHELL_STRESS_HISTORY, reinterpret_cast<char*>(history.data()), p, false);  // ids cached
    const long long record = p.iuser - 1;  // sequential user ids from 1; the stresses open each record
    const int fd = open(sample.path.c_str(), O_RDONLY | O_CLOEXEC);
    const std::vector<double> t = RotatePasses(
        state, {[&] {
                    reader.GetData(V7P_SHELL_STRESS_HISTORY, reinterpret_cast<char*>(history.data()), p, false);
                    benchmark::DoNotOptimize(history.data());
                },
                [&] {
                    PreadEveryState(state, fd, layout.stateRecords, sample.states, words, sizeof words,
                                    [&](const StateRecord& s) { return s.shellOffset + 7 * record; });
                }});
    close(fd);
    state.counters["us_per_state"] = t[0] * 1e6 / double(state.iterations()) / sample.states;
    state.counters["history_over_pread"] = t[0] / t[1];
    state.SetLabel("history time / pread time of the same words");
}
BENCHMARK(BM_ShellStressHistory)
    ->Arg(10000)
    ->Arg(Smoke() ? 20000 : 1000000)
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(MinSeconds());

}  // namespace

BENCHMARK_MAIN();
