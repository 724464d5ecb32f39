#pragma once
// What every benchmark program shares.
#include <cstdlib>

// ZQREADER_BENCH_SMOKE set (and not "0"): the programs use small sizes, so CTest can run them quickly.
inline bool Smoke() {
    const char* smoke = std::getenv("ZQREADER_BENCH_SMOKE");
    return smoke && *smoke && *smoke != '0';
}

// The least time every row runs, so that its figure is steady (smoke runs: as short as possible).
inline double MinSeconds() { return Smoke() ? 0.01 : 5.0; }
