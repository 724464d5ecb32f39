#include "platform/stage_moves.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/stage_trust.h"

namespace zqplatform {

Mover::Mover(std::string directory, std::string folder, const Plan& plan)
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

int Mover::Forward(std::string* failedOn) const {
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

bool Mover::Begun() const {
    for (const Move& m : olds_)
        if (Exists(m.aside)) return true;
    for (const Move& m : fresh_)
        if (!Exists(m.aside)) return true;
    return !plan_.cut.empty() && !CutAsItWas();
}

bool Mover::Complete() const {
    for (const Move& m : fresh_)
        if (Exists(m.aside) || !Exists(m.at)) return false;
    if (fresh_.empty())
        for (const Move& m : olds_)
            if (Exists(m.at)) return false;
    return true;
}

int Mover::WriteCut(bool forward) const {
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

bool Mover::CutAsItWas() const {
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

bool Mover::AsLeft() const {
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

bool Mover::Undo(std::string& reason) const {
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

std::vector<std::string> Mover::Places() const {
    std::vector<std::string> places{directory_};
    if (linked_ && far_.directory != directory_) places.push_back(far_.directory);
    return places;
}

const Mover::Move* Mover::OldAt(const std::string& place) const {
    for (const Move& m : olds_)
        if (m.at == place) return &m;
    return nullptr;
}

const Mover::Move* Mover::FreshAt(const std::string& place) const {
    for (const Move& m : fresh_)
        if (m.at == place) return &m;
    return nullptr;
}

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

}  // namespace zqplatform
