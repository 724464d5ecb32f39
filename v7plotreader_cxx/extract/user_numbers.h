// The arbitrary-numbering (user number) section of a mesh's geometry: a header of 10 or 16
// words, then the user ids of nodes, solids, beams, shells, thick shells and parts.
#pragma once

#include <cstdint>
#include <vector>

class V7plotReaderImpRaw;

namespace zqextract {

struct UserNumberSection {
    std::int64_t start = 0;        // byte position of the section (4-byte-word view)
    int headerLength = 0;          // 10 or 16
    std::int32_t header[16] = {};  // as read (converted from floats in the Tolvex variant)
    std::int64_t idCount = 0;      // ids after the header (never negative)
    int idBytes = 4;               // bytes of one id in the 4-byte-word view: 8 only for file
                                   // types 1001..9999 in a family of 4-byte words
};

// Byte position of the section of geometry state g.
std::int64_t UserNumberStart(const V7plotReaderImpRaw& r, int g);
// Number of words of the section of geometry state g (control word 39 of its mesh).
int UserNumberWords(const V7plotReaderImpRaw& r, int g);

// Header length that header word h0 selects: 10 when h0 is 1 or more, else 16. A section of
// `words` words too short for it is refused as malformed: its header is never read past the section.
int UserHeaderLength(std::int64_t h0, int words);

// Reads the header of the section of geometry state g; false when the mesh has no section.
bool ReadUserNumberHeader(V7plotReaderImpRaw& r, int g, UserNumberSection& s);

// Reads the section's ids (of a 4-byte family an 8-byte id as its first four bytes; of an 8-byte
// family each word, in the single reader narrowed to 4 bytes).
std::vector<std::int64_t> ReadUserIds(V7plotReaderImpRaw& r, int g, const UserNumberSection& s);

// Header words 0..4 and 10..12 made 0-based indexes into the id list (word 0 keeps the list's
// start); the further words of a 10-word header become 0.
void RebaseUserHeader(std::int64_t* header16, int headerLength);

// Number of parts (control words 24 + 32 + 29 + 41).
std::int64_t PartCount(const V7plotReaderImpRaw& r);
// Per-part count of the global block: the part count plus the extra materials of a 16-word
// header. Read from the file each time, never from what an earlier query left behind.
std::int64_t PartSlots(V7plotReaderImpRaw& r);

}  // namespace zqextract
