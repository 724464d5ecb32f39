// The discrete-element and multisolver items whose length once said more than they write: on a
// family holding both blocks (DES sets of 8 and of 16 extended words, 4- and 8-byte words), each
// answers exactly its length times its record width, in single and double precision, with the
// planted values and nothing past its room.

#include "item_family.h"
#include "fixtures/damage_recipes.h"
#include "v7plotreader_cxx/answer_room.h"
#include "fixtures/particle_sections_family.h"

#include <gtest/gtest.h>

#include <zqreader/datatypes.h>
#include <zqreader/v7plotreader.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zqtest;

namespace {

enum { kIcfd, kSurface, kMechSurface, kRadiation, kEmNode, kDomains };
constexpr int kStates = 3;

MultisolverModel Model() {
    MultisolverModel ms;
    for (int type : {15, 16, 33, 4, 23}) {
        MsDomainModel d;
        d.type = type;
        d.growth = type == 4 || type == 33 ? 0 : 1;
        d.parts = 2;
        d.fraction = 0.5;  // a float holds it: single and double answers agree
        d.vars = type == 15 ? std::vector<int32_t>{0, 1005} : std::vector<int32_t>{0};
        if (type == 15) d.elements = 3;  // tetrahedra and one hexahedron
        // Structure nodes the quadrilaterals use (1, 3) and ones they do not (5, 7).
        if (type == 33) d.userNodes = {1, 3, 5, 7};
        ms.domains.push_back(d);
    }
    return ms;
}

// The extended control words of the DES set: 8 words, or 16 for a family of the second kind.
std::vector<int32_t> DesHeader(int kind) {
    std::vector<int32_t> h = {1, 2, 1, 2, 1, 5, 1, 2};
    for (int i = 0; kind == 2 && i < 8; ++i) h.push_back(40 + i);
    return h;
}

std::string WriteFamily(const TempDir& dir, int wordBytes, int desKind, const MultisolverModel& ms) {
    PlotFamilySpec spec = ParticleSectionsFamily(wordBytes);
    spec.mesh.numStates = kStates;
    spec.mesh.desCpm.desKind = desKind;
    spec.mesh.desCpm.desHeaders = {DesHeader(desKind)};
    AddMultisolver(spec.mesh, ms);
    const std::string path = dir.file("w" + std::to_string(wordBytes) + "k" + std::to_string(desKind) + ".v7p");
    WritePlotFamily(spec, path);
    return path;
}

enum class Kind { Int, Real, Flag };

// The room's bytes read back as numbers of the answer's width.
std::vector<double> Numbers(const std::vector<unsigned char>& bytes, Kind kind, bool wide) {
    const std::size_t width = kind == Kind::Flag ? 1 : wide ? 8 : 4;
    std::vector<double> out;
    for (std::size_t at = 0; at + width <= bytes.size(); at += width) {
        const unsigned char* p = bytes.data() + at;
        if (kind == Kind::Flag) {
            out.push_back(p[0]);
        } else if (kind == Kind::Int && wide) {
            std::int64_t v;
            std::memcpy(&v, p, 8);
            out.push_back(static_cast<double>(v));
        } else if (kind == Kind::Int) {
            std::int32_t v;
            std::memcpy(&v, p, 4);
            out.push_back(v);
        } else if (wide) {
            double v;
            std::memcpy(&v, p, 8);
            out.push_back(v);
        } else {
            float v;
            std::memcpy(&v, p, 4);
            out.push_back(v);
        }
    }
    return out;
}

struct Row {
    V7P_DataType type;
    V7P_Parameter param;
    long long length;  // GetDataLength: the records (0 for one record no count sizes)
    Kind kind;
    std::vector<double> values;  // the planted answer
};

std::vector<Row> Table(V7plotReader& reader, const MultisolverModel& ms, int desKind, bool wide) {
    const auto& D = ms.domains;
    const std::vector<int> hexa = {0, 1, 2, 3, 4, 5, 6, 7, -1, -1};
    const std::vector<int> tetra = {0, 1, 2, 3, 3, 3, 3, 3, -1, -1};
    const std::vector<int> quad = {0, 1, 2, 3, -1, -1, -1, -1};
    const std::int64_t icfdNodes = MsNodes(D[kIcfd], 2), icfdElements = MsElements(D[kIcfd], 2);
    std::vector<double> header;
    for (int32_t w : DesHeader(desKind)) header.push_back(w);
    // The structure-surface domain's nodes are structure nodes 1, 3, 5 and 7 of the same state.
    const V7P_Parameter mech = At(1).Multisolver(kMechSurface);
    std::vector<unsigned char> structure(12 * 3 * 8);
    reader.GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(structure.data()), mech, wide);
    const std::vector<double> all = Numbers(structure, Kind::Real, wide);
    std::vector<double> mechNodes;
    for (int node : {1, 3, 5, 7})
        for (int k = 0; k < 3; ++k) mechNodes.push_back(all[static_cast<std::size_t>(3 * (node - 1) + k)]);
    const long long h = static_cast<long long>(header.size());
    return {
        {V7P_NUM_DES_EXTENDED_CONTROL, At(0), 0, Kind::Int, {double(h)}},
        {V7P_DES_EXTENDED_CONTROL, At(0), h, Kind::Int, header},
        {V7P_MS_DOMAIN_IS_TSHELL, At(0), 0, Kind::Flag, {0}},
        {V7P_MS_NUMBER_OF_ENERGY_GROUPS, At(0).Multisolver(kRadiation), 0, Kind::Int, {2}},
        {V7P_MS_ARRAY_ENERGY_GROUP_NODES, At(0).Multisolver(kRadiation), 3, Kind::Int, {0, 1, 2}},
        {V7P_MS_DOMAIN_NODE_COORDINATES, At(2).Multisolver(kIcfd), icfdNodes, Kind::Real,
         Coords(D[kIcfd], kIcfd, 2, icfdNodes)},
        {V7P_MS_DOMAIN_NODE_COORDINATES, mech, 4, Kind::Real, mechNodes},
        // Every element the domain counts: its hexahedron, then its tetrahedra.
        {V7P_MS_SOLID_CONNECTIVITY_MAT, At(2).Multisolver(kIcfd), icfdElements, Kind::Int,
         Concat(Records(1, icfdNodes, 2, 11, 10, hexa), Records(icfdElements - 1, icfdNodes, 2, 11, 10, tetra))},
        {V7P_MS_SHELL_CONNECTIVITY_MAT, mech, 2, Kind::Int, Records(2, 4, 2, 9, 8, quad)},
        {V7P_MS_SHELL_CONNECTIVITY_MAT, At(1).Multisolver(kSurface), MsElements(D[kSurface], 1), Kind::Int,
         Records(MsElements(D[kSurface], 1), MsNodes(D[kSurface], 1), 2, 9, 8, quad)},
        {V7P_MS_DOMAIN_DATA_IN_STATE, At(2).Multisolver(kIcfd, 1005), MsEntities(D[kIcfd], 2), Kind::Real,
         Values(ms, kIcfd, 2, 1)},
        {V7P_MS_DOMAIN_DATA_IN_STATE, At(1).Multisolver(kRadiation, 0), MsEntities(D[kRadiation], 1), Kind::Real,
         Values(ms, kRadiation, 1, 0)},
    };
}

