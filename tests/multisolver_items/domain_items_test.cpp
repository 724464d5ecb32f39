// The multisolver items through V7plotReader, in single precision and with want-double: the
// answers of one builder model in a table (item, domain, state, variable -> planted answer), the
// refusals with their texts, codes and check order, and the same model as a 4-byte and an 8-byte
// family (the double answers widened from the chain's single-precision ones equal those of the
// double-precision reader).

#include "fixtures/multisolver_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "item_family.h"
#include "fixtures/request_params.h"
#include "fixtures/failure.h"

#include <gtest/gtest.h>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace zqtest;

namespace {

// Domain positions of the model.
enum { kCese, kIcfd, kSurface, kParticles, kMechSurface, kRadiation, kBem, kEmNode, kDomains };
constexpr int kStates = 3;
constexpr int kLast = kStates - 1;

MsDomainModel Domain(int type, int growth, std::vector<int32_t> vars, int flag = 0) {
    MsDomainModel d;
    d.type = type;
    d.growth = growth;
    d.vars = vars;
    d.solverFlag = flag;
    d.parts = 2;
    d.fraction = 0.5;  // a float holds it: single and double answers agree
    if (type == 15) d.elements = 3;
    return d;
}

MultisolverModel Model() {
    MultisolverModel ms;
    ms.domains = {
        Domain(2, 0, {0, 1005, 2000}), Domain(15, 1, {0, 1005}), Domain(16, 1, {0}),       Domain(17, 2, {0}),
        Domain(33, 0, {1001}),         Domain(4, 0, {1}),        Domain(14, 0, {0}, 0x11), Domain(23, 0, {2000})};
    return ms;
}

std::string WriteFamily(const TempDir& dir, int wordBytes, const MultisolverModel& ms, const char* name) {
    return WriteItemFamily(dir, name, wordBytes, kStates, {{1, "FIRST"}, {2, "SECOND"}}, &ms);
}

using zqtest::At;

enum class Kind { Int, Real, Flag, Text, Nothing };

// One answer read back as numbers (texts as their characters up to the first zero).
struct Answer {
    std::vector<double> values;
    std::string text;
};

constexpr unsigned char kFill = 0xA5;

// Asks `type`, expecting `n` values of `kind`, into a buffer the host sized for `capacity`
// values (n when 0), and checks nothing is written past it.
Answer Ask(V7plotReader& r, int type, const V7P_Parameter& p, bool wide, Kind kind, size_t n, size_t capacity = 0) {
    const size_t width = kind == Kind::Flag ? 1 : kind == Kind::Text ? 80 : wide ? 8 : 4;
    const size_t bytes = kind == Kind::Nothing ? 0 : width * std::max(n, capacity);
    std::vector<unsigned char> buf(bytes + 64, kFill);
    EXPECT_TRUE(r.GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(buf.data()), p, wide));
    for (size_t i = bytes; i < buf.size(); ++i)
        if (buf[i] != kFill) {
            ADD_FAILURE() << "type " << type << " wrote past " << bytes << " bytes";
            break;
        }
    Answer a;
    if (kind == Kind::Text) {
        a.text.assign(reinterpret_cast<const char*>(buf.data()),
                      strnlen(reinterpret_cast<const char*>(buf.data()), 80));
        for (size_t i = a.text.size(); i < 80; ++i) EXPECT_EQ(buf[i], 0) << "type " << type << " name not zero-filled";
        return a;
    }
    for (size_t i = 0; i < n && kind != Kind::Nothing; ++i) {
        const unsigned char* at = buf.data() + width * i;
        if (kind == Kind::Flag) {
            a.values.push_back(at[0]);
        } else if (kind == Kind::Int) {
            if (wide) {
                int64_t v;
                std::memcpy(&v, at, 8);
                a.values.push_back(static_cast<double>(v));
            } else {
                int32_t v;
                std::memcpy(&v, at, 4);
                a.values.push_back(v);
            }
        } else if (wide) {
            double v;
            std::memcpy(&v, at, 8);
            a.values.push_back(v);
        } else {
            float v;
            std::memcpy(&v, at, 4);
            a.values.push_back(v);
        }
    }
    return a;
}

