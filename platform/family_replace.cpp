#include "platform/family_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/file_steps.h"
#include "platform/stage_moves.h"
#include "platform/stage_record.h"
#include "platform/stage_recovery.h"

namespace zqplatform {

bool FamilyStage::Begin(const std::string& directory, const std::string& base, TargetLock& held,
                        std::string& reason) {
    Discard();
    keep_ = false;
    if (base.empty()) {
        reason = "no file name";
        return false;
    }
    held_ = &held;
    return BeginLocked(directory, base, reason, false);
}

bool FamilyStage::Begin(const std::string& directory, const std::string& base, std::string& reason,
                        const std::function<void()>& waiting) {
    Discard();
    keep_ = false;
    if (base.empty()) {
        reason = "no file name";
        return false;
    }
    if (!target_.Take(directory, base, reason, waiting)) return false;
    return BeginLocked(directory, base, reason, true);
}

bool FamilyStage::BeginLocked(const std::string& directory, const std::string& base, std::string& reason,
                              bool settle) {
    error_ = 0;
    // A link at the base is written through: the new base is moved from this stage to where the
    // link leads, so both must be on one file system. Its writers' leftovers are settled too.
    FamilyPlace linked;
    const bool throughLink = LinkedPlace(directory, base, linked);
    struct stat here, there;
    if (throughLink && stat(directory.c_str(), &here) == 0 && stat(linked.directory.c_str(), &there) == 0 &&
        here.st_dev != there.st_dev) {
        reason = "its link leads to \"" + linked.Path() + "\" on another file system, where the new base cannot be moved";
        target_.Release();
        return false;
    }
    if (settle && (!RecoverHeld(directory, base, reason) ||
                   (throughLink && !RecoverHeld(linked.directory, linked.name, reason)))) {
        target_.Release();
        return false;
    }
    // Only now: a replace that a dead writer left halfway has put the old base back, or finished.
    mode_ = PermissionBits(JoinPath(directory, base));
    // The folder is locked as soon as it exists; one that a recovery took for a dead writer's
    // before that (and may have removed) is left to it.
    for (int attempt = 0; attempt < 16 && folder_.empty(); ++attempt) {
        std::string pattern =
            JoinPath(directory, kStagePrefix + std::to_string(getpid()) + "-" + TargetTag(base) + "-XXXXXX");
        if (const int err = Step()) {
            error_ = err;
            reason = "no temporary folder beside it: " + ErrorText(err);
            target_.Release();
            return false;
        }
        if (mkdtemp(&pattern[0]) == nullptr) {
            error_ = errno;
            reason = "no temporary folder beside it: " + ErrorText(error_);
            target_.Release();
            return false;
        }
        if (lock_.Take(pattern) && lock_.Names(pattern)) {
            folder_ = pattern;
        } else {
            // A folder whose lock the system refused (too many open files) is this writer's own
            // and empty: it goes, rather than stay beside the family for every attempt.
            const int err = lock_.Error();
            lock_.Release();
            if (err != 0 && err != EWOULDBLOCK && rmdir(pattern.c_str()) != 0 && errno != ENOENT) {
                error_ = errno;
                reason = "its temporary folder \"" + pattern + "\" could not be removed: " + ErrorText(error_);
                target_.Release();
                return false;
            }
            if (err != 0 && err != EWOULDBLOCK) {
                error_ = err;
                reason = "no temporary folder beside it: " + ErrorText(err);
                target_.Release();
                return false;
            }
        }
    }
    if (folder_.empty()) {
        reason = "no temporary folder beside it";
        target_.Release();
        return false;
    }
    directory_ = directory;
    base_ = base;
    const int err = AppendRecord(JoinPath(folder_, kRecord), kRecordHeader + Field("target", base), true);
    if (err != 0 || StepMkdir(NewFolder()) != 0) {
        error_ = err != 0 ? err : errno;
        reason = "no temporary folder beside it: " + ErrorText(error_);
        Discard();
        return false;
    }
    return true;
}

std::string FamilyStage::NewFolder() const { return JoinPath(folder_, kNewFolder); }

bool FamilyStage::Commit(const std::vector<std::string>& old, const std::vector<std::string>& far, Failure& failure) {
    return CommitPlan(old, far, nullptr, false, false, failure);
}

bool FamilyStage::CommitRemoval(const std::vector<std::string>& old, const Cut& cut, Failure& failure,
                                bool revertible) {
    return CommitPlan(old, {}, cut.name.empty() ? nullptr : &cut, true, revertible, failure);
}

bool FamilyStage::Revert(std::string& reason) {
    if (!Active() || !revertible_) {
        reason = "nothing was moved";
        return false;
    }
    revertible_ = false;
    Plan plan;
    plan.target = base_;
    plan.old = removed_;
    if (!cut_.name.empty()) {
        plan.cut = cut_.name;
        plan.cutAt = std::to_string(cut_.offset);
        plan.cutWas = cut_.was;
    }
    plan.planned = true;
    // Said in the record first, as every undo is; the files go back even where it cannot be: a
    // removal whose old files are partly back is never taken for finished by a recovery.
    AppendRecord(JoinPath(folder_, kRecord), "rollback\n", false);
    plan.undoing = true;
    const Mover mover(directory_, folder_, plan);
    const bool back = mover.Undo(reason);
    for (const std::string& place : mover.Places()) StepSync(place, O_RDONLY | O_DIRECTORY);
    keep_ = !back;
    Discard();
    return back;
}

bool FamilyStage::CommitPlan(const std::vector<std::string>& old, const std::vector<std::string>& far, const Cut* cut,
                             bool removal, bool revertible, Failure& failure) {
    if (!Active()) {
        failure.reason = "nothing was written";
        return false;
    }
    Plan plan;
    plan.target = base_;
    plan.old = old;
    plan.far = far;
    if (cut != nullptr) {
        plan.cut = cut->name;
        plan.cutAt = std::to_string(cut->offset);
        plan.cutWas = cut->was;
    }
    const std::string record = JoinPath(folder_, kRecord);
    auto fail = [&](const std::string& reason) {
        failure.reason = reason;
        Discard();
        return false;
    };
    if (const int err = StepList(NewFolder(), plan.fresh)) return fail("its files could not be listed: " + ErrorText(err));
    if (plan.fresh.empty() && !removal) return fail("nothing was written");
    // The new base is locked before it stands at the target's name (while it may still be
    // opened for writing): a writer who shares only the target's own lock with this one waits.
    if (std::find(plan.fresh.begin(), plan.fresh.end(), base_) != plan.fresh.end()) {
        const int fd = open(JoinPath(NewFolder(), base_).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        std::string why;
        const bool adopted = fd >= 0 && Lock().Adopt(fd, why);
        if (fd < 0) why = "its writer lock cannot be taken: " + ErrorText(errno);
        if (fd >= 0) close(fd);
        if (!adopted) return fail(why);
    }
    for (const std::string& name : plan.fresh) {
        const std::string path = JoinPath(NewFolder(), name);
        // Flushed before its bits change: the old ones may not let the owner read it.
        if (const int err = StepSync(path, O_RDONLY)) return fail("it could not be flushed: " + ErrorText(err));
        if (mode_ >= 0 && StepChmod(path, mode_) != 0) return fail("its permissions could not be kept: " + ErrorText(errno));
    }
    // The record is whole and on the disk before the first rename; the identities let a recovery
    // tell the files it moved from a later writer's.
    std::string text;
    for (const std::string& name : plan.old)
        text += Field("old", name) + Field("id", IdentityOf(JoinPath(directory_, name)));
    FamilyPlace linked;
    if (!plan.far.empty() && !LinkedPlace(directory_, base_, linked)) return fail("its link no longer leads anywhere");
    for (const std::string& name : plan.far)
        text += Field("far", name) + Field("id", IdentityOf(JoinPath(linked.directory, name)));
    for (const std::string& name : plan.fresh)
        text += Field("new", name) + Field("id", IdentityOf(JoinPath(NewFolder(), name)));
    if (cut != nullptr) text += Field("cut", plan.cut) + Field("at", plan.cutAt) + Field("was", plan.cutWas);
    int err = AppendRecord(record, text + "end\n", false);
    if (err == 0) err = StepSync(folder_, O_RDONLY | O_DIRECTORY);
    if (err != 0) return fail("it could not be flushed: " + ErrorText(err));
    plan.planned = true;

    const Mover mover(directory_, folder_, plan);
    if (const int moveError = mover.Forward(&failure.path)) {
        failure.reason = ErrorText(moveError);
        failure.why = failure.reason;
        std::string undo;
        if (!Settle(directory_, folder_, plan, undo)) {
            // Nothing of this folder is removed: it may hold the old files.
            keep_ = true;
            failure.reason += "; " + undo;
            for (const std::string& kept : {mover.OldFolder(), mover.FarFolder()})
                if (failure.oldKeptIn.empty() && Exists(kept) && !Entries(kept).empty()) failure.oldKeptIn = kept;
        }
        Discard();
        return false;
    }
    // The renames themselves, where the system allows.
    for (const std::string& place : mover.Places()) StepSync(place, O_RDONLY | O_DIRECTORY);
    if (revertible) {
        revertible_ = true;
        removed_ = old;
        cut_ = cut != nullptr ? *cut : Cut{};
        return true;
    }
    Discard();
    return true;
}

void FamilyStage::Discard() {
    revertible_ = false;
    removed_.clear();
    cut_ = Cut{};
    if (!folder_.empty()) {
        // A clean-up that fails leaves a folder whose lock is free: the next write or open of the
        // target takes it up.
        if (!keep_) RemoveStage(folder_);
        lock_.Release();
        folder_.clear();
    }
    target_.Release();
    held_ = nullptr;
}

FileReplace::~FileReplace() { Discard(); }

bool FileReplace::Begin(const std::string& path, std::string& reason, const std::function<void()>& waiting) {
    Discard();
    if (!ResolveReplaceTarget(path, target_, reason)) return false;
    if (target_.name.empty()) {
        reason = "no file name";
        return false;
    }
    if (!lock_.Take(target_.directory, target_.name, reason, waiting)) return false;
    if (!RecoverHeld(target_.directory, target_.name, reason)) {
        lock_.Release();
        return false;
    }
    mode_ = PermissionBits(target_.path);
    int err = 0;
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        temporary_ = TemporaryNameBeside(target_.directory, target_.name);
        if ((err = Step()) != 0) break;
        fd_ = OpenNewFile(temporary_, mode_, O_EXCL | O_NOFOLLOW);
        err = fd_ < 0 ? errno : 0;
        if (err != EEXIST) break;  // a name that is taken is skipped, never truncated
    }
    if (fd_ < 0) {
        reason = ErrorText(err != 0 ? err : EEXIST);
        temporary_.clear();
        lock_.Release();
        return false;
    }
    // Locked before it is renamed into place: see TargetLock::Adopt.
    if (!lock_.Adopt(fd_, reason)) {
        Discard();
        return false;
    }
    return true;
}

bool FileReplace::Commit(std::string& reason) {
    if (fd_ < 0) {
        reason = "nothing was written";
        return false;
    }
    int err = Step();
    if (err == 0 && fsync(fd_) != 0) err = errno;
    if (err != 0) {
        reason = "it could not be flushed: " + ErrorText(err);
        Discard();
        return false;
    }
    // The new file keeps the permission bits of the one it replaces.
    if (mode_ >= 0) {
        err = Step();
        if (err == 0 && fchmod(fd_, static_cast<mode_t>(mode_)) != 0) err = errno;
        if (err != 0) {
            reason = "its permissions could not be kept: " + ErrorText(err);
            Discard();
            return false;
        }
    }
    close(fd_);
    fd_ = -1;
    if (StepRename(temporary_, target_.path) != 0) {
        reason = ErrorText(errno);
        Discard();
        return false;
    }
    temporary_.clear();
    StepSync(target_.directory, O_RDONLY | O_DIRECTORY);  // the rename itself, where the system allows
    lock_.Release();
    return true;
}

void FileReplace::Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // A removal that fails leaves a dead writer's temporary: the next write or open removes it.
    if (!temporary_.empty()) StepUnlink(temporary_);
    temporary_.clear();
    lock_.Release();
}

}  // namespace zqplatform
