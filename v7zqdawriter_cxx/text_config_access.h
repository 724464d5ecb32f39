#pragma once

// What the text-configuration commands need of ZQDAWriterConfig beyond its public setters:
// a whole index range switched on in one step, so that a wide range costs one entry. The ranges
// of a file become choices when the whole file has been read.

#include <cstdint>

#include <zqreader/writer_config.h>

struct ZQDAWriterConfigAccess {
    static void SelectStates(ZQDAWriterConfig& config, std::int64_t lo, std::int64_t hi);
    static void SelectParts(ZQDAWriterConfig& config, std::int64_t lo, std::int64_t hi);
};
