// Node coordinates, displacements, velocities and accelerations of a state, as 4-byte values or
// as 8-byte values, whole or by internal id range. A family stores coordinates or displacements;
// the other is derived with the initial coordinates. Rigid-body nodes are completed from the
// rigid-body motion.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/node_pieces.h"
#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/extract/rigid_body_motion.h"

namespace zqextract {
namespace {

using RA = RawAccess;

bool BlockPresent(const V7plotReaderImpRaw& r, MotionKind kind, int ist) {
    return RA::NodeBlockStored(r, static_cast<int>(kind), ist);
}

// The block a node vector item reads: coordinates (displacements too), velocities, accelerations.
MotionKind VectorKind(int type) {
    if (type >= V7P_NODE_COORDINATES_DOUBLE) return static_cast<MotionKind>(type - V7P_NODE_COORDINATES_DOUBLE);
    if (type <= V7P_NODE_DISPLACEMENTS) return MotionKind::Coordinates;
    return static_cast<MotionKind>(type - V7P_NODE_DISPLACEMENTS);
}

// A family whose states hold no such block holds nothing for the item.
bool NoVectors(V7plotReaderImpRaw& r, int type, const V7P_Parameter& param) {
    return !BlockPresent(r, VectorKind(type), param.ist);
}

Unstored StoredVectors(V7plotReaderImpRaw& r, int type, const V7P_Parameter&) {
    return AcousticNodeBlock(r, static_cast<int>(VectorKind(type)));
}

std::int64_t BlockPosition(const V7plotReaderImpRaw& r, int ist, MotionKind kind) {
    const auto& st = RA::State(r, ist);
    const std::int64_t offset = kind == MotionKind::Coordinates  ? RA::CoordOffset(st)
                                : kind == MotionKind::Velocities ? RA::VelocityOffset(st)
                                                                 : RA::AccelerationOffset(st);
    return RA::StateStart(st) + 4 * offset;
}

IdRange NodeRange(const ItemCall& c) {
    return CheckIdRange(c.param, RangeRole::Data, [&] {
        V7P_Parameter whole(c.param);
        whole.idmin = -1;
        whole.idmax = -1;
        return NestedInt(c.reader, V7P_NUM_NODES, whole);
    });
}

// Reads a node vector block of state ist into `out` (3 values of T per node answered), or hands
// it to the consumer `request` brings. T is the precision's real for the plain items (the reader's
// own word width) and double for the `_DOUBLE` items, which convert from the family's words
// themselves.
template <class P, class T>
void ReadNodeBlock(const ItemCall& c, MotionKind kind, const IdRange& range, void* out, bool displacements,
                   const Request& request) {
    V7plotReaderImpRaw& r = c.reader;
    const int ist = c.param.ist;
    const auto& st = RA::State(r, ist);
    const std::int64_t numNodes = st.numNodes;
    const bool rigid = RA::NumRigidBodies(r) > 0;
    const std::int64_t stored = rigid ? std::int64_t(RA::ActiveNodes(st)) : numNodes;
    if (stored < 0 || stored > numNodes) ThrowMalformed();
    const std::int64_t pos = BlockPosition(r, ist, kind);
    // 8-byte values always go through the normalising read.
    const bool wide = sizeof(T) == 8;
    auto read = [&](std::int64_t at, void* dst, std::int64_t values) {
        if (wide)
            ReadStateDoubles(r, ist, at, dst, values, "ReadNode", "");
        else
            ReadState(r, ist, at, dst, std::int64_t(P::kBytes) * values, "ReadNode", "");
    };
    if (range.given && !rigid) return read(pos + 12 * range.first, out, 3 * range.count);

    V7P_Parameter whole(c.param);
    whole.idmin = -1;
    whole.idmax = -1;
    const std::size_t rec = 3 * sizeof(T);
    if (!range.given) {
        if (!rigid && ReadNodesIntoSink(r, ist, pos, false, request, stored, rec, read)) return;
        // A part's request reads the stored values of its active nodes alone, where the block lies
        // in one member (as the read of a whole block checks), and moves its other nodes itself.
        if (rigid && RA::BytesInMember(r, ist, pos, false) >= 12 * stored &&
            RigidBodyNodePieces<P, T>(r, whole, kind, displacements, pos, request, read))
            return;
        // Rigid-body nodes are spread in place over the whole mesh: its room is claimed first, once
        // the rigid-body section is read and checked (a request asked up to its first store, as a
        // part's check of the whole model's refusals, meets a section that does not map the mesh).
        if (rigid)
            return ApplyRigidBodyMotion<P, T>(r, whole, out, kind, displacements, [&] { read(pos, out, 3 * stored); });
        zqcommon::Claim(static_cast<char*>(out), 0, static_cast<long long>(rec) * numNodes);
        read(pos, out, 3 * stored);
        return;
    }
    // A range in a family with rigid bodies: the stored block holds the active nodes only, so
    // complete the whole mesh and answer the slice.
    std::vector<unsigned char> all(rec * static_cast<std::size_t>(numNodes));
    read(pos, all.data(), 3 * stored);
    ApplyRigidBodyMotion<P, T>(r, whole, all.data(), kind, displacements);
    const std::size_t bytes = rec * static_cast<std::size_t>(range.count);
    zqcommon::Put(static_cast<char*>(out), 0, all.data() + rec * range.first, static_cast<long long>(bytes));
}

// The initial coordinates of the whole mesh of the request's geometry state: read once and kept
// by the reader for the next derived request on the same mesh.
template <class P>
const typename P::Real* KeptInitialCoordinates(V7plotReaderImpRaw& r, const V7P_Parameter& p, int n) {
    using Real = typename P::Real;
    const int g = GeometryState(r, p.ist);
    const std::size_t bytes = 3 * sizeof(Real) * static_cast<std::size_t>(n);
    const char* kept = RA::KeptInitialCoords(r, g, static_cast<int>(sizeof(Real)), bytes,
                                             [&](char* fresh) { Nested(r, V7P_NODE_INITIAL_COORDINATES, fresh, p); });
    return reinterpret_cast<const Real*>(kept);
}

// How a derived node vector of the `n` nodes of the request's state was asked, where the request
// brings a selection of its nodes and a consumer of its answer (a part's request: its stretches
// alone).
enum class OnTheWay {
    NotAsked,  // no consumer of this shape, or a mesh block the read layer joins only whole
    Taken,     // every piece handed on, with the initial coordinates added
    Whole,     // the stored block read whole into the buffer, no piece handed on
};

// Asks the stored block (ask(request)) with the request's selection and a consumer that adds the
// same nodes' initial coordinates of the state's mesh g (read by readInitial(g, pos, out, values)) to
// each piece before handing it on: of a part, the stretches of both blocks that hold its nodes,
// and no array of the whole mesh.
template <class T, class Ask, class ReadInitial>
OnTheWay AskAddingInitial(const ItemCall& c, std::int64_t n, T sign, Ask ask, ReadInitial readInitial) {
    // A part's request alone: the whole model's reads the whole block and adds the mesh's
    // initial coordinates the reader keeps.
    PieceSink* next = n > 0 && c.request.SelectionFor(n) ? c.request.SinkFor(n, 3 * sizeof(T)) : nullptr;
    if (!next) return OnTheWay::NotAsked;
    V7plotReaderImpRaw& r = c.reader;
    const int g = GeometryState(r, c.param.ist);
    const std::int64_t geomPos = RA::GeomStart(RA::State(r, g));
    if (RA::BytesInMember(r, g, geomPos, true) < 12 * n) return OnTheWay::NotAsked;
    const auto initial = [&](long long first, long long count, T* out) {
        readInitial(g, geomPos + 12 * first, out, 3 * count);
    };
    AddingNodeSink<T, decltype(initial)> adding(*next, sign, initial);
    Request request(c.param);
    request.selection = c.request.selection;
    request.sink = &adding;
    ask(request);
    return adding.Taken() ? OnTheWay::Taken : OnTheWay::Whole;
}

// Coordinates from stored displacements (sign +1) or displacements from stored coordinates
// (sign -1): ask the stored item, then add or subtract the initial coordinates of the state's
// mesh.
template <class P>
void Derived(const ItemCall& c, const IstMessages& msg, int storedType, typename P::Real sign) {
    using Real = typename P::Real;
    CheckIst(c.reader, c.param.ist, msg);
    if (NoVectors(c.reader, c.type, c.param)) return;
    V7P_Parameter copy(c.param);
    // The range by this item's own rule: one node (idmax 0) is a range it answers.
    const IdRange range = NodeRange(c);
    const int n = range.given ? static_cast<int>(range.count) : NestedInt(c.reader, V7P_NUM_NODES, copy);
    // The stored item is not the answer yet: asked as a request of its own, which a consumer of the
    // answer reaches only through the consumer that adds the initial coordinates on the way.
    const OnTheWay way =
        range.given ? OnTheWay::NotAsked
                    : AskAddingInitial<Real>(
                          c, n, sign,
                          [&](const Request& request) { RA::GetData(c.reader, storedType, c.buffer, request); },
                          [&](int g, std::int64_t pos, Real* out, std::int64_t values) {
                              ReadGeomReals<P>(c.reader, g, pos, out, values, "ReadGeomNode", "");
                          });
    if (way == OnTheWay::Taken) return;
    if (way == OnTheWay::NotAsked) Nested(c.reader, storedType, c.buffer, copy);
    if (n <= 0) return;
    if (!range.given)
        return AddInPlace<Real>(c.buffer, KeptInitialCoordinates<P>(c.reader, copy, n), 3 * std::int64_t(n), sign);
    std::vector<Real> init(3 * static_cast<std::size_t>(n));
    Nested(c.reader, V7P_NODE_INITIAL_COORDINATES, init.data(), copy);
    AddInPlace<Real>(c.buffer, init.data(), 3 * std::int64_t(n), sign);
}

template <class P>
void RawVectors(const ItemCall& c, const IstMessages& msg, MotionKind kind, bool displacements) {
    CheckIst(c.reader, c.param.ist, msg);
    const IdRange range = NodeRange(c);
    RequireStored(c);
    if (NoVectors(c.reader, c.type, c.param)) return;
    ReadNodeBlock<P, typename P::Real>(c, kind, range, c.buffer, displacements, c.request);
}

template <class P>
void Coordinates(const ItemCall& c) {
    const IstMessages msg = NamedIst("V7P_NODE_COORDINATES");
    // The double-precision reader has no raw-displacement flag item; it asks the reader directly.
    const bool storesDisplacements = P::kBytes == 8
                                         ? RA::StoresDisplacements(c.reader)
                                         : NestedFlag(c.reader, V7P_HAS_RAW_NODE_DISPLACEMENTS, V7P_Parameter());
    if (storesDisplacements) return Derived<P>(c, msg, V7P_NODE_DISPLACEMENTS, 1);
    RawVectors<P>(c, msg, MotionKind::Coordinates, false);
}

template <class P>
void Displacements(const ItemCall& c) {
    const IstMessages msg = NamedIst("V7P_NODE_DISPLACEMENTS");
    if (NestedFlag(c.reader, V7P_HAS_RAW_NODE_COORDINATES, V7P_Parameter()))
        return Derived<P>(c, msg, V7P_NODE_COORDINATES, -1);
    RawVectors<P>(c, msg, MotionKind::Coordinates, true);
}

template <class P>
void Velocities(const ItemCall& c) {
    RawVectors<P>(c, NamedIst("V7P_NODE_VELOCITIES"), MotionKind::Velocities, false);
}

template <class P>
void Accelerations(const ItemCall& c) {
    RawVectors<P>(c, NamedIst("V7P_NODE_ACCELERATIONS"), MotionKind::Accelerations, false);
}

// The `_DOUBLE` node vectors of the single-precision reader: 8-byte values whatever the
// family's words (4-byte words widened, 8-byte words swapped or converted to machine doubles).
template <class P>
void VectorsDouble(const ItemCall& c) {
    const MotionKind kind = static_cast<MotionKind>(c.type - V7P_NODE_COORDINATES_DOUBLE);
    static const IstMessages coordMsg = kPlainIst;
    static const IstMessages velMsg = NamedIst("V7P_NODE_VELOCITIES_DOUBLE");
    static const IstMessages accMsg = NamedIst("V7P_NODE_ACCELERATIONS_DOUBLE");
    const IstMessages& msg = kind == MotionKind::Coordinates  ? coordMsg
                             : kind == MotionKind::Velocities ? velMsg
                                                              : accMsg;
    CheckIst(c.reader, c.param.ist, msg);
    const IdRange range = NodeRange(c);
    RequireStored(c);
    if (NoVectors(c.reader, c.type, c.param)) return;
    const std::int64_t n = range.given ? range.count : RA::State(c.reader, c.param.ist).numNodes;
    if (RA::WordFactor(c.reader) == 1) {
        // The 4-byte item answers into the first half of the buffer; widen in place. It is asked
        // before the wide room is claimed, so that its checks (a rigid-body section that does not
        // map the mesh) come before this item's first store, as they do when it is asked itself: a
        // request asked up to its first store (a part's check of the whole model's refusals) meets
        // them.
        static const int floatItem[] = {V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES, V7P_NODE_ACCELERATIONS};
        // A part's request (one that selects nodes and brings a consumer of its records) asks the
        // 4-byte item with the same selection: each piece of its stretches is widened on the way.
        PieceSink* next = !range.given && n > 0 && c.request.SelectionFor(n) ? c.request.SinkFor(n, 24) : nullptr;
        if (next) {
            WideningNodeSink widening(*next);
            Request request(c.param);
            request.selection = c.request.selection;
            request.sink = &widening;
            RA::GetData(c.reader, floatItem[static_cast<int>(kind)], c.buffer, request);
            if (widening.Taken()) return;
        } else {
            Nested(c.reader, floatItem[static_cast<int>(kind)], c.buffer, c.param);
        }
        c.Out(0, 24 * n);
        WidenFloatsInPlace(c.buffer, static_cast<std::size_t>(3 * n));
        return;
    }
    const bool storesDisplacements = kind == MotionKind::Coordinates && RA::StoresDisplacements(c.reader);
    if (!storesDisplacements) return ReadNodeBlock<P, double>(c, kind, range, c.buffer, false, c.request);
    const OnTheWay way =
        range.given ? OnTheWay::NotAsked
                    : AskAddingInitial<double>(
                          c, n, 1.0,
                          [&](const Request& request) {
                              ReadNodeBlock<P, double>(c, kind, range, c.buffer, true, request);
                          },
                          [&](int g, std::int64_t pos, double* out, std::int64_t values) {
                              ReadGeomDoubles(c.reader, g, pos, out, values, "ReadGeomNode", "");
                          });
    if (way == OnTheWay::Taken) return;
    if (way == OnTheWay::NotAsked) ReadNodeBlock<P, double>(c, kind, range, c.buffer, true, Request(c.param));
    {
        std::vector<double> init(static_cast<std::size_t>(3 * n));
        Nested(c.reader, V7P_NODE_INITIAL_COORDINATES_DOUBLE, init.data(), c.param);
        AddInPlace<double>(c.buffer, init.data(), 3 * n, 1.0);
    }
}

}  // namespace

// The acoustic node kinds (file types 26 to 30) keep pressures, intensities and levels in the
// words of the velocity and acceleration blocks: their own items read them, and no node velocity
// or acceleration is stored there.
Unstored AcousticNodeBlock(const V7plotReaderImpRaw& r, int block) {
    if (block != 1 && block != 2) return {};
    const int fileType = RA::Cw(r, cw::FILE_TYPE);
    if (fileType < 26 || fileType > 30) return {};
    return {"an acoustic database stores its acoustic quantities in the node velocity and acceleration blocks, for "
            "its own items only!",
            8};
}

template <class P>
void RegisterNodeVectorItems(ItemTable& t) {
    t.Set(V7P_NODE_COORDINATES, &Coordinates<P>);
    t.Set(V7P_NODE_DISPLACEMENTS, &Displacements<P>);
    t.Set(V7P_NODE_VELOCITIES, &Velocities<P>);
    t.Set(V7P_NODE_ACCELERATIONS, &Accelerations<P>);
    t.SetRange(V7P_NODE_COORDINATES_DOUBLE, V7P_NODE_ACCELERATIONS_DOUBLE, &VectorsDouble<P>);
    t.SetNothing(V7P_NODE_COORDINATES, V7P_NODE_ACCELERATIONS_DOUBLE, &NoVectors);
    t.SetStored(V7P_NODE_VELOCITIES, V7P_NODE_ACCELERATIONS, &StoredVectors);
    t.SetStored(V7P_NODE_VELOCITIES_DOUBLE, V7P_NODE_ACCELERATIONS_DOUBLE, &StoredVectors);
}

template void RegisterNodeVectorItems<SinglePrecision>(ItemTable&);
template void RegisterNodeVectorItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