struct Row {
    int type, idx, ist, var;
    Kind kind;
    std::vector<double> values;  // the planted answer (flags 0/1)
    std::string text = {};
    size_t capacity = 0;  // values the host sizes the buffer for, when more than are answered
};

std::vector<double> Seq(double first, int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(first + i);
    return v;
}

std::vector<Row> AnswerTable(const MultisolverModel& ms) {
    const auto& D = ms.domains;
    const int64_t icfdNodes2 = MsNodes(D[kIcfd], 2), icfdNodes1 = MsNodes(D[kIcfd], 1);
    const std::vector<int> hexa = {0, 1, 2, 3, 4, 5, 6, 7, -1, -1};
    const std::vector<int> quad = {0, 1, 2, 3, -1, -1, -1, -1};
    const std::vector<int> tetra = {0, 1, 2, 3, 3, 3, 3, 3, -1, -1};
    return {
        {V7P_MS_NUM_DOMAINS, -1, 0, -1, Kind::Int, {kDomains}},
        {V7P_MS_DOMAIN_ID, kRadiation, 0, -1, Kind::Int, {4}},
        {V7P_MS_DOMAIN_NAME, kIcfd, 0, -1, Kind::Text, {}, "ICFD"},
        {V7P_MS_DOMAIN_IS_FOLLOW_SURFACE_METHOD, kSurface, 0, -1, Kind::Flag, {1}},
        {V7P_MS_DOMAIN_IS_FOLLOW_SURFACE_METHOD, kIcfd, 0, -1, Kind::Flag, {0}},
        {V7P_MS_DOMAIN_IS_SOLID, kIcfd, -1, -1, Kind::Flag, {1}},
        {V7P_MS_DOMAIN_IS_SOLID, kSurface, 1, -1, Kind::Flag, {0}},
        {V7P_MS_DOMAIN_IS_SHELL, kSurface, 1, -1, Kind::Flag, {1}},
        {V7P_MS_DOMAIN_IS_SHELL, kMechSurface, 0, -1, Kind::Flag, {1}},
        {V7P_MS_DOMAIN_IS_BEAM, kSurface, 1, -1, Kind::Flag, {0}},
        {V7P_MS_DOMAIN_IS_TSHELL, -1, -1, -1, Kind::Flag, {0}},
        {V7P_MS_DOMAIN_NUM_PART, kCese, 0, -1, Kind::Int, {2}},
        {V7P_MS_DOMAIN_PART_MAT, kCese, 0, -1, Kind::Int, {1, 2}},
        {V7P_MS_DOMAIN_PART_IDS, kCese, 0, -1, Kind::Int, {101, 102}},
        {V7P_MS_DOMAIN_IS_ADAPTIVE, kIcfd, 0, -1, Kind::Flag, {1}},
        {V7P_MS_DOMAIN_IS_ADAPTIVE, kCese, 0, -1, Kind::Flag, {0}},
        {V7P_MS_DOMAIN_NUM_NODE, kCese, -1, -1, Kind::Int, {4}},
        {V7P_MS_DOMAIN_NUM_NODE, kIcfd, 2, -1, Kind::Int, {double(icfdNodes2)}},
        {V7P_MS_DOMAIN_NUM_NODE, kSurface, 1, -1, Kind::Int, {double(icfdNodes1)}},
        {V7P_MS_DOMAIN_NODE_IDS, kCese, -1, -1, Kind::Int, Seq(1001, 4)},
        {V7P_MS_DOMAIN_NUM_NODE_ON_SURFACE, kSurface, 2, -1, Kind::Int, {double(MsNodes(D[kSurface], 2))}},
        {V7P_MS_DOMAIN_NODE_IDS_ON_SURFACE, kSurface, 1, -1, Kind::Int, Seq(1, 5)},
        {V7P_MS_DOMAIN_NODE_COORDINATES, kCese, -1, -1, Kind::Real, Coords(D[kCese], kCese, 0, 4)},
        // A surface without coordinates of its own has the nodes of the domain before it.
        {V7P_MS_DOMAIN_NODE_COORDINATES, kSurface, 1, -1, Kind::Real, Coords(D[kIcfd], kIcfd, 1, icfdNodes1)},
        {V7P_MS_DOMAIN_NUM_ELEM, kIcfd, 2, -1, Kind::Int, {double(MsElements(D[kIcfd], 2))}},
        {V7P_MS_DOMAIN_NUM_ELEM, kCese, -1, -1, Kind::Int, {2}},
        {V7P_MS_DOMAIN_ELEM_IDS, kCese, -1, -1, Kind::Int, {2000, 2001}},
        {V7P_MS_DOMAIN_DATA_IS_ON_STRUCTURE_ELEMENT, kCese, 0, -1, Kind::Flag, {0}},
        {V7P_MS_DOMAIN_DATA_IS_ON_STRUCTURE_ELEMENT, kEmNode, 0, -1, Kind::Flag, {0}},
        {V7P_MS_DOMAIN_DATA_IS_ON_MS_NODE, kIcfd, 0, -1, Kind::Flag, {1}},
        {V7P_MS_DOMAIN_DATA_IS_ON_MS_ELEMENT, kCese, 0, -1, Kind::Flag, {1}},
        // The type-15 domain holds tetrahedra and one hexahedron: the hexahedron item comes first,
        // then the tetrahedra, so that every element the domain counts is answered.
        {V7P_MS_SOLID_CONNECTIVITY_MAT, kIcfd, 2, -1, Kind::Int,
         Concat(Records(1, icfdNodes2, 2, 11, 10, hexa),
                Records(MsElements(D[kIcfd], 2) - 1, icfdNodes2, 2, 11, 10, tetra))},
        {V7P_MS_SOLID_CONNECTIVITY_MAT, kCese, -1, -1, Kind::Int, Records(2, 4, 2, 11, 10, hexa)},
        {V7P_MS_SHELL_CONNECTIVITY_MAT, kMechSurface, 0, -1, Kind::Int, Records(2, 4, 2, 9, 8, quad)},
        {V7P_MS_SHELL_CONNECTIVITY_MAT, kSurface, 1, -1, Kind::Int,
         Records(MsElements(D[kSurface], 1), MsNodes(D[kSurface], 1), 2, 9, 8, quad)},
        {V7P_MS_DOMAIN_VAR_NUM, kCese, 0, -1, Kind::Int, {3}},
        {V7P_MS_DOMAIN_VARS_LIST, kCese, 0, -1, Kind::Int, {0, 1005, 2000}},
        {V7P_MS_VAR_NAME, -1, 0, 3002, Kind::Text, {}, "Mass fraction-2"},
        {V7P_MS_VAR_IS_VECTOR, -1, 0, 1999, Kind::Flag, {1}},
        {V7P_MS_VAR_IS_SCALAR, -1, 0, 3005, Kind::Flag, {1}},
        {V7P_MS_VAR_IS_SCALAR, -1, 0, 2000, Kind::Flag, {0}},
        {V7P_MS_VAR_IS_TENSOR, -1, 0, 2999, Kind::Flag, {1}},
        {V7P_MS_DOMAIN_VAR_LENGTH, kIcfd, 2, -1, Kind::Int, {double(icfdNodes2)}},
        {V7P_MS_DOMAIN_VAR_LENGTH, kCese, -1, -1, Kind::Int, {2}},
        {V7P_MS_DOMAIN_DATA_IN_STATE, kCese, kLast, 1005, Kind::Real, Values(ms, kCese, kLast, 1)},
        {V7P_MS_DOMAIN_DATA_IN_STATE, kCese, 1, 2000, Kind::Real, Values(ms, kCese, 1, 2)},
        {V7P_MS_DOMAIN_DATA_IN_STATE, kIcfd, kLast, 0, Kind::Real, Values(ms, kIcfd, kLast, 0)},
        {V7P_MS_DOMAIN_DATA_IN_STATE, kParticles, 1, 0, Kind::Real, Values(ms, kParticles, 1, 0)},
        {V7P_MS_DOMAIN_DATA_IN_STATE, kCese, 0, 201, Kind::Nothing, {}},
        {V7P_MS_NUM_ENERGY_VAR, kRadiation, 0, -1, Kind::Int, {0}},
        {V7P_MS_ENERGY_VAR_LIST, kRadiation, 0, -1, Kind::Nothing, {}},
        {V7P_MS_NUM_TETRA, kIcfd, 2, -1, Kind::Int, {double(MsElements(D[kIcfd], 2) - 1)}},
        {V7P_MS_NUM_HEXA, kIcfd, 2, -1, Kind::Int, {1}},
        {V7P_MS_NUM_PYRAM, kIcfd, 2, -1, Kind::Int, {0}},
        {V7P_MS_ELEMENT_CONNECTIVITY_TETRA, kIcfd, 1, -1, Kind::Int,
         Records(MsElements(D[kIcfd], 1) - 1, icfdNodes1, 2, 5, 4, {0, 1, 2, 3})},
        {V7P_MS_ELEMENT_CONNECTIVITY_FACES, kSurface, 0, -1, Kind::Int,
         Records(MsElements(D[kSurface], 0), MsNodes(D[kSurface], 0), 2, 5, 4, {0, 1, 2, 3})},
        {V7P_MS_SOLVER_FLAG, kBem, 0, -1, Kind::Int, {0x11}},
        {V7P_MS_PARTICLE_LIST, kParticles, 1, -1, Kind::Nothing, {}},
        // Particles have coordinates without a node count: the count is theirs.
        {V7P_MS_DOMAIN_NUM_NODE_IN_STATE, kParticles, 1, -1, Kind::Int, {double(MsNodes(D[kParticles], 1))}},
        {V7P_MS_DOMAIN_NODE_COORDINATES, kParticles, 1, -1, Kind::Real,
         Coords(D[kParticles], kParticles, 1, MsNodes(D[kParticles], 1))},
        // The energy group count as stored, and one node list entry per group and one more.
        {V7P_MS_NUMBER_OF_ENERGY_GROUPS, kRadiation, 0, -1, Kind::Int, {2}},
        {V7P_MS_ARRAY_ENERGY_GROUP_NODES, kRadiation, 0, -1, Kind::Int, {0, 1, 2}},
        {V7P_MS_NUMBER_INTEGRATION_POINTS, kBem, 0, -1, Kind::Int, {1}},
        {V7P_MS_NUMBER_OF_PARTS, kCese, 0, -1, Kind::Int, {2}},
        {V7P_MS_PARTS_LIST, kCese, 0, -1, Kind::Int, {1, 2, 101, 102}},
        {V7P_MS_NODE_LIST, kEmNode, 0, -1, Kind::Int, {1, 3, 5, 7}},
        {V7P_MS_DOMAIN_NODE_IDS_IN_STATE, kSurface, 1, -1, Kind::Int, Seq(1, 5)},
        {V7P_MS_DOMAIN_NODE_IDS_IN_STATE, kIcfd, 1, -1, Kind::Int, Seq(2001, int(icfdNodes1))},
        {V7P_MS_DOMAIN_ELEM_IDS_IN_STATE, kCese, 2, -1, Kind::Int, {2000, 2001}},
        {V7P_MS_NUMBER_OF_NODES_SURFACE, kSurface, 1, -1, Kind::Int, {double(MsNodes(D[kSurface], 1))}},
        {V7P_MS_NUM_PART_NAME, -1, 0, -1, Kind::Int, {2}},
    };
}

