// Refusals of the multisolver items: texts, codes and which check comes first, in single
// precision and with want-double on both word sizes; the domain flags 175-179 behind the 174
// gate on a plain family and on a multisolver family.

#include "fixtures/multisolver_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "item_family.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "fixtures/request_params.h"
#include "fixtures/failure.h"

#include <gtest/gtest.h>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <memory>
#include <string>
#include <vector>

using namespace zqtest;

namespace {

enum { kCese, kIcfd, kSurface, kParticles, kBem, kIcfd2D, kLines, kDomains };

MsDomainModel Domain(int type, int growth = 0, int nodes = 4) {
    MsDomainModel d;
    d.type = type;
    d.growth = growth;
    d.nodes = nodes;
    d.parts = 2;
    if (type == 14) d.solverFlag = 0x11;
    return d;
}

std::string WriteFamily(const TempDir& dir, int wordBytes, bool multisolver) {
    MultisolverModel ms;
    // The last two domains are a type-15 domain of one node, whose tetrahedra repeat it (a flat
    // mesh), and its surface, whose faces repeat it (line segments).
    ms.domains = {Domain(2),  Domain(15, 1),    Domain(16, 1),   Domain(17, 1),
                  Domain(14), Domain(15, 0, 1), Domain(16, 0, 1)};
    return WriteItemFamily(dir, multisolver ? "ms" : "plain", wordBytes, 2, {{1, "FIRST"}},
                           multisolver ? &ms : nullptr);
}

using zqtest::At;

struct Refusal {
    int type, idx, ist, var;
    std::string message;
    int code;        // single precision and want-double on 4-byte words
    int code8 = -1;  // want-double on 8-byte words, when it differs
};

const std::vector<Refusal>& Refusals() {
    static const std::vector<Refusal> rows = {
        {V7P_MS_DOMAIN_ID, -1, 0, -1, "V7P_MS_DOMAIN_ID needs index_multisolver!", 3},
        {V7P_MS_DOMAIN_NAME, kDomains, 0, -1, "index_multisolver exceeds the number of domains!", 3},
        {V7P_MS_DOMAIN_NUM_NODE, kIcfd, -1, -1, "Adaptive model needs ist!", 3},
        {V7P_MS_DOMAIN_VAR_LENGTH, kIcfd, -1, -1, "Adaptive model needs ist!", 3},
        // The `_IN_STATE` items want the state before the domain; the node count the reverse.
        {V7P_MS_DOMAIN_NODE_COORDINATES_IN_STATE, 99, -1, -1, "needs ist!", 3},
        {V7P_MS_DOMAIN_NUM_ELEM_IN_STATE, -1, -1, -1, "needs ist!", 3},
        {V7P_MS_DOMAIN_NUM_NODE_IN_STATE, 99, -1, -1, "index_multisolver exceeds the number of domains!", 3},
        {V7P_MS_DOMAIN_NUM_NODE_IN_STATE, kCese, -1, -1, "needs ist!", 3},
        {V7P_MS_DOMAIN_DATA_IN_STATE, kCese, 2, 0, "ist execced the number of states!", 3},
        {V7P_MS_DOMAIN_DATA_IN_STATE, kCese, -1, 0, "V7P_MS_DOMAIN_ID needs ist!", 3},
        {V7P_MS_DOMAIN_DATA_IN_STATE, kCese, 0, -1, "V7P_MS_DOMAIN_ID needs id_var_multisolver!", 3},
        {V7P_MS_DOMAIN_DATA_IN_STATE, kCese, 0, 7, "id_var_multisolver is not stored for this domain!", 8},
        {V7P_MS_VAR_IS_SCALAR, -1, 0, -1, "V7P_MS_DOMAIN_ID needs id_var_multisolver!", 3},
        {V7P_MS_DOMAIN_IS_SOLID, kCese, 5, -1, "ist execced the number of states!", 3},
        // A fixed mesh is stored once, yet a state the family lacks is refused all the same.
        {V7P_MS_DOMAIN_NUM_ELEM_IN_STATE, kCese, 2, -1, "ist execced the number of states!", 3},
        {V7P_MS_DOMAIN_NUM_NODE_IN_STATE, kCese, 2, -1, "ist execced the number of states!", 3},
        {V7P_MS_DOMAIN_NODE_COORDINATES_IN_STATE, kCese, 2, -1, "ist execced the number of states!", 3},
        {V7P_MS_DOMAIN_NODE_IDS_IN_STATE, kCese, 2, -1, "ist execced the number of states!", 3},
        {V7P_MS_DOMAIN_ELEM_IDS_IN_STATE, kCese, 2, -1, "ist execced the number of states!", 3},
        // A per-state item read for a state the family lacks.
        {V7P_MS_NUM_TETRA, kIcfd, 2, -1, "ist execced the number of states!", 3},
        {V7P_MS_NUM_TETRA, kCese, 0, -1, "item do not exist for this domain!", 8},
        {V7P_MS_NUM_ENERGY_VAR, kCese, 0, -1, "item do not exist for this domain!", 8},
        {V7P_MS_DOMAIN_NUM_NODE_ON_SURFACE_IN_STATE, kIcfd, 0, -1, "this domain is not a surface domain!", 8},
        {V7P_MS_DOMAIN_NODE_IDS_ON_SURFACE_IN_STATE, kIcfd, 0, -1, "this domain is not a surface domain!", 8, 3},
        {V7P_MS_SOLID_CONNECTIVITY_MAT_IN_STATE, kSurface, 0, -1, "this domain type is not solid!", 8, 3},
        {V7P_MS_SHELL_CONNECTIVITY_MAT, kIcfd, 0, -1, "this domain type is not shell!", 8, 3},
        {V7P_MS_BEAM_CONNECTIVITY_MAT_IN_STATE, kSurface, 0, -1, "this domain type is not beam!", 8, 3},
        {V7P_MS_SOLID_CONNECTIVITY_MAT, kIcfd2D, 0, -1, "this domain type is not solid!", 8, 3},
        {V7P_MS_DOMAIN_NUM_PART, kParticles, 0, -1, "NUMBER_OF_PARTS can be abtained for this domain!", 8},
        {V7P_MS_PARTICLE_LIST, kCese, 0, -1, "PARTICLE_LIST do not exist for this domain", 3},
        {V7P_MS_NUMBER_OF_EDGES, kBem, 0, -1, "NUMBER_OF_EDGES can be abtained for this domain!", 8},
        {V7P_MS_NUMBER_OF_EDGES_PER_DOMAIN, kBem, 0, -1, "NUMBER_OF_EDGES_PER_DOMAIN can be abtained for this domain!",
         8},
        {V7P_MS_EDGE_DOMAIN_LIST, kBem, 0, -1, "EDGE_DOMAIN_LIST can be abtained for this domain!", 8},
        {V7P_MS_DOMAIN_NODE_IDS_IN_STATE, kParticles, 0, -1, "USER_NODE_NUMBERS can be abtained for this domain!", 8},
        {V7P_MS_DOMAIN_ELEM_IDS, kIcfd, 0, -1, "USER_ELEMENT_NUMBERS can be abtained for this domain!", 8},
        {V7P_MS_DOMAIN_HAS_PART_MAT, -1, 0, -1, "V7P_MS_DOMAIN_ID needs index_multisolver!", 3},
        {V7P_MS_DOMAIN_HAS_ELEM_IDS, kDomains, 0, -1, "index_multisolver exceeds the number of domains!", 3},
    };
    return rows;
}

class MultisolverRefusals : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        path = WriteFamily(dir, GetParam(), true);
        reader.reset(new V7plotReader(path.c_str(), "v7plot"));
    }
    TempDir dir;
    std::string path;
    std::unique_ptr<V7plotReader> reader;
};

