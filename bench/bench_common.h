#pragma once
// What every benchmark program shares.
#include <cstdlib>

// ZQREADER_BENCH_SMOKE set (and not "0"): the programs use small sizes, so CTest can run them quickly.
inline bool Smoke() {
    const char* smoke = std::getenv("ZQREADER_BENCH_SMOKE");
    return smoke && *smoke && *smoke != '0';
}
