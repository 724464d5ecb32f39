#include "platform/stage_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/family_replace.h"
#include "platform/file_steps.h"
#include "platform/path_split.h"
#include "platform/stage_moves.h"
#include "platform/stage_record.h"
#include "platform/stage_trust.h"
#include "platform/stage_waits.h"

namespace zqplatform {

namespace {

// Why a stage cannot be looked into.
std::string Uninspectable(const std::string& folder, int err) {
    return "a replacement left halfway in \"" + folder + "\" cannot be inspected: " + ErrorText(err);
}

// A dead writer's stage, its lock held by the caller. False, with the reason, only when the stage
// may replace `base` and its record cannot be read.
bool RecoverStage(const std::string& directory, const std::string& folder, const std::string& base, uid_t maker,
                  std::string& reason) {
    Plan plan;
    int err = 0;
    const RecordRead read = ReadRecord(JoinPath(folder, kRecord), maker, plan, &err);
    if (read == RecordRead::Unreadable) {
        reason = Uninspectable(folder, err);
        return false;
    }
    if (read == RecordRead::Foreign) return true;
    if (read != RecordRead::Sound || !plan.planned) {
        // A record that never took shape (empty, cut short) came before any rename: nothing of a
        // family moved, whatever its target. The stage goes unless it holds old files, which only
        // a sound record may move.
        if (HoldsNoOldFiles(folder)) RemoveStage(folder);
        return true;
    }
    // Another target's replacement is settled under that target's lock, by its next write or open.
    if (plan.target != base || !NamesAreSound(plan)) return true;
    std::string undo;
    if (Settle(directory, folder, plan, undo)) RemoveStage(folder);
    return true;
}

}  // namespace

// What dead writers of `base` left in `directory`; the caller holds the target's lock, so that
// no writer of `base` but the caller runs. False, with the reason naming it, when a stage that may
// replace `base` cannot be looked into (another user's): a write must not go on past it, since
// the undo its writer's next open would run lands on whatever stands there then.
// With `reading` (a read-only open), only the stages this process may carry out are settled, and
// the temporaries go only where it may write the family; nothing else is changed or refused.
bool RecoverHeld(const std::string& directory, const std::string& base, std::string& reason, bool reading) {
    std::vector<std::string> entries;
    if (StepList(directory, entries) != 0) return true;
    const FamilyOwner owner = OwnerOfFamily(directory, base, entries);
    for (const std::string& name : entries) {
        uid_t maker = 0;
        if (!OwnersStage(directory, name, base, owner, &maker)) continue;
        const std::string folder = JoinPath(directory, name);
        if (!MayCarryOut(directory, maker)) {
            if (reading) continue;
            // A write must not go on past a stage of the family that only its maker can settle.
            reason = Uninspectable(folder, EACCES);
            return false;
        }
        WriterLock lock;
        if (!lock.Take(folder)) {
            if (lock.Error() != EWOULDBLOCK) {
                if (lock.Error() == ENOENT || lock.Error() == ENOTDIR) continue;  // gone meanwhile
                if (reading) continue;
                reason = Uninspectable(folder, lock.Error());
                return false;
            }
            // A live writer of another target, or a recovery looking at it: one of ours must be
            // settled before this write goes on, so it is waited for.
            Plan plan;
            ReadRecord(JoinPath(folder, kRecord), maker, plan);
            if (plan.target != base || !lock.Wait(folder)) continue;
        }
        // Still the folder that was judged (not one put at its name since).
        if (lock.Names(folder) && OwnersStage(directory, name, base, owner) &&
            !RecoverStage(directory, folder, base, maker, reason) && !reading)
            return false;
    }
    if (!reading || MayCarryOut(directory, owner.state == FamilyOwner::kKnown ? owner.uid : geteuid()))
        RemoveDeadTemporaries(directory, base);
    return true;
}

namespace {

// What an open settles of dead writers' stages (RecoverFamily, without the look for a base held
// aside).
bool SettleAsAnOpen(const std::string& directory, const std::string& base) noexcept {
    try {
        if (base.empty()) return true;
        std::vector<std::string> entries;
        if (StepList(directory, entries) != 0) return true;
        // Only the family owner's stages count (OwnersStage); an open settles those it may carry
        // out, and the temporaries and lock file of dead writers only where it may write the
        // family. Anything else beside the family is left as it is.
        if (std::none_of(entries.begin(), entries.end(), [&](const std::string& name) {
                return MayBeStageOf(name, base) || IsTemporaryOf(name, base) || name == TargetLock::FileName(base);
            }))
            return true;
        const FamilyOwner owner = OwnerOfFamily(directory, base, entries);
        bool stages = false, ours = false, leftovers = false;
        for (const std::string& name : entries) {
            uid_t maker = 0;
            if (OwnersStage(directory, name, base, owner, &maker)) {
                stages = true;
                ours = ours || MayCarryOut(directory, maker);
            } else if (IsTemporaryOf(name, base) || name == TargetLock::FileName(base)) {
                leftovers = true;
            }
        }
        if (!stages && !leftovers) return true;
        const bool mayWrite =
            MayCarryOut(directory, owner.state == FamilyOwner::kKnown ? owner.uid : geteuid());
        if (!ours && !(leftovers && mayWrite)) {
            // The family is read as it stands, and nothing is made, moved or removed; a live
            // writer moving its files is waited for as below, and a family left halfway is not read.
            if (!stages) return true;
            WaitWhileCommitting(directory, base);
            return !HalfwayMoved(directory, base, true);
        }
        // A writer of the target that holds its lock settles what dead ones left before it commits.
        // One that is moving its files into place is waited for, a while, so that this open finds
        // its new result rather than no files; one still halfway when the wait runs out (stopped)
        // leaves a family that is neither, which is not read.
        TargetLock lock;
        std::string reason;
        if (!lock.TryTake(directory, base, reason)) {
            if (!reason.empty() || !HalfwayMoved(directory, base)) return true;
            if (!TakeAfterCommit(lock, directory, base)) return !HalfwayMoved(directory, base);
        }
        // A stage this open cannot look into is its writer's to settle: the open reads what is there.
        RecoverHeld(directory, base, reason, true);
    } catch (...) {
        // Recovery is taken up again by the next write or open.
    }
    return true;
}

}  // namespace

bool RecoverFamily(const std::string& directory, const std::string& base, std::string* refusal,
                   bool replacing) noexcept {
    const bool whole = SettleAsAnOpen(directory, base);
    try {
        // Never the members alone for the family while a stage this open does not carry out may
        // hold its base: a live writer moving the files is waited for, as above.
        StageAside aside;
        if (whole ? !replacing && HeldAsideAfterWait(directory, base, aside)
                  : StageHoldingBase(directory, base, aside)) {
            if (refusal != nullptr) *refusal = HeldAsideText(aside);
            return false;
        }
    } catch (...) {
    }
    return whole;
}

bool SettleDeadWriters(const std::string& directory, const std::string& base, std::string& reason) {
    return RecoverHeld(directory, base, reason);
}

std::string BaseHeldAside(const std::string& directory, const std::string& base) {
    StageAside aside;
    return StageHoldingBase(directory, base, aside) ? HeldAsideText(aside) : std::string();
}

bool RecoverReplacementOf(const std::string& path, std::string* refusal, bool replacing) noexcept {
    bool whole = true;
    try {
        // Where the writers of the family put their files and their record: beside the path
        // given, and beside the file a link there leads to (its own writers' place).
        const PathSplit split = SplitFamily(path);
        const std::string base = TargetLock::Covering(split.name);
        if (base.empty()) return true;
        whole = RecoverFamily(split.folder, base, refusal, replacing);
        FamilyPlace linked;
        if (LinkedPlace(split.folder, base, linked))
            whole = RecoverFamily(linked.directory, linked.name, whole ? refusal : nullptr, replacing) && whole;
    } catch (...) {
    }
    return whole;
}

}  // namespace zqplatform
