/*
 * Locates and reads the user numbering that follows the connectivity in a geometry block, and
 * counts parts with its help. ReadUserNumberHeader comes first: it fills the section's start,
 * header, id count and id width, which ReadUserIds relies on. The last header stays in the reader,
 * so repeated requests for the same mesh skip the file.
 */
#include "v7plotreader_cxx/extract/user_numbers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "v7plotreader_cxx/extract/item_support.h"

namespace zqextract {

using RA = RawAccess;

// Steps over coordinates and connectivity: 100 nodes and 10 solids give 300 + 90 = 390 words, or
// 1560 bytes.
std::int64_t UserNumberStart(const V7plotReaderImpRaw& r, int g) {
    const auto& s = RA::State(r, g);
    return RA::GeomStart(s) +
           4 * (3 * std::int64_t(s.numNodes) + 9 * std::int64_t(s.numSolids) + 9 * std::int64_t(s.numTshells) +
                6 * std::int64_t(s.numBeams) + 5 * std::int64_t(s.numShells));
}

int UserNumberWords(const V7plotReaderImpRaw& r, int g) { return RA::State(r, g).userNumberWords; }

// The first word selects the header form: 1 or more means 10 words, zero or negative means 16. A
// header longer than its section is malformed.
int UserHeaderLength(std::int64_t h0, int words) {
    const int length = h0 >= 1 ? 10 : 16;
    if (length > words) ThrowMalformed();
    return length;
}

bool ReadUserNumberHeader(V7plotReaderImpRaw& r, int g, UserNumberSection& s) {
    const int words = UserNumberWords(r, g);
    // Without a section s is left untouched, so callers must test the result before using it.
    if (words <= 0) return false;
    s = UserNumberSection();
    s.start = UserNumberStart(r, g);
    auto& kept = RA::KeptUserHeader(r);
    const bool wide = RA::AnswersDouble(r);
    // All three must match, as the kept words belong to one mesh, one position and one answer
    // width.
    if (kept.mesh == g && kept.start == s.start && kept.wide == wide) {
        std::copy(std::begin(kept.words), std::end(kept.words), s.header);
        s.headerLength = UserHeaderLength(s.header[0], words);
    } else {
        // Read alone, because only this word tells how many more belong to the header.
        ReadGeomInts32(r, g, s.start, s.header, 1, "ReadSortArray", "NSORT-1");
        s.headerLength = UserHeaderLength(s.header[0], words);
        ReadGeomInts32(r, g, s.start + 4, s.header + 1, s.headerLength - 1, "ReadSortArray", "NSORT-2");
        std::copy(std::begin(s.header), std::end(s.header), kept.words);
        kept.mesh = g;
        kept.start = s.start;
        kept.wide = wide;
    }
    const int ft = RA::Cw(r, cw::FILE_TYPE);
    // An 8-byte id fills two words of a family of 4-byte words but one word of a family of 8-byte
    // words, whichever reader reads it; the section holds `words` words either way.
    const bool twoWordIds = ft >= 1001 && ft <= 9999 && RA::WordFactor(r) == 1;
    s.idBytes = twoWordIds ? 8 : 4;
    // With 110 words and a header of 10, there are 100 ids of one word or 50 of two.
    s.idCount = std::max<std::int64_t>(0, std::int64_t(words) - s.headerLength) / (twoWordIds ? 2 : 1);
    return true;
}

std::vector<std::int64_t> ReadUserIds(V7plotReaderImpRaw& r, int g, const UserNumberSection& s) {
    if (s.idCount == 0) return {};
    if (RA::AnswersDouble(r)) {
        CheckGeomSpan(r, g, s.start + 4 * s.headerLength, s.idCount * 4);
        std::vector<std::int64_t> wide(static_cast<std::size_t>(s.idCount));
        ReadGeomInts64(r, g, s.start + 4 * s.headerLength, wide.data(), s.idCount, "ReadSortArray",
                       "Arbitrary numbering");
        return wide;
    }
    std::vector<std::int32_t> ids;
    CheckGeomSpan(r, g, s.start + 4 * s.headerLength, s.idCount * s.idBytes);
    ids.resize(static_cast<std::size_t>(s.idCount * (s.idBytes / 4)));
    ReadGeom(r, g, s.start + 4 * s.headerLength, ids.data(), s.idCount * s.idBytes, "ReadSortArray",
             "Arbitrary numbering");
    if (RA::Tolvex(r)) v7raw::FloatToIntArray(ids.data(), ids.size());
    // Packing in place works because the source index 2 * i is never behind the target i.
    if (s.idBytes == 8) {
        // Keep the first four bytes of each 8-byte id.
        for (std::int64_t i = 0; i < s.idCount; ++i) ids[i] = ids[2 * i];
        ids.resize(static_cast<std::size_t>(s.idCount));
    }
    return std::vector<std::int64_t>(ids.begin(), ids.end());
}

// Turns positions into offsets from the first word's absolute value: -40, 40, 140 become 0, 0,
// 100. The array needs 16 entries even for a short header.
void RebaseUserHeader(std::int64_t* h, int headerLength) {
    const std::int64_t base = h[0] < 0 ? -h[0] : h[0];
    if (headerLength == 10) std::fill(h + 10, h + 16, 0);
    h[0] = base;
    for (int i : {0, 1, 2, 3, 4, 10, 11, 12}) h[i] -= base;
}

std::int64_t PartCount(const V7plotReaderImpRaw& r) {
    const std::int64_t n = RA::MaterialsOfClasses(r);
    // The count sizes hosts' buffers and is answered as an int: a damaged control block must not
    // turn it negative or past what an int holds.
    if (n < 0 || n > INT32_MAX) ThrowMalformed();
    return n;
}

std::int64_t PartSlots(V7plotReaderImpRaw& r) {
    std::int64_t n = PartCount(r);
    UserNumberSection s;
    // Only the long header has word 14, and only a positive value counts: 12 parts and a 3 there
    // give 15 slots.
    if (ReadUserNumberHeader(r, 0, s) && s.headerLength == 16 && s.header[14] > 0) n += s.header[14];
    return n;
}

}  // namespace zqextract
