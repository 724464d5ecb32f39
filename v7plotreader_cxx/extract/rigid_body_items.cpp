// The rigid-body section of the geometry (bodies, their nodes, the active nodes) and the
// per-state motion records.
#include <cstdint>
#include <cstring>
#include <vector>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/precision.h"

namespace zqextract {
namespace {

using RA = RawAccess;
constexpr int kMotionValues = 24;

template <class P> void PutInt(const ItemCall& c, std::int64_t v) {
  const typename P::Int x = static_cast<typename P::Int>(v);
  std::memcpy(c.buffer, &x, sizeof x);
}

// One body of the geometry walk: its part id, node count and the position of its node list.
struct BodyHeader {
  std::int64_t part = 0;
  std::int64_t nodes = 0;
  std::int64_t listPos = 0;
};

// Walks the rigid-body list of the mesh of geometry state g up to body `last` (inclusive) or
// through all bodies; `after` receives the position after the last body walked.
template <class P>
std::vector<BodyHeader> WalkBodies(V7plotReaderImpRaw& r, int g, int last, std::int64_t* after, const char* array) {
  std::vector<BodyHeader> out;
  std::int64_t p = GetRigidBodyMotionOffset(r, g) + 4;  // the count word is known as numRigidBodies
  for (int k = 0; k <= last; ++k) {
    typename P::Int h[2] = {0, 0};
    ReadGeom(r, g, p, h, 2 * P::kBytes, "ReadRigidBodyGeom", array);
    BodyHeader b;
    b.part = h[0];
    b.nodes = h[1];
    if (b.nodes < 0 || b.nodes > RA::State(r, g).numNodes) Fail("Unrecognized file format!", 6);
    b.listPos = p + 8;
    p += 4 * (2 + b.nodes);
    out.push_back(b);
  }
  if (after) *after = p;
  return out;
}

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

template <class P> void NumBodies(const ItemCall& c) { PutInt<P>(c, RA::NumRigidBodies(c.reader)); }

template <class P> void NumBodyNodes(const ItemCall& c) {
  const int g = MeshState(c);
  RequireBodies(c.reader);
  const int k = BodyIndex(c, "V7P_NUM_NODES_IN_RIGID_BODY_MOTION");
  PutInt<P>(c, WalkBodies<P>(c.reader, g, k, nullptr, "rigid body data").back().nodes);
}

template <class P> void NumActiveNodes(const ItemCall& c) {
  const int g = MeshState(c);
  PutInt<P>(c, RA::ActiveNodes(RA::State(c.reader, g)));
}

template <class P> void BodyPartIds(const ItemCall& c) {
  RequireBodies(c.reader);
  const auto bodies = WalkBodies<P>(c.reader, 0, RA::NumRigidBodies(c.reader) - 1, nullptr, "rigid geom data");
  for (std::size_t k = 0; k < bodies.size(); ++k) {
    const typename P::Int v = static_cast<typename P::Int>(bodies[k].part);
    std::memcpy(c.buffer + sizeof v * k, &v, sizeof v);
  }
}

template <class P> void BodyNodeIds(const ItemCall& c) {
  const int g = MeshState(c);
  RequireBodies(c.reader);
  const int k = BodyIndex(c, "V7P_NODE_INTERNAL_IDS_IN_RIGID_BODY_MOTION");
  const BodyHeader b = WalkBodies<P>(c.reader, g, k, nullptr, "rigid body geom data").back();
  ReadGeom(c.reader, g, b.listPos, c.buffer, b.nodes * P::kBytes, "ReadRigidBodyGeom", "rigid body geom data");
}

template <class P> void ActiveNodeIds(const ItemCall& c) {
  const int g = MeshState(c);
  RequireBodies(c.reader);
  std::int64_t after = 0;
  WalkBodies<P>(c.reader, g, RA::NumRigidBodies(c.reader) - 1, &after, "rigid geom data");
  const std::int64_t n = RA::ActiveNodes(RA::State(c.reader, g));
  ReadGeom(c.reader, g, after + 4, c.buffer, n * P::kBytes, "ReadRigidBodyGeom", "rigid geom data");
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

template <class P> void MotionRecords(const ItemCall& c) {
  CheckIst(c.reader, c.param.ist, IstMessages{"V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION needs ist",
                                              "V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION: ist exceeds range!"});
  const int bodies = RA::NumRigidBodies(c.reader);
  if (bodies <= 0) return;
  const int w = MotionWords(c.reader);
  const auto& st = RA::State(c.reader, c.param.ist);
  ReadState(c.reader, c.param.ist, RA::StateStart(st) + 4 * RA::RigidBodyOffset(st), c.buffer,
            std::int64_t(P::kBytes) * bodies * w, "rbody_motion", "CompileStateNodalArray: rbody_motion");
  SpreadRecords(reinterpret_cast<unsigned char*>(c.buffer), bodies, w, P::kBytes);
}

template <class P> void MotionRecordsDouble(const ItemCall& c) {
  CheckIst(c.reader, c.param.ist, IstMessages{"V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION needs ist",
                                              "V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION: ist exceeds range!"});
  const int bodies = RA::NumRigidBodies(c.reader);
  if (bodies <= 0) return;
  const int w = MotionWords(c.reader);
  const auto& st = RA::State(c.reader, c.param.ist);
  ReadStateDoubles(c.reader, c.param.ist, RA::StateStart(st) + 4 * RA::RigidBodyOffset(st), c.buffer,
                   std::int64_t(bodies) * w, "rbody_motion", "CompileStateNodalArray: rbody_motion");
  SpreadRecords(reinterpret_cast<unsigned char*>(c.buffer), bodies, w, 8);
}

}  // namespace

template <class P> void RegisterRigidBodyItems(ItemTable& t) {
  t.Set(V7P_NUM_RIGID_BODY_IN_RIGID_BODY_MOTION, &NumBodies<P>);
  t.Set(V7P_NUM_NODES_IN_RIGID_BODY_MOTION, &NumBodyNodes<P>);
  t.Set(V7P_NUM_ACTIVE_NODE_IN_RIGID_BODY_MOTION, &NumActiveNodes<P>);
  t.Set(V7P_PART_INTERNAL_IDS_IN_RIGID_BODY_MOTION, &BodyPartIds<P>);
  t.Set(V7P_NODE_INTERNAL_IDS_IN_RIGID_BODY_MOTION, &BodyNodeIds<P>);
  t.Set(V7P_ACTIVE_NODE_INTERNAL_IDS_IN_RIGID_BODY_MOTION, &ActiveNodeIds<P>);
  t.Set(V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION, &MotionRecords<P>);
  t.Set(V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION, &MotionRecordsDouble<P>);
}

template void RegisterRigidBodyItems<SinglePrecision>(ItemTable&);
template void RegisterRigidBodyItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
