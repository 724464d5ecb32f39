// Lookups that need no plot family: von Mises, discrete-element names, the
// 8-byte word normalisation of the `_DOUBLE` items and the companion family search.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/extract/lookup_helpers.h"
#include "v7plotreader_cxx/core/von_mises.h"
#include "v7plotreader_cxx/extract/precision.h"

using namespace zqextract;

TEST(ComputeVonMises, UniaxialAndShear) {
    const float t[6] = {100, 0, 0, 0, 0, 0};
    EXPECT_FLOAT_EQ((zqreader::VonMises<float, double>(t)), 100.0f);
    EXPECT_FLOAT_EQ(zqreader::VonMises(t), 100.0f);
    const double d[6] = {0, 0, 0, 10, 0, 0};  // pure shear: sqrt(3) * 10
    EXPECT_NEAR(zqreader::VonMises(d), 17.320508075688775, 1e-12);
}

TEST(ParseDesVarName, RenamesAxesAndKinds) {
    struct Case {
        int code;
        const char* in;
        const char* out;
        int type;
        int result;
    } cases[] = {
        {31, "Velo", "Velo", 1, 0},      // tens 3, hundreds 0: no axis; units 1: kind 1
        {432, "Force", "ForceY", 2, 0},  // hundreds 4: Y; units 2: kind 2
        {575, "Rot", "RotZ", 1, 0},       {1, "Act DES", "Active DES", 1, 0},
        {3, "Current", "Radius", 7, 0},  // units 3 leaves the kind
        {4, "ForChai", "ForChain", 7, 0}, {1, "Cosine_", "Cosine_", 7, 1},
    };
    for (const auto& c : cases) {
        DesVarEntry e{};
        e.code = c.code;
        std::strncpy(e.name, c.in, 7);
        V7P_VAR v{};
        v.type = 7;
        EXPECT_EQ(ParseDesVarName(e, v), c.result) << c.in;
        EXPECT_STREQ(v.name, c.out) << c.in;
        if (c.result == 0) {
            EXPECT_EQ(v.type, c.type) << c.in;
        }
    }
}

namespace {
// An 8-byte word as a file of the given layout stores it.
void StoreWord(unsigned char* p, std::uint64_t w, bool bigEndianBytes) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(w >> (bigEndianBytes ? 8 * (7 - i) : 8 * i));
}
}  // namespace

TEST(NormalizeWords8, AllLayoutsGiveMachineDoubles) {
    const double values[] = {1.5, -2.25e10, 3.0e-5};
    std::uint64_t bits[3];
    std::memcpy(bits, values, sizeof bits);
    // Little-endian file: first half is the low half (word order 1), no swap.
    unsigned char le[24], be[24];
    for (int i = 0; i < 3; ++i) {
        StoreWord(le + 8 * i, bits[i], false);
        StoreWord(be + 8 * i, bits[i], true);
    }
    NormalizeWords8(le, 3, 0, 1, 2);
    // Big-endian file read on this machine: halves byte-reversed, high half first (word order 0).
    NormalizeWords8(be, 3, 1, 0, 2);
    double outLe[3], outBe[3];
    std::memcpy(outLe, le, 24);
    std::memcpy(outBe, be, 24);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(outLe[i], values[i]);
        EXPECT_EQ(outBe[i], values[i]);
    }
}

TEST(NormalizeWords8, CrayWords) {
    // 0.5 x 2^1 = 1.0: exponent 16385, mantissa with its leading bit at bit 47.
    const std::uint64_t one = (std::uint64_t(16385) << 48) | (std::uint64_t(1) << 47);
    const std::uint64_t minusThree = (std::uint64_t(1) << 63) | (std::uint64_t(16386) << 48) | (std::uint64_t(3) << 46);
    EXPECT_EQ(CrayWordToDouble(one), 1.0);
    EXPECT_EQ(CrayWordToDouble(minusThree), -3.0);
    EXPECT_EQ(CrayWordToDouble(0), 0.0);
    EXPECT_EQ(CrayWordToDouble(5), 5.0);  // integer words pass through
}

TEST(WidenFloatsInPlace, KeepsEveryValue) {
    double buf[4];
    const float f[4] = {1.25f, -3.5f, 1e-7f, 65536.0f};
    std::memcpy(buf, f, sizeof f);
    WidenFloatsInPlace(buf, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(buf[i], double(f[i]));
}

TEST(FindCompanionFamily, LooksBesideThePlotFamily) {
    zqtest::TempDir dir;
    std::ofstream(dir.file("run_v7ispg")) << "x";
    std::ofstream(dir.file("run_v7ispg01")) << "x";
    std::string out = "unchanged";
    EXPECT_TRUE(FindCompanionFamily(dir.file("run_v7plot"), "v7ispg", out));
    EXPECT_EQ(out, dir.file("run_v7ispg"));
    out = "unchanged";
    EXPECT_FALSE(FindCompanionFamily(dir.file("other_v7plot"), "v7ispg", out));
    EXPECT_FALSE(FindCompanionFamily(dir.file("run_d3"), "v7ispg", out));
    EXPECT_EQ(out, "unchanged");
}
