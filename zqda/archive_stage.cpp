#include "zqda/archive_stage.h"

#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_steps.h"
#include "platform/fs.h"
#include "zqda/zqda_format.h"

namespace {

// The files of the archive family at `directory`/`base` (its base and numbered members) that are
// regular files (a link at the base leads to one), sorted. A listing the system refuses is kept
// in `error` (the first such errno): a family that cannot be seen is not one without members.
std::vector<std::string> FamilyFiles(const std::string& directory, const std::string& base, int& error) {
    std::vector<std::string> listed, names;
    if (const int err = zqplatform::ListFiles(directory, base, listed)) {
        // A folder that is not there holds no family.
        if (error == 0 && err != ENOENT) error = err;
        return names;
    }
    for (const std::string& name : listed)
        if (zqda::IsFamilyMemberName(name, base)) names.push_back(name);
    return names;
}

bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

ArchiveStage::OldFiles ArchiveStage::Old(const std::string& target) {
    OldFiles files;
    std::string directory, base;
    zqda::SplitFamilyPath(target, directory, base);
    const std::string basePath = zqda::JoinMemberPath(directory, base);
    // A link at the base stays: the file it leads to is replaced, and the old family may be the
    // one beside that file (zqplatform::PlaceFamily).
    zqplatform::FamilyPlace linked;
    const bool throughLink = IsLink(basePath) && zqplatform::LinkedPlace(directory, base, linked);
    for (const std::string& name : FamilyFiles(directory, base, files.error))
        if (!(throughLink && name == base)) files.near.push_back(name);
    if (throughLink) {
        struct stat st;
        if (lstat(linked.Path().c_str(), &st) == 0) files.far.push_back(linked.name);
        if (zqplatform::PlaceOfFamily(target).throughLink)
            for (const std::string& name : FamilyFiles(linked.directory, linked.name, files.error))
                if (name != linked.name) files.far.push_back(name);
        files.farDirectory = linked.directory;
    }
    return files;
}

bool ArchiveStage::Replaces(const std::string& target, const std::vector<std::string>& files) {
    std::string directory, base;
    zqda::SplitFamilyPath(target, directory, base);
    if (zqplatform::IsAnyOf(zqda::JoinMemberPath(directory, base), files)) return true;
    if (base.empty()) return false;
    const OldFiles old = Old(target);
    for (const std::string& name : old.near)
        if (zqplatform::IsAnyOf(zqda::JoinMemberPath(directory, name), files)) return true;
    for (const std::string& name : old.far)
        if (zqplatform::IsAnyOf(zqda::JoinMemberPath(old.farDirectory, name), files)) return true;
    return false;
}

bool ArchiveStage::Begin(const std::string& target, std::string& reason, const std::function<void()>& waiting) {
    return Place(target, reason, true) && stage_.Begin(directory_, base_, reason, waiting);
}

bool ArchiveStage::Begin(const std::string& target, zqplatform::TargetLock& held, std::string& reason) {
    return Place(target, reason, false) && stage_.Begin(directory_, base_, held, reason);
}

bool ArchiveStage::Place(const std::string& target, std::string& reason, bool checkRights) {
    Discard();
    target_ = target;
    zqplatform::ReplaceTarget resolved;
    if (checkRights && !zqplatform::ResolveReplaceTarget(target, resolved, reason)) return false;
    // The family is written where its writers find it (zqplatform::PlaceOfWrittenFamily): beside
    // the path given, or beside the file a link at its base leads to; a link at a base that keeps
    // its members beside it is written through.
    zqplatform::FamilyPlace place, other;
    int listError = 0;
    if (!zqplatform::PlaceOfWrittenFamily(target, place, other, listError)) {
        if (listError != 0) {
            reason = "its folder \"" + place.directory + "\" could not be listed: " +
                     std::error_code(listError, std::generic_category()).message();
            return false;
        }
        reason = "members of \"" + place.Path() + "\" lie beside the link and members of \"" + other.Path() +
                 "\" beside the file it leads to";
        return false;
    }
    directory_ = place.directory;
    base_ = place.name;
    if (base_.empty()) {
        reason = "no file name";
        return false;
    }
    // The new family replaces every member of the old one: each must be one the caller may write.
    // The members that block it are named, as the caller may know only the target's own name.
    std::vector<std::pair<std::string, std::string>> blocked;  // member, why
    const OldFiles old = Old(zqda::JoinMemberPath(directory_, base_));
    if (old.error != 0) {
        reason = "its folder could not be listed: " + std::error_code(old.error, std::generic_category()).message();
        return false;
    }
    const auto check = [&](const std::string& directory, const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            const std::string member = zqda::JoinMemberPath(directory, name);
            std::string why;
            if (!zqplatform::MayReplace(member, why)) blocked.emplace_back(member, why);
        }
    };
    check(directory_, old.near);
    check(old.farDirectory, old.far);
    if (checkRights && !blocked.empty()) {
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
    return true;
}

std::string ArchiveStage::Path() const { return zqda::JoinMemberPath(stage_.NewFolder(), base_); }

bool ArchiveStage::Commit(std::string& message) {
    // Moved aside: every member of the old family (a longer one's extra members must not join the
    // new family) and whatever else a new member's name would replace. A folder in the way is never
    // moved: renaming a member onto it fails and undoes the rest. A link at the base stays.
    const OldFiles files = Old(zqda::JoinMemberPath(directory_, base_));
    std::vector<std::string> fresh;
    int err = files.error;
    if (err == 0) err = zqplatform::ListFiles(stage_.NewFolder(), base_, fresh);
    if (err != 0) {
        // An old member that cannot be seen would stay beside the new base, and join its family.
        failure_ = {};
        failure_.reason = "the family's files could not be listed: " + std::error_code(err, std::generic_category()).message();
        message = "the archive \"" + target_ + "\" could not be moved into place (" + failure_.reason + ");";
        Discard();
        return false;
    }
    std::set<std::string> old(files.near.begin(), files.near.end());
    const bool linkedBase = IsLink(zqda::JoinMemberPath(directory_, base_));
    for (const std::string& name : fresh) {
        struct stat info;
        if (lstat(zqda::JoinMemberPath(directory_, name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode) &&
            !(linkedBase && name == base_))
            old.insert(name);
    }
    zqplatform::FamilyStage::Failure& failure = failure_;
    failure = {};
    if (stage_.Commit(std::vector<std::string>(old.begin(), old.end()), files.far, failure)) return true;
    message = "the archive \"" + target_ + "\" could not be moved into place (" + failure.reason + ");";
    if (!failure.oldKeptIn.empty()) message += " its old members are kept in \"" + failure.oldKeptIn + "\";";
    return false;
}