TEST(StatedLengths, DesAndMultisolverItemsFillExactlyTheirLength) {
    TempDir dir;
    const MultisolverModel ms = Model();
    for (int wordBytes : {4, 8}) {
        for (int desKind : {1, 2}) {
            V7plotReader reader(WriteFamily(dir, wordBytes, desKind, ms).c_str(), "v7plot");
            for (bool wide : {false, true}) {
                for (const Row& row : Table(reader, ms, desKind, wide)) {
                    SCOPED_TRACE(std::to_string(row.type) + " words " + std::to_string(wordBytes) + " kind " +
                                 std::to_string(desKind) + (wide ? " double" : " single") + " domain " +
                                 std::to_string(row.param.index_multisolver));
                    const std::size_t width = row.kind == Kind::Flag ? 1 : wide ? 8 : 4;
                    const std::size_t room = row.values.size() * width;
                    EXPECT_EQ(reader.GetDataLength(row.type, row.param), row.length);
                    // The catalog states a domain variable's widened record only with its shape.
                    if (!(wide && row.type == V7P_MS_DOMAIN_DATA_IN_STATE))
                        EXPECT_EQ(StatedRoom(reader, row.type, row.param, wide), room);
                    const RoomAnswer got = AskInRoom(reader, row.type, row.param, room, wide);
                    EXPECT_EQ(got.outcome, 1) << got.text;
                    EXPECT_EQ(JudgeRoom(got, 6), "");
                    EXPECT_EQ(Numbers(got.answer, row.kind, wide), row.values);
                }
            }
        }
    }
}

