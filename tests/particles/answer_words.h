/*
 * Cuts the raw bytes of an answer into words and widens each one, so that tests can check families
 * of either word size against the same vectors.
 */
#pragma once
// The words of an answer as numbers: 4-byte words (single precision) or 8-byte words.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fixtures/answer_probe.h"

namespace zqparticles {

template <class Narrow, class Wide, class Out>
std::vector<Out> Words(const zqtest::Answer& a, bool wide) {
    std::vector<Out> out;
    const std::size_t w = wide ? 8 : 4;
    // Bytes at the end that do not fill a word are dropped: 10 bytes at 4 a word give 2 words.
    for (std::size_t i = 0; i + w <= a.bytes.size(); i += w) {
        if (wide) {
            Wide v;
            std::memcpy(&v, &a.bytes[i], 8);
            out.push_back(static_cast<Out>(v));
        } else {
            Narrow v;
            std::memcpy(&v, &a.bytes[i], 4);
            out.push_back(static_cast<Out>(v));
        }
    }
    return out;
}

inline std::vector<std::int64_t> IntWords(const zqtest::Answer& a, bool wide) {
    return Words<std::int32_t, std::int64_t, std::int64_t>(a, wide);
}
inline std::vector<double> RealWords(const zqtest::Answer& a, bool wide) {
    return Words<float, double, double>(a, wide);
}

}  // namespace zqparticles
