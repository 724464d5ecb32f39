// Completion of a state's node array in a family with rigid bodies: the stored values of the
// active nodes move to their node positions and every rigid-body node is computed from its
// body's motion and its initial coordinates.
#pragma once

#include <zqreader/records.h>

class V7plotReaderImpRaw;

namespace zqextract {

enum class MotionKind { Coordinates = 0, Velocities = 1, Accelerations = 2 };

// `nodes` holds 3 values of T per node of the state's mesh (any alignment); on entry its first
// entries hold the active nodes' stored values in stored order. P gives the width of the node
// numbers the rigid-body items answer. With `displacements` the rigid-body nodes of kind 0 get
// their displacement from the initial coordinates instead of their position. `param` names
// the state and carries no id range.
template <class P, class T>
void ApplyRigidBodyMotion(V7plotReaderImpRaw& r, const V7P_Parameter& param, void* nodes, MotionKind kind,
                          bool displacements = false);

}  // namespace zqextract
