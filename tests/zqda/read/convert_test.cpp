// The element converters: widening, narrowing, byte order and the real/integer refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "zqda/zqda_convert.h"

namespace {

using zqda::SelectConverter;

// Gives the value's bytes in host order, or mirrored to imitate a member written on a machine of
// the other byte order.
template <class T>
std::vector<unsigned char> Bytes(T v, bool reversed) {
    std::vector<unsigned char> b(sizeof(T));
    std::memcpy(b.data(), &v, sizeof(T));
    if (reversed) std::reverse(b.begin(), b.end());
    return b;
}

// Converts one element of type S (stored in the given order) into D through the selector.
template <class S, class D>
D Convert(char sc, char dc, S value, int order = zqda::kHostByteOrder) {
    // Starts at -1 so that the check below proves the selector wrote 0 itself.
    int err = -1;
    ZQDAConvertFunc f = SelectConverter(sc, sizeof(S), dc, sizeof(D), order, &err);
    EXPECT_EQ(err, 0);
    std::vector<unsigned char> src = Bytes(value, order != zqda::kHostByteOrder);
    D out{};
    // A null converter with err 0 means the bytes can be copied as they are; the copy takes the
    // smaller size so that neither buffer is overrun.
    if (f) {
        f(src.data(), &out, 1);
    } else {
        std::memcpy(&out, src.data(), sizeof(D) < sizeof(S) ? sizeof(D) : sizeof(S));
    }
    return out;
}

TEST(ZqdaConvert, FormatExamples) {
    // The two orders are numbered 0 and 1, so subtracting from 1 gives the one the host does not
    // use.
    const int big = 1 - zqda::kHostByteOrder;
    EXPECT_EQ((Convert<std::int32_t, std::int64_t>('I', 'I', -5, big)), -5);
    // Signed narrowing stops at the nearest limit: 3000000000 does not fit into 32 bits and
    // becomes 2147483647.
    EXPECT_EQ((Convert<std::int64_t, std::int32_t>('I', 'I', 3000000000LL)), 2147483647);
    EXPECT_EQ((Convert<std::int64_t, std::int32_t>('I', 'I', -3000000000LL)), -2147483647 - 1);
    EXPECT_EQ((Convert<std::int16_t, std::int8_t>('I', 'I', 300)), 127);
    // From signed to unsigned the source bits are read as unsigned in their own width, so a 16-bit
    // -1 widens to 65535 and not to 4294967295.
    EXPECT_EQ((Convert<std::int16_t, std::uint32_t>('I', 'U', -1)), 65535u);
    EXPECT_EQ((Convert<std::int32_t, std::uint16_t>('I', 'U', -1)), 65535u);
    EXPECT_EQ((Convert<std::int32_t, std::uint32_t>('I', 'U', -1)), 4294967295u);
    // The low 32 bits of this value are zero, so plain cutting would give 0 instead of the upper
    // limit.
    EXPECT_EQ((Convert<std::uint64_t, std::uint32_t>('U', 'U', 1ull << 40)), 4294967295u);
    // From unsigned to signed the low byte is kept without a limit: 200 - 256 is -56.
    EXPECT_EQ((Convert<std::uint16_t, std::int8_t>('U', 'I', 200)), -56);
    EXPECT_TRUE(std::isinf((Convert<double, float>('R', 'R', 1e300))));
    // Widening keeps the float's exact value, which is not the double 0.1, so the expectation goes
    // through the same float.
    EXPECT_EQ((Convert<float, double>('R', 'R', 0.1f, big)), static_cast<double>(0.1f));
}

TEST(ZqdaConvert, SignedNarrowingSaturatesAtEveryWidth) {
    // One input with its expected result in 1, 2 and 4 bytes. For example 40000 becomes 127, then
    // 32767, and passes unchanged in 4 bytes.
    struct Case {
        std::int64_t in;
        std::int64_t to1, to2, to4;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {-1, -1, -1, -1},
        {127, 127, 127, 127},
        {128, 127, 128, 128},
        {-129, -128, -129, -129},
        {40000, 127, 32767, 40000},
        {-40000, -128, -32768, -40000},
        {INT64_MIN, -128, -32768, INT32_MIN},
        {INT64_MAX, 127, 32767, INT32_MAX},
        {0x100000001LL, 127, 32767, INT32_MAX},  // low bits alone would read as 1
    };
    for (const Case& c : cases) {
        // One of the two orders is foreign to the host, so limiting is checked both with and
        // without a byte swap; limiting before the swap would judge the wrong number.
        for (int order : {0, 1}) {
            EXPECT_EQ((Convert<std::int64_t, std::int8_t>('I', 'I', c.in, order)), c.to1) << c.in;
            EXPECT_EQ((Convert<std::int64_t, std::int16_t>('I', 'I', c.in, order)), c.to2) << c.in;
            EXPECT_EQ((Convert<std::int64_t, std::int32_t>('I', 'I', c.in, order)), c.to4) << c.in;
        }
    }
}

TEST(ZqdaConvert, WideningAndReorderingKeepValues) {
    for (int order : {0, 1}) {
        EXPECT_EQ((Convert<std::int8_t, std::int64_t>('I', 'I', -7, order)), -7);
        EXPECT_EQ((Convert<std::uint8_t, std::uint16_t>('U', 'U', 250, order)), 250);
        EXPECT_EQ((Convert<std::int16_t, std::int32_t>('I', 'I', -300, order)), -300);
        // The top bit is set, so a sign-extending conversion would fill the upper half with ones.
        EXPECT_EQ((Convert<std::uint32_t, std::uint64_t>('U', 'U', 0xF0000000u, order)), 0xF0000000ull);
        EXPECT_EQ((Convert<std::int64_t, std::int64_t>('I', 'I', -123456789012LL, order)), -123456789012LL);
        EXPECT_EQ((Convert<double, double>('R', 'R', -2.5e-300, order)), -2.5e-300);
        EXPECT_EQ((Convert<float, float>('R', 'R', 3.25f, order)), 3.25f);
        EXPECT_EQ((Convert<double, float>('R', 'R', 1.5, order)), 1.5f);
        // A one-byte source reads the same whatever the member's order.
        EXPECT_EQ((Convert<std::int8_t, std::int32_t>('I', 'I', -2, order)), -2);
    }
    // NaN is not equal to itself, so it needs isnan rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan((Convert<double, float>('R', 'R', std::nan("")))));
}

TEST(ZqdaConvert, SameTypeSameOrderNeedsNoConverter) {
    int err = -1;
    for (int size : {1, 2, 4, 8}) {
        EXPECT_EQ(SelectConverter('I', size, 'I', size, zqda::kHostByteOrder, &err), nullptr);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(SelectConverter('U', size, 'U', size, zqda::kHostByteOrder, &err), nullptr);
    }
    // One-byte elements have no byte order, so order 0 needs no converter on any host.
    EXPECT_EQ(SelectConverter('L', 1, 'L', 1, 0, &err), nullptr);
    EXPECT_EQ(SelectConverter('R', 8, 'R', 8, zqda::kHostByteOrder, &err), nullptr);
    EXPECT_NE(SelectConverter('R', 8, 'R', 8, 1 - zqda::kHostByteOrder, &err), nullptr);
}

TEST(ZqdaConvert, RealIntegerMismatchIsRefusedWithItsLine) {
    const struct {
        char s;
        int ss;
        char d;
        int ds;
    } cases[] = {{'R', 4, 'I', 4}, {'I', 4, 'R', 8}, {'U', 2, 'R', 4}, {'R', 8, 'L', 1}};
    for (const auto& c : cases) {
        // Capturing has to begin before the call that prints.
        testing::internal::CaptureStdout();
        int err = 0;
        // A null result also stands for "copy as it is", so err has to tell a refusal apart. It
        // starts at 0, which shows that the 1 comes from the call.
        EXPECT_EQ(SelectConverter(c.s, c.ss, c.d, c.ds, 1, &err), nullptr);
        EXPECT_EQ(err, 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "IOLIB Error: cannot convert between real and integer types\n");
    }
}

TEST(ZqdaConvert, ConvertsARunInChunks) {
    std::vector<std::int32_t> in = {1, -2, 70000, -70000, 0};
    std::vector<unsigned char> be;
    for (std::int32_t v : in) {
        std::vector<unsigned char> b = Bytes(v, true);
        be.insert(be.end(), b.begin(), b.end());
    }
    int err = 0;
    ZQDAConvertFunc f = SelectConverter('I', 4, 'I', 2, 1 - zqda::kHostByteOrder, &err);
    ASSERT_NE(f, nullptr);
    std::int16_t out[5] = {};
    // The run is split into 2 and 3 elements. The second call starts 8 bytes into the source, two
    // 4-byte elements, and at out + 2, and has to continue as if it were one run.
    f(be.data(), out, 2);
    f(be.data() + 8, out + 2, 3);
    // 70000 and -70000 do not fit into 16 bits and stop at the limits, one in each chunk.
    const std::int16_t want[5] = {1, -2, 32767, -32768, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], want[i]);
}

}  // namespace
