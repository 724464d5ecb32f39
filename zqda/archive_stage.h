#pragma once

// Where a converted archive is written before it replaces anything: a private folder beside the
// destination, on the same file system, holding the new family under the destination's base name.
// Members find each other by their names only, so the finished family moves into place file by file
// with rename, under a record that lets the next write or open finish or undo a replacement that
// a dead process left halfway (platform/family_replace.h).

#include <functional>
#include <string>
#include <vector>

#include "platform/family_replace.h"

class ArchiveStage {
public:
    // Whether a write to `target` would replace one of `files` (its base member, or a member of
    // the family there, once links are followed).
    static bool Replaces(const std::string& target, const std::vector<std::string>& files);
    // Makes the private folder where the writers find the family of `target`
    // (zqplatform::PlaceOfWrittenFamily: beside it, or beside the file a link at its base leads
    // to; a link at a base whose members lie beside it stays, and is written through), once
    // another writer of it has finished (`waiting` is called once when it begins to wait). False,
    // with the reason, when it cannot, when members of both a link and its target exist, or when
    // a member it would replace is not one the caller may write.
    bool Begin(const std::string& target, std::string& reason, const std::function<void()>& waiting = {});
    // The same for a writer that holds the family's lock already (`held`) and has settled what
    // dead writers left; the family is the one `target` names where its writers find it.
    bool Begin(const std::string& target, zqplatform::TargetLock& held, std::string& reason);
    // What the last Commit that failed met.
    const zqplatform::FamilyStage::Failure& LastFailure() const { return failure_; }
    bool Active() const { return stage_.Active(); }
    // See zqplatform::FamilyStage::Error.
    int Error() const { return stage_.Error(); }
    // The path to open the new family at.
    std::string Path() const;
    // Flushes every member to disk, then replaces the destination's family (every member of the old
    // one, however many) with the new one, with the old base member's permission bits. False, with
    // the destination's files as they were and a message, when any step fails.
    bool Commit(std::string& message);
    // Removes the folder and all that was written in it.
    void Discard() { stage_.Discard(); }

private:
    // What a new family at `target` replaces: the old family's files beside the path (`near`) and,
    // where a link stands at the base, beside the file it leads to (`far`, in `farDirectory`).
    struct OldFiles {
        std::vector<std::string> near, far;
        std::string farDirectory;
        int error = 0;  // the errno of a listing the system refused
    };
    static OldFiles Old(const std::string& target);

    // Where the family lies; with `checkRights`, refused where a file it replaces is not one the
    // caller may write (else the system's answer to each step decides).
    bool Place(const std::string& target, std::string& reason, bool checkRights);

    std::string target_, directory_, base_;
    zqplatform::FamilyStage stage_;
    zqplatform::FamilyStage::Failure failure_;
};
