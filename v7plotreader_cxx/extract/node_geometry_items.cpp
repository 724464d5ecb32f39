// Node count and initial coordinates of a mesh, whole or by internal id range.
#include <cstdint>
#include <cstring>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/precision.h"

namespace zqextract {
namespace {

using RA = RawAccess;

// Geometry state and id range shared by the three items; the total of the range check is the
// nested whole-mesh count of the geometry state.
struct NodeRequest {
    int g = 0;
    IdRange range;
};

NodeRequest StartNodeRequest(const ItemCall& c, RangeRole role) {
    NodeRequest q;
    q.g = GeometryState(c.reader, c.param.ist);
    q.range = CheckIdRange(c.param, role, [&] {
        V7P_Parameter whole(c.param);
        whole.ist = q.g;
        whole.idmin = -1;
        whole.idmax = -1;
        return NestedInt(c.reader, V7P_NUM_NODES, whole);
    });
    return q;
}

template <class P>
void NumNodes(const ItemCall& c) {
    const NodeRequest q = StartNodeRequest(c, RangeRole::Count);
    PutInt<P>(c, q.range.given ? static_cast<std::int32_t>(q.range.count) : MeshNodeCount(c.reader, q.g));
}

template <class P>
void InitialCoordinates(const ItemCall& c) {
    const NodeRequest q = StartNodeRequest(c, RangeRole::Data);
    const std::int64_t first = q.range.given ? q.range.first : 0;
    const std::int64_t n = q.range.given ? q.range.count : MeshNodeCount(c.reader, q.g);
    if (P::kBytes == 4)
        ReadGeom(c.reader, q.g, RA::GeomStart(RA::State(c.reader, q.g)) + 12 * first, c.buffer, 3 * 4 * n,
                 "ReadGeomNode", "");
    else
        ReadGeomDoubles(c.reader, q.g, RA::GeomStart(RA::State(c.reader, q.g)) + 12 * first, c.buffer, 3 * n,
                        "ReadGeomNode", "");
}

template <class P>
void InitialCoordinatesDouble(const ItemCall& c) {
    const NodeRequest q = StartNodeRequest(c, RangeRole::Data);
    const std::int64_t first = q.range.given ? q.range.first : 0;
    const std::int64_t n = q.range.given ? q.range.count : MeshNodeCount(c.reader, q.g);
    ReadGeomDoubles(c.reader, q.g, RA::GeomStart(RA::State(c.reader, q.g)) + 12 * first, c.buffer, 3 * n,
                    "ReadGeomNode", "");
}

}  // namespace

template <class P>
void RegisterNodeGeometryItems(ItemTable& t) {
    t.Set(V7P_NUM_NODES, &NumNodes<P>);
    t.Set(V7P_NODE_INITIAL_COORDINATES, &InitialCoordinates<P>);
    t.Set(V7P_NODE_INITIAL_COORDINATES_DOUBLE, &InitialCoordinatesDouble<P>);
}

template void RegisterNodeGeometryItems<SinglePrecision>(ItemTable&);
template void RegisterNodeGeometryItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
