#pragma once

// Replaces a family of files (a base name and its numbered members, which find each other by name
// only) with a new family, so that a failure or the death of the process at any instant leaves the
// old family or the new one once the next write or open of that name has run.
//
// The new family is written in a private folder beside the old one. Before the first rename a
// record in that folder says which old files move aside (into the folder) and which new ones move
// in; the recovery that the next write or open runs reads it: a new family wholly in place is
// finished, anything else is undone. An undo that cannot put the old files back never removes
// them: they stay in the folder, which the message names, for the next recovery.

#include <string>
#include <vector>

#include "platform/file_steps.h"

namespace zqplatform {

class FamilyStage {
public:
    FamilyStage() = default;
    ~FamilyStage() { Discard(); }
    FamilyStage(const FamilyStage&) = delete;
    FamilyStage& operator=(const FamilyStage&) = delete;

    // Recovers what dead writers of `base` left in `directory`, then makes the private folder.
    // False, with the reason, when it cannot.
    bool Begin(const std::string& directory, const std::string& base, std::string& reason);
    bool Active() const { return !folder_.empty(); }
    // Where the new family is written.
    std::string NewFolder() const;

    struct Failure {
        std::string reason;
        // The folder that still holds old files, when the undo could not put them back.
        std::string oldKeptIn;
    };
    // Gives the new files the permission bits `mode` (when >= 0), flushes them, then replaces the
    // files named `old` (in the directory) with them. The folder is gone afterwards unless it holds
    // old files that could not go back.
    bool Commit(const std::vector<std::string>& old, int mode, Failure& failure);
    // Removes the folder and what was written in it, unless it holds old files.
    void Discard();

private:
    std::string directory_, base_, folder_;
    bool keep_ = false;
    WriterLock lock_;  // on the record, while the stage is ours
};

// Finishes or undoes the replacements of `base` in `directory` whose writer has died, and removes
// the folders that dead writers of `base` left. Never touches a live writer's folder.
void RecoverFamily(const std::string& directory, const std::string& base) noexcept;
// The same for the family a path names (a link is followed to where it points).
void RecoverReplacementOf(const std::string& path) noexcept;

}  // namespace zqplatform
