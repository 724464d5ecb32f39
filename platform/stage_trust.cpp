#include "platform/stage_trust.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/family_replace.h"
#include "platform/file_steps.h"
#include "platform/path_split.h"
#include "platform/stage_record.h"

namespace zqplatform {

namespace {

// The member number of `name` (digits after the base's name and '%') compared as numbers.
bool LowerMember(const std::string& a, const std::string& b, std::size_t baseSize) {
    auto digits = [&](const std::string& name) {
        const std::size_t first = name.find_first_not_of('0', baseSize + 1);
        return first == std::string::npos ? std::string() : name.substr(first);
    };
    const std::string x = digits(a), y = digits(b);
    return x.size() != y.size() ? x.size() < y.size() : x < y;
}

}  // namespace

// Whose stages a family obeys. A stage is input from whoever may write the family's folder (a
// folder every user may write holds anyone's `.zqda-write-...`): it is the family's only where the
// user who owns the family's files made it. That is the owner of the family's base (a link at the
// base followed); while the base is moved aside, of its lowest-numbered member beside it; where
// nothing of the family exists, the stage is the only trace of it and its maker is taken as its
// owner. A base that cannot be looked at (only "absent" is absent) leaves no stage obeyed.
FamilyOwner OwnerOfFamily(const std::string& directory, const std::string& base,
                          const std::vector<std::string>& entries) {
    FamilyOwner owner;
    struct stat st;
    if (stat(JoinPath(directory, base).c_str(), &st) == 0) {
        owner.state = FamilyOwner::kKnown;
        owner.uid = st.st_uid;
        return owner;
    }
    // A link at the base whose file is gone counts as no base: its members tell.
    if (errno != ENOENT) return owner;
    const std::string* lowest = nullptr;
    for (const std::string& name : entries)
        if (name != base && SoundName(name, base) && (lowest == nullptr || LowerMember(name, *lowest, base.size())))
            lowest = &name;
    if (lowest == nullptr) {
        owner.state = FamilyOwner::kNothing;
        return owner;
    }
    if (lstat(JoinPath(directory, *lowest).c_str(), &st) != 0) return owner;
    owner.state = FamilyOwner::kKnown;
    owner.uid = st.st_uid;
    return owner;
}

// Whether the entry `name` beside the family is a stage this process obeys: a stage's name that
// may be of `base`, a real folder (never a link), made by the family's owner (or by root, whom no
// other user can stand in for) or by this process's user, and writable by its maker alone. Its
// maker in `maker`. Anything else there is ignored: nothing in it is read, waited for, moved or
// removed.
bool OwnersStage(const std::string& directory, const std::string& name, const std::string& base,
                 const FamilyOwner& owner, uid_t* maker) {
    if (!MayBeStageOf(name, base) || owner.state == FamilyOwner::kUnknown) return false;
    struct stat st;
    if (lstat(JoinPath(directory, name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    if (owner.state == FamilyOwner::kKnown && st.st_uid != owner.uid && st.st_uid != 0 && st.st_uid != geteuid())
        return false;
    if (maker != nullptr) *maker = st.st_uid;
    return true;
}

// Whether this process may carry out a stage it obeys made by `maker`: only its maker (or root)
// can change a folder writable by its maker alone, and only one who may write the family's folder
// moves its files. A read-only open that may not leaves the family as it stands.
bool MayCarryOut(const std::string& directory, uid_t maker) {
    const uid_t self = geteuid();
    if (self != 0 && self != maker) return false;
    return faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool StageHoldingBase(const std::string& directory, const std::string& base, StageAside& found) {
    // A base that is there, or that cannot be looked at, is read as it stands.
    struct stat st;
    if (base.empty() || stat(JoinPath(directory, base).c_str(), &st) == 0 || errno != ENOENT) return false;
    struct stat folder;
    if (stat(directory.c_str(), &folder) != 0) return false;
    const std::vector<std::string> entries = Entries(directory);
    const FamilyOwner owner = OwnerOfFamily(directory, base, entries);
    const std::string tag = TargetTag(base);
    for (const std::string& name : entries) {
        if (!IsStageName(name) || TagOf(name) != tag) continue;
        if (lstat(JoinPath(directory, name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        const uid_t maker = st.st_uid;
        // One this process carries out is settled by it, not refused.
        if (OwnersStage(directory, name, base, owner) && MayCarryOut(directory, maker)) continue;
        // In a folder with the sticky bit no other user can have moved the base into it.
        if ((folder.st_mode & S_ISVTX) != 0 && maker != 0 && maker != folder.st_uid &&
            !(owner.state == FamilyOwner::kKnown && maker == owner.uid))
            continue;
        found.folder = JoinPath(directory, name);
        found.maker = maker;
        return true;
    }
    return false;
}

std::string HeldAsideText(const StageAside& stage) {
    std::string who = "uid " + std::to_string(static_cast<unsigned long>(stage.maker));
    std::vector<char> buffer(16384);
    struct passwd entry, *user = nullptr;
    if (getpwuid_r(stage.maker, &entry, buffer.data(), buffer.size(), &user) == 0 && user != nullptr &&
        user->pw_name != nullptr && *user->pw_name != '\0')
        who = "user \"" + std::string(user->pw_name) + "\" (" + who + ")";
    return "its base is missing: a replacement that " + who + " left halfway in \"" + stage.folder +
           "\" may hold it; that user's next open or write of it puts the family back";
}

// A record another user may have written is not its maker's plan.
bool RecordIsMakers(const struct stat& st, uid_t maker) {
    return st.st_uid == maker && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}


// Whether `name` is exactly one of the family of `target`'s own files: its base, or the base's name
// with '%' and digits (the names the writers take for its members). A name that only begins with
// the base's (`a.txt`, `ab` beside `a`) is another file, and never a path elsewhere.
bool SoundName(const std::string& name, const std::string& target) {
    if (target.empty() || target.find('/') != std::string::npos || target == "." || target == "..") return false;
    return name == target || (name.size() > target.size() && name.compare(0, target.size(), target) == 0 &&
                              MemberSuffixAt(name) == target.size());
}

// Names the record may move: plain names of the family, never a path elsewhere.
bool NamesAreSound(const Plan& plan) {
    auto sound = [&](const std::string& name) { return SoundName(name, plan.target); };
    return sound(plan.target) && (plan.cut.empty() || sound(plan.cut)) &&
           std::all_of(plan.old.begin(), plan.old.end(), sound) &&
           std::all_of(plan.fresh.begin(), plan.fresh.end(), sound);
}

}  // namespace zqplatform