class MultisolverItemAnswers : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ms = Model();
        reader.reset(new V7plotReader(WriteFamily(dir, GetParam(), ms, "v7plot").c_str(), "v7plot"));
    }
    TempDir dir;
    MultisolverModel ms;
    std::unique_ptr<V7plotReader> reader;
};

TEST_P(MultisolverItemAnswers, EveryRowInBothPrecisions) {
    for (const Row& row : AnswerTable(ms)) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE("type " + std::to_string(row.type) + " domain " + std::to_string(row.idx) + " ist " +
                         std::to_string(row.ist) + (wide ? " double" : " single"));
            const Answer a = Ask(*reader, row.type, At(row.ist).Multisolver(row.idx, row.var), wide, row.kind,
                                 row.kind == Kind::Text ? 1 : row.values.size(), row.capacity);
            if (row.kind == Kind::Text)
                EXPECT_EQ(a.text, row.text);
            else
                EXPECT_EQ(a.values, row.values);
        }
    }
}

TEST_P(MultisolverItemAnswers, DataOnStructureNodesInSingleOnly) {
    EXPECT_EQ(
        Ask(*reader, V7P_MS_DOMAIN_DATA_IS_ON_STRUCTURE_NODE, At(0).Multisolver(kEmNode), false, Kind::Flag, 1).values,
        std::vector<double>{1});
    EXPECT_EQ(
        Ask(*reader, V7P_MS_DOMAIN_DATA_IS_ON_STRUCTURE_NODE, At(0).Multisolver(kCese), false, Kind::Flag, 1).values,
        std::vector<double>{0});
    char flag = 0;
    EXPECT_TRUE(zqtest::FailsWith(
        [&] { reader->GetData(V7P_MS_DOMAIN_DATA_IS_ON_STRUCTURE_NODE, &flag, At(0).Multisolver(kEmNode), true); }, 2))
        << "answered in double precision";
}

