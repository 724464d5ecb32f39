#include "platform/stage_waits.h"

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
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

std::vector<FamilyGlance> GlanceAtFamilies(const std::string& directory, const std::vector<std::string>& bases) {
    std::vector<FamilyGlance> glances(bases.size());
    // The bases by name and by their writers' tag, so that each entry of the one listing is matched
    // against all of them in a few look-ups, however many families share the folder.
    std::vector<std::string> coverings(bases.size());
    std::unordered_map<std::string_view, std::vector<std::size_t>> byName, byCovering;
    std::unordered_map<std::string, std::vector<std::size_t>> byTag;
    std::set<std::size_t> lengths;
    for (std::size_t i = 0; i < bases.size(); ++i) {
        coverings[i] = TargetLock::Covering(bases[i]);
        byName[bases[i]].push_back(i);
        byCovering[coverings[i]].push_back(i);
        byTag[TargetTag(coverings[i])].push_back(i);
        lengths.insert(bases[i].size());
    }
    // Only a name the listing shows as a link (or as an entry of a kind it does not tell) is looked
    // at again to see where it leads.
    std::vector<bool> mayLink(bases.size(), false);
    std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(directory.empty() ? "." : directory.c_str()), closedir);
    if (listing)
        while (const dirent* entry = readdir(listing.get())) {
            const std::string_view name = entry->d_name;
            if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
                if (const auto found = byCovering.find(name); found != byCovering.end())
                    for (std::size_t i : found->second) mayLink[i] = true;
            for (std::size_t length : lengths) {
                if (length > name.size()) break;
                const auto found = byName.find(name.substr(0, length));
                if (found != byName.end())
                    for (std::size_t i : found->second) glances[i].names.emplace_back(name);
            }
            if (name[0] != '.' || !IsStageName(entry->d_name)) continue;
            // A name of the family is no stage of it; a stage of an earlier version carries no tag
            // and may be any family's.
            const auto mark = [&](std::size_t i) {
                if (name.compare(0, bases[i].size(), bases[i]) != 0) glances[i].staged = true;
            };
            const std::string tag = TagOf(entry->d_name);
            if (tag.empty()) {
                for (std::size_t i = 0; i < bases.size(); ++i) mark(i);
            } else if (const auto found = byTag.find(tag); found != byTag.end()) {
                for (std::size_t i : found->second) mark(i);
            }
        }
    // Without a listing nothing is known of the names: each is looked at.
    for (std::size_t i = 0; i < bases.size(); ++i) {
        FamilyPlace linked;
        if (!glances[i].staged && (mayLink[i] || !listing))
            glances[i].staged = LinkedPlace(directory, coverings[i], linked);
    }
    return glances;
}

}  // namespace zqplatform
