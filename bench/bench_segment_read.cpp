// Segment results of every state of an interface-force family through the reader, against a
// plain pread of the same segment blocks in the same run: the whole block, the interface pressure
// and one fluid-structure word per segment. The two sides take turns at going first.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/records.h>

#include "fixtures/interface_force_builder.h"
#include "alternating_passes.h"
#include "bench_common.h"
#include "state_blocks.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

namespace {

// Times three requests on one generated family, which is written on first use and shared by the
// rows. The row number picks the data type and the size of the answer buffer, while the pread side
// reads full 21-word records whatever the row. The reader opened for a row also supplies the state
// records that place the raw reads, so both passes work on the same states.
constexpr int kWords = 21;

struct Sample {
    zqtest::TempDir dir{"bench_segment_read"};
    std::string path;
    int segments = 0;
    int states = 0;

    Sample() {
        zqfix::InterfaceFamilySpec s;
        s.numSegments = segments = Smoke() ? 1000 : 1000000;
        s.numStates = states = Smoke() ? 2 : 5;
        s.numNodes = 4;
        s.words = kWords;
        // State 2, segment 1005, word 3 holds 203 + 5 * 0.001 = 203.005; values repeat every 1000
        // segments.
        s.segmentWord = [](int ist, int seg, int word) { return float(ist * 100 + word) + float(seg % 1000) * 0.001f; };
        path = zqfix::WriteInterfaceFamily(dir.path(), s);
    }
};

Sample& TheSample() {
    static Sample sample;
    return sample;
}

// The order must match `labels`, which is indexed by row; kRows stays last as the count.
enum Row { kBlock, kPressure, kFluidWord, kRows };

void BM_SegmentReadAllStates(benchmark::State& state) {
    const Row row = static_cast<Row>(state.range(0));
    Sample& sample = TheSample();
    V7plotReaderImpRaw reader(sample.path, zqextract::PlotItems());
    const V7P_DataType type = row == kBlock      ? INF_SEGMENT_STATE_DATA
                              : row == kPressure ? INF_INTERFACE_PRESSURE
                                                 : FSIFOR_X_FORCE;
    // GetData is given no buffer size, so `out` must hold the full answer: 21 floats a segment for
    // the block, otherwise one.
    const std::size_t answered = row == kBlock ? kWords : 1;
    std::vector<float> out(static_cast<std::size_t>(sample.segments) * answered);
    std::vector<char> raw(static_cast<std::size_t>(sample.segments) * kWords * 4);
    const int fd = open(sample.path.c_str(), O_RDONLY | O_CLOEXEC);
    auto readerPass = [&] {
        for (int ist = 0; ist < sample.states; ++ist) {
            V7P_Parameter p;
            p.ist = ist;
            reader.GetData(type, reinterpret_cast<char*>(out.data()), p, false);
            benchmark::DoNotOptimize(out.data());
        }
    };
    auto rawPass = [&] {
        PreadEveryState(state, fd, reader.stateRecords, sample.states, raw.data(), raw.size(),
                        [](const StateRecord& s) { return s.shellOffset; });
    };
    // In a full run one raw pass covers 1,000,000 * 21 * 4 * 5 = 420,000,000 bytes. `fd` must stay
    // open until this returns, since rawPass reads through it.
    TimeAlternating(state, double(raw.size()) * sample.states, readerPass, rawPass);
    close(fd);
    static const char* labels[] = {
        "whole segment block, 21-word records",
        "interface pressure, 21-word records; pread reads 21 words a segment, the reader writes 1",
        "fluid-structure x-force, 21-word records; pread reads 21 words a segment, the reader writes 1"};
    state.SetLabel(labels[row]);
}
// DenseRange includes its upper end, hence kRows - 1.
BENCHMARK(BM_SegmentReadAllStates)->DenseRange(0, kRows - 1)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());

}  // namespace

BENCHMARK_MAIN();