// A family without DES data states no extended control words and writes none; a variable the
// domains list but never store, and the nodes of a domain the file gives no coordinates (type
// 23), answer nothing, whatever room the host gives them.
TEST(StatedLengths, WhatTheFamilyDoesNotHoldIsStatedEmpty) {
    TempDir dir;
    const MultisolverModel ms = Model();
    const std::string path = WriteFamily(dir, 4, 1, ms);
    PlotFamilySpec plain;
    WritePlotFamily(plain, dir.file("plain.v7p"));
    V7plotReader without(dir.file("plain.v7p").c_str(), "v7plot");
    EXPECT_EQ(without.GetDataInt(V7P_NUM_DES_EXTENDED_CONTROL, At(0)), 0);
    EXPECT_EQ(without.GetDataLength(V7P_DES_EXTENDED_CONTROL, At(0)), 0);
    const RoomAnswer none = AskInRoom(without, V7P_DES_EXTENDED_CONTROL, At(0), 64);
    EXPECT_EQ(none.outcome, 1) << none.text;
    EXPECT_TRUE(none.untouched);

    V7plotReader reader(path.c_str(), "v7plot");
    const struct {
        V7P_DataType type;
        V7P_Parameter param;
    } absent[] = {{V7P_MS_DOMAIN_DATA_IN_STATE, At(1).Multisolver(kIcfd, 201)},
                  {V7P_MS_DOMAIN_NODE_COORDINATES, At(1).Multisolver(kEmNode)},
                  {V7P_MS_DOMAIN_NODE_COORDINATES_IN_STATE, At(1).Multisolver(kEmNode)}};
    for (const auto& a : absent) {
        const RoomAnswer got = AskInRoom(reader, a.type, a.param, 1024);
        EXPECT_EQ(got.outcome, 1) << a.type << " " << got.text;
        EXPECT_TRUE(got.untouched) << a.type;
    }
}

}  // namespace

namespace {

zqreader::AnswerRoom Room(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& param, bool wide = false) {
    return zqreader::RoomOf(*reader.getImp(), "v7plot", type, param, wide);
}

}  // namespace

// A counted request of no records has no room: nothing may be written and a true answer writes
// nothing. An item of one record keeps the room of its record.
TEST(StatedLengths, CountedRequestOfNoRecordsHasNoRoom) {
    TempDir dir;
    PlotFamilySpec plain;
    WritePlotFamily(plain, dir.file("plain.v7p"));
    V7plotReader without(dir.file("plain.v7p").c_str(), "v7plot");
    ASSERT_EQ(without.GetDataLength(V7P_DES_EXTENDED_CONTROL, At(0)), 0);
    for (const bool wide : {false, true}) {
        const zqreader::AnswerRoom none = Room(without, V7P_DES_EXTENDED_CONTROL, At(0), wide);
        EXPECT_EQ(none.room, 0) << wide;
        EXPECT_EQ(none.answer, 0) << wide;
        const zqreader::AnswerRoom one = Room(without, V7P_NUM_DES_EXTENDED_CONTROL, At(0), wide);
        EXPECT_EQ(one.room, wide ? 8 : 4) << wide;
        EXPECT_EQ(one.answer, wide ? 8 : 4) << wide;
    }
    const RoomAnswer got = AskInRoom(without, V7P_DES_EXTENDED_CONTROL, At(0), 64, true);
    EXPECT_EQ(got.outcome, 1) << got.text;
    EXPECT_TRUE(got.untouched);
}

