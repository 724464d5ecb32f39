// The rigid-body section of the geometry (bodies, their nodes, the active nodes) and the
// per-state motion records.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/extract/rigid_body_section.h"

namespace zqextract {
namespace {

using RA = RawAccess;
constexpr int kMotionValues = 24;

// Geometry state of the mesh items: the mesh of `ist` in an adaptive family.
int MeshState(const ItemCall& c) { return GeometryState(c.reader, c.param.ist); }

void RequireBodies(const V7plotReaderImpRaw& r) {
    if (RA::NumRigidBodies(r) < 1) Fail("No rigid body in database!", 9);
}

int BodyIndex(const ItemCall& c, const char* name) {
    const int k = c.param.i_rigid_body;
    if (k == -1) Fail(std::string(name) + " needs i_rigid_body", 3);
    if (k < 0 || k >= RA::NumRigidBodies(c.reader)) Fail(std::string(name) + ": i_rigid_body exceeds range", 3);
    return k;
}

template <class P>
void NumBodies(const ItemCall& c) {
    PutInt<P>(c, RA::NumRigidBodies(c.reader));
}

template <class P>
void NumBodyNodes(const ItemCall& c) {
    const int g = MeshState(c);
    RequireBodies(c.reader);
    const int k = BodyIndex(c, "V7P_NUM_NODES_IN_RIGID_BODY_MOTION");
    PutInt<P>(c, RigidBodySection<P>(c.reader, g).Body(k, "rigid body data").nodes);
}

template <class P>
void NumActiveNodes(const ItemCall& c) {
    const int g = MeshState(c);
    PutInt<P>(c, RA::ActiveNodes(RA::State(c.reader, g)));
}

template <class P>
void BodyPartIds(const ItemCall& c) {
    RequireBodies(c.reader);
    RigidBodySection<P> section(c.reader, 0);
    section.Body(RA::NumRigidBodies(c.reader) - 1, "rigid geom data");
    const auto& bodies = section.Walked();
    for (std::size_t k = 0; k < bodies.size(); ++k) {
        const typename P::Int v = static_cast<typename P::Int>(bodies[k].part);
        c.Put(sizeof v * k, &v, sizeof v);
    }
}

template <class P>
void BodyNodeIds(const ItemCall& c) {
    const int g = MeshState(c);
    RequireBodies(c.reader);
    const int k = BodyIndex(c, "V7P_NODE_INTERNAL_IDS_IN_RIGID_BODY_MOTION");
    RigidBodySection<P> section(c.reader, g);
    section.Body(k, "rigid body geom data");
    section.NodeIds(k, c.buffer);
}

template <class P>
void ActiveNodeIds(const ItemCall& c) {
    const int g = MeshState(c);
    RequireBodies(c.reader);
    RigidBodySection<P>(c.reader, g).ActiveIds(c.buffer);
}

// Spreads N records of W values (of `width` bytes) to records of 24 values with zeros after
// the stored ones, in place from the last record to the first.
void SpreadRecords(unsigned char* buf, int bodies, int w, std::size_t width) {
    if (w >= kMotionValues) return;
    for (int k = bodies; k-- > 0;) {
        std::memmove(buf + width * kMotionValues * k, buf + width * w * k, width * w);
        std::memset(buf + width * (kMotionValues * k + w), 0, width * (kMotionValues - w));
    }
}

int MotionWords(const V7plotReaderImpRaw& r) {
    const int w = RA::RigidBodyWords(r);
    return (w > 0 && w <= kMotionValues) ? w : kMotionValues;
}

// The motion records of state ist, 24 values per body: as the reader's words (P::Real), or as
// machine doubles whatever the family's words.
template <class P, bool Double>
void MotionRecords(const ItemCall& c) {
    const std::string name = Double ? "V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION"
                                    : "V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION";
    CheckIst(c.reader, c.param.ist, IstMessages{name + " needs ist", name + ": ist exceeds range!"});
    const int bodies = RA::NumRigidBodies(c.reader);
    if (bodies <= 0) return;
    const int w = MotionWords(c.reader);
    const auto& st = RA::State(c.reader, c.param.ist);
    const std::int64_t pos = RA::StateStart(st) + 4 * RA::RigidBodyOffset(st);
    const char* array = "CompileStateNodalArray: rbody_motion";
    // The records are spread in place to their whole width: their room is claimed first.
    c.Out(0, std::int64_t(Double ? 8 : P::kBytes) * bodies * kMotionValues);
    if (Double || P::kBytes == 8)
        ReadStateDoubles(c.reader, c.param.ist, pos, c.buffer, std::int64_t(bodies) * w, "rbody_motion", array);
    else
        ReadState(c.reader, c.param.ist, pos, c.buffer, std::int64_t(P::kBytes) * bodies * w, "rbody_motion", array);
    SpreadRecords(reinterpret_cast<unsigned char*>(c.buffer), bodies, w, Double ? 8 : std::size_t(P::kBytes));
}

}  // namespace

template <class P>
void RegisterRigidBodyItems(ItemTable& t) {
    t.Set(V7P_NUM_RIGID_BODY_IN_RIGID_BODY_MOTION, &NumBodies<P>);
    t.Set(V7P_NUM_NODES_IN_RIGID_BODY_MOTION, &NumBodyNodes<P>);
    t.Set(V7P_NUM_ACTIVE_NODE_IN_RIGID_BODY_MOTION, &NumActiveNodes<P>);
    t.Set(V7P_PART_INTERNAL_IDS_IN_RIGID_BODY_MOTION, &BodyPartIds<P>);
    t.Set(V7P_NODE_INTERNAL_IDS_IN_RIGID_BODY_MOTION, &BodyNodeIds<P>);
    t.Set(V7P_ACTIVE_NODE_INTERNAL_IDS_IN_RIGID_BODY_MOTION, &ActiveNodeIds<P>);
    t.Set(V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION, &MotionRecords<P, false>);
    t.Set(V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION, &MotionRecords<P, true>);
}

template void RegisterRigidBodyItems<SinglePrecision>(ItemTable&);
template void RegisterRigidBodyItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
