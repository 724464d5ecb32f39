#include "platform/file_steps.h"
#include "platform/fs.h"
#include "platform/path_split.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

namespace zqplatform {

namespace {

std::atomic<long> g_steps{0};
std::atomic<long> g_failFrom{0};
std::atomic<bool> g_failOnce{false};
std::atomic<long> g_exitAt{0};
std::atomic<long> g_pauseAt{0};
std::atomic<void (*)()> g_pause{nullptr};
std::atomic<int> g_lockError{0};
std::atomic<long> g_commitWaitMs{0};
std::atomic<int> g_failError{0};

std::string ErrorText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Runs a POSIX call unless the seam fails the step.
template <class Call>
int Stepped(Call&& call) {
    if (const int err = Step()) {
        errno = err;
        return -1;
    }
    return call();
}

bool AllDigits(const std::string& text) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

bool AllAlnum(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

}  // namespace

void SetStepFaults(const StepFaults& faults) {
    g_failFrom = faults.failFrom;
    g_failOnce = faults.failOnce;
    g_exitAt = faults.exitAt;
    g_pauseAt = faults.pause != nullptr ? faults.pauseAt : 0;
    g_pause = faults.pause;
    g_lockError = faults.lockError;
    g_commitWaitMs = faults.commitWaitMs;
    g_failError = faults.failError;
    g_steps = 0;
}

long CommitWaitMs() {
    const long ms = g_commitWaitMs.load();
    return ms > 0 ? ms : kCommitWaitMs;
}

long StepsTaken() { return g_steps.load(); }

int Step() {
    const long failFrom = g_failFrom.load(std::memory_order_relaxed);
    const long exitAt = g_exitAt.load(std::memory_order_relaxed);
    const long pauseAt = g_pauseAt.load(std::memory_order_relaxed);
    if (failFrom == 0 && exitAt == 0 && pauseAt == 0) return 0;
    const long n = ++g_steps;
    if (n == pauseAt) g_pause.load()();
    if (n == exitAt) _exit(kStepExitStatus);
    if (failFrom != 0 && (g_failOnce ? n == failFrom : n >= failFrom)) {
        const int err = g_failError.load(std::memory_order_relaxed);
        return err != 0 ? err : EIO;
    }
    return 0;
}

int StepRename(const std::string& from, const std::string& to) {
    return Stepped([&] { return std::rename(from.c_str(), to.c_str()); });
}

int StepUnlink(const std::string& path) {
    return Stepped([&] { return unlink(path.c_str()); });
}

int StepMkdir(const std::string& path) {
    return Stepped([&] { return mkdir(path.c_str(), 0700); });
}

int StepRmdir(const std::string& path) {
    return Stepped([&] { return rmdir(path.c_str()); });
}

int StepChmod(const std::string& path, int mode) {
    return Stepped([&] { return chmod(path.c_str(), static_cast<mode_t>(mode)); });
}

int StepOpen(const std::string& path, int flags) {
    return Stepped([&] { return open(path.c_str(), flags | O_CLOEXEC); });
}

int StepSync(const std::string& path, int flags) {
    if (const int err = Step()) return err;
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return err;
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

bool MayReplace(const std::string& path, std::string& reason) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return true;
    if (!S_ISREG(st.st_mode)) {
        reason = S_ISDIR(st.st_mode) ? ErrorText(EISDIR) : "not a regular file";
        return false;
    }
    // The rename would replace what an open for writing refuses.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        reason = ErrorText(errno);
        return false;
    }
    return true;
}

bool IsAnyOf(const std::string& path, const std::vector<std::string>& files) {
    struct stat at;
    if (stat(path.c_str(), &at) != 0) return false;
    for (const std::string& file : files) {
        struct stat st;
        if (stat(file.c_str(), &st) == 0 && st.st_dev == at.st_dev && st.st_ino == at.st_ino) return true;
    }
    return false;
}

bool FollowLinks(const std::string& path, std::string& resolved, std::string& reason) {
    std::string at = path;
    // A link is written through, however many lead to the file; a loop is refused as open refuses it.
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        if (hops == 40) {
            reason = ErrorText(ELOOP);
            return false;
        }
        std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(at.c_str(), text.data(), text.size());
        if (n < 0 || static_cast<std::size_t>(n) >= text.size()) {
            reason = ErrorText(n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        const std::string to(text.data(), static_cast<std::size_t>(n));
        // A relative target names a file beside the link: in the link's folder, as it was written.
        const PathSplit link = SplitPath(at, "/");
        at = to.empty() || to[0] == '/' || !link.hasFolder ? to : at.substr(0, at.size() - link.name.size()) + to;
    }
    resolved = at;
    return true;
}

bool ResolveReplaceTarget(const std::string& path, ReplaceTarget& target, std::string& reason) {
    std::string at;
    if (!FollowLinks(path, at, reason)) return false;
    if (!MayReplace(at, reason)) return false;
    target.path = at;
    const PathSplit split = SplitPath(at, "/");
    target.directory = split.hasFolder ? split.folder : ".";
    target.name = split.name;
    return true;
}

bool LinkedPlace(const std::string& directory, const std::string& name, FamilyPlace& place) {
    const std::string at = JoinPath(directory, name);
    std::string resolved, reason;
    if (!FollowLinks(at, resolved, reason) || resolved == at) return false;
    // The link's text is a file system path: '/' alone separates it.
    const PathSplit target = SplitPath(resolved, "/");
    if (target.name.empty()) return false;
    place = {target.hasFolder ? target.folder : ".", target.name, true};
    return true;
}

FamilyPlace PlaceFamily(const std::string& directory, const std::string& name, const HasMembers& hasMembers) {
    const FamilyPlace given{directory, name, false};
    // The link is looked at first: a path that is none costs no listing.
    FamilyPlace linked;
    if (name.empty() || !LinkedPlace(directory, name, linked) || hasMembers(directory, name)) return given;
    return hasMembers(linked.directory, linked.name) ? linked : given;
}

bool HasArchiveMembers(const std::string& directory, const std::string& name) {
    for (const std::string& entry : ListFilesWithPrefix(directory, name))
        if (entry != name && MemberSuffixAt(entry) == name.size()) return true;
    return false;
}

FamilyPlace PlaceOfFamily(const std::string& path) {
    const PathSplit split = SplitFamily(path);
    // A member name stands for its base's family: the base's place holds it.
    const std::size_t suffix = MemberSuffixAt(split.name);
    const bool member = suffix != std::string::npos && suffix > 0;
    FamilyPlace place =
        PlaceFamily(split.folder, member ? split.name.substr(0, suffix) : split.name, HasArchiveMembers);
    if (member) place.name += split.name.substr(suffix);
    return place;
}

namespace {

// Whether a folder holds a numbered archive member of `name` (`any`); 0, or the errno of a listing
// (or a look at an entry) that the system refused. A folder that is not there holds none.
int ListArchiveMembers(const std::string& directory, const std::string& name, bool& any) {
    any = false;
    std::vector<std::string> listed;
    if (const int err = ListFiles(directory, name, listed)) return err == ENOENT || err == ENOTDIR ? 0 : err;
    for (const std::string& entry : listed)
        if (entry != name && MemberSuffixAt(entry) == name.size()) any = true;
    return 0;
}

}  // namespace

bool PlaceOfWrittenFamily(const std::string& path, FamilyPlace& place, FamilyPlace& other, int& listError) {
    listError = 0;
    const PathSplit split = SplitFamily(path);
    const std::size_t suffix = MemberSuffixAt(split.name);
    const bool member = suffix != std::string::npos && suffix > 0;
    place = {split.folder, member ? split.name.substr(0, suffix) : split.name, false};
    FamilyPlace linked;
    bool sound = true;
    if (!place.name.empty() && LinkedPlace(place.directory, place.name, linked)) {
        // Which family a write lands in is told by both folders' members: one that cannot be
        // listed is not one without members, and the write is refused naming it (in `place`).
        bool near = false, far = false;
        if ((listError = ListArchiveMembers(place.directory, place.name, near)) != 0) return false;
        if (near && (listError = ListArchiveMembers(linked.directory, linked.name, far)) != 0) {
            place = linked;
            return false;
        }
        if (!near)
            place = linked;
        else if (far)
            sound = false;
        other = linked;
    }
    if (member && sound) place.name += split.name.substr(suffix);
    return sound;
}

int OpenNewFile(const std::string& path, int mode, int flags) {
    const mode_t bits = mode >= 0 ? static_cast<mode_t>(mode & 0777) : 0666;
    return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | flags, bits);
}

int PermissionBits(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

int StepList(const std::string& directory, std::vector<std::string>& names) {
    names.clear();
    if (const int err = Step()) return err;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(directory.c_str()), closedir);
    if (!listing) return errno;
    errno = 0;
    while (const dirent* entry = readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    if (errno != 0) return errno;
    std::sort(names.begin(), names.end());
    return 0;
}

int StepListFiles(const std::string& directory, const std::string& prefix, std::vector<std::string>& names) {
    names.clear();
    if (const int err = Step()) return err;
    return ListFiles(directory, prefix, names);
}

int ListFiles(const std::string& directory, const std::string& prefix, std::vector<std::string>& names) {
    names.clear();
    const std::string folder = directory.empty() ? "." : directory;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
    if (!listing) return errno;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing.get());
        if (entry == nullptr) break;
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat info;
        if (stat(JoinPath(folder, name).c_str(), &info) != 0) {
            const int err = errno;
            if (err == ENOENT || err == ENOTDIR || err == ELOOP) continue;
            return err;
        }
        if (S_ISREG(info.st_mode)) names.push_back(name);
    }
    if (errno != 0) return errno;
    std::sort(names.begin(), names.end());
    return 0;
}

