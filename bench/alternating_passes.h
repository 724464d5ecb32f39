#pragma once
// Passes over the same bytes timed in one run, taking turns at going first so that none gains
// from the others' warm caches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

// Runs every pass once per iteration, rotating which goes first; answers each pass's total
// seconds, or with `fastest` its fastest run (what the code costs on a shared machine).
inline std::vector<double> RotatePasses(benchmark::State& state, const std::vector<std::function<void()>>& passes,
                                        bool fastest = false) {
    const std::size_t n = passes.size();
    std::vector<double> seconds(n, fastest ? 1e300 : 0.0);
    std::size_t first = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t which = (first + k) % n;
            const auto t0 = std::chrono::steady_clock::now();
            passes[which]();
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            seconds[which] = fastest ? std::min(seconds[which], s) : seconds[which] + s;
        }
        first = (first + 1) % n;
    }
    return seconds;
}

// A reader pass against a raw pass of the same bytes: both throughputs and the ratio of their times,
// reader / raw (lower is better).
template <class ReaderPass, class RawPass>
void TimeAlternating(benchmark::State& state, double bytesPerPass, ReaderPass readerPass, RawPass rawPass) {
    const std::vector<double> t = RotatePasses(state, {readerPass, rawPass});
    const double bytes = bytesPerPass * double(state.iterations());
    state.counters["reader_MBps"] = bytes / t[0] / 1e6;
    state.counters["pread_MBps"] = bytes / t[1] / 1e6;
    state.counters["ratio"] = t[0] / t[1];
}