// Structure-surface coordinates come from the structure, placed by the domain's node list.
TEST_P(MultisolverItemAnswers, StructureSurfaceCoordinates) {
    for (bool wide : {false, true}) {
        const V7P_Parameter p = At(1).Multisolver(kMechSurface);
        const Answer structure = Ask(*reader, V7P_NODE_COORDINATES, p, wide, Kind::Real, 3 * 12);
        const Answer domain = Ask(*reader, V7P_MS_DOMAIN_NODE_COORDINATES, p, wide, Kind::Real, 3 * 4);
        // The domain's nodes 1..4 are structure nodes 1..4.
        EXPECT_EQ(domain.values, std::vector<double>(structure.values.begin(), structure.values.begin() + 12));
    }
}

// The double-precision reader (8-byte family) and the widened chain answer (4-byte family) give
// the same doubles.
TEST(MultisolverItemWidths, FourAndEightByteFamiliesAnswerAlike) {
    TempDir dir;
    const MultisolverModel ms = Model();
    V7plotReader narrow(WriteFamily(dir, 4, ms, "narrow").c_str(), "v7plot");
    V7plotReader wide(WriteFamily(dir, 8, ms, "wide").c_str(), "v7plot");
    for (const Row& row : AnswerTable(ms)) {
        SCOPED_TRACE("type " + std::to_string(row.type) + " domain " + std::to_string(row.idx));
        const size_t n = row.kind == Kind::Text ? 1 : row.values.size();
        const V7P_Parameter p = At(row.ist).Multisolver(row.idx, row.var);
        const Answer b = Ask(wide, row.type, p, true, row.kind, n, row.capacity);
        const Answer a = Ask(narrow, row.type, p, true, row.kind, n, row.capacity);
        EXPECT_EQ(a.values, b.values);
        EXPECT_EQ(a.text, b.text);
    }
}

