#pragma once

// Replaces a family of files (a base name and its numbered members, which find each other by name
// only) with a new family, so that a failure or the death of the process at any instant leaves the
// old family or the new one once the next write or open of that name has run.
//
// Whose stages a family obeys, and who may carry them out: platform/stage_trust.h, the one rule
// every step below asks. The stage and its record: platform/stage_record.h; the renames forwards
// and back: platform/stage_moves.h; the recovery of dead writers' stages:
// platform/stage_recovery.h; the waits for a live writer's renames: platform/stage_waits.h.
//
// One writer of a target at a time: each holds the target's lock (platform/target_lock.h) from its
// first step to the end of its commit, and settles what dead writers of the target left before
// it writes; so no undo of a dead writer ever lands on a newer result. A writer that finds a dead
// writer's stage of its target that it cannot look into (another user's) refuses, naming it; and
// a recovery puts old files back only where the target is still what the dead writer left.
//
// The new family is written in a private folder beside the old one. Before the first rename a
// record in that folder says which old files move aside (into the folder) and which new ones move
// in; the recovery that the next write or open runs reads it: a new family wholly in place is
// finished, anything else is undone. An undo that cannot put the old files back never removes
// them: they stay in the folder, which the message names, for the next recovery.

#include <functional>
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

    // Takes the lock of `base` in `directory` (waiting for another writer of it, `waiting` called
    // once when it begins to), recovers what dead writers of it left, reads the base's permission
    // bits, then makes the private folder, owner-only. False, with the reason, when it cannot.
    bool Begin(const std::string& directory, const std::string& base, std::string& reason,
               const std::function<void()>& waiting = {});
    // The same for a writer that holds the target's lock already (`held`, kept until the writer
    // lets it go) and has settled what dead writers left.
    bool Begin(const std::string& directory, const std::string& base, TargetLock& held, std::string& reason);
    bool Active() const { return !folder_.empty(); }
    // The system's reason (errno) why the last Begin could not make the private folder; 0 when it
    // failed for another reason.
    int Error() const { return error_; }
    // Where the new family is written.
    std::string NewFolder() const;

    struct Failure {
        std::string reason;
        // The folder that still holds old files, when the undo could not put them back.
        std::string oldKeptIn;
        // The file whose step the system refused, and its reason (empty when no step was).
        std::string path, why;
    };
    // A member of the family cut back in place (a family cut short, which has no new files): `was`
    // (at most 8 bytes) at `offset` are zeroed after the record is whole and before any old file
    // moves aside; an undo writes them back.
    struct Cut {
        std::string name;
        unsigned long long offset = 0;
        std::string was;
    };
    // Gives the new files the old base's permission bits (when there was one), flushes them, then
    // replaces the files named `old` (in the directory) with them. Where a symbolic link stands at
    // the base's name it stays: the new base replaces the file it leads to, and the files named
    // `far` beside that file (that file, the members of its family) move aside with the old ones.
    // The folder is gone afterwards unless it holds old files that could not go back.
    bool Commit(const std::vector<std::string>& old, const std::vector<std::string>& far, Failure& failure);
    // Moves the files named `old` aside and removes them, with the cut (none when its name is
    // empty) made first; nothing new moves in. A failure leaves the family as it was. With
    // `revertible` the files moved aside stay in the folder until Discard removes them, so that a
    // step of the caller's that fails after the cut can still be answered with the family as it
    // was (Revert).
    bool CommitRemoval(const std::vector<std::string>& old, const Cut& cut, Failure& failure, bool revertible = false);
    // Puts back what a revertible CommitRemoval moved aside and the cut's bytes. False, with the
    // reason, when it cannot: the folder then stays, with the old files, for the next recovery.
    bool Revert(std::string& reason);
    // Removes the folder and what was written in it, unless it holds old files; lets the lock go.
    void Discard();

private:
    std::string directory_, base_, folder_;
    int mode_ = -1;
    bool keep_ = false;
    // What a revertible removal moved aside and cut, while it may still be put back.
    bool revertible_ = false;
    std::vector<std::string> removed_;
    Cut cut_;
    bool BeginLocked(const std::string& directory, const std::string& base, std::string& reason, bool settle);
    bool CommitPlan(const std::vector<std::string>& old, const std::vector<std::string>& far, const Cut* cut,
                    bool removal, bool revertible, Failure& failure);
    TargetLock& Lock() { return held_ != nullptr ? *held_ : target_; }

    TargetLock target_;
    TargetLock* held_ = nullptr;  // the caller's lock of the target, when it holds one
    int error_ = 0;                // the errno of the step that failed last, 0 while none has
    WriterLock lock_;  // on the folder, while the stage is ours
};

