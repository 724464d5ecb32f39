#include "v7zqdawriter_cxx/archive_stage.h"

#include <sys/stat.h>

#include <set>
#include <utility>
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
    // The members that block it are named, as the caller may know only the target's own name.
    std::vector<std::pair<std::string, std::string>> blocked;  // member, why
    for (const std::string& name : zqplatform::ListFilesWithPrefix(directory_, base_)) {
        const std::string member = zqda::JoinMemberPath(directory_, name);
        std::string why;
        if (zqda::IsFamilyMemberName(name, base_) && !zqplatform::MayReplace(member, why))
            blocked.emplace_back(member, why);
    }
    if (!blocked.empty()) {
        bool oneWhy = true;
        for (const auto& b : blocked) oneWhy = oneWhy && b.second == blocked.front().second;
        reason = blocked.size() == 1 ? "its member " : "its members ";
        for (std::size_t i = 0; i < blocked.size(); ++i)
            reason +=
                (i > 0 ? ", \"" : "\"") + blocked[i].first + "\"" + (oneWhy ? "" : " (" + blocked[i].second + ")");
        reason += " may not be replaced";
        if (oneWhy) reason += ": " + blocked.front().second;
        return false;
    }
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