// A host that asks doubles on a 4-byte family gets the reserved thick-shell flag as its one byte,
// and the energy-group count as one whole 8-byte integer, none of its own bytes left behind.
TEST(MultisolverItemWidths, FourByteFamilyAnswersFlagByteAndWholeCount) {
    TempDir dir;
    const MultisolverModel ms = Model();
    V7plotReader narrow(WriteFamily(dir, 4, ms, "narrow").c_str(), "v7plot");
    EXPECT_EQ(Ask(narrow, V7P_MS_DOMAIN_IS_TSHELL, At(0), true, Kind::Flag, 1).values, std::vector<double>{0});
    EXPECT_EQ(Ask(narrow, V7P_MS_NUMBER_OF_ENERGY_GROUPS, At(0).Multisolver(kRadiation), true, Kind::Int, 1).values,
              std::vector<double>{2});
}

INSTANTIATE_TEST_SUITE_P(WordSizes, MultisolverItemAnswers, ::testing::Values(4, 8));

}  // namespace

namespace {

// Every domain of a builder family, through the front: its name, node and element counts, its
// connectivity and a variable of the last state agree in single and double precision.
TEST_P(MultisolverItemAnswers, EveryDomainAlikeInBothPrecisions) {
    for (int idx = 0; idx < kDomains; ++idx) {
        SCOPED_TRACE("domain " + std::to_string(idx));
        const MsDomainModel& d = ms.domains[static_cast<size_t>(idx)];
        const V7P_Parameter p = At(kLast).Multisolver(idx);
        auto both = [&](int type, Kind kind, size_t n) {
            Answer a = Ask(*reader, type, p, false, kind, n);
            Answer b = Ask(*reader, type, p, true, kind, n);
            // Every element kind of the class is answered: no value is left as the host's fill.
            const double unwritten = static_cast<int32_t>(0xA5A5A5A5u);
            EXPECT_EQ(std::find(a.values.begin(), a.values.end(), unwritten), a.values.end()) << "type " << type;
            EXPECT_EQ(a.values, b.values) << "type " << type;
            EXPECT_EQ(a.text, b.text) << "type " << type;
            return a;
        };
        EXPECT_FALSE(both(V7P_MS_DOMAIN_NAME, Kind::Text, 1).text.empty());
        const size_t nodes = static_cast<size_t>(both(V7P_MS_DOMAIN_NUM_NODE, Kind::Int, 1).values[0]);
        const size_t elems = static_cast<size_t>(both(V7P_MS_DOMAIN_NUM_ELEM, Kind::Int, 1).values[0]);
        if (idx != kEmNode && idx != kRadiation) {
            EXPECT_GT(nodes + elems, 0u);
        }
        struct Class {
            int test, conn;
            size_t width;
        };
        for (Class k : {Class{V7P_MS_DOMAIN_IS_SOLID, V7P_MS_SOLID_CONNECTIVITY_MAT, 11},
                        Class{V7P_MS_DOMAIN_IS_SHELL, V7P_MS_SHELL_CONNECTIVITY_MAT, 9},
                        Class{V7P_MS_DOMAIN_IS_BEAM, V7P_MS_BEAM_CONNECTIVITY_MAT, 6}})
            if (both(k.test, Kind::Flag, 1).values[0] != 0 && elems > 0) both(k.conn, Kind::Int, k.width * elems);
        const V7P_Parameter v = At(kLast).Multisolver(idx, d.vars.front());
        const size_t n = static_cast<size_t>(MsVarValues(d.vars.front(), MsEntities(d, kLast)));
        const Answer single = Ask(*reader, V7P_MS_DOMAIN_DATA_IN_STATE, v, false, Kind::Real, n);
        const Answer wide = Ask(*reader, V7P_MS_DOMAIN_DATA_IN_STATE, v, true, Kind::Real, n);
        EXPECT_EQ(single.values, wide.values);
        EXPECT_EQ(single.values, Values(ms, idx, kLast, 0));
    }
}

}  // namespace

