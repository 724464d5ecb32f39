#pragma once

// The one-member plot family a raw-reader fuzz target writes each input to: a folder of its own,
// removed at exit.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

struct ScratchFamily {
    std::string dir, base;
    // `pattern` is a mkdtemp template ending in XXXXXX.
    explicit ScratchFamily(std::string pattern) {
        dir = mkdtemp(&pattern[0]) ? pattern : "";
        base = (dir.empty() ? std::string("/tmp") : dir) + "/fuzz_v7plot";
    }
    ~ScratchFamily() {
        std::remove(base.c_str());
        if (!dir.empty()) ::rmdir(dir.c_str());
    }
    ScratchFamily(const ScratchFamily&) = delete;
    ScratchFamily& operator=(const ScratchFamily&) = delete;
};
