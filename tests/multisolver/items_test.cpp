// Domain items read at the positions the layout walk recorded, against the builder's planted
// values; refusals for items a domain does not store.

#include "fixtures/multisolver_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/extract/multisolver_items.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "fixtures/failure.h"

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>

using namespace zqtest;

namespace {

// Both parts and elements are set here because the expected lists below depend on them: part
// numbers alternate between 1 and 2, and the tetrahedron count follows from the 3 elements.
MsDomainModel Domain(int type, int growth = 0, int flag = 0) {
    MsDomainModel d;
    d.type = type;
    d.growth = growth;
    d.solverFlag = flag;
    d.parts = 2;
    if (type == 15) d.elements = 3;
    return d;
}

// Runs the same expectations on a family of 4-byte and one of 8-byte words. The reader stays in
// single mode, so arrays arrive as 4-byte words from both.
class MultisolverItems : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        PlotFamilySpec spec;
        spec.format.wordBytes = GetParam();
        spec.mesh.numStates = 3;
        // The tests address these domains by plain index: 0 is type 2, 1 is type 15, 2 is type 14,
        // 3 is type 4 and 4 is type 17. Reordering them breaks the literals below.
        ms.domains = {Domain(2), Domain(15, 1), Domain(14, 0, 0x11), Domain(4), Domain(17, 2)};
        AddMultisolver(spec.mesh, ms);
        WritePlotFamily(spec, dir.file("v7plot"));
        r.reset(new V7plotReaderImpRaw(dir.file("v7plot"), zqextract::PlotItems()));
    }
    // Sizes the buffer as records times bytes per record and checks that the direct byte query
    // agrees. T must be 4 bytes wide, because the element count is the byte total divided by 4.
    template <class T>
    std::vector<T> Array(int item, int idx, int ist) {
        const int64_t bytes = GetMultisolverItemRecords(*r, item, idx, ist) * GetMSItemRecordBytes(item);
        std::vector<T> v(static_cast<size_t>(bytes / 4));
        EXPECT_EQ(GetMultisolverItemBytes(*r, item, idx, ist), bytes);
        GetMultisolverItem(*r, item, v.data(), -1, ist, r->multisolver.domainsIds[idx], idx);
        return v;
    }
    TempDir dir;
    MultisolverModel ms;
    std::unique_ptr<V7plotReaderImpRaw> r;
};

TEST_P(MultisolverItems, CoordinatesPerDomainAndState) {
    // Geometry coordinates (type 2) answer the same in every state; per-state ones (types 15, 17)
    // change their count and values with the state.
    struct Row {
        int idx;
        bool perState;
    };
    for (Row row : {Row{0, false}, Row{1, true}, Row{4, true}}) {
        for (int ist : {0, 2}) {
            const MsDomainModel& d = ms.domains[row.idx];
            // The state whose planted values are expected. Geometry coordinates were written once,
            // as state 0, so asking in state 2 must still give those.
            const int s = row.perState ? ist : 0;
            const std::vector<float> xyz = Array<float>(msitem::NODAL_COORDINATES, row.idx, ist);
            ASSERT_EQ(static_cast<int64_t>(xyz.size()), 3 * MsNodes(d, s)) << row.idx;
            // Domain, state, node and axis each have their own decimal place. Domain 1, state 2,
            // node 1, axis 2 is index 5 and reads 1212, so a wrong value tells which of them
            // slipped.
            for (size_t i = 0; i < xyz.size(); ++i)
                ASSERT_EQ(xyz[i], static_cast<float>(row.idx * 1000 + s * 100 + (i / 3) * 10 + i % 3));
            if (row.perState) {
                // For the domains with coordinates per state, this size must move with the node
                // count of the same state.
                EXPECT_EQ(GetMultisolverItemCount(*r, msitem::SIZE_VARIABLE_COMPONENT, row.idx, ist), MsNodes(d, s));
            }
        }
    }
}

