#include "platform/file_steps.h"
#include "platform/path_split.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

namespace zqplatform {

namespace {

std::atomic<long> g_steps{0};
std::atomic<long> g_failFrom{0};
std::atomic<bool> g_failOnce{false};
std::atomic<long> g_exitAt{0};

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
    g_steps = 0;
}

long StepsTaken() { return g_steps.load(); }

int Step() {
    const long failFrom = g_failFrom.load(std::memory_order_relaxed);
    const long exitAt = g_exitAt.load(std::memory_order_relaxed);
    if (failFrom == 0 && exitAt == 0) return 0;
    const long n = ++g_steps;
    if (n == exitAt) _exit(kStepExitStatus);
    if (failFrom != 0 && (g_failOnce ? n == failFrom : n >= failFrom)) return EIO;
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
        const std::size_t slash = at.rfind('/');
        at = to.empty() || to[0] == '/' || slash == std::string::npos ? to : at.substr(0, slash + 1) + to;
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
    struct stat st;
    target.mode = stat(at.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    return true;
}

bool ProcessGone(pid_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

namespace {

std::mutex& HeldMutex() {
    static std::mutex m;
    return m;
}

std::set<std::string>& Held() {
    static std::set<std::string> paths;
    return paths;
}

}  // namespace

void HoldTemporary(const std::string& path, bool held) {
    std::lock_guard<std::mutex> lock(HeldMutex());
    if (held)
        Held().insert(path);
    else
        Held().erase(path);
}

bool WriterLives(const std::string& path, pid_t pid) {
    if (pid != getpid()) return !ProcessGone(pid);
    std::lock_guard<std::mutex> lock(HeldMutex());
    return Held().count(path) != 0;
}

bool WriterLock::Take(const std::string& path) {
    Release();
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) return false;
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        Release();
        return false;
    }
    return true;
}

void WriterLock::Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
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

void RemoveStaleTemporaries(const std::string& directory, const std::string& name) {
    const std::string prefix = "." + name + ".";
    const std::string suffix = ".tmp";
    std::vector<std::string> stale;
    {
        std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(directory.c_str()), closedir);
        if (!listing) return;
        while (const dirent* entry = readdir(listing.get())) {
            const std::string entryName = entry->d_name;
            if (entryName.size() <= prefix.size() + suffix.size() || entryName.compare(0, prefix.size(), prefix) != 0 ||
                entryName.compare(entryName.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            // "<pid>.<random>" exactly: a temporary of a longer name beside this one never matches.
            const std::string middle = entryName.substr(prefix.size(), entryName.size() - prefix.size() - suffix.size());
            const std::size_t dot = middle.find('.');
            if (dot == std::string::npos || !AllDigits(middle.substr(0, dot)) || !AllAlnum(middle.substr(dot + 1)))
                continue;
            const pid_t pid = static_cast<pid_t>(std::atol(middle.substr(0, dot).c_str()));
            if (!WriterLives(JoinPath(directory, entryName), pid)) stale.push_back(entryName);
        }
    }
    for (const std::string& entryName : stale) {
        const std::string path = JoinPath(directory, entryName);
        struct stat st;
        WriterLock lock;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && lock.Take(path)) StepUnlink(path);
    }
}

}  // namespace zqplatform
