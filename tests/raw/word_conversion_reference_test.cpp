// The block conversions against a word-by-word reference written with plain branches: every
// exponent of both 8-byte layouts, random mantissas, both byte orders, and lengths that leave
// tails outside whole vector steps.
#include "v7plotreader_cxx/raw/word_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace v7raw;

namespace {

uint32_t RefIeee(uint32_t hi, uint32_t lo) {
    if (hi == 0 && lo == 0) return 0;
    uint32_t s = hi & 0x80000000u;
    int32_t e = static_cast<int32_t>((hi >> 20) & 0x7ffu);
    if (e == 0 || e == 0x7ff) return s | (lo & 0x7fffffffu);
    int32_t t = e - 896;
    if (t >= 255) return s | 0x7f7fffffu;
    if (t <= 0) return s;
    return s | (static_cast<uint32_t>(t) << 23) | ((hi & 0xfffffu) << 3) | (lo >> 29);
}

uint32_t RefCray(uint32_t hi, uint32_t lo) {
    if (hi == 0 && lo == 0) return 0;
    uint32_t s = hi & 0x80000000u;
    int32_t e = static_cast<int32_t>((hi >> 16) & 0x7fffu);
    if (e == 0 || e == 0x7fff) return s | (lo & 0x7fffffffu);
    // The coefficient's leading bit is explicit and may be clear: normalise it to bit 47 first.
    uint64_t c = (static_cast<uint64_t>(hi & 0xffffu) << 32) | lo;
    if (c == 0) return s;
    while ((c & (uint64_t(1) << 47)) == 0) {
        c <<= 1;
        --e;
    }
    if (e > 16512) return s | 0x7f7fffffu;
    if (e > 16258) return s | (static_cast<uint32_t>(e - 16258) << 23) | static_cast<uint32_t>((c >> 24) & 0x7fffffu);
    return s;
}

enum Kind { kIeeeHighFirst, kIeeeLowFirst, kCray };

// 8-byte words as machine-order halves in stored order: each exponent of the layout with
// random sign and mantissa, zero halves, and fully random words.
std::vector<uint32_t> Words(Kind kind, std::mt19937& gen) {
    std::vector<uint32_t> w;
    auto push = [&](uint32_t hi, uint32_t lo) {
        if (kind == kIeeeLowFirst) {
            w.push_back(lo);
            w.push_back(hi);
        } else {
            w.push_back(hi);
            w.push_back(lo);
        }
    };
    const int exponentBits = kind == kCray ? 15 : 11;
    const int shift = kind == kCray ? 16 : 20;
    for (uint32_t e = 0; e < (1u << exponentBits); ++e) {
        uint32_t mantissa = gen() & ((1u << shift) - 1);
        push((gen() & 0x80000000u) | (e << shift) | mantissa, gen());
    }
    push(0, 0);
    push(0x80000000u, 0);
    push(0, 1);
    for (int i = 0; i < 1000; ++i) push(gen(), gen());
    return w;
}

}  // namespace

// Runs body once for each vector build the processor has (plain loop, AVX2, AVX-512).
template <class Body>
void AtEveryVectorLevel(Body body) {
    for (int level = 0; level <= 2; ++level) {
        SCOPED_TRACE(testing::Message() << "vector level " << level);
        const int before = LimitVectorLevel(level);
        body();
        LimitVectorLevel(before);
    }
}

TEST(WordConversionReference, BlocksMatchWordByWord) {
    AtEveryVectorLevel([] {
        std::mt19937 gen(7);
        for (Kind kind : {kIeeeHighFirst, kIeeeLowFirst, kCray}) {
            for (bool swapped : {false, true}) {
                const std::vector<uint32_t> words = Words(kind, gen);
                for (std::size_t n :
                     {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(5), words.size() / 2}) {
                    SCOPED_TRACE(testing::Message() << "kind " << kind << " swapped " << swapped << " n " << n);
                    // Stored form: the halves byte-reversed when the family has the other order.
                    std::vector<uint32_t> stored(words.begin(), words.begin() + 2 * n);
                    if (swapped) {
                        for (uint32_t& v : stored) v = ByteReversed(v);
                        SwapHalves8(stored.data(), static_cast<int64_t>(n));
                    }
                    std::vector<uint32_t> out(n + 1, 0xdeadbeefu);
                    if (kind == kCray)
                        CrayToFloat(stored.data(), out.data(), static_cast<int64_t>(n));
                    else
                        IeeeToFloat(stored.data(), out.data(), static_cast<int64_t>(n), kind == kIeeeHighFirst ? 0 : 1);
                    for (std::size_t i = 0; i < n; ++i) {
                        const uint32_t a = words[2 * i], b = words[2 * i + 1];
                        const uint32_t expect = kind == kCray            ? RefCray(a, b)
                                                : kind == kIeeeHighFirst ? RefIeee(a, b)
                                                                         : RefIeee(b, a);
                        ASSERT_EQ(out[i], expect) << "word " << i;
                    }
                    EXPECT_EQ(out[n], 0xdeadbeefu);  // nothing written past the block
                }
            }
        }
    });
}

TEST(WordConversionReference, SwapBytes4EveryLength) {
    AtEveryVectorLevel([] {
        std::mt19937 gen(11);
        for (std::size_t offset : {0, 1, 4, 8, 60})
            for (int64_t n = 0; n <= 70; ++n) {
                std::vector<uint32_t> w(static_cast<std::size_t>(n) + 1);
                for (uint32_t& v : w) v = gen();
                std::vector<uint32_t> expect(w);
                for (int64_t i = 0; i < n; ++i)
                    expect[static_cast<std::size_t>(i)] = ByteReversed(w[static_cast<std::size_t>(i)]);
                // Starts on and off word and cache-line boundaries: blocks read into a caller's buffer
                // need not be aligned.
                std::vector<uint32_t> storage(w.size() + 32);
                unsigned char* base = reinterpret_cast<unsigned char*>(storage.data());
                base += (64 - reinterpret_cast<uintptr_t>(base) % 64) % 64 + offset;
                std::memcpy(base, w.data(), 4 * w.size());
                SwapBytes4(base, n);
                std::vector<uint32_t> got(w.size());
                std::memcpy(got.data(), base, 4 * w.size());
                EXPECT_EQ(got, expect) << "n " << n << " offset " << offset;
            }
    });
}
