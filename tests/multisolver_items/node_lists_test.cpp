// Node lists that place or bound other answers: structure-surface coordinates through a node-id
// list that names structure nodes no element uses, or one the structure lacks, and a surface
// whose node list is longer than its volume's nodes.

#include "item_family.h"
#include "fixtures/failure.h"

#include <gtest/gtest.h>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <cstring>
#include <vector>

using namespace zqtest;

namespace {

MsDomainModel Domain(int type, int nodes) {
    MsDomainModel d;
    d.type = type;
    d.nodes = nodes;
    d.vars = {0};
    return d;
}

// Quadrilaterals over structure nodes 1..4; the domain lists 1, 3, 5 and 7: each position holds
// the structure node its list names, whether an element uses it (1, 3) or not (5, 7).
TEST(MultisolverNodeLists, StructureSurfaceThroughSparseIds) {
    TempDir dir;
    MultisolverModel ms;
    ms.domains = {Domain(33, 4)};
    ms.domains[0].userNodes = {1, 3, 5, 7};
    for (int bytes : {4, 8}) {
        V7plotReader reader(WriteItemFamily(dir, bytes == 4 ? "narrow" : "wide", bytes, 2, {}, &ms).c_str(), "v7plot");
        for (bool wide : {false, true}) {
            const size_t w = wide ? 8 : 4;
            std::vector<char> structure(12 * 3 * w), domain(4 * 3 * w + 64, '\x5a');
            reader.GetData(V7P_NODE_COORDINATES, structure.data(), At(1).Multisolver(0), wide);
            ASSERT_TRUE(reader.GetData(V7P_MS_DOMAIN_NODE_COORDINATES, domain.data(), At(1).Multisolver(0), wide));
            for (size_t p = 0; p < 4; ++p)
                EXPECT_EQ(0, std::memcmp(domain.data() + 3 * w * p, structure.data() + 3 * w * (2 * p), 3 * w))
                    << bytes << wide << " position " << p;
            EXPECT_EQ(std::vector<char>(domain.begin() + 12 * static_cast<long>(w), domain.end()),
                      std::vector<char>(64, '\x5a'));
        }
    }
}

// A domain list naming a node the structure lacks is refused, with the host's buffer as it was.
TEST(MultisolverNodeLists, StructureSurfaceNamingAMissingNodeIsRefused) {
    TempDir dir;
    MultisolverModel ms;
    ms.domains = {Domain(33, 4)};
    ms.domains[0].userNodes = {1, 3, 5, 99};
    V7plotReader reader(WriteItemFamily(dir, "missing", 4, 2, {}, &ms).c_str(), "v7plot");
    std::vector<char> domain(4 * 3 * 4, '\x5a');
    EXPECT_TRUE(zqtest::FailsWith(
        [&] { reader.GetData(V7P_MS_DOMAIN_NODE_COORDINATES, domain.data(), At(1).Multisolver(0), false); }, 6));
    EXPECT_EQ(domain, std::vector<char>(4 * 3 * 4, '\x5a'));
}

TEST(MultisolverNodeLists, SurfaceLongerThanItsVolumeIsRefused) {
    TempDir dir;
    MultisolverModel ms;
    ms.domains = {Domain(15, 2), Domain(16, 5)};
    for (int bytes : {4, 8}) {
        V7plotReader reader(WriteItemFamily(dir, bytes == 4 ? "narrow" : "wide", bytes, 2, {}, &ms).c_str(), "v7plot");
        for (bool wide : {false, true}) {
            std::vector<char> buf(64 * 8, 0);
            reader.GetData(V7P_MS_DOMAIN_NUM_NODE, buf.data(), At(0).Multisolver(1), wide);
            EXPECT_EQ(buf[0], 2);
            EXPECT_TRUE(zqtest::FailsWith(
                [&] { reader.GetData(V7P_MS_DOMAIN_NODE_IDS, buf.data(), At(0).Multisolver(1), wide); }, 6))
                << "answered";
        }
    }
}

}  // namespace
