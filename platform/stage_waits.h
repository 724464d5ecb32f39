#pragma once

// What a reader or recovery waits for: a live writer between its first and its last rename, whose
// family's files are then neither family. It is waited for a while (CommitWaitMs), never without
// limit: one stopped halfway leaves a family that is not read.

#include <string>

#include "platform/file_steps.h"
#include "platform/stage_trust.h"

namespace zqplatform {

// Whether a writer of `base` has begun to move its files (or to undo that) and has not moved them
// all; with `dead`, also one that died so (for an open that may not settle it).
bool HalfwayMoved(const std::string& directory, const std::string& base, bool dead = false);
// Waits while a live writer of `base` is halfway through its renames, CommitWaitMs() at most.
void WaitWhileCommitting(const std::string& directory, const std::string& base);
// Whether the family's base is missing with a stage beside it that may hold it (StageHoldingBase,
// which `found` names), once a live writer of the family (its lock held elsewhere) has had
// CommitWaitMs() to move it back or put a new one in its place.
bool HeldAsideAfterWait(const std::string& directory, const std::string& base, StageAside& found);
// Takes the target's lock once the renames under way end, or gives up (false).
bool TakeAfterCommit(TargetLock& lock, const std::string& directory, const std::string& base);

}  // namespace zqplatform
