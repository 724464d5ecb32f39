// Completion of a state's node array in a family with rigid bodies: the stored values of the
// active nodes move to their node positions and every rigid-body node is computed from its
// body's motion and its initial coordinates.
#pragma once

#include <cstdint>
#include <functional>

#include <zqreader/records.h>

#include "v7plotreader_cxx/extract/core_names.h"

class V7plotReaderImpRaw;

namespace zqextract {

enum class MotionKind { Coordinates = 0, Velocities = 1, Accelerations = 2 };

// `nodes` holds 3 values of T per node of the state's mesh (any alignment); on entry its first
// entries hold the active nodes' stored values in stored order. P gives the width of the node
// numbers the rigid-body items answer. With `displacements` the rigid-body nodes of kind 0 get
// their displacement from the initial coordinates instead of their position. `param` names
// the state and carries no id range. With `fill`, `nodes` holds nothing on entry: the room is
// claimed and `fill` writes the stored values there once the rigid-body section is read and
// checked, so that a section that does not map the mesh is refused before anything is stored.
template <class P, class T>
void ApplyRigidBodyMotion(V7plotReaderImpRaw& r, const V7P_Parameter& param, void* nodes, MotionKind kind,
                          bool displacements = false, const std::function<void()>& fill = nullptr);

// Reads `values` stored values of a state's node block at `at` (4-byte-word view) into `out`.
using ReadNodeValues = std::function<void(std::int64_t at, void* out, std::int64_t values)>;

// A part's request of a node vector (one that selects nodes and brings a consumer of their
// records: node_pieces.h): each piece of the selected nodes completed as ApplyRigidBodyMotion
// completes the whole mesh, value for value, from the stored values of the active nodes among them
// (read by `read` from the block at `pos`) and, for the nodes a body moves, the body's motion and
// their own initial coordinates, whatever the order the active nodes are stored in. The mesh's
// layout is kept by the reader. False, with nothing handed over, where the request brings no such
// consumer or no body moves.
template <class P, class T>
bool RigidBodyNodePieces(V7plotReaderImpRaw& r, const V7P_Parameter& param, MotionKind kind, bool displacements,
                         std::int64_t pos, const Request& request, const ReadNodeValues& read);

}  // namespace zqextract
