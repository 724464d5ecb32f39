#include "platform/stage_waits.h"

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/family_replace.h"
#include "platform/path_split.h"
#include "platform/stage_moves.h"
#include "platform/stage_record.h"
#include "platform/stage_trust.h"

namespace zqplatform {

// Whether a writer of `base` has begun to move its files (or to undo that) and has not moved them
// all: the family's files are then neither the old family nor the new one. Only the stages the
// family obeys count (OwnersStage, a record of its maker's alone naming only the family's files);
// anything else beside the family is ignored. A live writer counts (its stage still locked); with
// `dead`, also one that died leaving its renames halfway (for an open that may not settle them).
// A writer whose record is whole but who has not taken its first step leaves the old family whole.
bool HalfwayMoved(const std::string& directory, const std::string& base, bool dead) {
    const std::vector<std::string> entries = Entries(directory);
    const FamilyOwner owner = OwnerOfFamily(directory, base, entries);
    for (const std::string& name : entries) {
        uid_t maker = 0;
        if (!OwnersStage(directory, name, base, owner, &maker)) continue;
        const std::string folder = JoinPath(directory, name);
        Plan plan;
        if (ReadRecord(JoinPath(folder, kRecord), maker, plan) != RecordRead::Sound || !plan.planned ||
            plan.target != base || !NamesAreSound(plan))
            continue;
        const Mover mover(directory, folder, plan);
        if (!plan.undoing && (!mover.Begun() || mover.Complete())) continue;
        if (WriterLock::HeldElsewhere(folder) || (dead && mover.AsLeft())) return true;
    }
    return false;
}

// Waits while a live writer of `base` is halfway through its renames, CommitWaitMs() at most.
void WaitWhileCommitting(const std::string& directory, const std::string& base) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(CommitWaitMs());
    Clock::duration pause = std::chrono::milliseconds(1);
    while (HalfwayMoved(directory, base)) {
        const Clock::time_point now = Clock::now();
        if (now >= until) return;
        std::this_thread::sleep_for(std::min(pause, until - now));
        pause = std::min<Clock::duration>(pause * 2, std::chrono::milliseconds(50));
    }
}

bool HeldAsideAfterWait(const std::string& directory, const std::string& base, StageAside& found) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(CommitWaitMs());
    Clock::duration pause = std::chrono::milliseconds(1);
    for (;;) {
        if (!StageHoldingBase(directory, base, found)) return false;
        const Clock::time_point now = Clock::now();
        if (now >= until || !TargetLock::HeldElsewhere(directory, base)) return true;
        std::this_thread::sleep_for(std::min(pause, until - now));
        pause = std::min<Clock::duration>(pause * 2, std::chrono::milliseconds(50));
    }
}

// Takes the target's lock once the renames under way end, or gives up: when the wait runs out (a
// writer stopped halfway), when no renames are under way any more, or when the lock is refused.
bool TakeAfterCommit(TargetLock& lock, const std::string& directory, const std::string& base) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(CommitWaitMs());
    Clock::duration pause = std::chrono::milliseconds(1);
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= until) return false;
        std::this_thread::sleep_for(std::min(pause, until - now));
        pause = std::min<Clock::duration>(pause * 2, std::chrono::milliseconds(50));
        std::string reason;
        if (lock.TryTake(directory, base, reason)) return true;
        if (!reason.empty() || !HalfwayMoved(directory, base)) return false;
    }
}

bool ReplacementUnderWay(const std::string& path) noexcept {
    try {
        const PathSplit split = SplitFamily(path);
        const std::string base = TargetLock::Covering(split.name);
        if (base.empty()) return false;
        if (HalfwayMoved(split.folder, base)) return true;
        FamilyPlace linked;
        return LinkedPlace(split.folder, base, linked) && HalfwayMoved(linked.directory, linked.name);
    } catch (...) {
        // As the recovery does: what cannot be looked at is read as it stands.
        return false;
    }
}

FamilyGlance GlanceAtFamily(const std::string& directory, const std::string& base) {
    FamilyGlance glance;
    const std::string covering = TargetLock::Covering(base);
    std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(directory.empty() ? "." : directory.c_str()), closedir);
    if (listing)
        while (const dirent* entry = readdir(listing.get())) {
            const char* name = entry->d_name;
            if (std::strncmp(name, base.c_str(), base.size()) == 0) glance.names.emplace_back(name);
            else if (name[0] == '.' && MayBeStageOf(name, covering)) glance.staged = true;
        }
    FamilyPlace linked;
    glance.staged = glance.staged || LinkedPlace(directory, covering, linked);
    return glance;
}

}  // namespace zqplatform
