#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "platform/path_split.h"

namespace zqplatform {

std::vector<DirectoryEntry> ListEntriesWithPrefix(const std::string& dir, const std::string& prefix) {
    std::vector<DirectoryEntry> entries;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(dir.empty() ? "." : dir.c_str()), closedir);
    if (!listing) return entries;
    const std::string base = dir.empty() ? std::string() : dir + "/";
    while (const dirent* entry = readdir(listing.get())) {
        std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size()) continue;
        if (name == "." || name == "..") continue;
        // The listing tells most entries' kind: only a link, or an entry of a kind it does not
        // tell, is looked at to see what it is (a folder of many members costs no look at each).
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info;
            regular = stat((base + name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
        }
        entries.push_back({std::move(name), regular});
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
}

std::vector<std::string> ListFilesWithPrefix(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    for (DirectoryEntry& entry : ListEntriesWithPrefix(dir, prefix))
        if (entry.regular) names.push_back(std::move(entry.name));
    return names;
}

std::optional<long long> FileSize(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<long long>(info.st_size);
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ExistsButNotRegular(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

int OpenForReadingError(const std::string& path) {
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

const std::string* FirstUnreadable(const std::vector<std::string>& paths, int& err) {
    for (const std::string& path : paths)
        if ((err = OpenForReadingError(path)) != 0) return &path;
    return nullptr;
}

bool LinksGoRound(const std::string& path) {
    // Past this many links of the chain, none of them met twice, the chain is called long; the
    // system follows 40 at most.
    constexpr int kWalked = 4096;
    std::set<std::pair<dev_t, ino_t>> met;
    std::string at = path;
    for (int hops = 0; hops < kWalked; ++hops) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0) {
            if (errno != ELOOP) return false;
            // The links meet on the way to a folder of the path: walk that folder.
            const PathSplit split = SplitPath(at, "/");
            return split.hasFolder && split.folder != at && LinksGoRound(split.folder);
        }
        if (!S_ISLNK(st.st_mode)) return false;
        if (!met.insert({st.st_dev, st.st_ino}).second) return true;
        std::vector<char> text(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(at.c_str(), text.data(), text.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= text.size()) return false;
        const std::string to(text.data(), static_cast<std::size_t>(n));
        // A relative target is in the link's folder.
        const PathSplit link = SplitPath(at, "/");
        at = to[0] == '/' || !link.hasFolder ? to : at.substr(0, at.size() - link.name.size()) + to;
    }
    return false;
}

std::string OpenErrorReason(int err, const std::string& path) {
    switch (err) {
    case EACCES:
    case EPERM: return "the user may not read it";
    case ENOENT: return "the path is not found";
    case ENOTDIR: return "a name on the path that must be a folder is a file";
    case ELOOP:
        // The system says the same of a loop and of a chain longer than it follows.
        return LinksGoRound(path) ? "its links go round in a loop"
                                  : "it is reached through more links than the system follows";
    case ENAMETOOLONG: return "the path is too long";
    case EMFILE:
    case ENFILE: return "the file handles in the system has been exhausted";
    case 0: return "it cannot be opened";
    default: break;
    }
    std::string text = std::strerror(err);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

std::string CurrentDirectory() {
    std::string buffer(256, '\0');
    for (;;) {
        if (getcwd(&buffer[0], buffer.size()) != nullptr) {
            buffer.resize(buffer.find('\0'));
            return buffer;
        }
        if (errno != ERANGE) return std::string();
        buffer.assign(buffer.size() * 2, '\0');
    }
}

}  // namespace zqplatform
