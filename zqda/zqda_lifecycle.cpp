// Opening (the common part and creating a family), flushing, sizes and closing.

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <zqreader/zqda.h>

#include "platform/family_replace.h"
#include "zqda/archive_stage.h"
#include "platform/fs.h"
#include "platform/path_split.h"
#include "zqda/zqda_abandon.h"
#include "zqda/zqda_read_internal.h"
#include "zqda/zqda_write_internal.h"

namespace zqda {

// The numbered members of the family of `base` in `directory`.
int NumberedMembers(const std::string& directory, const std::string& base, std::vector<std::string>& names) {
    std::vector<std::string> listed;
    names.clear();
    // A folder that is not there holds no member.
    if (const int err = zqplatform::StepListFiles(directory, base, listed)) return err == ENOENT ? 0 : err;
    for (const std::string& name : listed)
        if (name != base && IsFamilyMemberName(name, base)) names.push_back(name);
    return 0;
}

bool PlaceWrittenFamily(const char* path, std::string& directory, std::string& name, const char* caller) {
    zqplatform::FamilyPlace place, other;
    int listError = 0;
    if (!zqplatform::PlaceOfWrittenFamily(path, place, other, listError)) {
        SetError(kErrOpenFile);
        if (listError != 0) {
            Diag("%s: Cannot write %s: Cannot list directory %s: %s\n%s", caller, path, place.directory.c_str(),
                 std::strerror(listError), listError == EACCES || listError == EPERM ? "Check permissions\n" : "");
            return false;
        }
        Diag("%s: Cannot write %s: members of %s lie beside the link and members of %s beside the file it "
             "leads to\n",
             caller, path, place.Path().c_str(), other.Path().c_str());
        return false;
    }
    directory = std::move(place.directory);
    name = std::move(place.name);
    return true;
}

namespace {

// Makes the family afresh where the writers' rule places it (PlaceWrittenFamily, done by the
// caller). A link at the base stays and is written through: the file it leads to is replaced,
// keeping the old one's permission bits.
//
// Under the family's lock the new base is made and initialised in a private folder beside the old
// family (ArchiveStage), flushed, and then the old files move aside and the new base moves in,
// under a record that the next write or open reads: a step the system refuses puts back what had
// moved and the open is refused with the family as it was; a writer that dies halfway leaves a
// record from which the next open or write puts the old family back, or finishes the new one.
// Only where no stage can be made beside the family (a folder the caller may not write) and the
// family is its base alone is the base emptied in place, under its lock (with no room for a copy,
// a writer killed before the new header is written leaves the base empty).
int Create(ZQDAFile& file, const char* given, WriterLocks& locks) {
    ZQDAFamilyMember& m = *file.members.front();
    std::string givenFolder, givenName;
    SplitFamilyPath(given, givenFolder, givenName);
    if (!zqplatform::IsDirectory(givenFolder)) {
        SetError(kErrOpenDir);
        Diag("zqda_open: Cannot open directory %s: %s\n", givenFolder.c_str(), FolderError(givenFolder));
        return -1;
    }
    const std::string givenPath = JoinMemberPath(givenFolder, givenName);
    std::string base, reason;
    if (!zqplatform::FollowLinks(m.Path(), base, reason)) {
        SetError(kErrOpenFile);
        Diag("zqda_open: Cannot open file %s: %s\n", givenPath.c_str(), reason.c_str());
        return -1;
    }
    // Read under the family's lock, before the old base goes.
    file.memberMode = zqplatform::PermissionBits(base);
    const auto refuse = [&](int err) {
        SetError(kErrOpenFile);
        const std::string through = base != givenPath ? " (a link to \"" + base + "\")" : "";
        Diag("zqda_open: Cannot open file %s%s: %s\n%s", givenPath.c_str(), through.c_str(), std::strerror(err),
             err == EACCES || err == EPERM ? "Check permissions\n" : "");
        return -1;
    };
    const auto start = [&](std::FILE* stream) {
        file.writeMember = file.readMember = &m;
        file.writeStream = file.readStream = stream;
        return WriteInitialize(file);
    };
    // Without the family's lock (a family written in a writer's own private folder) nothing else
    // is there to replace.
    if (locks.empty()) {
        std::FILE* stream = CreateMemberFile(file, base, O_TRUNC);
        return stream ? start(stream) : refuse(errno);
    }
    ArchiveStage stage;
    if (!stage.Begin(m.Path(), *locks.front(), reason)) {
        // Emptied in place only where the folder will not take a new file for a reason no retry
        // changes (the caller may not write it) and the family is its base alone: there is no
        // other copy to keep. A full disk, too many open files, an I/O error: refused, with the
        // family as it was.
        const int err = stage.Error();
        // No folder where the family lies (a link that leads into none): nothing to keep.
        if (err == ENOENT || err == ENOTDIR) return refuse(err);
        const bool closedFolder = err == EACCES || err == EPERM;
        std::vector<std::string> members;
        if (const int listed = NumberedMembers(m.directory, m.fileName, members)) {
            SetError(kErrOpenDir);
            Diag("zqda_open: Cannot list directory %s: %s\n", m.directory.c_str(), std::strerror(listed));
            return -1;
        }
        if (!closedFolder || !members.empty()) {
            // Members cannot be moved aside where nothing can be made beside them.
            SetError(kErrOpenFile);
            if (err != 0 && !members.empty())
                Diag("zqda_open: Cannot remove file %s: %s\n%s", JoinMemberPath(m.directory, members.front()).c_str(),
                     std::strerror(err), closedFolder ? "Check permissions\n" : "");
            else
                Diag("zqda_open: Cannot write %s: %s\n", givenPath.c_str(), reason.c_str());
            return -1;
        }
        std::FILE* stream = CreateMemberFile(file, base, 0);
        if (!stream) return refuse(errno);
        if (ftruncate(fileno(stream), 0) != 0) {
            const int err = errno;
            std::fclose(stream);
            return refuse(err);
        }
        return start(stream);
    }
    std::FILE* stream = CreateMemberFile(file, stage.Path(), O_EXCL | O_NOFOLLOW);
    if (!stream) return refuse(errno);
    if (start(stream) < 0) return -1;
    if (std::fflush(stream) != 0) {
        const int err = errno;
        SetError(kErrWrite);
        Diag("zqda_open: Write error on file %s: %s\n", givenPath.c_str(), std::strerror(err));
        std::fclose(stream);
        file.writeStream = file.readStream = nullptr;
        return -1;
    }
    std::string message;
    if (!stage.Commit(message)) {
        std::fclose(stream);
        file.writeStream = file.readStream = nullptr;
        file.writeMember = file.readMember = nullptr;
        SetError(kErrOpenFile);
        const zqplatform::FamilyStage::Failure& failure = stage.LastFailure();
        if (!failure.path.empty())
            Diag("zqda_open: Cannot replace file %s: %s\n", failure.path.c_str(), failure.why.c_str());
        Diag("zqda_open: %s was left as it was: %s\n", givenPath.c_str(), failure.reason.c_str());
        if (!failure.oldKeptIn.empty())
            Diag("zqda_open: its old files are kept in %s\n", failure.oldKeptIn.c_str());
        return -1;
    }
    return 0;
}

// Continues the member with the largest number (the first among equals) after reading the family.
// A member in another layout is continued by a member switch, which waits where `deferSwitch` is
// given (set then): a cut still to be made would remove the member it makes.
int ContinueLastMember(ZQDAFile& file, bool* deferSwitch = nullptr) {
    if (file.members.empty()) {
        SetError(kErrOpenFile);
        return -1;
    }
    auto last = file.members.begin();
    for (auto it = file.members.begin(); it != file.members.end(); ++it)
        if (MemberNumber((*it)->fileName) > MemberNumber((*last)->fileName)) last = it;
    std::unique_ptr<ZQDAFamilyMember> moved = std::move(*last);
    file.members.erase(last);
    file.members.push_back(std::move(moved));
    ZQDAFamilyMember& m = *file.members.back();
    file.memberMode = zqplatform::PermissionBits(m.Path());
    file.needsCloseout = 0;
    file.pendingTableCount = 0;
    file.openVariable = nullptr;
    m.atEnd = 0;
    file.writeMember = &m;
    RegisterTypes(file);
    if (!m.HasWriterHeader()) {
        // A member in another layout is left as it is; new records go to a fresh member.
        file.writeStream = nullptr;
        if (deferSwitch != nullptr) {
            *deferSwitch = true;
            return 0;
        }
        return NextFile(file) < 0 ? -1 : 0;
    }
    std::FILE* stream = std::fopen(m.Path().c_str(), "r+be");
    if (!stream) {
        const int err = errno;
        SetError(kErrOpenFile);
        Diag("zqda_open: Cannot open file %s: %s\nCheck permissions\n", m.Path().c_str(), std::strerror(err));
        file.writeMember = nullptr;
        return -1;
    }
    file.writeStream = stream;
    return 0;
}

// Whether an append may make the family at `path` anew: only where nothing stands at its base (a
// link there is followed). False with the reason said (code 8) where a file stands there that could
// not be read as an archive, or where the system will not tell (only "absent" is absent).
bool BaseIsAbsent(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT) return true;
        SetError(kErrOpenFile);
        Diag("zqda_open: Cannot open file %s: %s\n", path.c_str(), std::strerror(err));
        return false;
    }
    SetError(kErrOpenFile);
    Diag("zqda_open: Cannot append to %s: the file is not an archive; it was left as it is\n", path.c_str());
    return false;
}

