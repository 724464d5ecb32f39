// Reopening a family at one of its members, cutting a family back to the end of a symbol table,
// and naming open archives.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <zqreader/zqda.h>

#include "platform/family_replace.h"
#include "platform/fs.h"
#include "zqda/zqda_read_internal.h"
#include "zqda/zqda_write_internal.h"

namespace zqda {

namespace {
std::atomic<int> keptFiles{0};
}  // namespace

bool TakeReadingShare(int limit) {
    if (keptFiles.fetch_add(1) >= limit) {
        keptFiles.fetch_sub(1);
        return false;
    }
    return true;
}

void ReturnReadingShare() { keptFiles.fetch_sub(1); }

bool KeptFile::Take(int fd, int limit) {
    if (fd < 0 || fd_ >= 0 || !TakeReadingShare(limit)) return false;
    fd_ = fd;
    return true;
}

std::FILE* KeptFile::Stream() {
    if (!stream_ && fd_ >= 0) stream_ = fdopen(fd_, "rb");
    return stream_;
}

void KeptFile::Close() {
    if (fd_ < 0) return;
    if (stream_)
        std::fclose(stream_);
    else
        ::close(fd_);
    stream_ = nullptr;
    fd_ = -1;
    ReturnReadingShare();
}

int KeptFileLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    // An unlimited (or larger) limit counts as 2^20 files.
    const rlim_t open = std::min<rlim_t>(limit.rlim_cur, rlim_t{1} << 20);
    return static_cast<int>(open / 4);
}

ZQDAFamilyMember::Identity FileIdentity(int fd) {
    ZQDAFamilyMember::Identity id;
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return id;
    id.known = true;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.mtimeSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    id.mtimeNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return id;
}

bool SameMemberFile(const ZQDAFamilyMember& member, int fd) {
    if (!member.identity.known) return true;
    // A member its writer goes on adding to (the last one of a family being written) keeps every
    // record its tables listed where it was: it is the same member, grown. One put in its place,
    // or cut shorter, is another.
    const ZQDAFamilyMember::Identity now = FileIdentity(fd);
    const ZQDAFamilyMember::Identity& then = member.identity;
    if (!now.known || now.device != then.device || now.inode != then.inode || now.size < then.size) return false;
    return now.size > then.size || now == then;
}

namespace {

// `name` without a trailing "%" and digits (an empty run included).
std::string StripMemberSuffix(const std::string& name) {
    const std::size_t pct = name.rfind('%');
    if (pct == std::string::npos) return name;
    for (std::size_t i = pct + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return name;
    return name.substr(0, pct);
}

// Where the member's chain ends at the table whose end record ends at `offset`: the link field
// and the bytes it holds now. Only an offset that ends a table of the member's chain is taken;
// anything else is code 6 with the file untouched.
bool FindCut(const std::string& path, std::uint64_t offset, zqplatform::FamilyStage::Cut& cut, UniqueFile& kept) {
    // Opened to be written: a file the system will not let this caller write (a read-only mount,
    // an immutable file) is refused here with the system's reason, never taken for no archive. It
    // stays open for the cut: the cut's write is then the only step left that may fail.
    UniqueFile f(std::fopen(path.c_str(), "r+be"));
    if (!f) {
        const int err = errno;
        if (err == ENOENT) {
            SetError(kErrBadHandle);
            Diag("zqda_truncate: file does not exist\n");
        } else {
            SetError(kErrOpenFile);
            Diag("zqda_reopen: Cannot cut file %s: %s\n%s", path.c_str(), std::strerror(err),
                 err == EACCES || err == EPERM ? "Check permissions\n" : "");
        }
        return false;
    }
    MemberLayout layout;
    unsigned char header[8];
    const std::size_t got = std::fread(header, 1, sizeof header, f.get());
    if (got < sizeof header && std::ferror(f.get())) {
        const int err = errno;
        SetError(kErrRead);
        Diag("zqda_reopen: Cannot read file %s: %s\n", path.c_str(), std::strerror(err));
        return false;
    }
    if (!ParseMemberHeader(header, got, &layout)) {
        SetError(kErrTruncate);
        Diag("zqda_truncate: end of symbol table not found\n");
        return false;
    }
    FieldReader reader(f.get(), layout);
    std::uint64_t startLink = 0;
    std::vector<std::uint64_t> ends;
    if (ReadFirstRecord(reader, &startLink) == 0) {
        NullChainSink sink;
        WalkChain(reader, startLink, sink, &ends);  // the sound tables before any break count
    }
    if (reader.error() != 0) {
        SetError(kErrRead);
        Diag("zqda_reopen: Cannot read file %s: %s\n", path.c_str(), std::strerror(reader.error()));
        return false;
    }
    bool found = false;
    for (std::uint64_t e : ends) found = found || e == offset;
    if (!found) {
        SetError(kErrTruncate);
        Diag("zqda_truncate: end of symbol table not found\n");
        return false;
    }
    const std::uint64_t field = offset - static_cast<std::uint64_t>(layout.O);
    std::string was(static_cast<std::size_t>(layout.O), '\0');
    if (fseeko(f.get(), static_cast<off_t>(field), SEEK_SET) != 0) {
        SetError(kErrSeek);
        Diag("zqda_truncate: zqda_fseek to %ld failed\n", static_cast<long>(field));
        return false;
    }
    if (std::fread(&was[0], 1, was.size(), f.get()) != was.size()) {
        SetError(kErrRead);
        Diag("zqda_truncate: fread failed\n");
        return false;
    }
    cut.offset = field;
    cut.was = was;
    kept = std::move(f);
    return true;
}

// Writes `bytes` at the cut's offset of the open member, flushed; 0 or the errno.
int PutCutBytes(int fd, const zqplatform::FamilyStage::Cut& cut, const std::string& bytes) {
    if (const int err = zqplatform::Step()) return err;
    const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(cut.offset));
    if (n != static_cast<ssize_t>(bytes.size())) return n < 0 ? errno : EIO;
    if (const int err = zqplatform::Step()) return err;
    return fsync(fd) == 0 ? 0 : errno;
}

// Zeroes the cut's bytes in place, flushed: one write, on the member opened when the cut was
// found. A write or flush that fails puts the old bytes back, so that the refusal leaves the
// member as it was.
int WriteCutInPlace(const std::string& path, int fd, const zqplatform::FamilyStage::Cut& cut) {
    const int err = PutCutBytes(fd, cut, std::string(cut.was.size(), '\0'));
    if (err == 0) return 0;
    SetError(kErrWrite);
    Diag("zqda_truncate: fwrite failed on file %s: %s\n", path.c_str(), std::strerror(err));
    if (const int back = PutCutBytes(fd, cut, cut.was))
        Diag("zqda_reopen: the bytes cut in %s could not be put back: %s\n", path.c_str(), std::strerror(back));
    return -1;
}

}  // namespace

