#pragma once
// Element conversion between a stored type and byte order and a requested type in host order.

#include <cstdint>

struct ZQDAFamilyMember;
struct ZQDAType;

// Reads `count` source elements (stored size, member byte order) and writes as many elements of
// the requested size in host order. Source and destination never overlap.
typedef void (*ZQDAConvertFunc)(const void* source, void* destination, int count);

namespace zqda {

// 1 when the host stores the least significant byte first (the encoding of header byte 5).
constexpr int kHostByteOrder =
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    0;
#else
    1;
#endif

// The selector on plain type descriptions: `storedClass`/`requestedClass` are the first character
// of the canonical type names ('I', 'U', 'R' or 'L'), sizes are 1, 2, 4 or 8. `memberOrder` is the
// member's byte-order flag. Returns null when the bytes can be taken as they are (or the pair has
// no converter); sets *error to 1 on a real/integer mismatch (after printing the library's line).
ZQDAConvertFunc SelectConverter(char storedClass, int storedSize, char requestedClass, int requestedSize,
                                int memberOrder, int* error);

// The converter of host-order R*4 to R*8. Unlike the others it may also widen in place: the
// floats may start 4 * count bytes or more after the destination (e.g. in the upper half of it).
void WidenFloats(const void* source, void* destination, int count);

}  // namespace zqda

// The selector on the archive model's records (aliases already resolved to their base types).
ZQDAConvertFunc zqda_convert_select(const ZQDAFamilyMember* member, const ZQDAType* stored, const ZQDAType* requested,
                                    int* error);
