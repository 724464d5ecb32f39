#include "v7plotreader_cxx/raw/word_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace v7raw {

namespace {

uint32_t Load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Store32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The block loops below are written once and built up to three times on x86-64: for the
// baseline, for AVX2 and for AVX-512, each taken when the processor has it. The code is
// integer-only, so every build gives the same bits; only the vector width differs.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZQ_X86 1
#define ZQ_WIDE __attribute__((target("avx2")))
// clang keeps 256-bit vectors under an AVX-512 target unless told otherwise; gcc has no such knob.
#if defined(__clang__)
#define ZQ_WIDEST __attribute__((target("avx512f,avx512bw,avx512vl"), min_vector_width(512)))
#else
#define ZQ_WIDEST __attribute__((target("avx512f,avx512bw,avx512vl")))
#endif
int gLevelCap = 2;
bool Wide() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes && gLevelCap >= 1;
}
bool Widest() {
    static const bool yes =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    return yes && gLevelCap >= 2;
}
#else
int gLevelCap = 0;
#define ZQ_X86 0
#define ZQ_WIDE
#define ZQ_WIDEST
bool Wide() { return false; }
bool Widest() { return false; }
#endif

// Swaps whole vectors of words with shifts (the baseline has no byte shuffle); answers how many
// words it did.
template <int kBytes>
inline int64_t SwapVectors(unsigned char* p, int64_t n) {
    typedef uint32_t Lanes __attribute__((vector_size(kBytes)));
    constexpr int64_t kWords = kBytes / 4;
    int64_t i = 0;
    for (; i + kWords <= n; i += kWords, p += kBytes) {
        Lanes v;
        std::memcpy(&v, p, kBytes);
        v = (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
        std::memcpy(p, &v, kBytes);
    }
    return i;
}

#if ZQ_X86
#define ZQ_REVERSE_WORDS_32(b)                                                                                    \
    b + 3, b + 2, b + 1, b + 0, b + 7, b + 6, b + 5, b + 4, b + 11, b + 10, b + 9, b + 8, b + 15, b + 14, b + 13, \
        b + 12, b + 19, b + 18, b + 17, b + 16, b + 23, b + 22, b + 21, b + 20, b + 27, b + 26, b + 25, b + 24,   \
        b + 31, b + 30, b + 29, b + 28
typedef unsigned char Bytes32 __attribute__((vector_size(32)));
typedef unsigned char Bytes64 __attribute__((vector_size(64)));
// One byte shuffle reverses the bytes of every 4-byte word of a vector (Bytes32 or Bytes64).
template <class Bytes>
inline int64_t ShuffleVectors(unsigned char* p, int64_t n) {
    constexpr int kBytes = sizeof(Bytes);
    constexpr int64_t kWords = kBytes / 4;
    int64_t i = 0;
    for (; i + kWords <= n; i += kWords, p += kBytes) {
        Bytes v;
        std::memcpy(&v, p, kBytes);
        if constexpr (kBytes == 32)
            v = __builtin_shufflevector(v, v, ZQ_REVERSE_WORDS_32(0));
        else
            v = __builtin_shufflevector(v, v, ZQ_REVERSE_WORDS_32(0), ZQ_REVERSE_WORDS_32(32));
        std::memcpy(p, &v, kBytes);
    }
    return i;
}
ZQ_WIDE int64_t SwapVectorsWide(unsigned char* p, int64_t n) { return ShuffleVectors<Bytes32>(p, n); }
ZQ_WIDEST int64_t SwapVectorsWidest(unsigned char* p, int64_t n) {
    const int64_t i = ShuffleVectors<Bytes64>(p, n);
    return i + ShuffleVectors<Bytes32>(p + 4 * i, n - i);
}
#undef ZQ_REVERSE_WORDS_32
#else
int64_t SwapVectorsWide(unsigned char* p, int64_t n) { return SwapVectors<16>(p, n); }
int64_t SwapVectorsWidest(unsigned char* p, int64_t n) { return SwapVectorsWide(p, n); }
#endif

}  // namespace

int LimitVectorLevel(int level) {
    const int before = gLevelCap;
    gLevelCap = level;
    return before;
}

void SwapBytes4(void* words, int64_t n) {
    auto* p = static_cast<unsigned char*>(words);
    // Words one by one up to a cache-line boundary, so that no vector store straddles two lines
    // (word-aligned blocks only; any other is taken as it comes).
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    int64_t done = (at & 3) == 0 ? static_cast<int64_t>((64 - (at & 63)) & 63) / 4 : 0;
    done = done < n ? done : n;
    for (int64_t i = 0; i < done; ++i) Store32(p + 4 * i, ByteReversed(Load32(p + 4 * i)));
    unsigned char* rest = p + 4 * done;
    done += Widest() ? SwapVectorsWidest(rest, n - done)
            : Wide() ? SwapVectorsWide(rest, n - done)
                     : SwapVectors<16>(rest, n - done);
    for (int64_t i = done; i < n; ++i) Store32(p + 4 * i, ByteReversed(Load32(p + 4 * i)));
}

