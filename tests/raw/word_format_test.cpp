/*
 * Checks the word-level conversions with hand-picked values: 8-byte IEEE and Cray words to 4-byte
 * floats, byte swaps, rounding to integers, and digit and flag helpers. Small helpers split a
 * value into two 32-bit halves and convert a block of one word, and results are compared as bit
 * patterns, so that integers carried in float words can be checked too. Several functions work in
 * place, and their tests copy the result out with memcpy before reading it as another type.
 */
#include "v7plotreader_cxx/raw/word_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace v7raw;

namespace {

// An 8-byte word as two machine-order halves, high first.
struct Halves {
    // The halves in the order they lie in memory. For word order 1 IeeeHalves puts the low half in
    // first.
    uint32_t first, second;
};

// For example, 1.0 has the bits 0x3ff0000000000000, which gives {0x3ff00000, 0} for order 0 and
// {0, 0x3ff00000} for order 1.
Halves IeeeHalves(double d, int wordOrder) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    uint32_t hi = static_cast<uint32_t>(v >> 32), lo = static_cast<uint32_t>(v);
    return wordOrder == 0 ? Halves{hi, lo} : Halves{lo, hi};
}

uint32_t ConvertIeee(Halves h, int wordOrder) {
    uint32_t out;
    IeeeToFloat(&h, &out, 1, wordOrder);
    return out;
}

uint32_t ConvertCray(Halves h) {
    uint32_t out;
    CrayToFloat(&h, &out, 1);
    return out;
}

}  // namespace

// Values too large for a float become the largest finite float with their sign, not infinity, and
// values too small become zero.
TEST(WordFormat, IeeeToFloatVectors) {
    struct Case {
        double in;
        uint32_t expect;
    } cases[] = {
        {1.0, FloatToBits(1.0f)},
        {-2.5, FloatToBits(-2.5f)},
        {960.0, FloatToBits(960.0f)},
        {1.0e40, 0x7f7fffffu},
        {-1.0e40, 0xff7fffffu},
        {1.0e-50, 0u},
        {0.0, 0u},
        // Truncated, not rounded: the low mantissa bits are dropped.
        {1.0 + std::ldexp(1.0, -30), FloatToBits(1.0f)},
    };
    for (int order = 0; order < 2; ++order)
        for (const Case& c : cases)
            EXPECT_EQ(ConvertIeee(IeeeHalves(c.in, order), order), c.expect) << c.in << " order " << order;
}

// An integer stored in 8 bytes has a high half of all zeros or all ones, so its exponent field is
// all zeros or all ones as well. Both conversions must then hand on the low bits with the sign
// instead of scaling: -1 stays 0xffffffff and 5 stays 5. This holds for values that fit in 32
// bits.
TEST(WordFormat, EightByteIntegersPassThroughBothConversions) {
    for (int64_t v : {int64_t(-1), int64_t(5), int64_t(0), int64_t(-123456), int64_t(2000000000)}) {
        Halves h{static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32), static_cast<uint32_t>(v)};
        EXPECT_EQ(static_cast<int32_t>(ConvertIeee(h, 0)), static_cast<int32_t>(v));
        EXPECT_EQ(static_cast<int32_t>(ConvertCray(h)), static_cast<int32_t>(v));
        Halves swapped{h.second, h.first};
        EXPECT_EQ(static_cast<int32_t>(ConvertIeee(swapped, 1)), static_cast<int32_t>(v));
    }
}

TEST(WordFormat, CrayToFloatVectors) {
    // 0.5 * 2^(e - 16384): 1.0 is exponent 16385 with the leading mantissa bit.
    EXPECT_EQ(ConvertCray({0x40018000u, 0u}), FloatToBits(1.0f));
    EXPECT_EQ(ConvertCray({0xC0018000u, 0u}), FloatToBits(-1.0f));
    // Exponent 0x400A is 16394, ten above 16384, and the coefficient 0xF000 is 0.9375, so the
    // value is 0.9375 * 1024 = 960.
    EXPECT_EQ(ConvertCray({0x400AF000u, 0u}), FloatToBits(960.0f));
    EXPECT_EQ(ConvertCray({0x7000F000u, 0u}), 0x7f7fffffu);  // exponent above 16512
    EXPECT_EQ(ConvertCray({0x3000F000u, 0u}), 0u);           // exponent too small: zero
    EXPECT_EQ(ConvertCray({0u, 0u}), 0u);
}