namespace {

// A cut in two halves: first all that the system may refuse without anything changed (where the
// cut lies and the bytes there, the members past it, the private folder they move into), then the
// change itself, so that a writer can read and open what the cut leaves in between.
// Once made, the cut can be put back until it is let go (Discard): the open that makes it may still
// fail after it (a member switch), and answers that with the family as it was.
class CutSteps {
public:
    int Prepare(const char* path, int memberNumber, std::uint64_t offset, zqplatform::TargetLock* held);
    int Make();
    void Undo();
    void Discard() {
        stage_.Discard();
        member_.reset();
        made_ = false;
    }

private:
    std::string directory_, name_, base_;
    std::vector<std::string> past_;
    zqplatform::FamilyStage::Cut cut_;
    zqplatform::FamilyStage stage_;
    UniqueFile member_;  // the member cut, open from the moment its cut was found
    bool made_ = false;
};

int CutSteps::Prepare(const char* path, int memberNumber, std::uint64_t offset, zqplatform::TargetLock* held) {
    SetError(kNoError);
    if (!path || !*path) {
        SetError(kErrBadHandle);
        return -1;
    }
    std::string& directory = directory_;
    std::string& name = name_;
    if (!PlaceWrittenFamily(path, directory, name, "zqda_reopen")) return -1;
    long long m = memberNumber;
    if (m > 0) name += MemberSuffix(m);
    if (m == 0 && offset == 0) m = -1;
    base_ = StripMemberSuffix(name);
    const std::string& base = base_;
    // The members past the cut: each must go, or the cut family would read them after the new write.
    std::vector<std::string> members;
    if (m >= 0) {
        // A folder that cannot be listed is not one without members: those past the cut would stay.
        if (const int err = NumberedMembers(directory, base, members)) {
            SetError(kErrOpenDir);
            Diag("zqda_reopen: Cannot list directory %s: %s\n", directory.c_str(), std::strerror(err));
            return -1;
        }
        for (const std::string& n : members)
            if (n.size() > base.size() + 1 && MemberNumber(n) > m) past_.push_back(n);
    }
    if (m >= 0 && offset != 0) {
        if (!FindCut(JoinMemberPath(directory, name), offset, cut_, member_)) return -1;
        cut_.name = name;
    }
    if (!zqplatform::IsDirectory(directory)) {
        SetError(kErrOpenDir);
        Diag("zqda_truncate: error opening directory %s: %s\n", directory.c_str(), FolderError(directory));
        return -1;
    }
    if (past_.empty()) return 0;
    std::string reason;
    const bool begun =
        held != nullptr ? stage_.Begin(directory, base, *held, reason) : stage_.Begin(directory, base, reason);
    if (!begun) {
        // The members cannot be moved aside where nothing can be made beside them.
        SetError(kErrOpenFile);
        if (const int err = stage_.Error())
            Diag("zqda_reopen: Cannot remove file %s: %s\n%s", JoinMemberPath(directory, past_.front()).c_str(),
                 std::strerror(err), err == EACCES || err == EPERM ? "Check permissions\n" : "");
        else
            Diag("zqda_reopen: Cannot remove the members of %s past the cut: %s\n",
                 JoinMemberPath(directory, base).c_str(), reason.c_str());
        return -1;
    }
    return 0;
}

int CutSteps::Make() {
    if (past_.empty()) {
        if (cut_.name.empty()) return 0;
        if (WriteCutInPlace(JoinMemberPath(directory_, name_), fileno(member_.get()), cut_) < 0) return -1;
        made_ = true;
        return 0;
    }
    zqplatform::FamilyStage::Failure failure;
    if (!stage_.CommitRemoval(past_, cut_, failure, true)) {
        const bool cutFailed = !cut_.name.empty() && failure.path == JoinMemberPath(directory_, name_);
        SetError(cutFailed ? kErrWrite : kErrOpenFile);
        if (!failure.path.empty())
            Diag("zqda_reopen: Cannot %s file %s: %s\n", cutFailed ? "cut" : "remove", failure.path.c_str(),
                 failure.why.c_str());
        Diag("zqda_reopen: the family of %s was left as it was: %s\n", JoinMemberPath(directory_, base_).c_str(),
             failure.reason.c_str());
        if (!failure.oldKeptIn.empty())
            Diag("zqda_reopen: its old files are kept in %s\n", failure.oldKeptIn.c_str());
        return -1;
    }
    made_ = true;
    return 0;
}

void CutSteps::Undo() {
    if (!made_) return;
    made_ = false;
    const std::string family = JoinMemberPath(directory_, base_);
    if (past_.empty()) {
        const std::string member = JoinMemberPath(directory_, name_);
        if (const int err = PutCutBytes(fileno(member_.get()), cut_, cut_.was))
            Diag("zqda_reopen: the bytes cut in %s could not be put back: %s\n", member.c_str(), std::strerror(err));
        return;
    }
    std::string reason;
    if (!stage_.Revert(reason))
        Diag("zqda_reopen: the cut of %s could not be undone: %s; the next open of it settles it\n",
             family.c_str(), reason.c_str());
}

}  // namespace