// A domain variable asked in double precision is bounded by its widened room: every 4-byte value
// of the single-precision answer becomes 8 bytes, whatever its shape.
TEST(StatedLengths, DomainValuesInDoubleHaveTheWidenedRoom) {
    TempDir dir;
    const MultisolverModel ms = Model();
    V7plotReader reader(WriteFamily(dir, 4, 1, ms).c_str(), "v7plot");
    const V7P_Parameter asks[] = {At(2).Multisolver(kIcfd, 1005), At(1).Multisolver(kRadiation, 0)};
    for (const V7P_Parameter& p : asks) {
        SCOPED_TRACE(p.index_multisolver);
        const zqreader::AnswerRoom narrow = Room(reader, V7P_MS_DOMAIN_DATA_IN_STATE, p);
        const zqreader::AnswerRoom wide = Room(reader, V7P_MS_DOMAIN_DATA_IN_STATE, p, true);
        ASSERT_GT(narrow.answer, 0);
        EXPECT_EQ(wide.room, 2 * narrow.room);
        EXPECT_EQ(wide.answer, 2 * narrow.answer);
        const std::size_t room = static_cast<std::size_t>(wide.answer);
        EXPECT_EQ(JudgeRoom(AskInRoom(reader, V7P_MS_DOMAIN_DATA_IN_STATE, p, room, true), 6), "");
    }
}

// The domain items that hold nothing on some domains (coordinates of a domain without its own,
// values of a variable never stored) state length 0 there, and the connectivity of a class counts
// the records its kinds hold: on every domain and state each true answer writes exactly its
// length times its record width, whatever the type.
TEST(StatedLengths, DomainItemsWriteExactlyTheirLength) {
    TempDir dir;
    V7plotReader reader(WriteFamily(dir, 4, 1, Model()).c_str(), "v7plot");
    int judged = 0, empty = 0;
    for (int d = 0; d < kDomains; ++d)
        for (int ist = 0; ist < kStates; ++ist)
            for (int var : {0, 1005})
                for (V7P_DataType t : {V7P_MS_DOMAIN_NODE_COORDINATES, V7P_MS_DOMAIN_NODE_COORDINATES_IN_STATE,
                                       V7P_MS_DOMAIN_DATA_IN_STATE, V7P_MS_SOLID_CONNECTIVITY_MAT,
                                       V7P_MS_SHELL_CONNECTIVITY_MAT, V7P_MS_SOLID_CONNECTIVITY_MAT_IN_STATE,
                                       V7P_MS_SHELL_CONNECTIVITY_MAT_IN_STATE}) {
                    SCOPED_TRACE("domain " + std::to_string(d) + " state " + std::to_string(ist) + " var " +
                                 std::to_string(var) + " type " + std::to_string(t));
                    const V7P_Parameter p = At(ist).Multisolver(d, var);
                    const RoomAnswer got = AskInRoom(reader, t, p, StatedRoom(reader, t, p));
                    if (got.outcome != 1) continue;
                    ++judged;
                    empty += got.room == 0;
                    EXPECT_EQ(JudgeRoom(got, 6), "");
                }
    EXPECT_GT(judged, 20);
    EXPECT_GT(empty, 0);  // the domains that hold nothing for an item were asked
}
