/*
 * Turns stored array elements into host-order elements of a requested size. Selection runs first:
 * it rejects a real/integer mix, maps both sizes to table indexes and hands back a plain function
 * pointer, or null when there is no loop to run. The caller then runs that pointer on its own
 * buffers. Integer loops sit in two constant tables, signed and unsigned, built from templates;
 * real loops are picked case by case. The integer loops carry each value as 64 raw bits, so range
 * checks work on bits whatever the sizes are.
 */
#include "zqda/zqda_convert.h"

#include <cstdio>
#include <cstring>

#include "zqda/zqda_model.h"

namespace zqda {
namespace {

// One element of S bytes, read in host order; `Swap` when the member's order is the opposite.
template <int S, bool Swap>
inline std::uint64_t LoadBits(const unsigned char* p) {
    unsigned char b[8];
    // Swapping here leaves the rest working in host order: on a little-endian host the stored
    // bytes 12 34 (hex) of a big-endian member become 34 12 and load as 0x1234. The buffer holds 8
    // bytes for every S because the copies of all widths are compiled into each instance.
    for (int i = 0; i < S; ++i) b[i] = Swap ? p[S - 1 - i] : p[i];
    if (S == 1) return b[0];
    if (S == 2) {
        std::uint16_t v;
        std::memcpy(&v, b, 2);
        return v;
    }
    if (S == 4) {
        std::uint32_t v;
        std::memcpy(&v, b, 4);
        return v;
    }
    std::uint64_t v;
    std::memcpy(&v, b, 8);
    return v;
}

// Keeps the low D bytes and drops the rest without a check, so the caller must have brought the
// value into range first. The copies allow an unaligned destination.
template <int D>
inline void StoreBits(unsigned char* p, std::uint64_t v) {
    if (D == 1) {
        p[0] = static_cast<unsigned char>(v);
        return;
    }
    if (D == 2) {
        std::uint16_t w = static_cast<std::uint16_t>(v);
        std::memcpy(p, &w, 2);
        return;
    }
    if (D == 4) {
        std::uint32_t w = static_cast<std::uint32_t>(v);
        std::memcpy(p, &w, 4);
        return;
    }
    std::memcpy(p, &v, 8);
}

// Eight bytes need their own case, since shifting a 64-bit value by 64 is undefined. Mask(2) is
// 0xFFFF.
constexpr std::uint64_t Mask(int bytes) { return bytes >= 8 ? ~0ull : ((1ull << (8 * bytes)) - 1); }

// Integer conversion from S to D bytes. Widening sign- or zero-extends; narrowing saturates
// (signed pair) or clamps to all ones (either side unsigned); equal sizes only reorder.
template <int S, int D, bool Signed, bool Swap>
void IntConvert(const void* source, void* destination, int count) {
    const unsigned char* src = static_cast<const unsigned char*>(source);
    unsigned char* dst = static_cast<unsigned char*>(destination);
    for (int i = 0; i < count; ++i, src += S, dst += D) {
        std::uint64_t v = LoadBits<S, Swap>(src);
        if (D > S) {
            // Copies the sign bit into all higher bits: the signed byte 0xFE becomes
            // 0xFFFFFFFFFFFFFFFE, still -2 at any wider size. Unsigned values already have zeros
            // there from the load.
            if (Signed && S < 8 && (v >> (8 * S - 1)) & 1) v |= ~Mask(S);
        } else if (D < S) {
            const std::uint64_t dropped = (v & Mask(S)) >> (8 * D);
            if (Signed) {
                const bool negative = (v >> (8 * S - 1)) & 1;
                const bool topKept = (v >> (8 * D - 1)) & 1;
                const std::uint64_t fill = Mask(S - D) * (negative ? 1 : 0);
                // A signed value fits when the dropped bytes merely repeat its sign and the top
                // kept bit agrees with it. From 2 bytes to 1, 200 is 0x00C8: the dropped byte is
                // 0, but the top kept bit is 1, so the result is 127. Likewise -200 (0xFF38)
                // becomes -128.
                if (dropped != fill || topKept != negative) {
                    v = negative ? (1ull << (8 * D - 1)) : (Mask(D) >> 1);
                }
            } else if (dropped != 0) {
                // Going from 2 bytes to 1, 300 (0x012C) leaves 1 in the dropped byte and becomes
                // 255.
                v = Mask(D);
            }
        }
        StoreBits<D>(dst, v);
    }
}

// Moves bytes without interpreting them, so it serves integers and reals alike. Source and
// destination must be distinct, as an element reversed onto itself would overwrite bytes still to
// be read.
template <int S>
void Reverse(const void* source, void* destination, int count) {
    const unsigned char* src = static_cast<const unsigned char*>(source);
    unsigned char* dst = static_cast<unsigned char*>(destination);
    for (int i = 0; i < count; ++i, src += S, dst += S)
        for (int k = 0; k < S; ++k) dst[k] = src[S - 1 - k];
}

template <typename From, typename To, bool Swap>
void RealConvert(const void* source, void* destination, int count) {
    const unsigned char* src = static_cast<const unsigned char*>(source);
    unsigned char* dst = static_cast<unsigned char*>(destination);
    for (int i = 0; i < count; ++i, src += sizeof(From), dst += sizeof(To)) {
        const std::uint64_t bits = LoadBits<sizeof(From), Swap>(src);
        From f;
        std::memcpy(&f, &bits, sizeof(From));  // little-endian host: low bytes first
        // Narrowing to float rounds, and under IEEE arithmetic a value far beyond float range,
        // such as 1e300, becomes infinity; there is no clamping as for integers.
        const To t = static_cast<To>(f);
        std::memcpy(dst, &t, sizeof(To));
    }
}

// R*4 to R*8 in machine order, the common converting read: 8 floats a step. Built for AVX-512
// and AVX2 beside the baseline and chosen at run time; widening is exact, so every build gives the
// same bits as the element loop above.
typedef float Floats2 __attribute__((vector_size(8)));
typedef double Doubles2 __attribute__((vector_size(16)));
typedef float Floats4 __attribute__((vector_size(16)));
typedef double Doubles4 __attribute__((vector_size(32)));
typedef float Floats8 __attribute__((vector_size(32)));
typedef double Doubles8 __attribute__((vector_size(64)));

// Converts whole vectors only and returns how many elements that covered; the caller must finish
// the rest. With 8 floats a step, a count of 13 returns 8 and leaves 5.
template <class Floats, class Doubles>
inline int WidenSteps(const unsigned char* src, unsigned char* dst, int count) {
    constexpr int kFloats = sizeof(Floats) / 4;
    int i = 0;
    for (; i + kFloats <= count; i += kFloats) {
        Floats f;
        std::memcpy(&f, src + 4 * static_cast<std::size_t>(i), sizeof f);
        const Doubles d = __builtin_convertvector(f, Doubles);
        std::memcpy(dst + 8 * static_cast<std::size_t>(i), &d, sizeof d);
    }
    return i;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#if defined(__clang__)
__attribute__((target("avx512f"), min_vector_width(512)))
#else
__attribute__((target("avx512f")))
#endif
int WidenWidest(const unsigned char* src, unsigned char* dst, int count) {
    return WidenSteps<Floats8, Doubles8>(src, dst, count);
}
__attribute__((target("avx2"))) int WidenWide(const unsigned char* src, unsigned char* dst, int count) {
    return WidenSteps<Floats4, Doubles4>(src, dst, count);
}
int WidenVectors(const unsigned char* src, unsigned char* dst, int count) {
    // Tested once, on the first call, and kept. The two wide builds may run only behind this
    // check, because a processor without those instructions would stop on them.
    static const int level = __builtin_cpu_supports("avx512f") ? 2 : __builtin_cpu_supports("avx2") ? 1 : 0;
    return level == 2   ? WidenWidest(src, dst, count)
           : level == 1 ? WidenWide(src, dst, count)
                        : WidenSteps<Floats2, Doubles2>(src, dst, count);
}
#else
int WidenVectors(const unsigned char* src, unsigned char* dst, int count) {
    return WidenSteps<Floats2, Doubles2>(src, dst, count);
}
#endif

}  // namespace

// In-place widening holds because a step ending at element e stores up to byte 8e, while the next
// unread float starts at byte 4 * count + 4e or later, and e never exceeds count. Running back to
// front or storing before loading would break this.
void WidenFloats(const void* source, void* destination, int count) {
    const unsigned char* src = static_cast<const unsigned char*>(source);
    unsigned char* dst = static_cast<unsigned char*>(destination);
    // Element by element, front to back, up to a cache-line boundary of the output, so that no
    // vector store straddles two lines. Each step reads its floats before it stores: with the
    // floats 4 * count bytes or more ahead, no store reaches a float not yet read.
    auto widenOne = [&](int i) {
        float f;
        std::memcpy(&f, src + 4 * static_cast<std::size_t>(i), 4);
        const double d = f;
        std::memcpy(dst + 8 * static_cast<std::size_t>(i), &d, 8);
    };
    // With the output 40 bytes into a line, 24 bytes remain, so 3 doubles go first. The outer
    // remainder turns a full 64 into 0 when the output is already aligned.
    int head = static_cast<int>(((64 - reinterpret_cast<std::uintptr_t>(dst) % 64) % 64) / 8);
    head = head < count ? head : count;
    int done = 0;
    for (; done < head; ++done) widenOne(done);
    done +=
        WidenVectors(src + 4 * static_cast<std::size_t>(done), dst + 8 * static_cast<std::size_t>(done), count - done);
    for (; done < count; ++done) widenOne(done);
}

namespace {

// Sizes without a table row give -1, which must be tested before indexing.
constexpr int SizeIndex(int size) { return size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : size == 8 ? 3 : -1; }

// [source size][requested size][opposite order] for one integer class.
template <bool Signed>
struct IntTable {
    ZQDAConvertFunc f[4][4][2];
};

template <bool Signed, int S, int D>
constexpr void Fill(IntTable<Signed>& t) {
    constexpr int si = SizeIndex(S), di = SizeIndex(D);
    if (S == D) {
        t.f[si][di][0] = nullptr;
        t.f[si][di][1] = S == 1 ? nullptr : &Reverse<S>;
    } else {
        t.f[si][di][0] = &IntConvert<S, D, Signed, false>;
        // A one-byte source has no order: its widenings serve both columns.
        t.f[si][di][1] = S == 1 ? &IntConvert<S, D, Signed, false> : &IntConvert<S, D, Signed, true>;
    }
}

// All 16 size pairs must be filled: one left out would stay null and read as bytes that need no
// conversion.
template <bool Signed>
constexpr IntTable<Signed> MakeIntTable() {
    IntTable<Signed> t{};
    Fill<Signed, 1, 1>(t);
    Fill<Signed, 1, 2>(t);
    Fill<Signed, 1, 4>(t);
    Fill<Signed, 1, 8>(t);
    Fill<Signed, 2, 1>(t);
    Fill<Signed, 2, 2>(t);
    Fill<Signed, 2, 4>(t);
    Fill<Signed, 2, 8>(t);
    Fill<Signed, 4, 1>(t);
    Fill<Signed, 4, 2>(t);
    Fill<Signed, 4, 4>(t);
    Fill<Signed, 4, 8>(t);
    Fill<Signed, 8, 1>(t);
    Fill<Signed, 8, 2>(t);
    Fill<Signed, 8, 4>(t);
    Fill<Signed, 8, 8>(t);
    return t;
}

const IntTable<true> kSigned = MakeIntTable<true>();
const IntTable<false> kUnsigned = MakeIntTable<false>();

// Null comes back for equal sizes in host order and also for a pair with no real converter.
ZQDAConvertFunc SelectReal(int storedSize, int requestedSize, bool opposite) {
    if (storedSize == 4 && requestedSize == 4) return opposite ? &Reverse<4> : nullptr;
    if (storedSize == 8 && requestedSize == 8) return opposite ? &Reverse<8> : nullptr;
    if (storedSize == 4 && requestedSize == 8) return opposite ? &RealConvert<float, double, true> : &zqda::WidenFloats;
    if (storedSize == 8 && requestedSize == 4)
        return opposite ? &RealConvert<double, float, true> : &RealConvert<double, float, false>;
    return nullptr;
}

}  // namespace

ZQDAConvertFunc SelectConverter(char storedClass, int storedSize, char requestedClass, int requestedSize,
                                int memberOrder, int* error) {
    if (error) *error = 0;
    // Every class other than 'R' counts as integer here. This mismatch is the one case that sets
    // the error to 1; unsupported sizes return null with it left at 0.
    if ((storedClass == 'R') != (requestedClass == 'R')) {
        std::fputs("IOLIB Error: cannot convert between real and integer types\n", stdout);
        std::fflush(stdout);
        if (error) *error = 1;
        return nullptr;
    }
    const bool opposite = memberOrder != kHostByteOrder;
    const int si = SizeIndex(storedSize), di = SizeIndex(requestedSize);
    if (si < 0 || di < 0) return nullptr;
    // One unsigned side is enough to choose the unsigned loops, so a stored signed byte -1 read as
    // a 4-byte unsigned value gives 255.
    if (storedClass == 'U' || requestedClass == 'U') return kUnsigned.f[si][di][opposite];
    if (requestedClass == 'I') return kSigned.f[si][di][opposite];
    return SelectReal(storedSize, requestedSize, opposite);
}

}  // namespace zqda

ZQDAConvertFunc zqda_convert_select(const ZQDAFamilyMember* member, const ZQDAType* stored, const ZQDAType* requested,
                                    int* error) {
    if (error) *error = 0;
    // A null argument gives null with the error left at 0, the same answer as for bytes that need
    // no conversion.
    if (!member || !stored || !requested) return nullptr;
    return zqda::SelectConverter(stored->name[0], stored->size, requested->name[0], requested->size, member->byteOrder,
                                 error);
}
