// Archive writing throughput against plain fwrite of the same bytes, in the same run. The ratio is
// archive time / fwrite time (lower is better); the two take turns at going first.
// Full run: 1 GiB as R*4 variables of 256 KiB; ZQREADER_BENCH_SMOKE=1: 4 MiB.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "alternating_passes.h"
#include "bench_common.h"
#include "fixtures/temp_dir.h"

namespace {

constexpr std::size_t kVariableBytes = 256 * 1024;

std::size_t TotalBytes() { return Smoke() ? std::size_t{4} << 20 : std::size_t{1} << 30; }

// Each write replaces its own earlier file (removing it drops its unwritten pages); false when it fails.
bool WriteRaw(const std::string& path, const std::vector<float>& block, std::size_t count) {
    std::remove(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    for (std::size_t i = 0; i < count; ++i)
        if (std::fwrite(block.data(), sizeof(float), block.size(), f) != block.size()) return false;
    return std::fclose(f) == 0;
}

bool WriteArchive(const std::string& path, const std::vector<float>& block, std::size_t count) {
    std::remove(path.c_str());
    const int h = zqda_open(path.c_str(), ZQDA_WRITEONLY);
    if (h < 0) return false;
    // Like a converted plot database: one directory per 100 variables, flushed after each.
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 100 == 0) {
            if (i > 0 && zqda_flush(h) < 0) return false;
            const std::string dir = "/state_data/" + std::to_string(i / 100);
            if (zqda_cd(h, dir.c_str()) < 0) return false;
        }
        const std::string name = "values" + std::to_string(i % 100);
        if (zqda_write(h, ZQDA_R4, name.c_str(), block.size(), block.data()) != static_cast<long long>(block.size()))
            return false;
    }
    return zqda_close(h) == 1;
}

void BM_ZqdaWrite(benchmark::State& state) {
    const std::size_t total = TotalBytes();
    const std::size_t count = total / kVariableBytes;
    std::vector<float> block(kVariableBytes / sizeof(float));
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(i);
    zqtest::TempDir dir("zqda_bench");
    const std::string raw = dir.file("raw.bin"), archive = dir.file("archive");
    // One unmeasured pass first: the process's first large write pays for faulting in page cache.
    bool ok = WriteRaw(raw, block, count) && WriteArchive(archive, block, count);
    const std::vector<double> t = RotatePasses(state, {[&] { ok = WriteArchive(archive, block, count) && ok; },
                                                       [&] { ok = WriteRaw(raw, block, count) && ok; }});
    if (!ok) state.SkipWithError("write failed");
    const double zqdaSeconds = t[0], rawSeconds = t[1];
    const double mib = static_cast<double>(total) / (1 << 20) * static_cast<double>(state.iterations());
    state.counters["zqda_MiBps"] = zqdaSeconds > 0 ? mib / zqdaSeconds : 0;
    state.counters["fwrite_MiBps"] = rawSeconds > 0 ? mib / rawSeconds : 0;
    // Target: 1.4 or less.
    state.counters["ratio"] = rawSeconds > 0 ? zqdaSeconds / rawSeconds : 0;
    state.SetBytesProcessed(static_cast<int64_t>(total) * state.iterations());
}

}  // namespace

BENCHMARK(BM_ZqdaWrite)->Unit(benchmark::kMillisecond)->MinTime(MinSeconds());

BENCHMARK_MAIN();