// The texts as the readers raise them (the front adds its own heading); the double-precision
// reader answers 8-byte families.
TEST_P(MultisolverRefusals, TextCodeAndOrder) {
    V7plotReaderImpRaw single(path, zqextract::PlotItems());
    std::unique_ptr<V7plotReaderImpRawDouble> wide;
    if (GetParam() == 8) wide.reset(new V7plotReaderImpRawDouble(path, zqextract::PlotItems()));
    std::vector<char> buf(4096, 0);
    for (const Refusal& row : Refusals()) {
        for (V7plotReaderImpRaw* r : {&single, static_cast<V7plotReaderImpRaw*>(wide.get())}) {
            if (!r) continue;
            const bool isWide = r != &single;
            SCOPED_TRACE("type " + std::to_string(row.type) + (isWide ? " double" : " single"));
            const int code = isWide && row.code8 >= 0 ? row.code8 : row.code;
            EXPECT_TRUE(zqtest::FailsWith(
                [&] {
                    std::unique_ptr<DoubleModeScope> mode(isWide ? new DoubleModeScope(r) : nullptr);
                    r->GetData(static_cast<V7P_DataType>(row.type), buf.data(),
                               At(row.ist).Multisolver(row.idx, row.var), false);
                },
                code, row.message))
                << "answered";
        }
    }
    // Through the front, want-double on either word size keeps the code.
    for (const Refusal& row : Refusals()) {
        EXPECT_TRUE(zqtest::FailsWith(
            [&] {
                reader->GetData(static_cast<V7P_DataType>(row.type), buf.data(),
                                At(row.ist).Multisolver(row.idx, row.var), true);
            },
            GetParam() == 8 && row.code8 >= 0 ? row.code8 : row.code))
            << row.type;
    }
}