namespace {

// The typed getters size their buffers from the count items: a quadrilateral surface (type 33)
// counts its quadrilaterals as elements, so its shells fit.
TEST_P(MultisolverItemAnswers, TypedGetters) {
    EXPECT_EQ(reader->GetDataInt(V7P_MS_NUM_DOMAINS, At(0).Multisolver(-1)), kDomains);
    EXPECT_EQ(reader->GetDataString(V7P_MS_DOMAIN_NAME, At(0).Multisolver(kIcfd)), "ICFD");
    EXPECT_EQ(reader->GetDataIntArray(V7P_MS_DOMAIN_VARS_LIST, At(0).Multisolver(kCese)),
              (std::vector<int>{0, 1005, 2000}));
    const std::vector<float> values =
        reader->GetDataFloatArray(V7P_MS_DOMAIN_DATA_IN_STATE, At(kLast).Multisolver(kIcfd, 0));
    const std::vector<double> planted = Values(ms, kIcfd, kLast, 0);
    EXPECT_EQ(std::vector<double>(values.begin(), values.end()), planted);
    const std::vector<V7P_Shell> quads = reader->GetDataMSShellArray(At(0).Multisolver(kMechSurface));
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[1].nodes[0], 2);
    EXPECT_EQ(quads[1].nodes[3], 1);
    EXPECT_EQ(quads[1].nodes[4], 0);
    EXPECT_EQ(quads[1].mat, 2);
}

}  // namespace
