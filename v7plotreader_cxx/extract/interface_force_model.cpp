// The model of an interface-force database: states and times, the interface nodes with their
// ids and per-state motion, the segments with connectivity and ids, and the names of the
// segment result variables (one table per kind of database, or the fringe labels).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/core/datatype_names.h"
#include "v7plotreader_cxx/extract/element_support.h"
#include "v7plotreader_cxx/extract/user_numbers.h"

namespace zqextract {
namespace {

using RA = RawAccess;

int MeshSegmentCount(const V7plotReaderImpRaw& r, int g) {
    return RA::Adaptive(r) ? RA::State(r, g).numShells : RA::Cw(r, cw::NUM_SHELLS);
}

// ---- states, counts, initial coordinates ----

template <class P>
void NumStates(const ItemCall& c) {
    PutInt<P>(c, RA::NumStates(c.reader));
}

template <class P>
void Times(const ItemCall& c) {
    if (!c.buffer) return;
    using T = typename P::Real;
    for (int i = 0; i < RA::NumStates(c.reader); ++i) {
        const T t = RA::Time(c.reader, i);
        c.Put(sizeof t * static_cast<std::size_t>(i), &t, sizeof t);
    }
}

template <class P>
void NumNodes(const ItemCall& c) {
    PutInt<P>(c, MeshNodeCount(c.reader, GeometryState(c.reader, c.param.ist)));
}

template <class P>
void NumSegments(const ItemCall& c) {
    PutInt<P>(c, MeshSegmentCount(c.reader, GeometryState(c.reader, c.param.ist)));
}

template <class P>
void InitialCoordinates(const ItemCall& c) {
    using T = typename P::Real;
    V7plotReaderImpRaw& r = c.reader;
    const int g = GeometryState(r, c.param.ist);
    const std::int64_t n = MeshNodeCount(r, g);
    if (n <= 0) return;
    const std::int64_t pos = RA::GeomStart(RA::State(r, g));
    CheckGeomSpan(r, g, pos, 12 * n);
    FillBuffer<T>(c, 3 * n, [&](T* out) { ReadGeomReals<P>(r, g, pos, out, 3 * n, "ReadGeomNode", ""); });
}

// ---- node motion of a state ----

// A family whose states hold no such node block holds nothing for the item.
bool NoNodeMotion(V7plotReaderImpRaw& r, int type, const V7P_Parameter&) {
    return !RA::NodeBlockStored(r, (type - INF_NODE_COORDINATES) % 3);
}

template <class P>
void NodeMotion(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    const bool wide = c.type >= INF_NODE_COORDINATES_DOUBLE;
    const int kind = (c.type - INF_NODE_COORDINATES) % 3;  // coordinates, velocities, accelerations
    CheckIst(r, c.param.ist, NamedIst(zqreader::DataTypeName(c.type)));
    RequireStored(c);
    if (NoNodeMotion(r, c.type, c.param)) return;
    // A state of a family with rigid bodies holds the active nodes alone: the plot item completes
    // the others, so that every node of the length is answered at its place.
    static const int kPlot[2][3] = {{V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES, V7P_NODE_ACCELERATIONS},
                                    {V7P_NODE_COORDINATES_DOUBLE, V7P_NODE_VELOCITIES_DOUBLE,
                                     V7P_NODE_ACCELERATIONS_DOUBLE}};
    if (RA::NumRigidBodies(r) > 0) {
        V7P_Parameter whole(c.param);
        whole.idmin = -1;
        whole.idmax = -1;
        return Nested(r, kPlot[wide ? 1 : 0][kind], c.buffer, whole);
    }
    const StateRecord s = RA::State(r, c.param.ist);
    const std::int64_t count = RA::NumRigidBodies(r) > 0 ? std::int64_t(RA::ActiveNodes(s)) : s.numNodes;
    if (count < 0 || count > s.numNodes) ThrowMalformed();
    if (count == 0) return;
    CheckBlockSize(r, 3 * count);
    const std::int64_t offset = kind == 0   ? RA::CoordOffset(s)
                                : kind == 1 ? RA::VelocityOffset(s)
                                            : RA::AccelerationOffset(s);
    const std::int64_t pos = RA::StateStart(s) + 4 * offset;
    if (!wide) return ReadStateReals<P>(r, c.param.ist, pos, c.buffer, 3 * count, "ReadNode", "");
    if (RA::WordFactor(r) == 1) {
        // 4-byte words into the first half of the buffer, widened in place.
        c.Out(0, 24 * count);
        ReadState(r, c.param.ist, pos, c.buffer, 12 * count, "ReadNode", "");
        WidenFloatsInPlace(c.buffer, static_cast<std::size_t>(3 * count));
        return;
    }
    ReadStateDoubles(r, c.param.ist, pos, c.buffer, 3 * count, "ReadNode", "");
}

// ---- segment connectivity ----

template <class P>
void Connectivity(const ItemCall& c) {
    // The double-precision reader refuses a negative adaptive state with code 2, except -1, which
    // the segment count asked first refuses with its own code 3.
    if (P::kBytes == 8 && RA::Adaptive(c.reader) && c.param.ist < -1) Fail("Adaptive model needs ist!", 2);
    if (NestedCount(c.reader, INF_NUM_SEGMENTS, c.param) == 0)
        Fail("INF_SEGMENT_CONNECTIVITY_MAT: no segments in database!", 8);
    GeometryState(c.reader, c.param.ist);
    // Segments are the family's shells: their records, midside nodes included, are the shells'.
    V7P_Parameter whole(c.param);
    whole.idmin = -1;
    whole.idmax = -1;
    Nested(c.reader, V7P_SHELL_CONNECTIVITY_MAT, c.buffer, whole);
}

// ---- user ids ----

// The rebased user-number header of geometry state g; false when the family holds none.
bool IdHeader(V7plotReaderImpRaw& r, int g, UserNumberSection& s, std::int64_t (&h)[16]) {
    if (!ReadUserNumberHeader(r, g, s)) return false;
    std::copy(s.header, s.header + 16, h);
    RebaseUserHeader(h, s.headerLength);
    return true;
}

// A database that lists no segment ids holds none.
bool NoSegmentIds(V7plotReaderImpRaw& r, int, const V7P_Parameter& param) {
    UserNumberSection s;
    std::int64_t h[16];
    return IdHeader(r, GeometryState(r, param.ist), s, h) && h[8] == 0;
}

template <class P>
void Ids(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    const bool nodes = c.type == INF_NODE_IDS;
    const int g = GeometryState(r, c.param.ist);
    UserNumberSection s;
    std::int64_t h[16];
    if (!IdHeader(r, g, s, h)) {
        const std::int64_t n = NestedCount(r, nodes ? INF_NUM_NODES : INF_NUM_SEGMENTS, c.param);
        char* out = IntsOut<P>(c, n);
        for (std::int64_t i = 0; i < n; ++i) PutIntAt<P>(out, i, i + 1);
        return;
    }
    const std::int64_t listed = nodes ? h[5] : h[8];
    if (!nodes && listed == 0) return;
    const std::int64_t entities = nodes ? MeshNodeCount(r, g) : MeshSegmentCount(r, g);
    const std::vector<std::int64_t> ids = ReadUserIds(r, g, s);
    const std::int64_t start = nodes ? h[0] : h[3];
    const std::int64_t size = static_cast<std::int64_t>(ids.size());
    // Never past the list: a header that promises more ids than it holds gets the ones it has.
    const std::int64_t copied =
        start < 0 || start >= size || listed <= 0 ? 0 : std::min({listed, entities, size - start});
    // Segments past the listed ones continue the numbering; nodes are the listed ones alone.
    char* out = IntsOut<P>(c, nodes || copied <= 0 ? copied : std::max(copied, entities));
    for (std::int64_t i = 0; i < copied; ++i) PutIntAt<P>(out, i, ids[static_cast<std::size_t>(start + i)]);
    if (nodes || copied <= 0) return;
    // Segments past the listed ones continue the numbering from the last listed id (wrapping
    // past the largest id a damaged list can hold, never overflowing).
    const std::uint64_t last = static_cast<std::uint64_t>(ids[static_cast<std::size_t>(start + copied - 1)]);
    for (std::int64_t i = copied; i < entities; ++i)
        PutIntAt<P>(out, i, static_cast<std::int64_t>(last + static_cast<std::uint64_t>(i - copied + 1)));
}

// ---- names of the segment result variables ----

struct NameTable {
    const char* const* names;
    int count;
    int width;
};

const char* const kInterfaceNames[] = {
    "interface pressure      ", "interface shear stress  ", "r-interface shear stress", "s-interface shear stress",
    "n1 x-interface force    ", "n1 y-interface force    ", "n1 z-interface force    ", "n2 x-interface force    ",
    "n2 y-interface force    ", "n2 z-interface force    ", "n3 x-interface force    ", "n3 y-interface force    ",
    "n3 z-interface force    ", "n4 x-interface force    ", "n4 y-interface force    ", "n4 z-interface force    ",
    "n1 contact gap          ", "n2 contact gap          ", "n3 contact gap          ", "n4 contact gap          ",
    "surface energy density  "};
const char* const kFluidStructureNames[] = {"normal interface pressure  ", "x-force                    ",
                                            "y-force                    ", "z-force                    ",
                                            "relative interface velocity", "x-interface velocity       ",
                                            "y-interface velocity       ", "z-interface velocity       "};
const char* const kBlastNames[] = {"effective pressure      ", "wave index              ", "incident pressure       ",
                                   "mass density of air     ", "x-velocity of blast wind", "y-velocity of blast wind",
                                   "z-velocity of blast wind"};

// Control word 58 marks the kind of database and so its vocabulary.
const NameTable& NamesOf(const V7plotReaderImpRaw& r) {
    static const NameTable kInterface{kInterfaceNames, 21, 24};
    static const NameTable kFluidStructure{kFluidStructureNames, 8, 27};
    static const NameTable kBlast{kBlastNames, 7, 24};
    const int kind = RA::Cw(r, cw::INTERFACE_KIND);
    return kind == -999 ? kBlast : kind == -998 ? kFluidStructure : kInterface;
}

template <class P>
std::int64_t VarCount(const ItemCall& c) {
    if (RA::HasFringeLabels(c.reader)) return NestedCount(c.reader, INF_NUM_FRINGE_LABEL, c.param);
    return NamesOf(c.reader).count;
}

template <class P>
void NumVar(const ItemCall& c) {
    PutInt<P>(c, VarCount<P>(c));
}

template <class P>
void VarList(const ItemCall& c) {
    const std::int64_t n = VarCount<P>(c);
    for (std::int64_t i = 0; i < n; ++i) PutIntAt<P>(c.buffer, i, i);
}

template <class P>
void NameLength(const ItemCall& c) {
    if (RA::HasFringeLabels(c.reader))
        return PutInt<P>(c, NestedCount(c.reader, INF_NUM_FRINGE_LABEL_8CHARACTERS, c.param));
    PutInt<P>(c, NamesOf(c.reader).width);
}

template <class P>
void VarName(const ItemCall& c) {
    const int index = c.param.index_var_inf;
    if (index < 0) Fail(" needs index_var_inf!", 3);
    if (RA::HasFringeLabels(c.reader)) {
        const std::int64_t n = NestedCount(c.reader, INF_NUM_FRINGE_LABEL, c.param);
        const std::int64_t width = NestedCount(c.reader, INF_NUM_FRINGE_LABEL_8CHARACTERS, c.param);
        if (index >= n) Fail(" index_var_inf error!", 3);
        if (width <= 0) return;
        // The list as long as its labels, however many there are.
        std::vector<char> list(static_cast<std::size_t>(n * width));
        Nested(c.reader, INF_FRINGE_LABEL_LIST, list.data(), c.param);
        c.Put(0, list.data() + index * width, static_cast<std::size_t>(width));
        return;
    }
    const NameTable& t = NamesOf(c.reader);
    if (index >= t.count) Fail(" index_var_inf error!", 3);
    c.Put(0, t.names[index], static_cast<std::size_t>(t.width));
}

}  // namespace

template <class P>
void RegisterInterfaceForceModelItems(ItemTable& t) {
    t.Set(INF_NUM_STATES, &NumStates<P>);
    t.Set(INF_TIMES, &Times<P>);
    t.Set(INF_NUM_NODES, &NumNodes<P>);
    t.Set(INF_NODE_INITIAL_COORDINATES, &InitialCoordinates<P>);
    t.Set(INF_NODE_IDS, &Ids<P>);
    t.SetRange(INF_NODE_COORDINATES, INF_NODE_ACCELERATIONS_DOUBLE, &NodeMotion<P>);
    t.SetNothing(INF_NODE_COORDINATES, INF_NODE_ACCELERATIONS_DOUBLE, &NoNodeMotion);
    t.SetStored(INF_NODE_COORDINATES, INF_NODE_ACCELERATIONS_DOUBLE,
                [](V7plotReaderImpRaw& r, int type, const V7P_Parameter&) {
                    return AcousticNodeBlock(r, (type - INF_NODE_COORDINATES) % 3);
                });
    t.Set(INF_NUM_SEGMENTS, &NumSegments<P>);
    t.Set(INF_SEGMENT_CONNECTIVITY_MAT, &Connectivity<P>);
    t.Set(INF_SEGMENT_IDS, &Ids<P>);
    t.SetNothing(INF_SEGMENT_IDS, INF_SEGMENT_IDS, &NoSegmentIds);
    t.Set(INF_NUM_VAR, &NumVar<P>);
    t.Set(INF_VAR_LIST, &VarList<P>);
    t.Set(INF_NUM_CHARACTERS_OF_VAR_NAME, &NameLength<P>);
    t.Set(INF_VAR_NAME, &VarName<P>);
}

template void RegisterInterfaceForceModelItems<SinglePrecision>(ItemTable&);
template void RegisterInterfaceForceModelItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
