#include "v7zqdawriter_cxx/archive_stage.h"

#include <sys/stat.h>

#include <set>
#include <vector>

#include "platform/file_steps.h"
#include "platform/fs.h"
#include "zqda/zqda_format.h"

bool ArchiveStage::Replaces(const std::string& target, const std::vector<std::string>& files) {
    std::string directory, base;
    zqda::PlaceFamilyPath(target, directory, base);
    if (zqplatform::IsAnyOf(zqda::JoinMemberPath(directory, base), files)) return true;
    if (base.empty()) return false;
    for (const std::string& name : zqplatform::ListFilesWithPrefix(directory, base))
        if (zqda::IsFamilyMemberName(name, base) && zqplatform::IsAnyOf(zqda::JoinMemberPath(directory, name), files))
            return true;
    return false;
}

bool ArchiveStage::Begin(const std::string& target, std::string& reason, const std::function<void()>& waiting) {
    Discard();
    target_ = target;
    zqplatform::ReplaceTarget resolved;
    if (!zqplatform::ResolveReplaceTarget(target, resolved, reason)) return false;
    // The family where every mode of the archive library writes and every reader looks.
    zqda::PlaceFamilyPath(target, directory_, base_);
    if (base_.empty()) {
        reason = "no file name";
        return false;
    }
    // The new family replaces every member of the old one: each must be one the caller may write.
    for (const std::string& name : zqplatform::ListFilesWithPrefix(directory_, base_))
        if (zqda::IsFamilyMemberName(name, base_) && !zqplatform::MayReplace(zqda::JoinMemberPath(directory_, name), reason))
            return false;
    return stage_.Begin(directory_, base_, reason, waiting);
}

std::string ArchiveStage::Path() const { return zqda::JoinMemberPath(stage_.NewFolder(), base_); }

bool ArchiveStage::Commit(std::string& message) {
    // Moved aside: every member of the old family (a longer one's extra members must not join the
    // new family) and whatever else a new member's name would replace. A folder in the way is never
    // moved: renaming a member onto it fails and undoes the rest.
    std::set<std::string> old;
    for (const std::string& name : zqplatform::ListFilesWithPrefix(directory_, base_))
        if (zqda::IsFamilyMemberName(name, base_)) old.insert(name);
    for (const std::string& name : zqplatform::ListFilesWithPrefix(stage_.NewFolder(), base_)) {
        struct stat info;
        if (lstat(zqda::JoinMemberPath(directory_, name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
            old.insert(name);
    }
    zqplatform::FamilyStage::Failure failure;
    if (stage_.Commit(std::vector<std::string>(old.begin(), old.end()), failure)) return true;
    message = "the archive \"" + target_ + "\" could not be moved into place (" + failure.reason + ");";
    if (!failure.oldKeptIn.empty()) message += " its old members are kept in \"" + failure.oldKeptIn + "\";";
    return false;
}