// The family of `path`: placed by the readers' rule to be read, by the writers' to be written.
// False (code 8) where the writers' rule refuses it.
bool AddBaseMember(ZQDAFile& file, const char* path, bool written) {
    auto m = std::make_unique<ZQDAFamilyMember>();
    if (!written)
        PlaceFamilyPath(path, m->directory, m->fileName);
    else if (!PlaceWrittenFamily(path, m->directory, m->fileName, "zqda_open"))
        return false;
    file.members.push_back(std::move(m));
    file.readMember = file.writeMember = file.members.front().get();
    return true;
}

}  // namespace

int TakeWriterLocks(const char* path, WriterLocks& locks, const char* caller, bool continuing) {
    // The lock of the name given; where a link stands at the base, that of the file it leads to
    // too (zqplatform::TargetLock), so writers of a family beside the link, of one beside its
    // target and of a new family written through it all take turns.
    const zqplatform::PathSplit given = zqplatform::SplitFamily(path);
    // Where there is no folder nothing is written, nor locked: the open says why. One the system
    // would not look at is refused here: without the lock nothing would be settled or kept.
    if (given.name.empty()) return 0;
    struct stat folder;
    if (stat(given.folder.c_str(), &folder) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) return 0;
        SetError(kErrOpenDir);
        Diag("%s: Cannot open directory %s: %s\n", caller, given.folder.c_str(), std::strerror(err));
        return -1;
    }
    if (!S_ISDIR(folder.st_mode)) return 0;
    std::string reason;
    auto lock = std::make_unique<zqplatform::TargetLock>();
    // In a folder the caller may not write nothing can be settled, and nothing is left there by it.
    const auto settle = [&](const std::string& directory, const std::string& base) {
        return faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0 ||
               zqplatform::SettleDeadWriters(directory, base, reason);
    };
    const std::string base = zqplatform::TargetLock::Covering(given.name);
    zqplatform::FamilyPlace linked;
    // A writer that continues the family never continues its members alone while another's
    // replacement may hold its base.
    const auto continues = [&](const std::string& directory, const std::string& name) {
        if (continuing) reason = zqplatform::BaseHeldAside(directory, name);
        return reason.empty();
    };
    const bool throughLink = zqplatform::LinkedPlace(given.folder, base, linked);
    if (!lock->Take(given.folder, given.name, reason) || !settle(given.folder, base) ||
        (throughLink && !settle(linked.directory, linked.name)) || !continues(given.folder, base) ||
        (throughLink && !continues(linked.directory, linked.name))) {
        SetError(kErrOpenFile);
        Diag("%s: %s cannot be written: %s\n", caller, path, reason.c_str());
        return -1;
    }
    locks.push_back(std::move(lock));
    return 0;
}