// Cuts the family back: the member cut (when an offset is given) and the members past it go. Under
// the family's lock (`held`) the members past the cut move aside into a private folder beside the
// family under a record, the cut is made, and then they are removed; a step the system refuses
// puts back what moved and the cut's bytes, and the call is refused with the family as it was. A
// writer that dies halfway leaves a record from which the next open or write of the family puts
// the old family back, or finishes the cut one.
int Truncate(const char* path, int memberNumber, std::uint64_t offset, zqplatform::TargetLock* held) {
    CutSteps steps;
    return steps.Prepare(path, memberNumber, offset, held) < 0 ? -1 : steps.Make();
}

namespace {

int Reopen(const char* path, int memberNumber, std::uint64_t offset, int mode, int handle) {
    SetError(kNoError);
    if (!path || !*path || memberNumber < 0 || mode < 0 || mode > 4) {
        SetError(kErrOpenFile);
        return -1;
    }
    // Reserved until OpenArchive publishes or frees it.
    const int slot = handle < 0 ? TakeFreeSlot() : ReserveSlot(handle);
    if (slot < 0) return -1;
    std::string file;
    WriterLocks locks;
    FamilyCut cut;
    bool cutting = false;
    try {
        // Cutting the family back writes it: under the lock the open then keeps.
        const bool continuing = mode == 2 || mode == 3 || memberNumber > 0 || offset != 0;
        if (mode != 0 && TakeWriterLocks(path, locks, "zqda_reopen", continuing) < 0) {
            FreeSlot(slot);
            return -1;
        }
        if (mode == 3) mode = 2;
        if (mode == 1 || mode == 4) {
            // From its start, the family is made anew: that replaces every member, as mode 1 does.
            // Any other cut is made by the open, once it has read what the cut leaves.
            mode = memberNumber > 0 || offset != 0 ? 4 : 1;
            if (mode == 4) {
                cutting = true;
                cut.offset = offset;
                cut.baseOnly = memberNumber == 0;
                zqplatform::TargetLock* held = locks.empty() ? nullptr : locks.front().get();
                const std::string given = path;
                auto steps = std::make_shared<CutSteps>();
                cut.prepare = [steps, given, memberNumber, offset, held] {
                    return steps->Prepare(given.c_str(), memberNumber, offset, held);
                };
                cut.make = [steps] { return steps->Make(); };
                cut.undo = [steps] { steps->Undo(); };
                cut.discard = [steps] { steps->Discard(); };
            }
        }
        // A family made afresh is placed as mode 1 places it; any other is the member of the
        // family where the base's open finds it, for reading or for writing.
        if (mode == 1) {
            file = path;
        } else {
            std::string directory, base;
            if (mode == 0) {
                PlaceFamilyPath(path, directory, base);
            } else if (!PlaceWrittenFamily(path, directory, base, "zqda_reopen")) {
                FreeSlot(slot);
                return -1;
            }
            file = JoinMemberPath(directory, base);
            if (memberNumber > 0) file += MemberSuffix(memberNumber);
        }
    } catch (...) {
        FreeSlot(slot);
        throw;
    }
    return OpenArchive(file.c_str(), mode, slot, std::move(locks), mode != 0, cutting ? &cut : nullptr);
}

ZQDAFamilyMember* NamedMember(ZQDAFile& file) {
    if (!file.readMember && !file.members.empty()) file.readMember = file.members.front().get();
    return file.readMember;
}

const char* NameOf(int handle, bool withDirectory, const char* who) {
    std::string& out = ResultText();
    out.clear();
    ZQDAFile* file = CheckHandle(handle, who);
    if (!file) return out.c_str();
    const ZQDAFamilyMember* m = NamedMember(*file);
    if (!m) return out.c_str();
    out = withDirectory ? m->Path() : m->fileName;
    out = StripMemberSuffix(out);
    return out.c_str();
}

int FindHandle(const char* name) {
    SetError(kNoError);
    if (!name) return -1;
    const std::size_t n = std::strlen(name);
    for (int i = 0; i < SlotCount(); ++i) {
        CallLocks one;  // each archive's lock only while its name is looked at
        ZQDAFile* file = OpenFile(i);
        if (!file) continue;
        const ZQDAFamilyMember* m = NamedMember(*file);
        if (!m) continue;
        std::string copy = m->fileName;
        if (copy.size() > n && copy[n] == '%') copy.resize(n);
        if (copy == name) return i;
    }
    return -1;
}

}  // namespace

