#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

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
        struct stat info;
        const bool regular = stat((base + name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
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

std::string OpenErrorReason(int err) {
    switch (err) {
    case EACCES:
    case EPERM: return "the user may not read it";
    case ENOENT: return "the path is not found";
    case ENOTDIR: return "a name on the path that must be a folder is a file";
    case ELOOP: return "its links go round in a loop";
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
