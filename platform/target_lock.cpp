#include "platform/target_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/file_steps.h"
#include "platform/path_split.h"

namespace zqplatform {

namespace {

// 0, or the errno of a lock the system refuses (EWOULDBLOCK: another holds it).
int Flock(int fd, int operation) {
    if (const int err = InjectedLockError()) return err;
    while (flock(fd, operation) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

// 0, or the errno of a lock on every byte of the file that the system refuses (EWOULDBLOCK:
// another holds it). An open file description's lock, as flock's is: dropped with the process,
// and met by another descriptor of the same process.
int LockBytes(int fd, bool exclusive, bool wait) {
    if (const int err = InjectedLockError()) return err;
    struct flock range = {};
    range.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;  // to the end, however the file grows
    while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) != 0) {
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : errno;
    }
    return 0;
}

// Nothing planted at a lock's name may block its open: a FIFO or a device opens at once here,
// and is then refused by its kind.
constexpr int kLockOpen = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// The target locks this process holds or waits for, by their files: a lock is a property of an
// open file description, so a second one of this process would wait on the first. A file is
// claimed only while this process has it open: its device and inode number name it alone then.
std::mutex g_claimsMutex;
std::set<std::pair<unsigned long long, unsigned long long>> g_claims;

bool Claim(unsigned long long device, unsigned long long inode) {
    const std::lock_guard<std::mutex> hold(g_claimsMutex);
    return g_claims.emplace(device, inode).second;
}

void Unclaim(unsigned long long device, unsigned long long inode) {
    const std::lock_guard<std::mutex> hold(g_claimsMutex);
    g_claims.erase({device, inode});
}

}  // namespace

bool WriterLock::HoldWith(int fd, bool wait, const std::function<void()>& waiting,
                          const std::function<int(bool)>& how) {
    Release();
    fd_ = fd;
    error_ = how(false);
    if (error_ == EWOULDBLOCK && wait) {
        if (waiting) waiting();
        error_ = how(true);
    }
    if (error_ == 0) return true;
    const int err = error_;
    Release();
    error_ = err;
    return false;
}

bool WriterLock::Hold(int fd, bool wait, const std::function<void()>& waiting) {
    return HoldWith(fd, wait, waiting, [fd](bool block) { return Flock(fd, LOCK_EX | (block ? 0 : LOCK_NB)); });
}

bool WriterLock::HoldBytes(int fd, bool exclusive, bool wait, const std::function<void()>& waiting) {
    return HoldWith(fd, wait, waiting, [fd, exclusive](bool block) { return LockBytes(fd, exclusive, block); });
}

bool WriterLock::Lock(const std::string& folder, bool wait) {
    const int fd = open(folder.c_str(), kLockOpen | O_DIRECTORY);
    if (fd < 0) {
        Release();
        error_ = errno;
        return false;
    }
    return Hold(fd, wait);
}

bool WriterLock::Take(const std::string& folder) { return Lock(folder, false); }

bool WriterLock::Wait(const std::string& folder) { return Lock(folder, true); }

bool WriterLock::HeldElsewhere(const std::string& folder) {
    const int fd = open(folder.c_str(), kLockOpen | O_DIRECTORY);
    if (fd < 0) return false;
    const bool held = Flock(fd, LOCK_SH | LOCK_NB) == EWOULDBLOCK;
    close(fd);  // lets a shared lock it took go at once
    return held;
}

bool WriterLock::Names(const std::string& path) const {
    struct stat held, named;
    return fd_ >= 0 && fstat(fd_, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

void WriterLock::Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    error_ = 0;
}

std::string TargetLock::Covering(const std::string& name) {
    std::string covering = name;
    for (std::size_t at = MemberSuffixAt(covering); at != std::string::npos && at > 0; at = MemberSuffixAt(covering))
        covering.resize(at);
    return covering;
}

bool TargetLock::Lock(const std::string& directory, const std::string& name, bool wait, std::string& reason,
                      const std::function<void()>& waiting) {
    // A target that is a link is written through: its writers and those of the file it leads to
    // take turns on that file's lock file too.
    std::vector<std::string> lockPaths{JoinPath(directory, FileName(name))};
    FamilyPlace linked;
    if (LinkedPlace(directory, Covering(name), linked)) lockPaths.push_back(JoinPath(linked.directory, FileName(linked.name)));
    if (LockAt(lockPaths, JoinPath(directory, Covering(name)), true, wait, reason, waiting)) return true;
    // The system's "No such file or directory" would leave the host to guess which.
    if (reason.empty()) return false;
    struct stat st;
    if (stat(directory.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) reason = "its folder \"" + directory + "\" does not exist";
    } else if (!S_ISDIR(st.st_mode)) {
        reason = "\"" + directory + "\" is not a folder";
    }
    return false;
}

bool TargetLock::TakeFile(const std::string& path, std::string& reason, const std::function<void()>& waiting) {
    return LockAt({}, path, false, true, reason, waiting);
}

void TargetLock::Part::Release() {
    // The claim goes before the descriptor: while a file is claimed it is open, so its number is
    // never one a new file has taken since (a file system gives a freed file's number to the next
    // file it makes).
    if (claimed) Unclaim(device, inode);
    claimed = false;
    lock.Release();
}

namespace {

// What taking one of a target's two locks came to.
enum class Took {
    kHeld,
    kNone,     // there is nothing this caller can lock there
    kBusy,     // another holds it (only when not waiting), or this process does
    kMoved,    // what was locked is no longer at its name: taken again
    kRefused,  // the reason says why
};

// Whether the folder of `path` is one the caller may not make files in.
bool FolderClosed(const std::string& path) {
    const PathSplit split = SplitPath(path, "/");
    const std::string folder = split.hasFolder ? split.folder : ".";
    return faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0;
}

// Opens what `part` locks: the lock file (made when `create`) or the target. -1 with `none` set
// when there is nothing this caller can lock, -1 with the reason when it must not go on.
int OpenPart(const std::string& path, bool lockFile, bool create, bool& none, std::string& reason,
             const std::string& cannot) {
    none = false;
    if (lockFile) {
        const int fd = open(path.c_str(), kLockOpen | (create ? O_CREAT : 0), 0644);
        if (fd >= 0) return fd;
        const int err = errno;
        // A folder the caller may not write holds no lock file of its making, and one another
        // user made that it may not open (under a umask such as 077) is not its to wait on: the
        // target's own lock is what it shares with that file's holder, who holds both. The lock
        // file is not removed, nor made anew beside it: its holder may be alive.
        // A folder that is not there (where a link leads nowhere yet) holds none either.
        none = err == EACCES || err == EPERM || err == ENOENT || err == ENOTDIR || (err == EROFS && FolderClosed(path));
        reason = cannot + ErrorText(err);
        return -1;
    }
    // The target: only a regular file, looked at before it is opened (nothing is opened that an
    // open would block on or set going); for writing where the caller may write it (nothing is
    // cut), else for reading.
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        none = true;
        reason = cannot + ErrorText(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        none = true;
        reason = cannot + "\"" + path + "\" is not a regular file";
        return -1;
    }
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // Neither read nor written by the caller: no write of its can touch it in place.
        none = true;
        reason = cannot + ErrorText(errno);
    }
    return fd;
}

// Whether the open file is the one at `path` (a link followed for the target, not for a lock file).
bool StillNamed(int fd, const std::string& path, bool follow) {
    struct stat held, named;
    return fstat(fd, &held) == 0 && (follow ? stat(path.c_str(), &named) : lstat(path.c_str(), &named)) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

Took TakePart(TargetLock::Part& part, const std::string& path, bool lockFile, bool create, bool wait,
              const std::function<void()>& once, std::string& reason) {
    const std::string cannot = create ? "its writer lock cannot be made: " : "its writer lock cannot be taken: ";
    bool none = false;
    const int fd = OpenPart(path, lockFile, create, none, reason, cannot);
    if (fd < 0) return none ? Took::kNone : Took::kRefused;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        if (!lockFile) return Took::kNone;
        reason = cannot + "\"" + path + "\" is not a regular file";
        return Took::kRefused;
    }
    const unsigned long long device = static_cast<unsigned long long>(st.st_dev);
    const unsigned long long inode = static_cast<unsigned long long>(st.st_ino);
    if (!Claim(device, inode)) {
        close(fd);
        reason = wait ? "this process is writing it already" : "";
        return Took::kBusy;
    }
    // The lock is held on a descriptor of its own, which a lock refused closes: `fd` keeps the
    // file open until the claim has gone (see Part::Release).
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        reason = cannot + ErrorText(errno);
        Unclaim(device, inode);
        close(fd);
        return Took::kRefused;
    }
    // The target's bytes: exclusive on a descriptor that may write them.
    const bool exclusive = lockFile || (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
    bool held = false;
    try {
        held = lockFile ? part.lock.Hold(own, wait, once) : part.lock.HoldBytes(own, exclusive, wait, once);
    } catch (...) {
        // The host's callback ended the wait: this process holds nothing of the target.
        Unclaim(device, inode);
        close(fd);
        throw;
    }
    if (!held) {
        Unclaim(device, inode);
        close(fd);
        if (part.lock.Error() == EWOULDBLOCK && !wait) {
            reason.clear();  // another holds it
            return Took::kBusy;
        }
        reason = "its writer lock cannot be taken: " + ErrorText(part.lock.Error());
        return Took::kRefused;
    }
    part.device = device;
    part.inode = inode;
    part.claimed = true;
    // A holder removes the lock file before it lets go, and a writer replaces the target: a lock
    // on a removed file is no one's; the file there now is locked in turn.
    const bool named = StillNamed(fd, path, !lockFile);
    if (!named) part.Release();
    close(fd);
    if (named) return Took::kHeld;
    if (!wait) {
        reason.clear();
        return Took::kBusy;
    }
    return Took::kMoved;
}

}  // namespace

bool TargetLock::LockAt(const std::vector<std::string>& lockPaths, const std::string& target, bool create, bool wait,
                        std::string& reason, const std::function<void()>& waiting) {
    Release();
    reason.clear();
    bool told = false;
    const std::function<void()> once = [&] {
        if (!told && waiting) waiting();
        told = true;
    };
    const std::string cannot = create ? "its writer lock cannot be made: " : "its writer lock cannot be taken: ";
    const auto releaseFiles = [&] {
        for (Part& part : lockFiles_) part.Release();
    };
    for (;;) {
        if (const int err = Step()) {
            reason = cannot + ErrorText(err);
            return false;
        }
        // Always the lock files first, in the order given, then the target: no writer waits for
        // one while it holds another the wrong way round.
        std::string whyNoFile;
        bool anyFile = false, moved = false;
        for (std::size_t i = 0; i < lockPaths.size() && i < 2 && !moved; ++i) {
            std::string why;
            const Took file = TakePart(lockFiles_[i], lockPaths[i], true, create, wait, once, why);
            if (file == Took::kMoved) moved = true;
            if (file == Took::kBusy || file == Took::kRefused) {
                releaseFiles();
                reason = why;
                return false;
            }
            if (file == Took::kHeld) anyFile = true;
            else if (whyNoFile.empty()) whyNoFile = why;
        }
        if (moved) {
            releaseFiles();
            continue;
        }
        std::string whyNoTarget;
        const Took own = target.empty() ? Took::kNone : TakePart(target_, target, false, false, wait, once, whyNoTarget);
        if (own == Took::kMoved) {
            releaseFiles();
            continue;
        }
        if (own == Took::kBusy || own == Took::kRefused) {
            releaseFiles();
            reason = whyNoTarget;
            return false;
        }
        if (!anyFile && own == Took::kNone) {
            // Nothing to lock, so nothing this caller could write in place either.
            reason = lockPaths.empty() ? whyNoTarget : whyNoFile;
            return false;
        }
        break;
    }
    for (std::size_t i = 0; i < lockPaths.size() && i < 2; ++i) {
        paths_[i] = lockPaths[i];
        removes_[i] = create && lockFiles_[i].lock.Held();
    }
    return true;
}

bool TargetLock::HeldElsewhere(const std::string& directory, const std::string& name) {
    const int fd = open(JoinPath(directory, FileName(name)).c_str(), kLockOpen);
    if (fd < 0) return errno != ENOENT && errno != ENOTDIR;
    struct stat st;
    const bool held = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Flock(fd, LOCK_SH | LOCK_NB) == EWOULDBLOCK;
    close(fd);  // lets a shared lock it took go at once
    return held;
}

bool TargetLock::Take(const std::string& directory, const std::string& name, std::string& reason,
                      const std::function<void()>& waiting) {
    return Lock(directory, name, true, reason, waiting);
}

bool TargetLock::TryTake(const std::string& directory, const std::string& name, std::string& reason) {
    return Lock(directory, name, false, reason, {});
}

bool TargetLock::Adopt(int fd, std::string& reason) {
    successor_.Release();
    struct stat st;
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0 || fstat(own, &st) != 0) {
        reason = "its writer lock cannot be taken: " + ErrorText(errno);
        if (own >= 0) close(own);
        return false;
    }
    const unsigned long long device = static_cast<unsigned long long>(st.st_dev);
    const unsigned long long inode = static_cast<unsigned long long>(st.st_ino);
    if (!Claim(device, inode)) {
        close(own);
        reason = "this process is writing it already";
        return false;
    }
    // Nobody else can know the file yet: a lock refused here is one the system refuses.
    if (!successor_.lock.HoldBytes(own, true, false)) {
        Unclaim(device, inode);
        reason = "its writer lock cannot be taken: " + ErrorText(successor_.lock.Error());
        return false;
    }
    successor_.device = device;
    successor_.inode = inode;
    successor_.claimed = true;
    return true;
}

void TargetLock::Release() {
    if (!Held()) return;
    // Not a step of its own: the write is over. A lock file that stays is taken up and removed by
    // the next writer or open of the target. They go first: a writer that finds none waits on the
    // target, which is let go last.
    for (int i = 0; i < 2; ++i) {
        if (removes_[i]) unlink(paths_[i].c_str());
        lockFiles_[i].Release();
        paths_[i].clear();
        removes_[i] = false;
    }
    target_.Release();
    successor_.Release();
}

}  // namespace zqplatform