void SwapHalves8(void* words, int64_t n) { SwapBytes4(words, 2 * n); }

void SwapWords(void* words, int64_t n, bool eightByte) {
    if (eightByte)
        SwapHalves8(words, n / 2);
    else
        SwapBytes4(words, n);
}


// The IEEE conversion chooses with selects, not branches, so that its loop vectorises. A word
// of two zero halves needs no case of its own: its exponent is zero and so are the bits kept.

namespace {

// A double (as halves) narrowed to float bits: truncated, not rounded; beyond the float range the
// largest float, below its normal range a signed zero.
inline uint32_t NarrowDouble(uint32_t hi, uint32_t lo) {
    const uint32_t s = hi & 0x80000000u;
    const int32_t t = static_cast<int32_t>((hi >> 20) & 0x7ffu) - 896;
    const uint32_t normal = (static_cast<uint32_t>(t) << 23) | ((hi & 0xfffffu) << 3) | (lo >> 29);
    uint32_t m = t >= 255 ? 0x7f7fffffu : normal;
    m = t <= 0 ? 0u : m;
    return s | m;
}

template <int kWordOrder>
inline void IeeeLoop(const unsigned char* src, unsigned char* dst, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t a = Load32(src + 8 * i), b = Load32(src + 8 * i + 4);
        const uint32_t hi = kWordOrder == 0 ? a : b;
        const uint32_t lo = kWordOrder == 0 ? b : a;
        const uint32_t e = (hi >> 20) & 0x7ffu;
        const uint32_t integer = (hi & 0x80000000u) | (lo & 0x7fffffffu);
        Store32(dst + 4 * i, (e == 0 || e == 0x7ff) ? integer : NarrowDouble(hi, lo));
    }
}

template <int kWordOrder>
ZQ_WIDE void IeeeLoopWide(const unsigned char* src, unsigned char* dst, int64_t n) {
    IeeeLoop<kWordOrder>(src, dst, n);
}

template <int kWordOrder>
ZQ_WIDEST void IeeeLoopWidest(const unsigned char* src, unsigned char* dst, int64_t n) {
    IeeeLoop<kWordOrder>(src, dst, n);
}

// Exponent fields 0 and 0x7fff of a Cray word mark an integer (the high half of an 8-byte
// integer is 0 or all ones).
inline bool CrayInteger(uint32_t hi) {
    const uint32_t e = (hi >> 16) & 0x7fffu;
    return e == 0 || e == 0x7fffu;
}

// The double bits of a Cray word that is no integer: value = 0.coefficient x 2^(e - 16384), the
// 48-bit coefficient's leading bit explicit and not necessarily set.
inline uint64_t CrayRealBits(uint64_t w) {
    const uint64_t sign = w & 0x8000000000000000ull;
    const int e = static_cast<int>((w >> 48) & 0x7fff);
    const uint64_t coefficient = w & 0xffffffffffffull;
    if (coefficient == 0) return sign;
    const int shift = __builtin_clzll(coefficient) - 16;  // brings the leading bit to bit 47
    const int biased = e - 16385 - shift + 1023;
    if (biased >= 1 && biased <= 2046)
        return sign | (static_cast<uint64_t>(biased) << 52) | (((coefficient << shift) & 0x7fffffffffffull) << 5);
    // Beyond the double's normal range: infinity, or a subnormal rounded by ldexp.
    const double v = std::ldexp(static_cast<double>(coefficient), e - 16384 - 48);
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return sign | bits;
}

}  // namespace

double CrayWordToDouble(uint64_t w) {
    const uint32_t hi = static_cast<uint32_t>(w >> 32);
    if (CrayInteger(hi)) return static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(w)));
    const uint64_t bits = CrayRealBits(w);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

void CrayWordsToDoubles(void* buf, std::size_t n) {
    auto* bytes = static_cast<unsigned char*>(buf);
    for (std::size_t i = 0; i < n; ++i) {
        uint64_t w;
        std::memcpy(&w, bytes + 8 * i, 8);
        const double d = CrayWordToDouble(w);
        std::memcpy(bytes + 8 * i, &d, 8);
    }
}

void NormalizeWords8(void* buf, std::size_t n, int byteSwap, int wordOrder, int wordKind) {
    if (byteSwap != 0) SwapHalves8(buf, static_cast<int64_t>(n));
    const bool lowHalfFirst = wordOrder != 0;
    // IEEE words in a little-endian host's own layout need nothing more.
    const uint32_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    if (wordKind != 1 && lowHalfFirst && first == 1) return;
    auto* p = static_cast<unsigned char*>(buf);
    for (std::size_t i = 0; i < n; ++i, p += 8) {
        const uint64_t w =
            (static_cast<uint64_t>(Load32(p + (lowHalfFirst ? 4 : 0))) << 32) | Load32(p + (lowHalfFirst ? 0 : 4));
        double d;
        if (wordKind == 1)
            d = CrayWordToDouble(w);
        else
            std::memcpy(&d, &w, 8);
        std::memcpy(p, &d, 8);
    }
}

