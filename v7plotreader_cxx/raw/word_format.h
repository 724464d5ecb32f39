#pragma once
// Conversions between the word layouts a plot database family may use and the reader's working
// form: 4-byte words in the machine's byte order. The conversions work on bit fields, so integers
// and floats pass through the same code.

#include <cstddef>
#include <cstdint>
#include <string>

namespace v7raw {

// Caps the vector build the block conversions may choose (0 plain, 1 AVX2, 2 AVX-512; the
// processor still has to have it); answers the cap before. For tests that cover every build.
int LimitVectorLevel(int level);

// Reverses the 4 bytes of each of n 4-byte words.
void SwapBytes4(void* words, int64_t n);
// Reverses the bytes within each 4-byte half of n 8-byte words; the halves keep their places.
void SwapHalves8(void* words, int64_t n);
// SwapHalves8 on n / 2 8-byte words when eightByte is set, else SwapBytes4 on n words.
void SwapWords(void* words, int64_t n, bool eightByte);

// n 8-byte Cray words (halves in machine order, high half first) to n 4-byte IEEE floats: the
// value of CrayWordToDouble narrowed as IeeeToFloat narrows, an integer word's low 32 bits kept.
void CrayToFloat(const void* in, void* out, int64_t n);
// One Cray word (as a machine integer) to the double of its exact value: 0.coefficient x
// 2^(e - 16384), the 48-bit coefficient's leading bit explicit. An integer word (exponent field 0
// or 0x7fff) gives the value of its low 32 bits.
double CrayWordToDouble(uint64_t w);
// n Cray words already in machine order rebuilt as IEEE doubles in place.
void CrayWordsToDoubles(void* buf, std::size_t n);
// Converts n 8-byte words read unconverted from a family of 8-byte words into machine doubles in
// place. byteSwap and wordOrder describe the file as detected (a non-zero byteSwap reverses the
// bytes of each 4-byte half, wordOrder 1 puts the low half first); wordKind 1 marks Cray words,
// which are rebuilt as IEEE doubles.
void NormalizeWords8(void* buf, std::size_t n, int byteSwap, int wordOrder, int wordKind);
// n 8-byte IEEE doubles to n 4-byte floats; wordOrder 0: first half is the high half.
void IeeeToFloat(const void* in, void* out, int64_t n, int wordOrder);
// n 8-byte words as a family of 8-byte words stores them to the n 4-byte words the reads hand
// over (CrayToFloat or IeeeToFloat, as wordKind says); a non-zero byteSwap first reverses the
// bytes of each half of `in`, in place.
void NarrowWords8(void* in, void* out, int64_t n, int byteSwap, int wordOrder, int wordKind);

// Halves go away from zero; the result is truncated to 32 bits.
int32_t RoundToInt(float x);
// Each 4-byte float replaced by RoundToInt of it; answers n.
int64_t FloatToIntArray(void* words, int64_t n);
// Each 8-byte double replaced by its rounded value as a 64-bit integer; answers n.
int64_t DoubleToInt64Array(void* words, int64_t n);

// The title text of the integers-as-floats variant: 4 characters per word. Appends 4n characters.
void DecodeTolvexText(std::string& text, const void* words, int64_t n);

// Decimal digit k of value (with the value's sign).
int GetDecimalDigit(int value, int k);
// Set bits among bits 1..31 of both words; 0 for the multisolver marker in word1.
int CountFlagBits(int word1, int word2);

// Bit helpers used by the detection and the builders.
inline uint32_t ByteReversed(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}
inline float BitsToFloat(uint32_t v) {
    float f;
    static_assert(sizeof f == 4, "float must be 4 bytes");
    __builtin_memcpy(&f, &v, 4);
    return f;
}
inline uint32_t FloatToBits(float f) {
    uint32_t v;
    __builtin_memcpy(&v, &f, 4);
    return v;
}

}  // namespace v7raw
