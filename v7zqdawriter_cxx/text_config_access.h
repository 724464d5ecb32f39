#pragma once

// What the text-configuration commands need of ZQDAWriterConfig beyond its public setters:
// a whole index range switched in one step, so that a wide range costs one entry.

#include <cstdint>

#include <zqreader/writer_config.h>

struct ZQDAWriterConfigAccess {
    static void SetStateRange(ZQDAWriterConfig& config, std::int64_t lo, std::int64_t hi, bool on);
    static void SetPartRange(ZQDAWriterConfig& config, std::int64_t lo, std::int64_t hi, bool on);
};
