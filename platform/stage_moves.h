#pragma once

// The steps of one replacement, forwards and back: the renames a record plans
// (platform/stage_record.h), the cut's bytes, the undo, and the removal of a stage once settled.

#include <string>
#include <vector>

#include "platform/file_steps.h"
#include "platform/stage_record.h"

namespace zqplatform {

// The renames of one replacement, forwards and back. Where a link stands at the target's name it
// stays: the new base goes where it leads, and the old files there (`far`) move aside too.
class Mover {
public:
    Mover(std::string directory, std::string folder, const Plan& plan);

    // False when the record's files beside a link's target cannot be told where they are (the
    // link is gone, or names another family): nothing may be moved.
    bool Sound() const { return sound_; }
    std::string Dir(const std::string& name) const { return JoinPath(directory_, name); }
    std::string New(const std::string& name) const { return JoinPath(JoinPath(folder_, kNewFolder), name); }
    std::string OldFolder() const { return JoinPath(folder_, kOldFolder); }
    std::string FarFolder() const { return JoinPath(folder_, kFarFolder); }

    // 0, or the errno of the first failed step (the file it failed on in `failedOn`).
    int Forward(std::string* failedOn = nullptr) const;

    // Whether any step that changes the family's files has run: an old file moved aside, a new
    // one moved in, the cut's bytes written. Until then the family at its names is the old one
    // whole, whatever the record says the writer will do.
    bool Begun() const;

    // Every new file is in place: nothing is left in the new folder and each is at its place. A
    // family cut short, which has no new file, is complete once every old file is aside (the cut
    // comes before the first of them goes; the clean-up may have removed some of them since).
    bool Complete() const;

    // Writes the cut's new bytes (zeros) or its old ones back, flushed; 0 or the errno. The cut
    // member is the file at the family's place: a base that is a link is written where it points,
    // as every other write of the family is. The record's offset and bytes are checked against the
    // member before anything is written: a damaged record writes nothing.
    int WriteCut(bool forward) const;

    // Whether the cut member still holds the record's old bytes at the cut's offset; a record or
    // a member that cannot tell counts as cut.
    bool CutAsItWas() const;

    // Whether the target is still what the writer left: each of its places is free (moved
    // aside), the writer's new file, or the old file the writer had not moved yet (or that an undo
    // put back). Anything else is a later writer's result, which nothing of this replacement may
    // come back over. A record without identities cannot tell: it counts as left.
    bool AsLeft() const;

    // New files that no old one replaces leave their places first; then the old files come back,
    // each over the new file of its place. True when nothing of the new family is left in place
    // and every old file is back.
    bool Undo(std::string& reason) const;

    // The folders whose renames must reach the disk.
    std::vector<std::string> Places() const;

private:
    // A file's place and where it is while moved: the stage's folder of old files, or of new ones.
    struct Move {
        std::string at, aside, id;
    };
    static std::string Id(const std::vector<std::string>& ids, std::size_t i) { return i < ids.size() ? ids[i] : ""; }
    const Move* OldAt(const std::string& place) const;
    const Move* FreshAt(const std::string& place) const;

    std::string directory_, folder_;
    const Plan& plan_;
    FamilyPlace far_;
    bool linked_ = false, sound_ = true;
    std::vector<Move> olds_, fresh_;
};

// Removes a stage folder; false when something stays.
bool RemoveStage(const std::string& folder);
// Whether a stage's folders of old files are empty, as far as a listing can tell.
bool HoldsNoOldFiles(const std::string& folder);
// Finishes or undoes the replacement a record describes; true when the folder can go.
bool Settle(const std::string& directory, const std::string& folder, Plan& plan, std::string& reason);

}  // namespace zqplatform
