/*
 * Turns 8-byte file words into host doubles inside the caller's buffer, so n words must fill 8 * n
 * bytes. Cray words already in machine order are decoded directly, while words still in file
 * layout first have their bytes and halves put in order. Values move through memcpy, so the buffer
 * needs no alignment.
 */
#include "v7plotreader_cxx/extract/precision.h"

#include <utility>

namespace zqextract {

void CrayWordsToDoubles(void* buf, std::size_t n) {
    auto* bytes = static_cast<unsigned char*>(buf);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t w;
        std::memcpy(&w, bytes + 8 * i, 8);
        const double d = CrayWordToDouble(w);
        std::memcpy(bytes + 8 * i, &d, 8);
    }
}

namespace {
bool LittleEndianHost() {
    const std::uint32_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}
}  // namespace

void NormalizeWords8(void* buf, std::size_t n, int byteSwap, int wordOrder, int wordKind) {
    auto* bytes = static_cast<unsigned char*>(buf);
    // IEEE words: whole-word loops the compiler vectorises (identity in the host's own layout).
    if (wordKind != 1 && LittleEndianHost()) {
        const bool lowHalfFirst = wordOrder != 0;
        if (byteSwap == 0 && lowHalfFirst) return;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t w;
            std::memcpy(&w, bytes + 8 * i, 8);
            if (byteSwap != 0) w = __builtin_bswap64(w);  // halves reversed and exchanged
            // With wordOrder 0, swapped bytes 3F F0 and six zeros load as 0x000000000000F03F, and
            // the full swap alone gives 0x3FF0000000000000, which is 1.0. With the low half first,
            // that swap also exchanged halves that were in place, so the rotation puts them back.
            if ((byteSwap != 0) == lowHalfFirst) w = (w << 32) | (w >> 32);
            std::memcpy(bytes + 8 * i, &w, 8);
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char* p = bytes + 8 * i;
        if (byteSwap != 0) {
            // Each 4-byte half reversed in its place.
            std::swap(p[0], p[3]);
            std::swap(p[1], p[2]);
            std::swap(p[4], p[7]);
            std::swap(p[5], p[6]);
        }
        std::uint32_t h0, h1;
        std::memcpy(&h0, p, 4);
        std::memcpy(&h1, p + 4, 4);
        // The halves are joined by value, not by memory position, so this step does not depend on
        // the host's byte order.
        const std::uint64_t w = wordOrder == 0 ? (std::uint64_t(h0) << 32) | h1 : (std::uint64_t(h1) << 32) | h0;
        double d;
        if (wordKind == 1) {
            d = CrayWordToDouble(w);
        } else {
            std::memcpy(&d, &w, 8);
        }
        std::memcpy(p, &d, 8);
    }
}

}  // namespace zqextract
