#include "platform/fs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
