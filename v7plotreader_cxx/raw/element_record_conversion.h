#pragma once
// Stored element records of multisolver domains (node numbers, then the part) into the public
// connectivity records: solids of 8 node slots, shells of 4, beams of 2 and a third node, each
// followed by its spare words and the part. Slots a shape lacks repeat its last nodes, as a
// degenerate hexahedron is written. One shape table serves 4-byte (single precision) and 8-byte
// (double precision) integers.

#include <cstdint>

enum class ElementShape { Hexa, Wedge, Pyramid, Tetra, QuadToShell, FaceToBeam, ShortBeam };

// Integers of one stored record and of one output record (11 solid, 9 shell, 6 beam).
int ElementInputWords(ElementShape shape);
int ElementOutputWords(ElementShape shape);

// Converts count records from in into count consecutive output records; answers count. The
// buffers must not overlap. Int is int32_t or int64_t.
template <class Int>
int64_t ConvertElementRecords(ElementShape shape, Int* out, const Int* in, int64_t count);

// The multisolver items a connectivity request tries, in order, and the shape each converts by.
// Solids and beams take the first item the domain's type has with a positive count; shells the
// first the type has.
enum class ConnectivityRequest { Solids, Shells, Beams };
struct ConnectivitySource {
    int item;  // -1 ends the list
    ElementShape shape;
};
const ConnectivitySource* MultisolverConnectivityOrder(ConnectivityRequest request);
