// Stored element records into public connectivity records, in 4- and 8-byte integers.

#include "v7plotreader_cxx/raw/element_record_conversion.h"

#include <gtest/gtest.h>

#include <zqreader/records.h>

#include <vector>

namespace {

// A stored record and the public record it must become. In both, the last word is the material
// number and the words before it are nodes or padding. The vector lengths double as the expected
// word counts.
struct Case {
    ElementShape shape;
    std::vector<int> in, out;
};

// Solids fill eight node slots by repeating nodes: a wedge doubles its fifth and sixth node, a
// pyramid and a tetrahedron repeat their last one. Two zero words follow, then the material.
// Shells and beams pad with zeros instead, and a face turned into a beam drops its third and
// fourth node, here 99 and 98.
const Case kCases[] = {
    {ElementShape::Hexa, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 9}},
    {ElementShape::Wedge, {1, 2, 3, 4, 5, 6, 2}, {1, 2, 3, 4, 5, 5, 6, 6, 0, 0, 2}},
    {ElementShape::Pyramid, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 5, 5, 5, 0, 0, 6}},
    {ElementShape::Tetra, {7, 8, 9, 10, 3}, {7, 8, 9, 10, 10, 10, 10, 10, 0, 0, 3}},
    {ElementShape::QuadToShell, {1, 2, 3, 4, 7}, {1, 2, 3, 4, 0, 0, 0, 0, 7}},
    {ElementShape::FaceToBeam, {11, 12, 99, 98, 4}, {11, 12, 0, 0, 0, 4}},
    {ElementShape::ShortBeam, {21, 22, 5}, {21, 22, 0, 0, 0, 5}},
};

template <class Int>
class ElementRecords : public ::testing::Test {};
using Widths = ::testing::Types<int32_t, int64_t>;
TYPED_TEST_SUITE(ElementRecords, Widths);

TYPED_TEST(ElementRecords, EveryShapeOverTwoRecords) {
    using Int = TypeParam;
    for (const Case& c : kCases) {
        // Asserted rather than expected, because the buffers below are sized from these lengths
        // while the conversion strides by its own.
        ASSERT_EQ(ElementInputWords(c.shape), static_cast<int>(c.in.size()));
        ASSERT_EQ(ElementOutputWords(c.shape), static_cast<int>(c.out.size()));
        // Two records, the second with every number shifted, so a stride slip shows.
        std::vector<Int> in;
        // The shift also reaches the material, so the second tetrahedron record reads 107, 108,
        // 109, 110, 103.
        for (int r = 0; r < 2; ++r)
            for (int v : c.in) in.push_back(Int(v) + 100 * r);
        // One word more than two records need, holding -7 as a guard against writes past the end.
        std::vector<Int> out(2 * c.out.size() + 1, Int(-7));
        EXPECT_EQ(ConvertElementRecords(c.shape, out.data(), in.data(), 2), 2);
        for (int r = 0; r < 2; ++r)
            for (size_t k = 0; k < c.out.size(); ++k) {
                // A zero ahead of the last slot is padding and stays 0 in both records, while
                // nodes and material carry the shift. For the tetrahedron's second record slot 8
                // wants 0 and slot 10 wants 103.
                const Int want = k + 1 < c.out.size() && c.out[k] == 0 ? Int(0) : Int(c.out[k]) + 100 * r;
                EXPECT_EQ(out[r * c.out.size() + k], want) << static_cast<int>(c.shape) << " slot " << k;
            }
        EXPECT_EQ(out.back(), Int(-7)) << "wrote past the records";
        // A count of 0 writes nothing.
        std::vector<Int> untouched(c.out.size(), Int(-7));
        EXPECT_EQ(ConvertElementRecords(c.shape, untouched.data(), in.data(), 0), 0);
        EXPECT_EQ(untouched, std::vector<Int>(c.out.size(), Int(-7)));
    }
}

TEST(ElementRecords, PublicRecordSizesAndNamedOperations) {
    // The cast of a V7P_Solid to int32_t words below relies on these sizes: 11, 9 and 6 words of
    // four bytes.
    static_assert(sizeof(V7P_Solid) == 44 && sizeof(V7P_Shell) == 36 && sizeof(V7P_Beam) == 24, "record sizes");
    EXPECT_EQ(ElementOutputWords(ElementShape::Hexa) * 4, 44);
    EXPECT_EQ(ElementOutputWords(ElementShape::QuadToShell) * 8, 72);
    EXPECT_EQ(ElementOutputWords(ElementShape::ShortBeam) * 8, 48);
    const int32_t tet[] = {7, 8, 9, 10, 3};
    V7P_Solid s{};
    ConvertElementRecords(ElementShape::Tetra, reinterpret_cast<int32_t*>(&s), tet, 1);
    // Node index 7 lies past the tetrahedron's four stored nodes, so it answers the repeated
    // fourth node, 10.
    EXPECT_EQ(s.GetNode(7), 10);
    EXPECT_EQ(s.GetMat(), 3);
    const int64_t face[] = {11, 12, 99, 98, 4};
    int64_t beam[6];
    ConvertElementRecords(ElementShape::FaceToBeam, beam, face, 1);
    EXPECT_EQ(beam[1], 12);
    EXPECT_EQ(beam[2], 0);
    EXPECT_EQ(beam[5], 4);
}

TEST(ElementRecords, ConnectivityOrder) {
    std::vector<int> solids;
    // The list has no length of its own; an entry with item -1 ends it.
    for (const ConnectivitySource* s = MultisolverConnectivityOrder(ConnectivityRequest::Solids); s->item != -1; ++s)
        solids.push_back(s->item);
    EXPECT_EQ(solids, (std::vector<int>{5, 54, 55, 56, 12}));
    const ConnectivitySource* beams = MultisolverConnectivityOrder(ConnectivityRequest::Beams);
    EXPECT_EQ(beams[0].item, 17);
    EXPECT_EQ(beams[1].shape, ElementShape::FaceToBeam);
    EXPECT_EQ(MultisolverConnectivityOrder(ConnectivityRequest::Shells)[3].item, 65);
}

}  // namespace