int OpenArchive(const char* path, int mode, int slot, WriterLocks locks, bool unlocked, const FamilyCut* cut) {
    SetError(kNoError);
    if (mode < 0 || mode > 4 || !path || !*path) {
        if (slot >= 0) FreeSlot(slot);
        SetError(kErrOpenFile);
        Diag("zqda_open: invalid mode %d or empty path\n", mode);
        return -1;
    }
    if (RefuseNotRegular(path, "zqda_open")) {
        if (slot >= 0) FreeSlot(slot);
        return -1;
    }
    // One writer of a family at a time, whichever writes it: taken before anything is read or
    // removed, and held until the archive is closed.
    if (mode != 0 && locks.empty() && !unlocked &&
        TakeWriterLocks(path, locks, "zqda_open", mode == 2 || mode == 4) < 0) {
        if (slot >= 0) FreeSlot(slot);
        return -1;
    }
    const int handle = slot >= 0 ? slot : TakeFreeSlot();
    if (handle < 0) {
        Diag("zqda_open: memory allocation error");
        return -1;
    }
    // The slot is reserved: nothing else touches its record until it is published or freed.
    ZQDAFile* f = SlotAt(handle);
    if (!InitSlot(*f)) {
        FreeSlot(handle);
        SetError(kErrMalloc);
        return -1;
    }
    f->mode = mode == 4 ? 1 : mode;
    int rc = 0;
    try {
        if (!AddBaseMember(*f, path, mode != 0)) {
            FreeSlot(handle);
            return -1;
        }
        const std::string basePath = f->members.front()->Path();
        switch (mode) {
        case 0:
            // No writer's lock keeps a read-only archive still: one state of the family is read.
            rc = ReadInitializeUnlocked(*f, "zqda_open", [&](ZQDAFile& again) {
                again.mode = 0;
                return AddBaseMember(again, path, false);
            });
            break;
        case 2: {
            // A writer reads strictly: what it passed over its writes would leave behind.
            ReadOptions read;
            read.strict = true;
            rc = ReadInitialize(*f, read);
            if (rc >= 0) rc = ContinueLastMember(*f);
            break;
        }
        case 4: {
            ReadOptions read;
            read.prune = true;
            read.strict = true;
            if (cut != nullptr) {
                read.cutAt = cut->offset;
                read.baseOnly = cut->baseOnly;
            }
            if (cut != nullptr && cut->prepare() < 0) {
                rc = -1;
                break;
            }
            const int got = ReadInitialize(*f, read);
            // Refused by the system (a member, a listing or a read): never taken for nothing there.
            if (got == -2) {
                rc = -1;
            } else if (got >= 0) {
                bool deferred = false;
                rc = ContinueLastMember(*f, cut != nullptr ? &deferred : nullptr);
                if (rc >= 0 && cut != nullptr) rc = cut->make();
                if (rc >= 0 && deferred && NextFile(*f) < 0) {
                    // The switch that had to wait for the cut failed: the cut is put back, so the
                    // refusal leaves the family as it was.
                    rc = -1;
                    if (cut != nullptr && cut->undo) cut->undo();
                }
            } else if (!BaseIsAbsent(basePath)) {
                // A file there that is no archive (a user's text, an empty file, a member whose
                // tables all broke) is not replaced: only a base that does not exist is made anew.
                rc = -1;
            } else {
                // Nothing could be read and there is no base: the cut as asked, then the family
                // afresh, as mode 1. A refused replace puts the cut back, so the refusal leaves
                // the family as it was.
                if (cut != nullptr && cut->make() < 0) {
                    rc = -1;
                    break;
                }
                const auto undoCut = [&] {
                    if (cut != nullptr && cut->undo) cut->undo();
                    if (cut != nullptr && cut->discard) cut->discard();
                };
                ReleaseSlot(*f);
                if (!InitSlot(*f)) {
                    undoCut();
                    FreeSlot(handle);
                    SetError(kErrMalloc);
                    return -1;
                }
                f->mode = 1;
                if (!AddBaseMember(*f, path, true)) {
                    undoCut();
                    FreeSlot(handle);
                    return -1;
                }
                SetError(kNoError);
                rc = Create(*f, path, locks);
                if (rc < 0 && cut != nullptr && cut->undo) cut->undo();
            }
            break;
        }
        default: rc = Create(*f, path, locks); break;
        }
    } catch (...) {
        // The call fails: a cut already made is put back first.
        if (cut != nullptr && cut->undo) cut->undo();
        if (cut != nullptr && cut->discard) cut->discard();
        FreeSlot(handle);
        throw;
    }
    if (cut != nullptr && cut->discard) cut->discard();
    if (rc < 0) {
        FreeSlot(handle);
        return -1;
    }
    f->writerLocks = std::move(locks);
    PublishSlot(handle);
    return handle;
}

