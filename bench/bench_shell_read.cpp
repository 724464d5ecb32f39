// Element results of every state through the reader, against a plain pread of the same element
// blocks in the same run: shell stresses from 7-word and 33-word records, solid stresses, beam
// axial forces, the imaginary shell stresses of a complex frequency-domain family and a fatigue
// shell value. The two sides take turns at going first. The ratio is reader time / pread time
// (lower is better); rows whose pread reads far more than the reader writes say so in their label.
// One more row reads the shell stresses of a family with a material-type section beside the same
// family without it: `types_over_plain` is the first reader's time / the second's.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/records.h>

#include "fixtures/element_family.h"
#include "alternating_passes.h"
#include "bench_common.h"
#include "state_blocks.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

namespace {

enum Row { kShell7, kShell33, kSolid, kBeam, kFrequencyShell, kFatigueShell, kRows };

struct Sample {
    zqtest::TempDir dir{"bench_shell_read"};
    std::string path;
    int elements = 0;
    int states = 0;
    int words = 0;     // words per stored record
    int answered = 0;  // values answered per element
    V7P_DataType type = V7P_SHELL_STRESS;
    int option = 0;  // the complex-part option of frequency-domain items
    std::int64_t StateRecord::*offset = &StateRecord::shellOffset;

    explicit Sample(Row row) {
        zqfix::ElementFamilySpec s;
        const int n = Smoke() ? 1000 : 1000000;
        s.numStates = states = Smoke() ? 2 : (row == kShell33 ? 3 : 5);
        s.stateWord = [](int ist, int, int e, int j) { return float(ist * 10 + j) + float(e % 1000) * 0.001f; };
        switch (row) {
        case kShell7:
        case kShell33:
            s.numShells = elements = n;
            // 33 words: three points of stress and plastic strain, resultants, thickness, two
            // element-dependent words and the internal energy.
            s.shellWords = words = row == kShell7 ? 7 : 33;
            s.shellPoints = row == kShell7 ? 1 : 3;
            if (row == kShell33)
                for (int& f : s.shellFlags) f = 1;
            answered = 6;
            break;
        case kSolid:
            s.numSolids = elements = n;
            s.solidWords = words = 7;
            type = V7P_SOLID_STRESS;
            offset = &StateRecord::solidOffset;
            answered = 6;
            break;
        case kFrequencyShell:
            // Real then imaginary half of 7 words each; control words 20-22 at 2 make it complex.
            s.fileType = 21;
            s.nodeFlags[0] = s.nodeFlags[1] = s.nodeFlags[2] = 2;
            s.numShells = elements = n;
            s.shellWords = words = 14;
            type = V7P_FREQUENCY_SHELL_STRESS;
            option = 2;
            answered = 6;
            break;
        case kFatigueShell:
            s.fileType = 25;
            s.numShells = elements = n;
            s.shellWords = words = 7;
            type = V7P_FTG_SHELL_CUMULATIVE_DAMAGE_RATIO;
            answered = 1;
            break;
        default:
            s.numBeams = elements = n;
            s.beamWords = words = 6;
            type = V7P_BEAM_AXIAL_FORCE;
            offset = &StateRecord::beamOffset;
            answered = 1;
            break;
        }
        path = zqfix::WriteElementFamily(dir.path(), s);
    }
};

Sample& SampleOf(Row row) {
    static std::unique_ptr<Sample> samples[kRows];
    if (!samples[row]) samples[row] = std::make_unique<Sample>(row);
    return *samples[row];
}

void BM_ElementReadAllStates(benchmark::State& state) {
    const Row row = static_cast<Row>(state.range(0));
    Sample& sample = SampleOf(row);
    V7plotReaderImpRaw reader(sample.path, zqextract::PlotItems());
    std::vector<float> out(static_cast<std::size_t>(sample.elements) * sample.answered);
    std::vector<char> raw(static_cast<std::size_t>(sample.elements) * sample.words * 4);
    const int fd = open(sample.path.c_str(), O_RDONLY | O_CLOEXEC);
    auto readerPass = [&] {
        for (int ist = 0; ist < sample.states; ++ist) {
            V7P_Parameter p;
            p.ist = ist;
            p.ipt = 0;
            p.ireserved0 = sample.option;
            reader.GetData(sample.type, reinterpret_cast<char*>(out.data()), p, false);
            benchmark::DoNotOptimize(out.data());
        }
    };
    auto rawPass = [&] {
        PreadEveryState(state, fd, reader.stateRecords, sample.states, raw.data(), raw.size(),
                        [&](const StateRecord& s) { return s.*sample.offset; });
    };
    TimeAlternating(state, double(raw.size()) * sample.states, readerPass, rawPass);
    close(fd);
    static const char* labels[] = {
        "shell stress, 7-word records",
        "shell stress, 33-word records; pread reads 33 words an element, the reader writes 6",
        "solid stress, 7-word records",
        "beam axial force, 6-word records",
        ("frequency shell stress (imaginary), 14-word complex records; pread reads 14 words an element, the reader "
         "writes 6"),
        "fatigue shell damage ratio, 7-word records"};
    state.SetLabel(labels[row]);
}
BENCHMARK(BM_ElementReadAllStates)->DenseRange(0, kRows - 1)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());