// The replace of one file (a link is followed to where it points): a temporary beside it, created
// with the old file's permission bits (or those any new file gets) from its first byte, flushed,
// then renamed onto it; under the target's lock, after what dead writers of it left is settled.
class FileReplace {
public:
    FileReplace() = default;
    ~FileReplace();
    FileReplace(const FileReplace&) = delete;
    FileReplace& operator=(const FileReplace&) = delete;

    // False, with the reason, when the file may not be replaced (see ResolveReplaceTarget), its
    // lock cannot be taken or the temporary cannot be made; `waiting` is called once when it
    // begins to wait for another writer of it.
    bool Begin(const std::string& path, std::string& reason, const std::function<void()>& waiting = {});
    // The temporary, open for reading and writing.
    int Descriptor() const { return fd_; }
    const std::string& Temporary() const { return temporary_; }
    const ReplaceTarget& Target() const { return target_; }
    // Flushes the temporary, gives it the old file's permission bits and renames it onto the
    // file. False, with the reason and the file as it was, when any step fails.
    bool Commit(std::string& reason);
    // Removes the temporary; lets the lock go.
    void Discard();

private:
    ReplaceTarget target_;
    int mode_ = -1;  // of the old file, read under the lock
    std::string temporary_;
    int fd_ = -1;
    TargetLock lock_;
};

// For the holder of the lock of `base` in `directory`: finishes or undoes what dead writers of it
// left, as a writer does before it writes. False, with the reason naming it, when a replacement of
// `base` that a dead writer left cannot be looked into (another user's): nothing may be written
// over it until its writer's next open settles it.
bool SettleDeadWriters(const std::string& directory, const std::string& base, std::string& reason);

// Finishes or undoes the replacements of `base` in `directory` whose writer has died, and removes
// the folders and temporaries that dead writers of `base` left, when no writer of `base` holds its
// lock (a live writer settles them itself before it commits). Never touches a live writer's files.
// While a live writer moves its files into place, waits for it to finish, CommitWaitMs() at most.
// False when that writer is still halfway then (stopped between two renames): the files at the
// family's names are neither its old family nor its new one, and are not to be read. False too,
// with the reason in `refusal`, where the family's base is missing and a replacement this process
// does not carry out may hold it (platform/stage_trust.h), unless the caller `replacing` makes
// the family anew (it needs nothing of the old one).
bool RecoverFamily(const std::string& directory, const std::string& base, std::string* refusal = nullptr,
                   bool replacing = false) noexcept;
// The same for the family a path names: beside the path, and beside the file a link at its base
// leads to.
bool RecoverReplacementOf(const std::string& path, std::string* refusal = nullptr, bool replacing = false) noexcept;
// For the holder of the lock of `base` in `directory` that continues the family: why it must not,
// where the family's base is missing and a replacement this process does not carry out may hold
// it; empty otherwise.
std::string BaseHeldAside(const std::string& directory, const std::string& base);
// Whether a live writer of the family a path names (beside the path, and beside the file a link at
// its base leads to) is between its first and its last rename, or undoing them: the files at the
// family's names are then neither family. A reader that read the family meanwhile reads it again.
bool ReplacementUnderWay(const std::string& path) noexcept;
// One look at a folder for the families of `bases` in it, one glance for each base in the order
// given: the names there that begin with the base (entries of any kind), and whether a writer's
// stage that may replace the family lies beside it (or the base is a link, whose writers stage
// beside the file it leads to). Without one no writer is moving the family's files. The folder is
// listed once, however many bases.
struct FamilyGlance {
    std::vector<std::string> names;
    bool staged = false;
};
std::vector<FamilyGlance> GlanceAtFamilies(const std::string& directory, const std::vector<std::string>& bases);
// 16 hex digits of the target's name (FNV-1a), in the names of its writers' stages and temporaries:
// the same for every writer of it.
std::string TargetTag(const std::string& base);

}  // namespace zqplatform
