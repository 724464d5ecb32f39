#pragma once
// The raw side of the plot-family benchmarks: the same bytes of every state, one pread each.
#include <benchmark/benchmark.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

// Reads `bytes` bytes into `out` from word `wordOf(record)` past the start of each of the first
// `states` states.
template <class WordOf>
void PreadEveryState(benchmark::State& state, int fd, const StateTable& records, int states, void* out,
                     std::size_t bytes, WordOf wordOf) {
    for (int ist = 0; ist < states; ++ist) {
        const StateRecord& s = records[static_cast<std::size_t>(ist)];
        const off_t pos = static_cast<off_t>(s.stateStart + 4 * wordOf(s));
        if (pread(fd, out, bytes, pos) != static_cast<ssize_t>(bytes)) state.SkipWithError("short pread");
        benchmark::DoNotOptimize(out);
    }
}