void CrayToFloat(const void* in, void* out, int64_t n) {
    auto* src = static_cast<const unsigned char*>(in);
    auto* dst = static_cast<unsigned char*>(out);
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t hi = Load32(src + 8 * i), lo = Load32(src + 8 * i + 4);
        uint32_t value;
        if (CrayInteger(hi)) {
            value = (hi & 0x80000000u) | (lo & 0x7fffffffu);
        } else {
            const uint64_t d = CrayRealBits((static_cast<uint64_t>(hi) << 32) | lo);
            value = NarrowDouble(static_cast<uint32_t>(d >> 32), static_cast<uint32_t>(d));
        }
        Store32(dst + 4 * i, value);
    }
}

void IeeeToFloat(const void* in, void* out, int64_t n, int wordOrder) {
    auto* src = static_cast<const unsigned char*>(in);
    auto* dst = static_cast<unsigned char*>(out);
    if (Widest())
        wordOrder == 0 ? IeeeLoopWidest<0>(src, dst, n) : IeeeLoopWidest<1>(src, dst, n);
    else if (Wide())
        wordOrder == 0 ? IeeeLoopWide<0>(src, dst, n) : IeeeLoopWide<1>(src, dst, n);
    else
        wordOrder == 0 ? IeeeLoop<0>(src, dst, n) : IeeeLoop<1>(src, dst, n);
}

void NarrowWords8(void* in, void* out, int64_t n, int byteSwap, int wordOrder, int wordKind) {
    if (byteSwap != 0) SwapHalves8(in, n);
    if (wordKind == 1)
        CrayToFloat(in, out, n);
    else
        IeeeToFloat(in, out, n, wordOrder);
}

int32_t RoundToInt(float x) {
    double d = x;
    double r = d >= 0 ? std::floor(d + 0.5) : -std::floor(0.5 - d);
    // Truncation to 32 bits of a value outside the int range is what the file format implies;
    // do it through int64 so that the conversion itself is defined.
    if (!(r > -9.2e18 && r < 9.2e18)) return r > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(r)));
}

int64_t FloatToIntArray(void* words, int64_t n) {
    auto* p = static_cast<unsigned char*>(words);
    for (int64_t i = 0; i < n; ++i) {
        float f = BitsToFloat(Load32(p + 4 * i));
        Store32(p + 4 * i, static_cast<uint32_t>(RoundToInt(f)));
    }
    return n;
}

int64_t DoubleToInt64Array(void* words, int64_t n) {
    auto* p = static_cast<unsigned char*>(words);
    for (int64_t i = 0; i < n; ++i) {
        double d;
        std::memcpy(&d, p + 8 * i, 8);
        double r = d >= 0 ? std::floor(d + 0.5) : -std::floor(0.5 - d);
        int64_t v;
        if (r >= 9.2233720368547758e18)
            v = INT64_MAX;
        else if (r < -9.2233720368547758e18 || r != r)
            v = r != r ? 0 : INT64_MIN;
        else
            v = static_cast<int64_t>(r);
        std::memcpy(p + 8 * i, &v, 8);
    }
    return n;
}

void DecodeTolvexText(std::string& text, const void* words, int64_t n) {
    auto* p = static_cast<const unsigned char*>(words);
    for (int64_t i = 0; i < n; ++i) {
        char buf[64];
        float f = BitsToFloat(Load32(p + 4 * i));
        int len = std::snprintf(buf, sizeof buf, "%12.5e", static_cast<double>(f));
        char out[4] = {' ', ' ', ' ', ' '};
        if (len == 12) {
            buf[2] = buf[1];
            auto two = [&](int at) { return (buf[at] - '0') * 10 + (buf[at + 1] - '0'); };
            out[0] = static_cast<char>(two(2));
            out[1] = static_cast<char>(two(4));
            out[2] = static_cast<char>(two(6));
            int ex = (buf[10] - '0') * 10 + (buf[11] - '0');
            if (buf[9] == '-') ex = -ex;
            out[3] = static_cast<char>(ex + 65);
        }
        text.append(out, 4);
    }
}

int GetDecimalDigit(int value, int k) {
    for (int i = 0; i < k; ++i) value /= 10;
    return value % 10;
}

int CountFlagBits(int word1, int word2) {
    if (word1 == 0x4000000) return 0;
    return __builtin_popcount(static_cast<uint32_t>(word1) & ~1u) +
           __builtin_popcount(static_cast<uint32_t>(word2) & ~1u);
}

}  // namespace v7raw
