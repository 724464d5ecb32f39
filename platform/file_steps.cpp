/*
 * Carries out the low-level work of replacing a file. ResolveReplaceTarget turns a path into a
 * real target by following its links and then checking that it may be replaced;
 * TemporaryNameBeside and OpenNewFile supply the new file next to it, and the Step calls sync,
 * rename and clean up. The Step calls pass through one process-wide counter, so the atomics set by
 * SetStepFaults decide which of them fails, pauses or ends the process. The family functions
 * choose between the folder of a given name and the folder its link leads to by looking for
 * numbered members in each.
 */
#include "platform/file_steps.h"
#include "platform/fs.h"
#include "platform/path_split.h"

#include <dirent.h>
#include <fcntl.h>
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

// Runs a POSIX call unless the seam fails the step.
template <class Call>
int Stepped(Call&& call) {
    // An injected failure takes the same form as a real one, errno plus -1, and the wrapped call
    // is never made, so the file system stays as it was before the step.
    if (const int err = Step()) {
        errno = err;
        return -1;
    }
    return call();
}

// The limit of nine digits bounds the process id part of a temporary's name; empty text is refused
// as well.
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

std::string ErrorText(int err) { return std::error_code(err, std::generic_category()).message(); }

int InjectedLockError() { return g_lockError.load(std::memory_order_relaxed); }

void SetStepFaults(const StepFaults& faults) {
    g_failFrom = faults.failFrom;
    g_failOnce = faults.failOnce;
    g_exitAt = faults.exitAt;
    // Without a callback the pause number is stored as 0. Steps count from 1, so Step then never
    // reaches the call through a null pointer.
    g_pauseAt = faults.pause != nullptr ? faults.pauseAt : 0;
    g_pause = faults.pause;
    g_lockError = faults.lockError;
    g_commitWaitMs = faults.commitWaitMs;
    g_failError = faults.failError;
    // The count restarts so that the numbers in the new faults refer to steps taken after this
    // call.
    g_steps = 0;
}

long CommitWaitMs() {
    const long ms = g_commitWaitMs.load();
    return ms > 0 ? ms : kCommitWaitMs;
}

long StepsTaken() { return g_steps.load(); }

// With no fail, exit or pause number armed, nothing is counted and StepsTaken stays where it was.
// A test that only wants the count has to arm a number its run will not reach.
int Step() {
    const long failFrom = g_failFrom.load(std::memory_order_relaxed);
    const long exitAt = g_exitAt.load(std::memory_order_relaxed);
    const long pauseAt = g_pauseAt.load(std::memory_order_relaxed);
    if (failFrom == 0 && exitAt == 0 && pauseAt == 0) return 0;
    const long n = ++g_steps;
    // The pause comes before the exit and failure checks, so one step can be held first and then
    // end the process or fail.
    if (n == pauseAt) g_pause.load()();
    // _exit runs no exit handlers or destructors and flushes no stdio buffers, so the files are
    // left as an abrupt death at this point would leave them.
    if (n == exitAt) _exit(kStepExitStatus);
    // With failFrom 3, steps 3, 4, 5 and onwards fail; with failOnce as well, step 3 fails and
    // step 4 goes ahead.
    if (failFrom != 0 && (g_failOnce ? n == failFrom : n >= failFrom)) {
        const int err = g_failError.load(std::memory_order_relaxed);
        return err != 0 ? err : EIO;
    }
    return 0;
}

// A rename cannot cross file systems, which is one reason temporaries are named in the target's
// own folder.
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

// No mode is passed to open, so the flags must not ask for a file to be created.
int StepOpen(const std::string& path, int flags) {
    return Stepped([&] { return open(path.c_str(), flags | O_CLOEXEC); });
}

// Returns the errno itself, not -1 as the other steps do. The open and the fsync count as one
// step.
int StepSync(const std::string& path, int flags) {
    if (const int err = Step()) return err;
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    // The result is taken before close, which could overwrite errno.
    const int err = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return err;
}

// An empty folder leaves the bare name, relative to the current directory, and a folder ending in
// '/' gets no second one: "/" and "a" give "/a".
std::string JoinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