int OpenStagedArchive(const char* path) {
    return Guarded(-1, [&] { return OpenArchive(path, 1, -1, {}, true); });
}

int AbandonArchive(int handle) {
    return Guarded(-1, [&] {
        ZQDAFile* f = OpenFile(handle);
        if (!f) return -1;
        ReleaseSlot(*f);
        return 1;
    });
}

}  // namespace zqda

using namespace zqda;

extern "C" {

ZQREADER_API int zqda_open(const char* path, int mode) {
    // A replacement of this family that a dead writer left halfway is finished or undone first;
    // one that a live writer has stopped halfway is neither family, and is not read, nor one whose
    // base another's replacement may hold (modes 1 and 3 make the family anew: they need none of it).
    std::string refusal;
    if (path != nullptr && !zqplatform::RecoverReplacementOf(path, &refusal, mode == 1 || mode == 3)) {
        return Guarded(-1, [&] {
            SetError(kErrOpenFile);
            Diag("zqda_open: Cannot open file %s: %s\n", path,
                 refusal.empty() ? "another writer is replacing its family" : refusal.c_str());
            return -1;
        });
    }
    return Guarded(-1, [&] { return OpenArchive(path, mode, -1); });
}

ZQREADER_API int zqda_open_aes(const char* path, int mode, const char* /*key*/) {
    return Guarded(-1, [&] { return OpenArchive(path, mode, -1); });
}

ZQREADER_API int zqda_flush(int handle) {
    return Guarded(-1, [&] {
        ZQDAFile* f = CheckHandle(handle, "zqda_flush");
        if (!f) return -1;
        if (AnswersFailure(*f, "zqda_flush")) return -1;
        if (f->mode == 0) return 0;
        const auto flushed = [&] {
            if (FinishPending(*f) < 0) {
                Diag("zqda_flush: error processing file %s\n", f->writeMember ? f->writeMember->Path().c_str() : "");
                return -1;
            }
            if (!f->writeStream) return 0;
            if (std::fflush(f->writeStream) != 0) {
                f->ioFailed = true;
                SetError(kErrWrite);
                Diag("zqda_flush: error processing file %s\n", f->writeMember->Path().c_str());
                return -1;
            }
            // The member switch past the size limit: its failure is the archive's, answered here.
            if (!SeekWriteEnd(*f)) return -1;
            if (f->writeMember->endOffset + static_cast<std::uint64_t>(f->pendingTableCount) > f->maxSize &&
                NextFile(*f) < 0)
                return -1;
            return 0;
        };
        const int result = flushed();
        SettleFailure(*f, result < 0);
        return result;
    });
}

ZQREADER_API size_t zqda_fsize(int handle) {
    return Guarded(size_t{0}, [&]() -> size_t {
        ZQDAFile* f = CheckHandle(handle, "zqda_fsize");
        if (!f) return 0;
        SetError(kNoError);
        const std::uint64_t pending = static_cast<std::uint64_t>(f->pendingTableCount);
        if (f->writeStream) {
            if (!SeekWriteEnd(*f)) return 0;
            return f->writeMember->endOffset + pending;
        }
        // A read stream opened past the process's share went with the call that read: the member
        // is opened again for this call.
        if (!f->readStream && f->readMember && f->mode == 0 && SwitchFamilyMember(*f, f->readMember) < 0) return 0;
        const PassingReadEnd passing{*f};
        if (!f->readStream) return 0;
        if (fseeko(f->readStream, 0, SEEK_END) != 0) return 0;
        const off_t end = ftello(f->readStream);
        return end < 0 ? 0 : static_cast<size_t>(end) + pending;
    });
}

ZQREADER_API int zqda_filenum(int handle) {
    return Guarded(-1, [&] {
        ZQDAFile* f = CheckHandle(handle, "zqda_filenum");
        if (!f) return -1;
        if (f->mode == 0 || !f->writeMember) return 0;
        return static_cast<int>(std::min<long long>(MemberNumber(f->writeMember->fileName), INT_MAX));
    });
}

ZQREADER_API int zqda_nextopen(int handle) {
    return Guarded(-1, [&] {
        for (int i = handle < 0 ? 0 : handle + 1; i < SlotCount(); ++i)
            if (IsOpenSlot(i)) return i;
        return -1;
    });
}

ZQREADER_API int zqda_close(int handle) {
    return Guarded(-1, [&] {
        ZQDAFile* f = OpenFile(handle);
        if (!f) {
            SetError(kErrClose);
            return -1;
        }
        // After a failure nothing more is written: no symbol table lists what followed it, and
        // what the stream still holds is dropped.
        const bool failedBefore = AnswersFailure(*f, "zqda_close");
        const int failure = f->failure;
        const bool finished =
            failedBefore || (f->writeStream ? FinishPending(*f) == 0 && std::fflush(f->writeStream) == 0
                                            : EndOpenVariable(*f) == 0);
        const ZQDAFamilyMember* named = f->readMember ? f->readMember : f->writeMember;
        const std::string path = named ? named->Path() : "";
        if (f->writeStream && (failedBefore || !finished)) __fpurge(f->writeStream);
        // Whatever failed, the archive's files are closed and its handle is free: a failed archive
        // cannot be written again, and nothing is left open for the library's shutdown.
        bool closed = f->DropReadStream();
        if (f->writeStream && std::fclose(f->writeStream) != 0) closed = false;
        f->readStream = f->writeStream = nullptr;
        FreeSlot(handle);
        if (failedBefore) {
            SetError(failure);
            return -1;
        }
        if (!finished || !closed) {
            Diag("zqda_close: error closing file %s\n", path.c_str());
            SetError(kErrClose);
            return -1;
        }
        return 1;
    });
}

}  // extern "C"
