#pragma once

// The locks that let one writer of a target run at a time: a lock held through an open descriptor
// (WriterLock), and a target's two locks (TargetLock), with the claim that keeps a second writer
// of a target in this process from waiting on the first.

#include <functional>
#include <string>
#include <vector>

namespace zqplatform {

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

    // Whether another may hold the lock of `name` in `directory`: its lock file is locked by
    // another open of it, or is there but cannot be opened (which cannot tell). False where no
    // lock file is there: a writer that moves the family's files makes one.
    static bool HeldElsewhere(const std::string& directory, const std::string& name);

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

}  // namespace zqplatform