TEST_P(MultisolverItems, ConnectivityPartsAndLists) {
    // Type 15 tetrahedra in state 2: elements 3 + 2 = 5, four of them tetrahedra over 6 nodes.
    const std::vector<int32_t> tet = Array<int32_t>(msitem::ELEMENT_CONNECTIVITY_TETRA, 1, 2);
    ASSERT_EQ(tet.size(), 4u * 5);
    // The last round wraps: element 3 takes nodes 4, 5, 6, 1 and part 2.
    for (int e = 0; e < 4; ++e) {
        for (int k = 0; k < 4; ++k) EXPECT_EQ(tet[e * 5 + k], (e + k) % 6 + 1);
        EXPECT_EQ(tet[e * 5 + 4], e % 2 + 1);
    }
    // The fifth element is the one hexahedron, eight nodes and a part number.
    EXPECT_EQ(Array<int32_t>(msitem::ELEMENT_CONNECTIVITY_HEXA, 1, 2).size(), 9u);
    EXPECT_EQ(Array<int32_t>(msitem::PARTS_LIST, 0, -1), (std::vector<int32_t>{1, 2, 101, 102}));
    EXPECT_EQ(Array<int32_t>(msitem::ARRAY_OF_OUTPUT_VARS, 3, -1), (std::vector<int32_t>{0, 1005}));
    EXPECT_EQ(Array<int32_t>(msitem::EDGE_DOMAIN_LIST, 2, 1), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Array<int32_t>(msitem::NUMBER_OF_EDGES_PER_DOMAIN, 2, -1), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Array<int32_t>(msitem::ARRAY_ENERGY_GROUP_NODES, 3, -1), (std::vector<int32_t>{0, 1, 2}));
    // Read as raw 4-byte integers, which suits the integer slots at both ends. The reals between
    // them would appear as bit patterns and are not compared.
    const std::vector<int32_t> header = Array<int32_t>(msitem::RADIATION_MESH_HEADER, 3, -1);
    ASSERT_EQ(header.size(), 10u);
    EXPECT_EQ(header[0], 2);
    EXPECT_EQ(header[9], 1);
    EXPECT_EQ(Array<int32_t>(msitem::USER_ELEMENT_NUMBERS, 0, 1), (std::vector<int32_t>{2000, 2001}));
    EXPECT_EQ(GetMultisolverItemCount(*r, msitem::SOLVER_FLAG, 2, 0), 0x11);
}

TEST_P(MultisolverItems, Refusals) {
    struct Row {
        int item, idx, ist, code;
    };
    // Code 8 is expected where the domain exists but does not store the item, code 3 where an
    // index is out of range: domains 5 and -1 around the five valid ones, and state 3 after the
    // last state, 2.
    for (Row row : {Row{msitem::NODAL_COORDINATES, 3, -1, 8}, Row{msitem::SOLVER_FLAG, 0, 0, 8},
                    Row{msitem::EDGE_DOMAIN_LIST, 0, -1, 8}, Row{msitem::NODAL_COORDINATES, 5, -1, 3},
                    Row{msitem::NODAL_COORDINATES, -1, -1, 3}, Row{msitem::NODAL_COORDINATES, 0, 3, 3}}) {
        EXPECT_TRUE(zqtest::FailsWith(
            [&] {
                std::vector<int32_t> sink(64);
                // Counts and arrays are asked through different functions, so the shape of the
                // item picks the one whose refusal is tested.
                if (GetMSItemShape(row.item) == MsItemShape::Count)
                    GetMultisolverItemCount(*r, row.item, row.idx, row.ist);
                else
                    GetMultisolverItemRecords(*r, row.item, row.idx, row.ist);
            },
            row.code))
            << row.item << " " << row.idx;
    }
}

INSTANTIATE_TEST_SUITE_P(WordBytes, MultisolverItems, ::testing::Values(4, 8));

}  // namespace