namespace {

// 0, or the errno of a lock the system refuses (EWOULDBLOCK: another holds it).
int Flock(int fd, int operation) {
    if (const int err = g_lockError.load(std::memory_order_relaxed)) return err;
    while (flock(fd, operation) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

// 0, or the errno of a lock on every byte of the file that the system refuses (EWOULDBLOCK:
// another holds it). An open file description's lock, as flock's is: dropped with the process,
// and met by another descriptor of the same process.
int LockBytes(int fd, bool exclusive, bool wait) {
    if (const int err = g_lockError.load(std::memory_order_relaxed)) return err;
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
// open file description, so a second one of this process would wait on the first.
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
    lock.Release();
    if (claimed) Unclaim(device, inode);
    claimed = false;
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
    // The target's bytes: exclusive on a descriptor that may write them.
    const bool exclusive = lockFile || (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
    bool held = false;
    try {
        held = lockFile ? part.lock.Hold(fd, wait, once) : part.lock.HoldBytes(fd, exclusive, wait, once);
    } catch (...) {
        // The host's callback ended the wait: this process holds nothing of the target.
        Unclaim(device, inode);
        throw;
    }
    if (!held) {
        Unclaim(device, inode);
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
    if (StillNamed(fd, path, !lockFile)) return Took::kHeld;
    part.Release();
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

std::string TemporaryNameBeside(const std::string& directory, const std::string& name) {
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // Without the kernel's randomness the exclusive create still keeps names apart.
        static std::atomic<unsigned long> serial{0};
        const unsigned long mix = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(&serial)) ^ ++serial ^
                                  static_cast<unsigned long>(getpid()) << 20;
        for (unsigned i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(mix >> (8 * (i % 8)));
    }
    static const char hex[] = "0123456789abcdef";
    std::string random;
    for (unsigned char b : bytes) {
        random += hex[b >> 4];
        random += hex[b & 15];
    }
    return JoinPath(directory, "." + name + "." + std::to_string(getpid()) + "." + random + ".tmp");
}

bool IsTemporaryOf(const std::string& entry, const std::string& name) {
    const std::string prefix = "." + name + ".";
    const std::string suffix = ".tmp";
    if (entry.size() <= prefix.size() + suffix.size() || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    // "<pid>.<random>" exactly: a temporary of a longer name beside this one never matches.
    const std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
    const std::size_t dot = middle.find('.');
    return dot != std::string::npos && AllDigits(middle.substr(0, dot)) && AllAlnum(middle.substr(dot + 1));
}

void RemoveDeadTemporaries(const std::string& directory, const std::string& name, const std::string& keep) {
    std::vector<std::string> entries;
    if (StepList(directory, entries) != 0) return;
    // A file at a temporary's name is anyone's who may write the folder: only the caller's own and
    // those of the target's owner are its dead writers'.
    struct stat target;
    const bool owned = stat(JoinPath(directory, name).c_str(), &target) == 0;
    for (const std::string& entry : entries) {
        if (!IsTemporaryOf(entry, name)) continue;
        const std::string path = JoinPath(directory, entry);
        struct stat st;
        if (path != keep && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            (st.st_uid == geteuid() || (owned && st.st_uid == target.st_uid)))
            StepUnlink(path);
    }
}

}  // namespace zqplatform
