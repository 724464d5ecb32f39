#include "v7zqdawriter_cxx/archive_stage.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "platform/fs.h"
#include "zqda/zqda_format.h"

namespace {

// The new family and the old one's files while they are moved: two folders, so that no base name
// can clash with the other's files.
const char kNewFolder[] = "n";
const char kOldFolder[] = "o";

std::string Join(const std::string& directory, const std::string& name) {
    return zqda::JoinMemberPath(directory, name);
}

std::string ErrorText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Every entry of a folder but "." and "..", sorted.
std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(directory.c_str()), closedir);
    if (!listing) return names;
    while (const dirent* entry = readdir(listing.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// 0, or the errno of the first failure.
int SyncFile(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return errno;
    const int err = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return err;
}

}  // namespace

bool ArchiveStage::Begin(const std::string& target, std::string& reason) {
    Discard();
    zqda::SplitFamilyPath(target, directory_, base_);
    if (base_.empty()) {
        reason = "no file name";
        return false;
    }
    struct stat info;
    if (lstat(Join(directory_, base_).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        reason = ErrorText(EISDIR);
        return false;
    }
    std::string pattern = Join(directory_, ".zqda-write-XXXXXX");
    if (mkdtemp(&pattern[0]) == nullptr) {
        reason = "no temporary folder beside it: " + ErrorText(errno);
        return false;
    }
    folder_ = pattern;
    if (mkdir(Join(folder_, kNewFolder).c_str(), 0700) != 0) {
        reason = "no temporary folder beside it: " + ErrorText(errno);
        Discard();
        return false;
    }
    target_ = target;
    return true;
}

std::string ArchiveStage::Path() const { return Join(Join(folder_, kNewFolder), base_); }

bool ArchiveStage::Commit(std::string& message) {
    if (!Active()) {
        message = "the archive \"" + target_ + "\" was not written;";
        return false;
    }
    bool ok = true;
    const std::string fresh = Join(folder_, kNewFolder);
    for (const std::string& name : Entries(fresh)) {
        if (const int err = SyncFile(Join(fresh, name), O_RDONLY)) {
            message = "the archive \"" + target_ + "\" could not be flushed (" + ErrorText(err) + ");";
            ok = false;
            break;
        }
    }
    ok = ok && Replace(message);
    Discard();
    if (ok) SyncFile(directory_, O_RDONLY | O_DIRECTORY);  // the renames themselves, where the system allows
    return ok;
}

bool ArchiveStage::Replace(std::string& message) {
    const std::string freshFolder = Join(folder_, kNewFolder);
    const std::string oldFolder = Join(folder_, kOldFolder);
    const std::vector<std::string> fresh = Entries(freshFolder);
    // Moved aside first: every member of the old family (a longer one's extra members must not join
    // the new family) and whatever else a new member's name would replace.
    std::set<std::string> old;
    for (const std::string& name : zqplatform::ListFilesWithPrefix(directory_, base_))
        if (zqda::IsFamilyMemberName(name, base_)) old.insert(name);
    for (const std::string& name : fresh) {
        // A folder in the way is never moved: renaming a member onto it fails and undoes the rest.
        struct stat info;
        if (lstat(Join(directory_, name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) old.insert(name);
    }
    std::vector<std::string> moved, placed;
    auto fail = [&](int err) {
        for (auto it = placed.rbegin(); it != placed.rend(); ++it)
            std::rename(Join(directory_, *it).c_str(), Join(freshFolder, *it).c_str());
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            std::rename(Join(oldFolder, *it).c_str(), Join(directory_, *it).c_str());
        message = "the archive \"" + target_ + "\" could not be moved into place (" + ErrorText(err) + ");";
        return false;
    };
    if (!old.empty() && mkdir(oldFolder.c_str(), 0700) != 0) return fail(errno);
    for (const std::string& name : old) {
        if (std::rename(Join(directory_, name).c_str(), Join(oldFolder, name).c_str()) != 0) return fail(errno);
        moved.push_back(name);
    }
    for (const std::string& name : fresh) {
        if (std::rename(Join(freshFolder, name).c_str(), Join(directory_, name).c_str()) != 0) return fail(errno);
        placed.push_back(name);
    }
    return true;
}

void ArchiveStage::Discard() {
    if (folder_.empty()) return;
    // Only what the stage made: files in its two folders, never anything deeper.
    for (const char* sub : {kNewFolder, kOldFolder}) {
        const std::string folder = Join(folder_, sub);
        for (const std::string& name : Entries(folder)) unlink(Join(folder, name).c_str());
        rmdir(folder.c_str());
    }
    rmdir(folder_.c_str());
    folder_.clear();
}
