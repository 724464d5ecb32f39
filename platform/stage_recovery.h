#pragma once

// The recovery of what dead writers of a family left: their stages settled (finished or undone,
// platform/stage_moves.h) where this process may carry them out (platform/stage_trust.h), and
// their temporaries removed. The calls a reader or writer makes are in platform/family_replace.h.

#include <string>

namespace zqplatform {

// What dead writers of `base` left in `directory`, for the holder of the target's lock. False,
// with the reason naming it, when a stage of the family cannot be looked into or settled by this
// process; with `reading` (a read-only open) nothing is refused, and only what this process may
// carry out is settled.
bool RecoverHeld(const std::string& directory, const std::string& base, std::string& reason, bool reading = false);

}  // namespace zqplatform
