#include "v7plotreader_cxx/raw/word_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace v7raw {

namespace {

uint32_t Load32(const unsigned char* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Store32(unsigned char* p, uint32_t v) { std::memcpy(p, &v, 4); }

}  // namespace

void SwapBytes4(void* words, int64_t n)
{
    auto* p = static_cast<unsigned char*>(words);
    for (int64_t i = 0; i < n; ++i, p += 4)
        Store32(p, ByteReversed(Load32(p)));
}

void SwapHalves8(void* words, int64_t n) { SwapBytes4(words, 2 * n); }

void SwapWords(void* words, int64_t n, bool eightByte)
{
    if (eightByte)
        SwapHalves8(words, n / 2);
    else
        SwapBytes4(words, n);
}

void SwapBytes8(void* words, int64_t n)
{
    auto* p = static_cast<unsigned char*>(words);
    for (int64_t i = 0; i < n; ++i, p += 8) {
        uint32_t a = Load32(p), b = Load32(p + 4);
        Store32(p, ByteReversed(b));
        Store32(p + 4, ByteReversed(a));
    }
}

void CrayToFloat(const void* in, void* out, int64_t n)
{
    auto* src = static_cast<const unsigned char*>(in);
    auto* dst = static_cast<unsigned char*>(out);
    for (int64_t i = 0; i < n; ++i) {
        uint32_t hi = Load32(src + 8 * i), lo = Load32(src + 8 * i + 4);
        uint32_t r;
        if (hi == 0 && lo == 0) {
            r = 0;
        } else {
            uint32_t s = hi & 0x80000000u;
            uint32_t e = (hi >> 16) & 0x7fffu;
            if (e == 0 || e == 0x7fff)
                r = s | (lo & 0x7fffffffu);
            else if (e > 16512)
                r = s | 0x7f7fffffu;
            else if (e > 16258)
                r = s | ((e - 16258) << 23) | ((hi & 0x7fffu) << 8) | (lo >> 24);
            else
                r = s;
        }
        Store32(dst + 4 * i, r);
    }
}

void IeeeToFloat(const void* in, void* out, int64_t n, int wordOrder)
{
    auto* src = static_cast<const unsigned char*>(in);
    auto* dst = static_cast<unsigned char*>(out);
    for (int64_t i = 0; i < n; ++i) {
        uint32_t a = Load32(src + 8 * i), b = Load32(src + 8 * i + 4);
        uint32_t hi = wordOrder == 0 ? a : b;
        uint32_t lo = wordOrder == 0 ? b : a;
        uint32_t r;
        if (hi == 0 && lo == 0) {
            r = 0;
        } else {
            uint32_t s = hi & 0x80000000u;
            int32_t e = static_cast<int32_t>((hi >> 20) & 0x7ffu);
            if (e == 0 || e == 0x7ff) {
                r = s | (lo & 0x7fffffffu);
            } else {
                int32_t t = e - 896;
                if (t >= 255)
                    r = s | 0x7f7fffffu;
                else if (t <= 0)
                    r = s;
                else
                    r = s | (static_cast<uint32_t>(t) << 23) | ((hi & 0xfffffu) << 3) | (lo >> 29);
            }
        }
        Store32(dst + 4 * i, r);
    }
}

int32_t RoundToInt(float x)
{
    double d = x;
    double r = d >= 0 ? std::floor(d + 0.5) : -std::floor(0.5 - d);
    // Truncation to 32 bits of a value outside the int range is what the file format implies;
    // do it through int64 so that the conversion itself is defined.
    if (!(r > -9.2e18 && r < 9.2e18))
        return r > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(r)));
}

int64_t FloatToIntArray(void* words, int64_t n)
{
    auto* p = static_cast<unsigned char*>(words);
    for (int64_t i = 0; i < n; ++i) {
        float f = BitsToFloat(Load32(p + 4 * i));
        Store32(p + 4 * i, static_cast<uint32_t>(RoundToInt(f)));
    }
    return n;
}

int64_t DoubleToInt64Array(void* words, int64_t n)
{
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

void DecodeTolvexText(std::string& text, const void* words, int64_t n)
{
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
            if (buf[9] == '-')
                ex = -ex;
            out[3] = static_cast<char>(ex + 65);
        }
        text.append(out, 4);
    }
}

int GetDecimalDigit(int value, int k)
{
    for (int i = 0; i < k; ++i)
        value /= 10;
    return value % 10;
}

int CountFlagBits(int word1, int word2)
{
    if (word1 == 0x4000000)
        return 0;
    return __builtin_popcount(static_cast<uint32_t>(word1) & ~1u) +
           __builtin_popcount(static_cast<uint32_t>(word2) & ~1u);
}

}  // namespace v7raw
