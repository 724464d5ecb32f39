#pragma once

// A replacement's stage and its record: the private folder a writer makes beside a family, how it
// is named, and the record in it that says what the writer moves (its format, and its parser).
// Whose stages are obeyed: platform/stage_trust.h.
//
// The stage `.zqda-write-<pid>-<tag>-XXXXXX` holds the record and three folders: `n` the new
// files, `o` the old files moved aside, `f` the old files beside the file a link at the target's
// name leads to. The record is text: "zqda-replace 1", then lines "<tag> <length>:<bytes>" (the
// target, each old, far and new file with its identity beside it, the cut), "end" once the plan is
// whole and "rollback" once an undo has begun.

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace zqplatform {

// ".zqda-write-<pid>-<tag>-XXXXXX": the pid only keeps names apart; the folder's lock tells whether
// its writer lives. The tag tells which target the stage replaces without looking inside (another
// user's stage cannot be looked into); stages of an earlier version have none.
inline constexpr char kStagePrefix[] = ".zqda-write-";
inline constexpr char kNewFolder[] = "n";
inline constexpr char kOldFolder[] = "o";
// The old files of the place a link at the target's name leads to, moved aside.
inline constexpr char kFarFolder[] = "f";
inline constexpr char kRecord[] = "record";
inline constexpr char kRecordHeader[] = "zqda-replace 1\n";
inline constexpr std::size_t kLargestRecord = std::size_t(16) << 20;

bool Exists(const std::string& path);
// Every entry of a folder but "." and "..", sorted.
std::vector<std::string> Entries(const std::string& directory);

bool IsStageName(const std::string& name);
// The tag of a stage's name; empty for a stage of an earlier version, which may be of any target.
std::string TagOf(const std::string& name);
// Whether a stage's name leaves open that it replaces `base`.
bool MayBeStageOf(const std::string& name, const std::string& base);

// "<device>:<inode>" of what is at `path` (a link not followed), empty when nothing is.
std::string IdentityOf(const std::string& path);
// A name in the record: its length, a colon, its bytes, so that any byte may appear.
std::string Field(const char* tag, const std::string& name);
// 0, or the errno of the failure. The append and the flush are two steps.
int AppendRecord(const std::string& path, const std::string& text, bool create);

// What a record says.
struct Plan {
    std::string target;
    // `far`: old files beside the file a link at the target's name leads to (that file itself and
    // its family's members), named as there; the link tells where they are, never the record.
    std::vector<std::string> old, far, fresh;
    // The identity of each file as the writer saw it before its first rename, beside its name;
    // records of an earlier version have none.
    std::vector<std::string> oldIds, farIds, freshIds;
    // A member cut back in place before the renames (a family cut short): its name, the offset
    // of the bytes written and what they were, which an undo writes back.
    std::string cut, cutAt, cutWas;
    bool planned = false;  // the list of old and new files is whole: renames may have begun
    bool undoing = false;  // an undo has begun: the replacement is never finished any more

    bool Identified() const {
        auto whole = [](const std::vector<std::string>& ids, std::size_t n) {
            return ids.size() == n &&
                   std::none_of(ids.begin(), ids.end(), [](const std::string& id) { return id.empty(); });
        };
        return whole(oldIds, old.size()) && whole(farIds, far.size()) && whole(freshIds, fresh.size());
    }
};

// What reading a record found.
enum class RecordRead {
    Sound,      // the plan is what the record says
    Malformed,  // missing, cut short: no plan
    Foreign,    // not its stage maker's alone (another user may have written it): not obeyed
    Unreadable  // it could not be read (errno in the call's out-argument)
};

// The record of a stage made by `maker`.
RecordRead ReadRecord(const std::string& path, uid_t maker, Plan& plan, int* readError = nullptr);

}  // namespace zqplatform