// A flat type-15 mesh (tetrahedra repeating a node) is a shell domain; its surface of repeated
// faces a beam domain; the kind flags agree in both precisions.
TEST_P(MultisolverRefusals, FlatMeshesChangeClass) {
    struct Case {
        int type, idx, answer;
    };
    for (Case k : {Case{V7P_MS_DOMAIN_IS_SOLID, kIcfd2D, 0}, Case{V7P_MS_DOMAIN_IS_SHELL, kIcfd2D, 1},
                   Case{V7P_MS_DOMAIN_IS_SHELL, kLines, 0}, Case{V7P_MS_DOMAIN_IS_BEAM, kLines, 1},
                   Case{V7P_MS_DOMAIN_IS_SOLID, kIcfd, 1}, Case{V7P_MS_DOMAIN_IS_SHELL, kIcfd, 0}}) {
        for (bool wide : {false, true}) {
            char flag = 7;
            reader->GetData(static_cast<V7P_DataType>(k.type), &flag, At(0).Multisolver(k.idx), wide);
            EXPECT_EQ(flag, k.answer) << k.type << " domain " << k.idx << (wide ? " double" : "");
        }
    }
    // The flat mesh's tetrahedra answer as shells, each repeating node 1.
    std::vector<int32_t> shells(9 * 2, -1);
    reader->GetData(V7P_MS_SHELL_CONNECTIVITY_MAT, reinterpret_cast<char*>(shells.data()), At(0).Multisolver(kIcfd2D),
                    false);
    EXPECT_EQ(shells, (std::vector<int32_t>{1, 1, 1, 1, 0, 0, 0, 0, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
}

// The domain flags: parts for types that list them, node ids always, element ids where stored.
TEST_P(MultisolverRefusals, DomainFlags) {
    struct Case {
        int type, idx, answer;
    };
    for (Case k : {Case{V7P_MS_DOMAIN_HAS_PART_MAT, kCese, 1}, Case{V7P_MS_DOMAIN_HAS_PART_IDS, kParticles, 0},
                   Case{V7P_MS_DOMAIN_HAS_NODE_IDS, kParticles, 1}, Case{V7P_MS_DOMAIN_HAS_ELEM_IDS, kCese, 1},
                   Case{V7P_MS_DOMAIN_HAS_ELEM_IDS, kIcfd, 0}}) {
        for (bool wide : {false, true}) {
            char flag = 7;
            reader->GetData(static_cast<V7P_DataType>(k.type), &flag, At(0).Multisolver(k.idx), wide);
            EXPECT_EQ(flag, k.answer) << k.type << (wide ? " double" : "");
        }
    }
    // 175 asks the number of part titles: ipart -1 and 0 are below it, 1 is not.
    for (bool wide : {false, true}) {
        for (int ipart : {-1, 0, 1}) {
            V7P_Parameter p;
            p.ipart = ipart;
            char flag = 7;
            reader->GetData(V7P_MS_DOMAIN_HAS_PART_NAME, &flag, p, wide);
            EXPECT_EQ(flag, ipart < 1 ? 1 : 0) << ipart;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WordSizes, MultisolverRefusals, ::testing::Values(4, 8));

// A plain family has no domains: 174 is 0, the gate answers 0 for 176-179 whatever the index,
// and every item naming a domain finds none.
TEST(MultisolverPlainFamily, FlagsBehindTheGate) {
    TempDir dir;
    V7plotReader reader(WriteFamily(dir, 4, false).c_str(), "v7plot");
    for (int type = V7P_HAS_MS_DATA; type <= V7P_MS_DOMAIN_HAS_ELEM_IDS; ++type) {
        if (type == V7P_MS_DOMAIN_HAS_PART_NAME) continue;
        for (int idx : {-1, 0}) {
            char flag = 7;
            reader.GetData(static_cast<V7P_DataType>(type), &flag, At(0).Multisolver(idx), false);
            EXPECT_EQ(flag, 0) << type;
        }
    }
    int32_t n = 7;
    reader.GetData(V7P_MS_NUM_DOMAINS, reinterpret_cast<char*>(&n), At(0).Multisolver(-1), false);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(zqtest::FailsWith(
        [&] { reader.GetData(V7P_MS_DOMAIN_NAME, std::vector<char>(80).data(), At(0).Multisolver(0), false); }, 3))
        << "answered";
}

}  // namespace

namespace {

// The mesh items of a fixed-mesh domain (the sample model's first, type 2) with their named twins.
struct MeshItem {
    int inState, named;
};
constexpr MeshItem kFixedMeshItems[] = {
    {V7P_MS_DOMAIN_NUM_ELEM_IN_STATE, V7P_MS_DOMAIN_NUM_ELEM},
    {V7P_MS_DOMAIN_NUM_NODE_IN_STATE, V7P_MS_DOMAIN_NUM_NODE},
    {V7P_MS_DOMAIN_NODE_COORDINATES_IN_STATE, V7P_MS_DOMAIN_NODE_COORDINATES},
    {V7P_MS_DOMAIN_NODE_IDS_IN_STATE, V7P_MS_DOMAIN_NODE_IDS},
    {V7P_MS_DOMAIN_ELEM_IDS_IN_STATE, V7P_MS_DOMAIN_ELEM_IDS},
};

class FixedMeshStates : public ::testing::TestWithParam<int> {};

// The `_IN_STATE` items answer the last state from the stored mesh and refuse one past it (code 3)
// rather than answer it from the mesh stored once; the named twins, which need no state on a fixed
// mesh, answer the stored mesh for any ist. Single precision and want-double.
TEST_P(FixedMeshStates, PastTheLastIsRefused) {
    constexpr int kStates = 3;
    TempDir dir;
    const MultisolverModel ms = SampleMultisolverModel();
    ASSERT_EQ(ms.domains[0].type, 2);
    V7plotReader reader(WriteItemFamily(dir, "fixed", GetParam(), kStates, {{1, "FIRST"}}, &ms).c_str(), "v7plot");
    for (bool wide : {false, true}) {
        for (const MeshItem& item : kFixedMeshItems) {
            const auto answer = [&](int type, int ist) {
                std::vector<char> buf(4096, 0x5A);
                reader.GetData(static_cast<V7P_DataType>(type), buf.data(), At(ist).Multisolver(0), wide);
                return buf;
            };
            SCOPED_TRACE("type " + std::to_string(item.inState) + (wide ? " double" : " single"));
            const std::vector<char> stored = answer(item.named, -1);
            EXPECT_NE(stored, std::vector<char>(4096, 0x5A));
            EXPECT_EQ(answer(item.inState, kStates - 1), stored);
            EXPECT_EQ(answer(item.named, kStates), stored);
            EXPECT_TRUE(zqtest::FailsWith([&] { answer(item.inState, kStates); }, 3)) << "answered ist " << kStates;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WordSizes, FixedMeshStates, ::testing::Values(4, 8));

}  // namespace
