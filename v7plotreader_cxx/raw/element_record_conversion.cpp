// The element record conversions: one table of output slots per shape.

#include "element_record_conversion.h"

#include "multisolver_tables.h"

namespace {

// Width of the widest output record, a solid's: 8 nodes, 2 spare words and the part. Narrower rows
// leave the rest of slot unused, since the copy stops at out.
constexpr int kMaxOut = 11;

struct ShapeRow {
    int in, out;
    // Input word of each output slot; -1 writes 0. The part is always the last input word.
    int8_t slot[kMaxOut];
};

// Rows must stand in the order of ElementShape, whose value is the index Row uses. A wedge record
// 10 11 12 13 14 15 7 becomes 10 11 12 13 14 14 15 15 0 0 7.
constexpr ShapeRow kShapes[] = {
    /* Hexa        */ {9, 11, {0, 1, 2, 3, 4, 5, 6, 7, -1, -1, 8}},
    /* Wedge       */ {7, 11, {0, 1, 2, 3, 4, 4, 5, 5, -1, -1, 6}},
    /* Pyramid     */ {6, 11, {0, 1, 2, 3, 4, 4, 4, 4, -1, -1, 5}},
    /* Tetra       */ {5, 11, {0, 1, 2, 3, 3, 3, 3, 3, -1, -1, 4}},
    /* QuadToShell */ {5, 9, {0, 1, 2, 3, -1, -1, -1, -1, 4}},
    /* FaceToBeam  */ {5, 6, {0, 1, -1, -1, -1, 4}},
    /* ShortBeam   */ {3, 6, {0, 1, -1, -1, -1, 2}},
};

const ShapeRow& Row(ElementShape s) { return kShapes[static_cast<int>(s)]; }

constexpr ConnectivitySource kSolids[] = {
    {msitem::ELEMENT_CONNECTIVITY, ElementShape::Hexa},
    {msitem::ELEMENT_CONNECTIVITY_PYRAM, ElementShape::Pyramid},
    {msitem::ELEMENT_CONNECTIVITY_WEDGE, ElementShape::Wedge},
    {msitem::ELEMENT_CONNECTIVITY_HEXA, ElementShape::Hexa},
    {msitem::ELEMENT_CONNECTIVITY_TETRA, ElementShape::Tetra},
    {-1, ElementShape::Hexa},
};
// The tetra item serves here as well as in kSolids: its 5 words are then read as four shell nodes
// and the part, not spread over 8 node slots.
constexpr ConnectivitySource kShells[] = {
    {msitem::ELEMENT_CONNECTIVITY_FACES, ElementShape::QuadToShell},
    {msitem::ELEMENT_CONNECTIVITY_TETRA, ElementShape::QuadToShell},
    {msitem::ELEMENT_CONNECTIVITY_SHELL, ElementShape::QuadToShell},
    {msitem::ELEMENT_CONNECTIVITY_QUAD, ElementShape::QuadToShell},
    {-1, ElementShape::QuadToShell},
};
// A face gives a beam its first two nodes and its part; words 2 and 3 are dropped, so 7 8 9 10 3
// becomes 7 8 0 0 0 3.
constexpr ConnectivitySource kBeams[] = {
    {msitem::ELEMENT_CONNECTIVITY_BEAM, ElementShape::ShortBeam},
    {msitem::ELEMENT_CONNECTIVITY_FACES, ElementShape::FaceToBeam},
    {-1, ElementShape::ShortBeam},
};

}  // namespace

int ElementInputWords(ElementShape shape) { return Row(shape).in; }
int ElementOutputWords(ElementShape shape) { return Row(shape).out; }

// Input and output advance by different strides, so the buffers need count times ElementInputWords
// and count times ElementOutputWords integers. A count of 0 writes nothing.
template <class Int>
int64_t ConvertElementRecords(ElementShape shape, Int* out, const Int* in, int64_t count) {
    const ShapeRow& row = Row(shape);
    for (int64_t e = 0; e < count; ++e, in += row.in, out += row.out)
        for (int k = 0; k < row.out; ++k) out[k] = row.slot[k] < 0 ? Int(0) : in[row.slot[k]];
    return count;
}

// The template's body is visible only here, so another integer type needs its own instantiation or
// callers fail to link.
template int64_t ConvertElementRecords<int32_t>(ElementShape, int32_t*, const int32_t*, int64_t);
template int64_t ConvertElementRecords<int64_t>(ElementShape, int64_t*, const int64_t*, int64_t);

const ConnectivitySource* MultisolverConnectivityOrder(ConnectivityRequest request) {
    switch (request) {
    case ConnectivityRequest::Solids: return kSolids;
    case ConnectivityRequest::Shells: return kShells;
    case ConnectivityRequest::Beams: return kBeams;
    }
    return kShells;
}
