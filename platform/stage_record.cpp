#include "platform/stage_record.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/family_replace.h"
#include "platform/file_steps.h"
#include "platform/stage_trust.h"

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

// The record of a stage made by `maker`.
RecordRead ReadRecord(const std::string& path, uid_t maker, Plan& plan, int* readError) {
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
    if (!RecordIsMakers(st, maker)) {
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

}  // namespace zqplatform
