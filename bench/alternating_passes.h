#pragma once
// Times a reader pass against a raw pass of the same bytes, the two taking turns at going first
// each iteration, and reports both throughputs and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>

template <class ReaderPass, class RawPass>
void TimeAlternating(benchmark::State& state, double bytesPerPass, ReaderPass readerPass, RawPass rawPass) {
  double readerSeconds = 0, rawSeconds = 0;
  bool readerFirst = true;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const bool doReader = (k == 0) == readerFirst;
      const auto t0 = std::chrono::steady_clock::now();
      if (doReader) readerPass(); else rawPass();
      (doReader ? readerSeconds : rawSeconds) += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    readerFirst = !readerFirst;
  }
  const double bytes = bytesPerPass * double(state.iterations());
  state.counters["reader_MBps"] = bytes / readerSeconds / 1e6;
  state.counters["pread_MBps"] = bytes / rawSeconds / 1e6;
  state.counters["ratio"] = rawSeconds / readerSeconds;
}
