#include "platform/family_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <system_error>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "platform/file_steps.h"
#include "platform/path_split.h"

namespace zqplatform {

std::string TargetTag(const std::string& base) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : base) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    static const char hex[] = "0123456789abcdef";
    std::string tag(16, '0');
    for (int i = 15; i >= 0; --i, hash >>= 4) tag[static_cast<std::size_t>(i)] = hex[hash & 15];
    return tag;
}

namespace {

// ".zqda-write-<pid>-<tag>-XXXXXX": the pid only keeps names apart; the folder's lock tells whether
// its writer lives. The tag tells which target the stage replaces without looking inside (another
// user's stage cannot be looked into); stages of an earlier version have none.
const char kStagePrefix[] = ".zqda-write-";
const char kNewFolder[] = "n";
const char kOldFolder[] = "o";
// The old files of the place a link at the target's name leads to, moved aside.
const char kFarFolder[] = "f";
const char kRecord[] = "record";
const char kRecordHeader[] = "zqda-replace 1\n";
constexpr std::size_t kLargestRecord = std::size_t(16) << 20;

std::string ErrorText(int err) { return std::error_code(err, std::generic_category()).message(); }

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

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

bool IsStageName(const std::string& name) {
    const std::size_t prefix = sizeof kStagePrefix - 1;
    return name.size() > prefix && name.compare(0, prefix, kStagePrefix) == 0;
}


// The tag of a stage's name; empty for a stage of an earlier version, which may be of any target.
std::string TagOf(const std::string& name) {
    const std::size_t prefix = sizeof kStagePrefix - 1;
    const std::size_t dash = name.find('-', prefix);
    if (dash == std::string::npos || name.size() != dash + 1 + 16 + 1 + 6 || name[dash + 17] != '-') return "";
    const std::string tag = name.substr(dash + 1, 16);
    return tag.find_first_not_of("0123456789abcdef") == std::string::npos ? tag : "";
}

// Whether a stage's name leaves open that it replaces `base`.
bool MayBeStageOf(const std::string& name, const std::string& base) {
    if (!IsStageName(name)) return false;
    const std::string tag = TagOf(name);
    return tag.empty() || tag == TargetTag(base);
}

// Whose stages a family obeys. A stage is input from whoever may write the family's folder (a
// folder every user may write holds anyone's `.zqda-write-...`): it is the family's only where the
// user who owns the family's files made it. That is the owner of the family's base (a link at the
// base followed); while the base is moved aside, of its lowest-numbered member beside it; where
// nothing of the family exists, the stage is the only trace of it and its maker is taken as its
// owner. A base that cannot be looked at (only "absent" is absent) leaves no stage obeyed.
struct FamilyOwner {
    enum State { kKnown, kNothing, kUnknown } state = kUnknown;
    uid_t uid = 0;
};

// The member number of `name` (digits after the base's name and '%') compared as numbers.
bool LowerMember(const std::string& a, const std::string& b, std::size_t baseSize) {
    auto digits = [&](const std::string& name) {
        const std::size_t first = name.find_first_not_of('0', baseSize + 1);
        return first == std::string::npos ? std::string() : name.substr(first);
    };
    const std::string x = digits(a), y = digits(b);
    return x.size() != y.size() ? x.size() < y.size() : x < y;
}

bool SoundName(const std::string& name, const std::string& target);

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

// Whether the entry `name` beside the family is a stage the family obeys: a stage's name that may
// be of `base`, a real folder (never a link), made by the family's owner (or by root, whom no
// other user can stand in for) and writable by its maker alone. Its maker in `maker`. Anything
// else there is ignored: nothing in it is read, waited for, moved or removed.
bool OwnersStage(const std::string& directory, const std::string& name, const std::string& base,
                 const FamilyOwner& owner, uid_t* maker = nullptr) {
    if (!MayBeStageOf(name, base) || owner.state == FamilyOwner::kUnknown) return false;
    struct stat st;
    if (lstat(JoinPath(directory, name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    if (owner.state == FamilyOwner::kKnown && st.st_uid != owner.uid && st.st_uid != 0) return false;
    if (maker != nullptr) *maker = st.st_uid;
    return true;
}

// Whether this process may carry out a stage of the family made by `maker`: only its maker (or
// root) can change a folder writable by its maker alone, and only one who may write the family's
// folder moves its files. A read-only open that may not leaves the family as it stands.
bool MayCarryOut(const std::string& directory, const FamilyOwner& owner, uid_t maker) {
    const uid_t self = geteuid();
    if (self != 0 && (self != maker || (owner.state == FamilyOwner::kKnown && owner.uid != self))) return false;
    return faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// "<device>:<inode>" of what is at `path` (a link not followed), empty when nothing is.
std::string IdentityOf(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "";
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

// A name in the record: its length, a colon, its bytes, so that any byte may appear.
std::string Field(const char* tag, const std::string& name) {
    return std::string(tag) + " " + std::to_string(name.size()) + ":" + name + "\n";
}

// 0, or the errno of the failure. The append and the flush are two steps.
int AppendRecord(const std::string& path, const std::string& text, bool create) {
    if (const int err = Step()) return err;
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0), 0600);
    if (fd < 0) return errno;
    std::size_t done = 0;
    int err = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (err == 0 && !create) {
        err = Step();
        if (err == 0 && fsync(fd) != 0) err = errno;
    }
    close(fd);
    return err;
}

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
RecordRead ReadRecord(const std::string& path, uid_t maker, Plan& plan, int* readError = nullptr) {
    // Anyone who may write the folder may plant a stage: what is at its record's name must not block.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ELOOP || err == ENOTDIR) return RecordRead::Malformed;
        if (readError != nullptr) *readError = err;
        return RecordRead::Unreadable;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return RecordRead::Malformed;
    }
    if (st.st_uid != maker || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        close(fd);
        return RecordRead::Foreign;
    }
    // Read whole or not at all: a record read only in part (a read the system refused after its
    // first bytes, one past any record a writer makes) is no plan, and nothing of it is carried out.
    std::string text;
    char buffer[65536];
    for (;;) {
        int err = Step();
        ssize_t n = -1;
        if (err == 0) {
            n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) err = errno;
        }
        if (err == 0 && text.size() + static_cast<std::size_t>(n) > kLargestRecord) err = EFBIG;
        if (err != 0) {
            close(fd);
            if (readError != nullptr) *readError = err;
            return RecordRead::Unreadable;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    const std::size_t header = sizeof kRecordHeader - 1;
    if (text.compare(0, header, kRecordHeader) != 0) return RecordRead::Malformed;
    std::size_t at = header;
    // The list the next "id" belongs to, and how long it must then be.
    std::vector<std::string>* ids = nullptr;
    std::size_t idsWanted = 0;
    while (at < text.size()) {
        const std::size_t space = text.find_first_of(" \n", at);
        if (space == std::string::npos) return RecordRead::Malformed;
        const std::string tag = text.substr(at, space - at);
        if (text[space] == '\n') {
            if (tag == "end") plan.planned = true;
            else if (tag == "rollback") plan.undoing = plan.planned;
            else return RecordRead::Malformed;
            at = space + 1;
            continue;
        }
        const std::size_t colon = text.find(':', space);
        if (colon == std::string::npos || colon - space > 10) return RecordRead::Malformed;
        const std::size_t length = std::strtoul(text.substr(space + 1, colon - space - 1).c_str(), nullptr, 10);
        if (length > text.size() - colon - 1 || text.size() - colon - 1 - length < 1 ||
            text[colon + 1 + length] != '\n')
            return RecordRead::Malformed;
        const std::string name = text.substr(colon + 1, length);
        at = colon + 2 + length;
        if (plan.planned) return RecordRead::Malformed;  // nothing is added after the plan is whole
        if (tag == "target") {
            plan.target = name;
        } else if (tag == "cut") {
            plan.cut = name;
        } else if (tag == "at") {
            plan.cutAt = name;
        } else if (tag == "was") {
            plan.cutWas = name;
        } else if (tag == "old" || tag == "far" || tag == "new") {
            std::vector<std::string>& names = tag == "old" ? plan.old : tag == "far" ? plan.far : plan.fresh;
            ids = tag == "old" ? &plan.oldIds : tag == "far" ? &plan.farIds : &plan.freshIds;
            names.push_back(name);
            idsWanted = names.size();
            ids->resize(idsWanted - 1);  // a name without its id has none
        } else if (tag == "id") {
            if (ids == nullptr || ids->size() + 1 != idsWanted) return RecordRead::Malformed;
            ids->push_back(name);
        } else {
            return RecordRead::Malformed;
        }
    }
    return plan.target.empty() ? RecordRead::Malformed : RecordRead::Sound;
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

// The renames of one replacement, forwards and back. Where a link stands at the target's name it
// stays: the new base goes where it leads, and the old files there (`far`) move aside too.
class Mover {
public:
    Mover(std::string directory, std::string folder, const Plan& plan)
        : directory_(std::move(directory)), folder_(std::move(folder)), plan_(plan) {
        linked_ = LinkedPlace(directory_, plan_.target, far_);
        sound_ = plan_.far.empty() ||
                 (linked_ && std::all_of(plan_.far.begin(), plan_.far.end(),
                                         [&](const std::string& name) { return SoundName(name, far_.name); }));
        for (std::size_t i = 0; i < plan_.old.size(); ++i)
            olds_.push_back({Dir(plan_.old[i]), JoinPath(OldFolder(), plan_.old[i]), Id(plan_.oldIds, i)});
        for (std::size_t i = 0; i < plan_.far.size() && sound_; ++i)
            olds_.push_back(
                {JoinPath(far_.directory, plan_.far[i]), JoinPath(FarFolder(), plan_.far[i]), Id(plan_.farIds, i)});
        for (std::size_t i = 0; i < plan_.fresh.size(); ++i) {
            const std::string& name = plan_.fresh[i];
            fresh_.push_back({name == plan_.target && linked_ ? far_.Path() : Dir(name), New(name),
                              Id(plan_.freshIds, i)});
        }
    }

    // False when the record's files beside a link's target cannot be told where they are (the
    // link is gone, or names another family): nothing may be moved.
    bool Sound() const { return sound_; }
    std::string Dir(const std::string& name) const { return JoinPath(directory_, name); }
    std::string New(const std::string& name) const { return JoinPath(JoinPath(folder_, kNewFolder), name); }
    std::string OldFolder() const { return JoinPath(folder_, kOldFolder); }
    std::string FarFolder() const { return JoinPath(folder_, kFarFolder); }

    // 0, or the errno of the first failed step (the file it failed on in `failedOn`).
    int Forward(std::string* failedOn = nullptr) const {
        const auto failed = [&](const std::string& path) {
            const int err = errno;
            if (failedOn != nullptr) *failedOn = path;
            return err;
        };
        if (!plan_.old.empty() && StepMkdir(OldFolder()) != 0) return failed(OldFolder());
        if (!plan_.far.empty() && StepMkdir(FarFolder()) != 0) return failed(FarFolder());
        if (!plan_.cut.empty()) {
            const int err = WriteCut(true);
            if (err != 0) {
                errno = err;
                return failed(Dir(plan_.cut));
            }
        }
        for (const Move& m : olds_)
            if (StepRename(m.at, m.aside) != 0) return failed(m.at);
        for (const Move& m : fresh_)
            if (StepRename(m.aside, m.at) != 0) return failed(m.at);
        return 0;
    }

    // Whether any step that changes the family's files has run: an old file moved aside, a new
    // one moved in, the cut's bytes written. Until then the family at its names is the old one
    // whole, whatever the record says the writer will do.
    bool Begun() const {
        for (const Move& m : olds_)
            if (Exists(m.aside)) return true;
        for (const Move& m : fresh_)
            if (!Exists(m.aside)) return true;
        return !plan_.cut.empty() && !CutAsItWas();
    }

    // Every new file is in place: nothing is left in the new folder and each is at its place. A
    // family cut short, which has no new file, is complete once every old file is aside (the cut
    // comes before the first of them goes; the clean-up may have removed some of them since).
    bool Complete() const {
        for (const Move& m : fresh_)
            if (Exists(m.aside) || !Exists(m.at)) return false;
        if (fresh_.empty())
            for (const Move& m : olds_)
                if (Exists(m.at)) return false;
        return true;
    }

    // Writes the cut's new bytes (zeros) or its old ones back, flushed; 0 or the errno. The cut
    // member is the file at the family's place: a base that is a link is written where it points,
    // as every other write of the family is. The record's offset and bytes are checked against the
    // member before anything is written: a damaged record writes nothing.
    int WriteCut(bool forward) const {
        const std::string& was = plan_.cutWas;
        const std::string& digits = plan_.cutAt;
        if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos ||
            was.empty() || was.size() > 8)
            return EINVAL;
        const unsigned long long at = std::strtoull(digits.c_str(), nullptr, 10);
        if (const int err = Step()) return err;
        const int fd = open(Dir(plan_.cut).c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return errno;
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            const int err = errno;
            close(fd);
            return err;
        }
        const unsigned long long size = static_cast<unsigned long long>(st.st_size);
        if (!S_ISREG(st.st_mode) || at > size || was.size() > size - at) {
            close(fd);
            return EINVAL;
        }
        const std::string bytes = forward ? std::string(was.size(), '\0') : was;
        // What stands there now must be what the other direction left: the old bytes before the
        // cut, zeros after it. A record whose offset or bytes are not the file's writes nothing;
        // bytes that are already what this direction writes need no write.
        std::string now(was.size(), '\0');
        ssize_t got = -1;
        do got = pread(fd, &now[0], now.size(), static_cast<off_t>(at));
        while (got < 0 && errno == EINTR);
        if (got != static_cast<ssize_t>(now.size())) {
            const int err = got < 0 ? errno : EIO;
            close(fd);
            return err;
        }
        if (now == bytes) {
            close(fd);
            return 0;
        }
        if (now != (forward ? was : std::string(was.size(), '\0'))) {
            close(fd);
            return EINVAL;
        }
        int err = 0;
        const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (n != static_cast<ssize_t>(bytes.size())) err = n < 0 ? errno : EIO;
        if (err == 0) err = Step();
        if (err == 0 && fsync(fd) != 0) err = errno;
        if (close(fd) != 0 && err == 0) err = errno;
        return err;
    }

    // Whether the cut member still holds the record's old bytes at the cut's offset; a record or
    // a member that cannot tell counts as cut.
    bool CutAsItWas() const {
        const std::string& was = plan_.cutWas;
        const std::string& digits = plan_.cutAt;
        if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos ||
            was.empty() || was.size() > 8)
            return false;
        const int fd = open(Dir(plan_.cut).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return false;
        char bytes[8];
        const ssize_t n = pread(fd, bytes, was.size(), static_cast<off_t>(std::strtoull(digits.c_str(), nullptr, 10)));
        close(fd);
        return n == static_cast<ssize_t>(was.size()) && was.compare(0, was.size(), bytes, was.size()) == 0;
    }

    // Whether the target is still what the writer left: each of its places is free (moved
    // aside), the writer's new file, or the old file the writer had not moved yet (or that an undo
    // put back). Anything else is a later writer's result, which nothing of this replacement may
    // come back over. A record without identities cannot tell: it counts as left.
    bool AsLeft() const {
        if (!plan_.Identified()) return true;
        auto sound = [&](const std::string& place, const std::string& freshId) {
            const std::string at = IdentityOf(place);
            if (at.empty() || (!freshId.empty() && at == freshId)) return true;
            const Move* old = OldAt(place);
            return old != nullptr && at == old->id && !Exists(old->aside);
        };
        for (const Move& m : fresh_)
            if (!sound(m.at, m.id)) return false;
        // A place of both families was judged above, where its new file counts as left too.
        for (const Move& m : olds_)
            if (FreshAt(m.at) == nullptr && !sound(m.at, "")) return false;
        return true;
    }

    // New files that no old one replaces leave their places first; then the old files come back,
    // each over the new file of its place. True when nothing of the new family is left in place
    // and every old file is back.
    bool Undo(std::string& reason) const {
        bool ok = true;
        auto failed = [&](int err) {
            if (ok) reason = "the old files could not be put back: " + ErrorText(err);
            ok = false;
        };
        for (const Move& m : fresh_)
            if (OldAt(m.at) == nullptr && !Exists(m.aside) && Exists(m.at) && StepRename(m.at, m.aside) != 0)
                failed(errno);
        for (const Move& m : olds_)
            if (Exists(m.aside) && StepRename(m.aside, m.at) != 0) failed(errno);
        // The member cut back gets its bytes again once its family is whole again.
        if (ok && !plan_.cut.empty())
            if (const int err = WriteCut(false)) failed(err);
        return ok;
    }

    // The folders whose renames must reach the disk.
    std::vector<std::string> Places() const {
        std::vector<std::string> places{directory_};
        if (linked_ && far_.directory != directory_) places.push_back(far_.directory);
        return places;
    }

private:
    // A file's place and where it is while moved: the stage's folder of old files, or of new ones.
    struct Move {
        std::string at, aside, id;
    };
    static std::string Id(const std::vector<std::string>& ids, std::size_t i) { return i < ids.size() ? ids[i] : ""; }
    const Move* OldAt(const std::string& place) const {
        for (const Move& m : olds_)
            if (m.at == place) return &m;
        return nullptr;
    }
    const Move* FreshAt(const std::string& place) const {
        for (const Move& m : fresh_)
            if (m.at == place) return &m;
        return nullptr;
    }

    std::string directory_, folder_;
    const Plan& plan_;
    FamilyPlace far_;
    bool linked_ = false, sound_ = true;
    std::vector<Move> olds_, fresh_;
};

// Removes a stage folder: the files of its two folders, then the record, then the folders; the
// record goes only after every file, so that a stop halfway (a folder that cannot be listed, a
// file that cannot go) is taken up again by the next recovery. False when something stays.
bool RemoveStage(const std::string& folder) {
    for (const char* sub : {kOldFolder, kFarFolder, kNewFolder}) {
        const std::string path = JoinPath(folder, sub);
        if (!Exists(path)) continue;
        std::vector<std::string> names;
        if (StepList(path, names) != 0) return false;
        for (const std::string& name : names) {
            struct stat st;
            const std::string file = JoinPath(path, name);
            if (lstat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || StepUnlink(file) != 0) return false;
        }
    }
    const std::string record = JoinPath(folder, kRecord);
    if (Exists(record) && StepUnlink(record) != 0) return false;
    for (const char* sub : {kNewFolder, kOldFolder, kFarFolder}) {
        const std::string path = JoinPath(folder, sub);
        if (Exists(path) && StepRmdir(path) != 0) return false;
    }
    return StepRmdir(folder) == 0;
}

// Whether a stage's folders of old files are empty, as far as a listing can tell.
bool HoldsNoOldFiles(const std::string& folder) {
    for (const char* sub : {kOldFolder, kFarFolder}) {
        const std::string old = JoinPath(folder, sub);
        std::vector<std::string> names;
        if (Exists(old) && (StepList(old, names) != 0 || !names.empty())) return false;
    }
    return true;
}

// Finishes or undoes the replacement a record describes; true when the folder can go.
bool Settle(const std::string& directory, const std::string& folder, Plan& plan, std::string& reason) {
    const Mover mover(directory, folder, plan);
    if (!mover.Sound()) {
        reason = "the link at \"" + JoinPath(directory, plan.target) + "\" no longer leads to the files it moved";
        return false;
    }
    if (!plan.undoing && mover.Complete()) return true;
    // A later result took the target's place: it stands, and this replacement's files go with its
    // folder.
    if (!mover.AsLeft()) return true;
    if (!plan.undoing) {
        // From here on the replacement is only ever undone: a half-undone family could look whole.
        if (const int err = AppendRecord(JoinPath(folder, kRecord), "rollback\n", false)) {
            reason = "the old files could not be put back: " + ErrorText(err);
            return false;
        }
        plan.undoing = true;
    }
    if (!mover.Undo(reason)) return false;
    for (const std::string& place : mover.Places()) StepSync(place, O_RDONLY | O_DIRECTORY);
    return true;
}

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

// What dead writers of `base` left in `directory`; the caller holds the target's lock, so that
// no writer of `base` but the caller runs. False, with the reason naming it, when a stage that may
// replace `base` cannot be looked into (another user's): a write must not go on past it, since
// the undo its writer's next open would run lands on whatever stands there then.
// With `reading` (a read-only open), only the stages this process may carry out are settled, and
// the temporaries go only where it may write the family; nothing else is changed or refused.
bool RecoverHeld(const std::string& directory, const std::string& base, std::string& reason, bool reading = false) {
    std::vector<std::string> entries;
    if (StepList(directory, entries) != 0) return true;
    const FamilyOwner owner = OwnerOfFamily(directory, base, entries);
    for (const std::string& name : entries) {
        uid_t maker = 0;
        if (!OwnersStage(directory, name, base, owner, &maker)) continue;
        const std::string folder = JoinPath(directory, name);
        if (!MayCarryOut(directory, owner, maker)) {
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
    if (!reading || MayCarryOut(directory, owner, owner.state == FamilyOwner::kKnown ? owner.uid : geteuid()))
        RemoveDeadTemporaries(directory, base);
    return true;
}

// Whether a writer of `base` has begun to move its files (or to undo that) and has not moved them
// all: the family's files are then neither the old family nor the new one. Only the stages the
// family obeys count (OwnersStage, a record of its maker's alone naming only the family's files);
// anything else beside the family is ignored. A live writer counts (its stage still locked); with
// `dead`, also one that died leaving its renames halfway (for an open that may not settle them).
// A writer whose record is whole but who has not taken its first step leaves the old family whole.
bool HalfwayMoved(const std::string& directory, const std::string& base, bool dead = false) {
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

}  // namespace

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

bool RecoverFamily(const std::string& directory, const std::string& base) noexcept {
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
                ours = ours || MayCarryOut(directory, owner, maker);
            } else if (IsTemporaryOf(name, base) || name == TargetLock::FileName(base)) {
                leftovers = true;
            }
        }
        if (!stages && !leftovers) return true;
        const bool mayWrite =
            MayCarryOut(directory, owner, owner.state == FamilyOwner::kKnown ? owner.uid : geteuid());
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

bool SettleDeadWriters(const std::string& directory, const std::string& base, std::string& reason) {
    return RecoverHeld(directory, base, reason);
}

bool RecoverReplacementOf(const std::string& path) noexcept {
    bool whole = true;
    try {
        // Where the writers of the family put their files and their record: beside the path
        // given, and beside the file a link there leads to (its own writers' place).
        const PathSplit split = SplitFamily(path);
        const std::string base = TargetLock::Covering(split.name);
        if (base.empty()) return true;
        whole = RecoverFamily(split.folder, base);
        FamilyPlace linked;
        if (LinkedPlace(split.folder, base, linked)) whole = RecoverFamily(linked.directory, linked.name) && whole;
    } catch (...) {
    }
    return whole;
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
