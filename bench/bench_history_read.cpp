// Histories of one plotted entity over every state of a time-history family through the reader,
// against a plain pread of the same words of every state in the same run: a node's coordinates
// (12 bytes a state, 1,000 plotted nodes) and a shell's stress at one point (24 bytes a state).
// The two sides take turns at going first. The ratio is reader time / pread time (lower is better).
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
#include "v7plotreader_cxx/extract/item_table.h"

#include "alternating_passes.h"
#include "bench_common.h"

namespace {

enum Row { kNode, kShell, kRows };

struct Sample {
    zqtest::TempDir dir{"bench_history_read"};
    std::string path;
    int states = 0;
    V7P_DataType type = V7T_NODE_COORDINATES_HISTORY;
    int iuser = 0;
    int ipt = -1;
    int words = 0;  // words answered per state
    // Where the raw side finds them: word offset within a state.
    std::int64_t (*wordOf)(const StateRecord&) = nullptr;

    explicit Sample(Row row) {
        zqtest::PlotFamilySpec p;
        zqtest::MeshModel& m = p.mesh;
        m.numStates = states = Smoke() ? 100 : 10000;
        m.velocityFlag = 0;
        m.numSolids = m.numTshells = m.numBeams = 0;
        if (row == kNode) {
            // Node 501 of 1,000 plotted nodes: plot position 500, records of 3 words.
            m.numNodes = 1000;
            m.nodeRanges = {{1, 1000}};
            iuser = 501;
            words = 3;
            wordOf = [](const StateRecord& s) { return s.coordOffset + 1 + 500 * 3; };
        } else {
            // Shell 6 of 10 plotted shells: records of 24 words, stress of point 0 first.
            m.numShells = 10;
            m.shellWords = 24;
            m.shellRanges = {{1, 10}};
            type = V7T_SHELL_STRESS_HISTORY;
            iuser = 6;
            ipt = 0;
            words = 6;
            wordOf = [](const StateRecord& s) { return s.shellOffset + 28 * 10 + 1 + 5 * 24; };
        }
        m.userNumbers = {
            1, 1 + m.numNodes, 1 + m.numNodes, 1 + m.numNodes, 1 + m.numNodes, m.numNodes, 0, 0, m.numShells, 0};
        for (int i = 0; i < m.numNodes; ++i) m.userNumbers.push_back(i + 1);
        for (int i = 0; i < m.numShells; ++i) m.userNumbers.push_back(i + 1);
        for (int k = 1; k <= m.numSolidMats + m.numTshellMats + m.numBeamMats + m.numShellMats; ++k)
            m.userNumbers.push_back(k);
        path = dir.path() + "/v7plot";
        zqtest::WritePlotFamily(p, path);
    }
};

Sample& SampleOf(Row row) {
    static std::unique_ptr<Sample> samples[kRows];
    if (!samples[row]) samples[row] = std::make_unique<Sample>(row);
    return *samples[row];
}

void BM_HistoryAllStates(benchmark::State& state) {
    const Row row = static_cast<Row>(state.range(0));
    Sample& sample = SampleOf(row);
    V7plotReaderImpRaw reader(sample.path, zqextract::PlotItems());
    const std::size_t n = static_cast<std::size_t>(sample.states) * sample.words;
    std::vector<float> out(n), raw(n);
    std::vector<off_t> at(static_cast<std::size_t>(sample.states));
    for (int s = 0; s < sample.states; ++s) {
        const StateRecord& r = reader.stateRecords[static_cast<std::size_t>(s)];
        at[static_cast<std::size_t>(s)] = static_cast<off_t>(r.stateStart + 4 * sample.wordOf(r));
    }
    const int fd = open(sample.path.c_str(), O_RDONLY | O_CLOEXEC);
    V7P_Parameter p;
    p.iuser = sample.iuser;
    p.ipt = sample.ipt;
    auto readerPass = [&] {
        reader.GetData(sample.type, reinterpret_cast<char*>(out.data()), p, false);
        benchmark::DoNotOptimize(out.data());
    };
    const ssize_t bytes = 4 * sample.words;
    auto rawPass = [&] {
        for (int s = 0; s < sample.states; ++s)
            if (pread(fd, raw.data() + s * sample.words, bytes, at[static_cast<std::size_t>(s)]) != bytes)
                state.SkipWithError("short pread");
        benchmark::DoNotOptimize(raw.data());
    };
    TimeAlternating(state, double(sample.states) * double(bytes), readerPass, rawPass);
    close(fd);
    if (out != raw) state.SkipWithError("reader and pread disagree");
    static const char* labels[] = {"node coordinates history, 1,000 plotted nodes",
                                   "shell stress history, 10 plotted shells"};
    state.SetLabel(labels[row]);
}
BENCHMARK(BM_HistoryAllStates)->DenseRange(0, kRows - 1)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());

}  // namespace

BENCHMARK_MAIN();
