#pragma once

// The file-system steps of a write that replaces a file, shared by every writer: each step asks a
// fault seam first, so that tests can fail or end the process at any one of them; where a write
// lands (links followed, the caller's right to write checked, the old permission bits kept); the
// lock that lets one writer of a target run at a time; and the temporaries of writers that died.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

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

// A lock held through an open descriptor: the system drops it with the process, so a lock that
// can be taken proves its holder dead whatever its pid or pid namespace.
class WriterLock {
public:
    WriterLock() = default;
    ~WriterLock() { Release(); }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    // Of a folder. False when it cannot be opened or another holds its lock (Error() tells).
    bool Take(const std::string& folder);
    // Waits while another holds it; false when the folder cannot be opened or locked.
    bool Wait(const std::string& folder);
    // Locks a descriptor, which it owns from then on; while another holds it, false (Take) or
    // `waiting` is called once and the lock waited for.
    bool Hold(int fd, bool wait, const std::function<void()>& waiting = {});
    // The same with a lock on the file's bytes, all of them: exclusive (the descriptor open for
    // writing) or shared. It never meets the whole-file locks that other libraries hold on the
    // files they read (an HDF5 reader's, for as long as it has the file open).
    bool HoldBytes(int fd, bool exclusive, bool wait, const std::function<void()>& waiting = {});
    // Why the last Take, Wait or Hold failed: EWOULDBLOCK when another holds the lock.
    int Error() const { return error_; }
    // Whether the path still names what is locked (it may have been removed or replaced since).
    bool Names(const std::string& path) const;
    bool Held() const { return fd_ >= 0; }
    void Release();
    // Whether a live process holds the folder's lock. It takes a shared lock for an instant: only
    // for folders whose holder locked them before making them known (a stage with a whole record).
    static bool HeldElsewhere(const std::string& folder);

private:
    bool Lock(const std::string& folder, bool wait);
    // Takes the lock `how` (0, or the errno of a lock the system refuses) on a descriptor it owns.
    bool HoldWith(int fd, bool wait, const std::function<void()>& waiting, const std::function<int(bool)>& how);
    int fd_ = -1;
    int error_ = 0;
};

// The lock of a write target (a file, or the base name of a family), held by its writer from
// its first step to the end of its commit, and by a recovery while it runs: one writer of a
// target at a time, and whatever writers of the target left beside it while nobody holds the lock
// is a dead writer's. It is two locks, which every writer takes in this order, whatever it may
// write: a hidden lock file beside the target, which a holder who may write the folder makes and
// removes when it lets go (a holder that died leaves it for the next one, who removes it in turn),
// and the bytes of the target itself where it is a regular file (exclusive where the caller may
// write the file, shared where it may only read it: only one who may write it can write it in
// place). A writer who may not write the folder makes no lock file, and locks one that is there
// as it is (opened for reading); one who may not open a lock file that is there (another user's,
// made under a umask such as 077) leaves it: so writers who may and who may not make or open the
// lock file take turns on the target's own lock, which every holder holds on whatever file is at
// the target's name while it writes: a writer that puts a new file there locks it first (Adopt).
// Where nothing can be locked (no lock file of its own, no target) the writer is refused.
// A target that is a symbolic link is written through: its writers also take the lock file beside
// the file it leads to (after their own), so they take turns with that file's own writers even
// while no file is there yet.
// A second writer of a target this process is writing is refused rather than made to wait: it may
// run on the thread that holds the lock (a host's callback), which would then wait for ever.
// A member name of an archive family (`arc%001`) is its family's target: its writer takes the
// locks of `arc`, and so meets any writer of the archive.
class TargetLock {
public:
    TargetLock() = default;
    ~TargetLock() { Release(); }
    TargetLock(const TargetLock&) = delete;
    TargetLock& operator=(const TargetLock&) = delete;
    // Waits while another process's writer holds it, calling `waiting` once when it begins to.
    // False, with the reason, when this process holds it already, or when the lock cannot be made
    // or taken: nothing but a regular file is used at its name, and a lock the system refuses is
    // never tried again.
    bool Take(const std::string& directory, const std::string& name, std::string& reason,
              const std::function<void()>& waiting = {});
    // Only when nobody holds it; false with an empty reason when another does.
    bool TryTake(const std::string& directory, const std::string& name, std::string& reason);
    bool TryTake(const std::string& directory, const std::string& name) {
        std::string reason;
        return TryTake(directory, name, reason);
    }
    // The lock on the target alone, a regular file that must exist; never removed. Waits and
    // refuses as Take does.
    bool TakeFile(const std::string& path, std::string& reason, const std::function<void()>& waiting = {});
    // For the holder: also locks (exclusively) the bytes of a new file that will take the
    // target's place, open for writing at `fd`, before it is at the target's name, so that no
    // writer who shares only the target's own lock with this one finds it unlocked there. Held
    // until Release. False, with the reason, when the system refuses it.
    bool Adopt(int fd, std::string& reason);
    bool Held() const {
        return lockFiles_[0].lock.Held() || lockFiles_[1].lock.Held() || target_.lock.Held() ||
               successor_.lock.Held();
    }
    void Release();

    // The name whose lock a writer of `name` takes: `name` without its member suffixes.
    static std::string Covering(const std::string& name);
    static std::string FileName(const std::string& name) { return "." + Covering(name) + ".writer-lock"; }

    // One of the two locks, with the file it holds claimed for this process while it is held.
    struct Part {
        WriterLock lock;
        unsigned long long device = 0, inode = 0;
        bool claimed = false;
        void Release();
    };

private:
    bool Lock(const std::string& directory, const std::string& name, bool wait, std::string& reason,
              const std::function<void()>& waiting);
    // Of the lock files at `lockPaths` (at most two, made when `create`), then of the target at
    // `target` (none when empty).
    bool LockAt(const std::vector<std::string>& lockPaths, const std::string& target, bool create, bool wait,
                std::string& reason, const std::function<void()>& waiting);
    Part lockFiles_[2], target_, successor_;
    std::string paths_[2];
    bool removes_[2] = {false, false};  // the lock file is its holder's to remove
};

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