bool LostAnyFile(int handle) {
    return Guarded(false, [&] {
        const ZQDAFile* file = OpenFile(handle);
        return file != nullptr && file->lastLostPosition >= 0;
    });
}

bool LostAtOrAfter(int handle, const char* name) {
    return Guarded(false, [&] {
        ZQDAFile* file = OpenFile(handle);
        if (!file || file->lastLostPosition < 0 || !name) return false;
        const ZQDATable* node = file->FindNode(name, nullptr, false, true);
        if (!node) return false;
        bool placed = false, writerMade = false;
        int latest = -1;
        const auto take = [&](const ZQDATable* n) {
            if (n->IsDirectory() || !n->member) return;
            placed = true;
            // A member the writer made has no reading position: it comes after every file read.
            if (n->member->readPosition < 0)
                writerMade = true;
            else
                latest = std::max(latest, n->member->readPosition);
        };
        if (!node->IsDirectory())
            take(node);
        else if (node->entries)
            for (const Entry& e : node->entries->Sorted()) take(e.node);
        if (!placed) return true;
        return !writerMade && file->lastLostPosition >= latest;
    });
}

}  // namespace zqda

using namespace zqda;

extern "C" {

ZQREADER_API int zqda_reopen(const char* path, int filenum, size_t offset, int mode) {
    return Guarded(-1, [&] { return Reopen(path, filenum, offset, mode, -1); });
}

ZQREADER_API int zqda_fopen(const char* path, int filenum, size_t offset, int mode, int handle) {
    return Guarded(-1, [&] { return Reopen(path, filenum, offset, mode, handle); });
}

ZQREADER_API const char* zqda_getname(int handle) {
    return Guarded(static_cast<const char*>(""), [&] { return NameOf(handle, true, "zqda_getname"); });
}

ZQREADER_API const char* zqda_getbasename(int handle) {
    return Guarded(static_cast<const char*>(""), [&] { return NameOf(handle, false, "zqda_getbasename"); });
}

ZQREADER_API int zqda_gethandle(const char* filename) {
    return Guarded(-1, [&] { return FindHandle(filename); });
}

}  // extern "C"
