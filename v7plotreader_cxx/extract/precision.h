// Precision traits of the extraction items. Every item body is written once as a template over
// one of these; the single-precision reader instantiates it with SinglePrecision, the
// double-precision reader with DoublePrecision and a few explicit overrides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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
    auto* bytes = static_cast<unsigned char*>(buf);
    for (std::size_t i = n; i-- > 0;) {
        float f;
        std::memcpy(&f, bytes + 4 * i, 4);
        const double d = f;
        std::memcpy(bytes + 8 * i, &d, 8);
    }
}

// Converts n 8-byte words read unconverted from a family of 8-byte words into machine doubles
// in place. byteSwap and wordOrder describe the file as the reader core detected it (a non-zero
// byteSwap reverses the bytes of each 4-byte half, wordOrder 1 puts the low half first);
// wordKind 1 marks Cray words, which are rebuilt as IEEE doubles.
void NormalizeWords8(void* buf, std::size_t n, int byteSwap, int wordOrder, int wordKind);

// n Cray words already in machine order rebuilt as IEEE doubles in place.
void CrayWordsToDoubles(void* buf, std::size_t n);

// One Cray word to a double: the reader core's decoder, the same that its 4-byte conversion narrows.
using v7raw::CrayWordToDouble;

}  // namespace zqextract
