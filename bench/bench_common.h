#pragma once
// What every benchmark program shares.
#include <cstdlib>

// ZQREADER_BENCH_SMOKE set (and not "0"): the programs use small sizes, so CTest can run them quickly.
inline bool Smoke() {
    const char* smoke = std::getenv("ZQREADER_BENCH_SMOKE");
    return smoke && *smoke && *smoke != '0';
}

// The least time every row runs, so that its figure is steady (smoke runs: as short as possible).
// ZQREADER_BENCH_MIN_SECONDS (a positive number) sets it otherwise: scripts/bench-compare --quick.
inline double MinSeconds() {
    if (Smoke()) return 0.01;
    const char* asked = std::getenv("ZQREADER_BENCH_MIN_SECONDS");
    const double seconds = asked ? std::atof(asked) : 0.0;
    return seconds > 0 ? seconds : 5.0;
}
