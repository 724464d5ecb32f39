// Node count and initial coordinates of a mesh, whole or by internal id range.
#include <cstdint>
#include <cstring>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/node_pieces.h"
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

// The initial coordinates of the request's nodes, `Real` bytes a value, read by
// read(pos, out, values): of a part's request only the stretches that hold its nodes.
template <class Real, class Read>
void InitialCoordinatesAs(const ItemCall& c, Read read) {
    const NodeRequest q = StartNodeRequest(c, RangeRole::Data);
    const std::int64_t first = q.range.given ? q.range.first : 0;
    const std::int64_t n = q.range.given ? q.range.count : MeshNodeCount(c.reader, q.g);
    const std::int64_t pos = RA::GeomStart(RA::State(c.reader, q.g));
    const auto readMesh = [&](std::int64_t at, void* out, std::int64_t values) { read(q.g, at, out, values); };
    // A part's request (one that selects nodes) reads the stretches of its nodes alone; the whole
    // model's reads the block at once.
    if (!q.range.given && c.request.SelectionFor(n) &&
        ReadNodesIntoSink(c.reader, q.g, pos, true, c.request, n, 3 * sizeof(Real), readMesh))
        return;
    readMesh(pos + 12 * first, c.buffer, 3 * n);
}

template <class P>
void InitialCoordinates(const ItemCall& c) {
    InitialCoordinatesAs<typename P::Real>(c, [&](int g, std::int64_t at, void* out, std::int64_t values) {
        ReadGeomReals<P>(c.reader, g, at, static_cast<typename P::Real*>(out), values, "ReadGeomNode", "");
    });
}

template <class P>
void InitialCoordinatesDouble(const ItemCall& c) {
    InitialCoordinatesAs<double>(c, [&](int g, std::int64_t at, void* out, std::int64_t values) {
        ReadGeomDoubles(c.reader, g, at, out, values, "ReadGeomNode", "");
    });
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