bool MayReplace(const std::string& path, std::string& reason) {
    struct stat st;
    // lstat does not follow a link, so a link given here is refused as not a regular file.
    // ResolveReplaceTarget therefore follows links before it asks.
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

// Comparing device and inode also matches hard links and different spellings of one path. A listed
// file that cannot be looked at is passed over.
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
        // A path that cannot be looked at ends the walk without an error, so a dangling link
        // resolves to the name it points to, where a new file can be made.
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        // Forty links are followed; a forty-first is refused.
        if (hops == 40) {
            reason = ErrorText(ELOOP);
            return false;
        }
        // Some file systems report a link size of 0, hence the 255. The extra byte exposes
        // truncation: readlink cuts long text silently, so a completely filled buffer means the
        // text may be incomplete.
        std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(at.c_str(), text.data(), text.size());
        if (n < 0 || static_cast<std::size_t>(n) >= text.size()) {
            reason = ErrorText(n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        const std::string to(text.data(), static_cast<std::size_t>(n));
        // A relative target names a file beside the link: in the link's folder, as it was written.
        const PathSplit link = SplitPath(at, "/");
        // A link "/a/b/link" holding "../c" becomes "/a/b/../c". The ".." is left for the system
        // to resolve, because folding it here would go wrong where a folder on the path is itself
        // a link.
        at = to.empty() || to[0] == '/' || !link.hasFolder ? to : at.substr(0, at.size() - link.name.size()) + to;
    }
    resolved = at;
    return true;
}

// The target is filled in only after both checks pass, so a refusal leaves it untouched.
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
    // An unchanged path means no link was there.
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
    // If "L" links to "/data/R" and "/data/R%002" exists, the family is "R" in "/data"; if neither
    // folder holds members, the given place stands.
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
    // The suffix goes back onto the base that was found: "L%002" becomes "R%002" when the family
    // of "L" is placed at "R".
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

// Starts from the given place and moves to the linked one when no member lies near. The linked
// folder is listed only if near members exist, since otherwise the choice is already made. A false
// return with listError 0 means both hold members. `other` is written only when the base is a link
// and the listings succeed.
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
    // When both families exist the suffix is left off, so `place` names the base of the family
    // beside the link.
    if (member && sound) place.name += split.name.substr(suffix);
    return sound;
}

int OpenNewFile(const std::string& path, int mode, int flags) {
    // Set-id and sticky bits are dropped at creation: 04755 opens as 0755.
    const mode_t bits = mode >= 0 ? static_cast<mode_t>(mode & 0777) : 0666;
    return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | flags, bits);
}

int PermissionBits(const std::string& path) {
    struct stat st;
    // Unlike OpenNewFile this keeps the set-id and sticky bits, so the caller can restore the
    // whole mode afterwards.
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

// On a non-zero return the names may be partial and unsorted, so callers must check the result
// before using them.
int ListFiles(const std::string& directory, const std::string& prefix, std::vector<std::string>& names) {
    names.clear();
    const std::string folder = directory.empty() ? "." : directory;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(folder.c_str()), closedir);
    if (!listing) return errno;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared on each pass because the stat of a skipped entry may have set it.
        errno = 0;
        const dirent* entry = readdir(listing.get());
        if (entry == nullptr) break;
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat info;
        if (stat(JoinPath(folder, name).c_str(), &info) != 0) {
            const int err = errno;
            // This also covers an entry removed between the listing and the look at it.
            if (err == ENOENT || err == ENOTDIR || err == ELOOP) continue;
            return err;
        }
        if (S_ISREG(info.st_mode)) names.push_back(name);
    }
    if (errno != 0) return errno;
    std::sort(names.begin(), names.end());
    return 0;
}

std::string TemporaryNameBeside(const std::string& directory, const std::string& name) {
    unsigned char bytes[8] = {};
    // GRND_NONBLOCK makes the call fail instead of waiting when the kernel's pool is not ready
    // yet.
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
    // The length check comes first so that prefix and suffix cannot overlap and the subtraction
    // below cannot wrap around.
    if (entry.size() <= prefix.size() + suffix.size() || entry.compare(0, prefix.size(), prefix) != 0 ||
        entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    // "<pid>.<random>" exactly: a temporary of a longer name beside this one never matches.
    const std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
    const std::size_t dot = middle.find('.');
    // For the name "a", ".a.123.9f.tmp" leaves "123.9f" and matches. ".a.5.123.9f.tmp", a
    // temporary of "a.5", leaves "5.123.9f", and the second dot fails the alphanumeric check.
    return dot != std::string::npos && AllDigits(middle.substr(0, dot)) && AllAlnum(middle.substr(dot + 1));
}

// This is best effort: an unreadable folder or a failed unlink is not reported. `keep` is compared
// as text, so it must be the path TemporaryNameBeside returned for the same folder spelling. Each
// removal is a step of its own.
void RemoveDeadTemporaries(const std::string& directory, const std::string& name, const std::string& keep) {
    std::vector<std::string> entries;
    if (StepList(directory, entries) != 0) return;
    // A file at a temporary's name is anyone's who may write the folder: only the caller's own and
    // those of the target's owner are its dead writers'.
    struct stat target;
    // When the target does not exist there is no owner to compare with, and only the caller's own
    // temporaries are removed.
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
