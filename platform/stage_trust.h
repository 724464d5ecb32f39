#pragma once

// Whose stages a family obeys: the one rule every recovery, wait and writer of a family asks.
//
// A stage (`.zqda-write-...`, platform/stage_record.h) is a folder found beside a family: input
// from whoever may write that folder (a folder every user may write holds anyone's). It is obeyed
// only where all of this holds; anything else there is ignored: nothing in it is read, waited
// for, moved or removed.
// - Its maker is the family's owner: the folder (a real folder, never a link) belongs to the user
//   who owns the family's base (a link at the base followed); while the base is moved aside, to
//   the owner of its lowest-numbered member beside it; where nothing of the family exists, the
//   stage is the only trace of it and its maker counts as the owner. Root's is obeyed too (no
//   other user can make one). A base that cannot be looked at (any answer but "absent") leaves no
//   stage obeyed.
// - No other user may write it: neither the folder nor its record is writable by the group or
//   others, and the record belongs to the folder's maker.
// - Every name in its record is exactly one of the family's own files (the base, or the base's
//   name with '%' and digits), never a path elsewhere.
// Its maker also obeys a stage of its own making, and may always carry it out: the renames are its
// own, which the folder lets it make or refuses, and nothing more (a writer of another user's
// family killed halfway puts the family back at its next open or write).
// A stage obeyed is carried out only by a process that may change it and write the family: its
// maker, or root (the family owner's stages and root's own), where the family's folder may be
// written. A read-only open that may not leaves the family as it stands, but never answers the
// family's members alone for the family: where the base is missing and a stage tagged for the
// family that this process does not carry out lies beside it (one whose maker could have moved
// the base: in a folder with the sticky bit only the folder's owner, the family's or root can),
// the base may be in it, and the family is refused (StageHoldingBase), naming the stage and its
// maker, whose next open or write puts the family back.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace zqplatform {

struct Plan;

// The owner of a family, as the rule above takes it.
struct FamilyOwner {
    enum State { kKnown, kNothing, kUnknown } state = kUnknown;
    uid_t uid = 0;
};
// `entries`: the family's folder, listed.
FamilyOwner OwnerOfFamily(const std::string& directory, const std::string& base,
                          const std::vector<std::string>& entries);

// Whether the entry `name` beside the family is a stage this process obeys: the family's, or its
// own. Its maker in `maker`.
bool OwnersStage(const std::string& directory, const std::string& name, const std::string& base,
                 const FamilyOwner& owner, uid_t* maker = nullptr);

// Whether this process may carry out a stage it obeys made by `maker`.
bool MayCarryOut(const std::string& directory, uid_t maker);

// A stage beside a family whose base is missing, which may hold that base, and which this process
// does not carry out.
struct StageAside {
    std::string folder;
    uid_t maker = 0;
};
bool StageHoldingBase(const std::string& directory, const std::string& base, StageAside& found);
// Why such a family is not read or continued: the stage, who made it, and what puts it back.
std::string HeldAsideText(const StageAside& stage);

// Whether a stage's record (its file's owner and bits in `st`) is its maker's alone.
bool RecordIsMakers(const struct stat& st, uid_t maker);

// Whether `name` is exactly one of the family of `target`'s own files: its base, or the base's name
// with '%' and digits (the names the writers take for its members). A name that only begins with
// the base's (`a.txt`, `ab` beside `a`) is another file, and never a path elsewhere.
bool SoundName(const std::string& name, const std::string& target);
// Names the record may move: plain names of the family, never a path elsewhere.
bool NamesAreSound(const Plan& plan);

}  // namespace zqplatform