// The same shell family written with a material-type section (no rigid material) and without one.
struct MaterialTypesSample {
    zqtest::TempDir plainDir{"bench_shell_plain"};
    zqtest::TempDir typedDir{"bench_shell_types"};
    std::string plain, typed;
    int shells = Smoke() ? 1000 : 200000;
    int states = Smoke() ? 2 : 20;

    MaterialTypesSample() {
        zqfix::ElementFamilySpec s;
        s.numStates = states;
        s.numShells = shells;
        s.shellWords = 7;
        s.stateWord = [](int ist, int, int e, int j) { return float(ist * 10 + j) + float(e % 1000) * 0.001f; };
        plain = zqfix::WriteElementFamily(plainDir.path(), s);
        s.materialTypes = {1, 1, 1};
        typed = zqfix::WriteElementFamily(typedDir.path(), s);
    }
};

void BM_ShellStressWithMaterialTypes(benchmark::State& state) {
    static MaterialTypesSample sample;
    V7plotReaderImpRaw typed(sample.typed, zqextract::PlotItems());
    V7plotReaderImpRaw plain(sample.plain, zqextract::PlotItems());
    std::vector<float> out(static_cast<std::size_t>(sample.shells) * 6);
    std::vector<char> raw(static_cast<std::size_t>(sample.shells) * 7 * 4);
    const int fd = open(sample.plain.c_str(), O_RDONLY | O_CLOEXEC);
    auto pass = [&](V7plotReaderImpRaw& reader) {
        return [&] {
            for (int ist = 0; ist < sample.states; ++ist) {
                V7P_Parameter p;
                p.ist = ist;
                p.ipt = 0;
                reader.GetData(V7P_SHELL_STRESS, reinterpret_cast<char*>(out.data()), p, false);
                benchmark::DoNotOptimize(out.data());
            }
        };
    };
    const std::vector<double> t = RotatePasses(state, {pass(typed), pass(plain), [&] {
                                                           PreadEveryState(state, fd, plain.stateRecords,
                                                                           sample.states, raw.data(), raw.size(),
                                                                           [](const StateRecord& s) {
                                                                               return s.shellOffset;
                                                                           });
                                                       }});
    close(fd);
    state.counters["ratio"] = t[0] / t[2];
    state.counters["plain_ratio"] = t[1] / t[2];
    state.counters["types_over_plain"] = t[0] / t[1];
    state.SetLabel("shell stress, 7-word records, material-type section without a rigid material");
}
BENCHMARK(BM_ShellStressWithMaterialTypes)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());

}  // namespace

BENCHMARK_MAIN();