// Planted Cray words and their values, whether or not the coefficient's explicit leading bit is
// set: both conversions decode them alike, the 4-byte one truncating to a float.
TEST(WordFormat, CrayWordsOfEveryCoefficientGiveTheirValues) {
    // One Cray word with its exact value as a double and the float expected after the low bits are
    // cut. In the third case the added 2^-40 survives in the double but lies below a float's 23
    // mantissa bits.
    struct Case {
        uint64_t word;
        double value;
        float truncated;
    } const cases[] = {
        {0x4001800000000000ull, 1.0, 1.0f},
        {0xC002C00000000000ull, -3.0, -3.0f},
        {0x4001800000000080ull, 1.0 + std::ldexp(1.0, -40), 1.0f},
        // Coefficients whose leading bit is clear: 0.25 x 2, 0.125 x 8, 2^-48 x 2^48, 0 x 2.
        {0x4001400000000000ull, 0.5, 0.5f},
        {0x4003200000000000ull, 1.0, 1.0f},
        {0xC030000000000001ull, -1.0, -1.0f},
        {0x4001000000000000ull, 0.0, 0.0f},
        // Normalised below the float range, and a value that needs normalising to reach it.
        {0x3F7F800000000000ull, std::ldexp(1.0, -130), 0.0f},
        {0x3FB0000000000001ull, std::ldexp(1.0, -128), 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        // Exact comparison is right here, since a double's 53 bits hold the whole 48-bit
        // coefficient.
        EXPECT_EQ(CrayWordToDouble(c.word), c.value);
        const Halves h{static_cast<uint32_t>(c.word >> 32), static_cast<uint32_t>(c.word)};
        EXPECT_EQ(ConvertCray(h), FloatToBits(c.truncated));
    }
}

// The calls build on each other's results. SwapBytes4 counts 4-byte words and SwapHalves8 counts
// 8-byte words, so 2 and 1 cover the same array.
TEST(WordFormat, Swaps) {
    uint32_t w[2] = {0x11223344u, 0xAABBCCDDu};
    SwapBytes4(w, 2);
    EXPECT_EQ(w[0], 0x44332211u);
    EXPECT_EQ(w[1], 0xDDCCBBAAu);
    SwapHalves8(w, 1);  // the halves keep their places
    EXPECT_EQ(w[0], 0x11223344u);
    EXPECT_EQ(w[1], 0xAABBCCDDu);
    SwapWords(w, 2, true);
    EXPECT_EQ(w[0], 0x44332211u);
    EXPECT_EQ(w[1], 0xDDCCBBAAu);
}

TEST(WordFormat, Rounding) {
    // Halves round away from zero on both sides, unlike the round-half-to-even of the default
    // floating-point mode.
    EXPECT_EQ(RoundToInt(2.5f), 3);
    EXPECT_EQ(RoundToInt(-2.5f), -3);
    EXPECT_EQ(RoundToInt(2.4999f), 2);
    EXPECT_EQ(RoundToInt(1e30f), INT32_MAX);  // no undefined conversion on huge values
    float f[3] = {1.5f, -0.4f, 7.0f};
    // Converts in place and returns the count; afterwards the array holds integer bits, which is
    // why they are copied out below.
    EXPECT_EQ(FloatToIntArray(f, 3), 3);
    int32_t i[3];
    std::memcpy(i, f, sizeof i);
    EXPECT_EQ(i[0], 2);
    EXPECT_EQ(i[1], 0);
    EXPECT_EQ(i[2], 7);
}

TEST(WordFormat, DoubleToInt64KeepsIntegerBitsAbove2To24) {
    // 16777217 is 2^24 + 1, the first integer a float can't hold, so a detour through float would
    // change it.
    double d[4] = {16777217.0, 9007199254740993.0 - 1.0, -2.5, 123456789012.4};
    DoubleToInt64Array(d, 4);
    int64_t v[4];
    std::memcpy(v, d, sizeof v);
    EXPECT_EQ(v[0], 16777217);
    EXPECT_EQ(v[1], 9007199254740992LL);
    EXPECT_EQ(v[2], -3);
    EXPECT_EQ(v[3], 123456789012LL);
}

TEST(WordFormat, TolvexTextDecoding) {
    float f = 6566.67f;
    std::string text;
    DecodeTolvexText(text, &f, 1);
    EXPECT_EQ(text, "ABCD");
}

TEST(WordFormat, DigitsAndFlagBits) {
    // Position 0 is the last digit, so position 2 of 12345 is 3. A negative number gives a
    // negative digit.
    EXPECT_EQ(GetDecimalDigit(12345, 2), 3);
    EXPECT_EQ(GetDecimalDigit(-12345, 0), -5);
    EXPECT_EQ(GetDecimalDigit(1000, 3), 1);
    // Not a plain bit count: here neither bit 26 of the first word nor the low three bits of the
    // second add to the result. In the third call, bits 1 and 2 of the first word and the top bit
    // of the second make 3.
    EXPECT_EQ(CountFlagBits(0x4000000, 7), 0);
    EXPECT_EQ(CountFlagBits(3, 1), 1);
    EXPECT_EQ(CountFlagBits(0x6, 0x80000000), 3);
}
