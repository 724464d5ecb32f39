/*
 * Checks how the reader describes the words of a family and when its reads convert them.
 * FamilyWords is the fixed description found on opening, while wordMode holds a width of 4 or 8
 * that RawModeScope or EnterDoubleMode changes for a while. Each layout is written to disk and
 * opened by both readers, and the time of state 1 is read at different widths. TimeAsHandedOver
 * turns the bytes into a number by the description alone, so description and conversion must agree
 * for the time to come out right.
 */
#include "plotcore_test_util.h"

#include "v7plotreader_cxx/extract/precision.h"
#include "fixtures/failure.h"

#include <cstring>
#include <ostream>

using namespace plotcore_test;

// Lets a failed comparison of two descriptions print their fields by name.
static std::ostream& operator<<(std::ostream& os, const FamilyWords& w) {
    return os << "{factor " << w.wordFactor << ", swap " << w.byteSwap << ", kind " << w.wordKind << ", order "
              << w.wordOrder << ", ints as floats " << w.isTolvex << "}";
}

namespace {

// A format to write and the description the reader must derive from it.
struct LayoutCase {
    const char* name;
    zqtest::PlotWordFormat format;
    FamilyWords words;
};

// The expected swap values suit a little-endian machine: 0 for data in its own order, 1 for
// reversed 4-byte words and 2 for reversed 8-byte words. Kind is 0 for 4-byte words, 1 for Cray
// and 2 for 8-byte IEEE. Only little-endian 8-byte IEEE has order 1, its low half coming first.
const LayoutCase kLayouts[] = {
    {"4-byte little-endian", {4, false, false, false}, {1, 0, 0, 0, 0}},
    {"4-byte big-endian", {4, true, false, false}, {1, 1, 0, 0, 0}},
    {"4-byte little-endian, integers as floats", {4, false, false, true}, {1, 0, 0, 0, 1}},
    {"4-byte big-endian, integers as floats", {4, true, false, true}, {1, 1, 0, 0, 1}},
    {"8-byte little-endian", {8, false, false, false}, {2, 0, 2, 1, 0}},
    {"8-byte big-endian", {8, true, false, false}, {2, 2, 2, 0, 0}},
    {"8-byte little-endian, integers as floats", {8, false, false, true}, {2, 0, 2, 1, 1}},
    {"8-byte big-endian, integers as floats", {8, true, false, true}, {2, 2, 2, 0, 1}},
    {"8-byte Cray", {8, false, true, false}, {2, 0, 1, 0, 0}},
    {"8-byte Cray swapped", {8, true, true, false}, {2, 2, 1, 0, 0}},
    {"8-byte Cray, integers as floats", {8, false, true, true}, {2, 0, 1, 0, 1}},
};

// The time word of state 1 as the reader hands it over now, made a double from the family's own
// description of its words when the reads hand over stored words.
double TimeAsHandedOver(V7plotReaderImpRaw& r) {
    const StateRecord s = r.stateRecords[1];
    unsigned char bytes[8] = {};
    // A converting read delivers 4-byte floats whatever the file holds. Without conversion the
    // stored width applies, which is 8 only for a 64-bit family.
    const int width = r.wordMode.Converts() || !r.Words().Is64Bit() ? 4 : 8;
    EXPECT_EQ(r.ReadAt(1, s.stateStart, bytes, width, "test", "time", false), width);
    const FamilyWords& w = r.Words();
    if (width == 8) {
        // The bytes are as stored here, so swap, half order and Cray form have to be undone before
        // they can be read as a double.
        zqextract::NormalizeWords8(bytes, 1, w.byteSwap, w.wordOrder, w.wordKind);
        double d;
        std::memcpy(&d, bytes, 8);
        return d;
    }
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    // Reversed only when the read didn't convert; a converting read has already put the bytes in
    // order, and a second reversal would spoil them.
    if (!r.wordMode.Converts() && w.byteSwap == 1) v = __builtin_bswap32(v);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

}  // namespace

class FamilyWordMode : public InTempDir {};

// Each layout is described once, the same by either reader, and no width held over the reads
// moves the description; the reads convert only at width 4 of a reader that does not hand over
// stored words, and either way the same time comes out.
TEST_F(FamilyWordMode, DescriptionOfEveryLayoutStaysPutWhileTheWidthChanges) {
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        zqtest::PlotFamilySpec spec;
        spec.format = c.format;
        Write(spec);
        const float time = zqtest::StateTime(1);
        // Only 4-byte words in machine order need nothing done, so for them Converts is false even
        // at width 4.
        const bool needsConversion = c.words.byteSwap != 0 || c.words.wordKind != 0;

        V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
        EXPECT_EQ(r.Words(), c.words);
        EXPECT_EQ(r.wordMode.Width(), 4);
        EXPECT_FALSE(r.wordMode.HandsStoredWords());
        EXPECT_EQ(r.wordMode.Converts(), needsConversion);
        EXPECT_FLOAT_EQ(static_cast<float>(TimeAsHandedOver(r)), time);
        {
            const RawModeScope wide(r, true);
            EXPECT_EQ(r.wordMode.Width(), 8);
            EXPECT_FALSE(r.wordMode.Converts());
            EXPECT_FLOAT_EQ(static_cast<float>(TimeAsHandedOver(r)), time);
            {
                // A scope nested in the wide one sets the width back to 4, and conversion resumes.
                // When it ends, the width must return to 8, the value it found, and not to the
                // reader's initial 4.
                const RawModeScope narrow(r, false);
                EXPECT_EQ(r.wordMode.Converts(), needsConversion);
                EXPECT_FLOAT_EQ(static_cast<float>(TimeAsHandedOver(r)), time);
            }
            EXPECT_EQ(r.wordMode.Width(), 8);
            EXPECT_EQ(r.Words(), c.words);
        }
        EXPECT_EQ(r.wordMode.Width(), 4);
        EXPECT_EQ(r.Words(), c.words);

        V7plotReaderImpRawDouble d(Base(), zqextract::PlotItems());
        EXPECT_EQ(d.Words(), c.words);
        // This reader hands over stored words at width 4 too, so Converts stays false whatever the
        // layout.
        EXPECT_TRUE(d.wordMode.HandsStoredWords());
        EXPECT_FALSE(d.wordMode.Converts());
        EXPECT_EQ(d.Is64BitFile(), c.words.wordFactor == 2);
        EXPECT_FLOAT_EQ(static_cast<float>(TimeAsHandedOver(d)), time);
        d.EnterDoubleMode();
        // Entering twice needs only one LeaveDoubleMode to get back to width 4.
        d.EnterDoubleMode();  // held once
        EXPECT_EQ(d.wordMode.Width(), 8);
        EXPECT_FALSE(d.wordMode.Converts());
        d.LeaveDoubleMode();
        EXPECT_EQ(d.wordMode.Width(), 4);
        EXPECT_EQ(d.Words(), c.words);
    }
}

// The width before comes back when a read in the scope throws.
TEST_F(FamilyWordMode, WidthComesBackWhenAScopeIsLeftByAThrow) {
    zqtest::PlotFamilySpec spec;
    spec.format.wordBytes = 8;
    Write(spec);
    V7plotReaderImpRaw r(Base(), zqextract::PlotItems());
    EXPECT_TRUE(zqtest::FailsWith(
        [&] {
            const RawModeScope wide(r, true);
            char buf[8];
            // The offset of 2^40 bytes lies far beyond the small family, so the read throws while
            // the wide scope is still open, and its destructor restores the width during
            // unwinding.
            r.ReadAt(1, 1LL << 40, buf, 8, "test", "past", false);
        },
        4))
        << "read past the family";
    EXPECT_EQ(r.wordMode.Width(), 4);
    // True again because the family's 8-byte words need conversion at width 4.
    EXPECT_TRUE(r.wordMode.Converts());
}
