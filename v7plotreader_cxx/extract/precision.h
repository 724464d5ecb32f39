// Precision traits of the extraction items. Every item body is written once as a template over
// one of these; the single-precision reader instantiates it with SinglePrecision, the
// double-precision reader with DoublePrecision and a few explicit overrides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/answer_output.h"
#include "v7plotreader_cxx/raw/word_format.h"

namespace zqextract {

struct SinglePrecision {
    using Int = std::int32_t;
    using Real = float;
    static constexpr int kBytes = 4;  // bytes of one delivered word
};

struct DoublePrecision {
    using Int = std::int64_t;
    using Real = double;
    static constexpr int kBytes = 8;
};

// Widens n 4-byte floats to doubles in place; `buf` must hold n doubles. Runs from the last
// value to the first so the narrow values are never overwritten before they are read.
inline void WidenFloatsInPlace(void* buf, std::size_t n) {
    auto* bytes = reinterpret_cast<unsigned char*>(zqcommon::Claim(static_cast<char*>(buf), 0, 8 * static_cast<long long>(n)));
    for (std::size_t i = n; i-- > 0;) {
        float f;
        std::memcpy(&f, bytes + 4 * i, 4);
        const double d = f;
        std::memcpy(bytes + 8 * i, &d, 8);
    }
}

// The reader core's conversions of 8-byte words: one Cray word to a double (the same decoder its
// 4-byte conversion narrows), Cray words in place, and unconverted file words to machine doubles.
using v7raw::CrayWordToDouble;
using v7raw::CrayWordsToDoubles;
using v7raw::NormalizeWords8;

}  // namespace zqextract
