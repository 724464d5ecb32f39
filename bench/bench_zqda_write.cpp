// Archive writing throughput against plain fwrite of the same bytes, in the same run.
// Full run: 1 GiB as R*4 variables of 256 KiB; ZQREADER_BENCH_SMOKE=1: 4 MiB.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "fixtures/temp_dir.h"

namespace {

constexpr std::size_t kVariableBytes = 256 * 1024;

std::size_t TotalBytes() {
    const char* smoke = std::getenv("ZQREADER_BENCH_SMOKE");
    return smoke && *smoke && *smoke != '0' ? std::size_t{4} << 20 : std::size_t{1} << 30;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double WriteRaw(const std::string& path, const std::vector<float>& block, std::size_t count) {
    const auto start = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return -1;
    for (std::size_t i = 0; i < count; ++i)
        if (std::fwrite(block.data(), sizeof(float), block.size(), f) != block.size()) return -1;
    if (std::fclose(f) != 0) return -1;
    return Seconds(start);
}

double WriteArchive(const std::string& path, const std::vector<float>& block, std::size_t count) {
    const auto start = std::chrono::steady_clock::now();
    const int h = zqda_open(path.c_str(), ZQDA_WRITEONLY);
    if (h < 0) return -1;
    // Like a converted plot database: one directory per 100 variables, flushed after each.
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 100 == 0) {
            if (i > 0 && zqda_flush(h) < 0) return -1;
            const std::string dir = "/state_data/" + std::to_string(i / 100);
            if (zqda_cd(h, dir.c_str()) < 0) return -1;
        }
        const std::string name = "values" + std::to_string(i % 100);
        if (zqda_write(h, ZQDA_R4, name.c_str(), block.size(), block.data()) !=
            static_cast<long long>(block.size()))
            return -1;
    }
    if (zqda_close(h) != 1) return -1;
    return Seconds(start);
}

void BM_ZqdaWrite(benchmark::State& state) {
    const std::size_t total = TotalBytes();
    const std::size_t count = total / kVariableBytes;
    std::vector<float> block(kVariableBytes / sizeof(float));
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(i);
    zqtest::TempDir dir("zqda_bench");
    double rawSeconds = 0, zqdaSeconds = 0;
    // Each write starts from an empty folder (removing a file drops its unwritten pages).
    auto clean = [&] {
        std::remove(dir.file("raw.bin").c_str());
        std::remove(dir.file("archive").c_str());
    };
    // One unmeasured pass first: the process's first large write pays for faulting in page cache.
    clean();
    WriteRaw(dir.file("raw.bin"), block, count);
    clean();
    WriteArchive(dir.file("archive"), block, count);
    bool rawFirst = true;  // the order alternates, so neither side always meets a busier disk
    for (auto _ : state) {
        double raw = 0, archive = 0;
        clean();
        if (rawFirst) raw = WriteRaw(dir.file("raw.bin"), block, count);
        clean();
        archive = WriteArchive(dir.file("archive"), block, count);
        clean();
        if (!rawFirst) raw = WriteRaw(dir.file("raw.bin"), block, count);
        clean();
        rawFirst = !rawFirst;
        if (raw < 0 || archive < 0) {
            state.SkipWithError("write failed");
            break;
        }
        rawSeconds += raw;
        zqdaSeconds += archive;
        state.SetIterationTime(archive);
    }
    const double mib = static_cast<double>(total) / (1 << 20) * static_cast<double>(state.iterations());
    state.counters["zqda_MiBps"] = zqdaSeconds > 0 ? mib / zqdaSeconds : 0;
    state.counters["fwrite_MiBps"] = rawSeconds > 0 ? mib / rawSeconds : 0;
    // Throughput of the archive writer as a share of plain fwrite (target >= 0.7).
    state.counters["ratio"] = zqdaSeconds > 0 ? rawSeconds / zqdaSeconds : 0;
    state.SetBytesProcessed(static_cast<int64_t>(total) * state.iterations());
}

}  // namespace

BENCHMARK(BM_ZqdaWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

BENCHMARK_MAIN();
