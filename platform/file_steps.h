#pragma once

// The file-system steps of a write that replaces a file, shared by every writer: each step asks a
// fault seam first, so that tests can fail or end the process at any one of them; where a write
// lands (links followed, the caller's right to write checked, the old permission bits kept); and
// the temporaries of writers that died. The lock that lets one writer of a target run at a time:
// platform/target_lock.h.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/target_lock.h"

namespace zqplatform {

// Test seam. Steps are counted from 1 after each SetStepFaults: the step numbered exitAt ends the
// process with kStepExitStatus before it runs; steps from failFrom on (only failFrom itself when
// failOnce) fail with failError (EIO when 0: any reason the system may give); before the step
// numbered pauseAt, pause is called (a test holds a writer there). 0 switches a fault off. Apart from the steps: every lock fails with lockError
// as the system would fail it, and a reader waits at most commitWaitMs (kCommitWaitMs when 0)
// for a writer's commit.
struct StepFaults {
    long failFrom = 0;
    bool failOnce = false;
    long exitAt = 0;
    long pauseAt = 0;
    void (*pause)() = nullptr;
    int lockError = 0;
    long commitWaitMs = 0;
    int failError = 0;
};
constexpr int kStepExitStatus = 86;
// How long an open of a target waits for a live writer that is moving its files into place.
constexpr long kCommitWaitMs = 10000;
// That wait, unless a test shortened it.
long CommitWaitMs();
void SetStepFaults(const StepFaults& faults);
long StepsTaken();
// 0 to go on, or the errno the step fails with.
int Step();
// The errno every lock fails with, 0 while none is set.
int InjectedLockError();

// The steps themselves: POSIX results (-1 with errno set on a failure).
int StepRename(const std::string& from, const std::string& to);
int StepUnlink(const std::string& path);
int StepMkdir(const std::string& path);
int StepRmdir(const std::string& path);
int StepChmod(const std::string& path, int mode);
// Opens an existing file (`flags` as open takes them); the descriptor, or -1 with errno set.
int StepOpen(const std::string& path, int flags);
// Flushes a file (flags O_RDONLY) or a folder (O_RDONLY | O_DIRECTORY) to the disk; 0 or errno.
int StepSync(const std::string& path, int flags);

// Makes a file at `path` and opens it for reading and writing (`flags` added to the open), with
// the permission bits `mode` of the file it replaces, or those any new file gets when -1: from
// its first byte no one reads it whom the old file did not let read it (the umask may narrow the
// bits; its writer gives the whole `mode` once the file is written). -1 with errno on a failure.
int OpenNewFile(const std::string& path, int mode, int flags);

// The system's text for an errno.
std::string ErrorText(int err);

// Joins a folder and a name with '/'.
std::string JoinPath(const std::string& directory, const std::string& name);

// Where a write to `path` lands and what it replaces.
struct ReplaceTarget {
    std::string path;       // the file itself: a symbolic link is followed to where it points
    std::string directory;  // of `path`; "." for a bare name
    std::string name;       // of `path`, without the directory
};
// The permission bits of the file at `path`, -1 when there is none. A writer reads them under
// the target's lock, once what dead writers left is settled: before that the file may be moved
// aside by a replace that is not finished.
int PermissionBits(const std::string& path);
// The path a chain of symbolic links at `path` leads to (the path itself when it is no link).
// False with the reason for a loop or an unreadable link.
bool FollowLinks(const std::string& path, std::string& resolved, std::string& reason);
// Where a family lies, for every kind of family (the archives', the plot databases', binout's):
// its folder and base name.
struct FamilyPlace {
    std::string directory;
    std::string name;
    bool throughLink = false;  // a link at the name given led elsewhere
    std::string Path() const { return JoinPath(directory, name); }
};
// Whether a folder holds members of the family of a name (the base itself is none): each family
// kind has its own member names.
using HasMembers = std::function<bool(const std::string& directory, const std::string& name)>;
// The one rule of every family kind: a family lies beside the path given, under its name, as the
// formats lay a family out. Only where that folder holds no member of the name and the name is a
// symbolic link whose target has members of its own name beside it is the family the target's:
// a base linked alone reads whole. A family written anew through a link lies beside the link
// (its members there; the link's target gets the base's bytes).
FamilyPlace PlaceFamily(const std::string& directory, const std::string& name, const HasMembers& hasMembers);
// Where a symbolic link at `directory`/`name` leads (through any chain): the folder and name of
// the file it reaches, whether or not that exists. False when no link is there, or it loops.
bool LinkedPlace(const std::string& directory, const std::string& name, FamilyPlace& place);
// Whether a folder holds a numbered archive member (`name%<digits>`) of `name`.
bool HasArchiveMembers(const std::string& directory, const std::string& name);
// The place of the archive family a path names (split as SplitFamily splits it), for each of its
// readers, its writers' lock and its recovery alike. A member's name (`L%002`) is that member of
// the family its base's place holds.
FamilyPlace PlaceOfFamily(const std::string& path);
// Where the writers of the archive family a path names find and write it: by the readers' rule
// (PlaceOfFamily), except that where no member of the name lies beside a link at its base, the
// family is the one beside the file the link leads to, with members or none yet. So a base linked
// alone and every family made through a link are the family both names read; members stored
// beside the link stay the family there. False where members of both names exist (`place` is then
// the family beside the link, `other` the one beside the file it leads to): a write would leave
// one of the two names reading another family. False too, with the errno in `listError` and the
// folder in `place`, where a folder whose members decide this cannot be listed (only a folder that
// is not there holds none).
bool PlaceOfWrittenFamily(const std::string& path, FamilyPlace& place, FamilyPlace& other, int& listError);

// False with the reason when the write must not happen: a link that leads nowhere sound, a
// folder or another kind of file there, or a file the caller may not write.
bool ResolveReplaceTarget(const std::string& path, ReplaceTarget& target, std::string& reason);
// False with the reason when an existing file is not one the caller may replace.
bool MayReplace(const std::string& path, std::string& reason);

// Whether `path` is one of `files`: the same file once links are followed (device and inode).
// A path where nothing is is none of them.
bool IsAnyOf(const std::string& path, const std::vector<std::string>& files);

// Every entry of a folder but "." and "..", sorted; 0, or the errno of a listing that failed
// (a step of its own: a clean-up must tell an unreadable folder from an empty one).
int StepList(const std::string& directory, std::vector<std::string>& names);

// The regular files of a folder (links followed) whose names begin with `prefix`, sorted; 0, or
// the errno of the listing, or of a look at an entry, that the system refused. An entry that is no
// file (a link that leads nowhere or round in a loop) is none, not a refusal: a writer must tell a
// family it cannot see from one that is not there.
int StepListFiles(const std::string& directory, const std::string& prefix, std::vector<std::string>& names);
// The same without the step (a look before the target's lock is taken).
int ListFiles(const std::string& directory, const std::string& prefix, std::vector<std::string>& names);

// A hidden name beside `name` in `directory`, unique in practice and not predictable:
// ".<name>.<pid>.<random>.tmp". The caller creates it exclusively.
std::string TemporaryNameBeside(const std::string& directory, const std::string& name);
// Whether an entry of a folder is a temporary of `name`.
bool IsTemporaryOf(const std::string& entry, const std::string& name);
// Removes the temporaries beside `name` but `keep` that are the caller's or the target's owner's.
// Only the holder of the target's lock calls it: every such temporary but its own is then a dead
// writer's; one of another user's is left alone.
void RemoveDeadTemporaries(const std::string& directory, const std::string& name, const std::string& keep = "");

}  // namespace zqplatform
