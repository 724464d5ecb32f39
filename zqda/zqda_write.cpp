// Writing: data-stream records (CD and DATA), appends to the open variable and their closeout,
// directory changes, and the writer's side of the member size limit.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include <zqreader/zqda.h>

#include "platform/file_steps.h"
#include "zqda/zqda_write_internal.h"

namespace zqda {

bool WriteBytes(ZQDAFile& file, const void* data, std::size_t size) {
    ZQDAFamilyMember* m = file.writeMember;
    if (size == 0) return true;
    const std::size_t done = std::fwrite(data, 1, size, file.writeStream);
    if (done != size) file.ioFailed = true;
    if (m) {
        if (done != size)
            m->atEnd = 0;
        else if (m->atEnd)
            m->endOffset += size;
    }
    return done == size;
}

bool SeekWriteEnd(ZQDAFile& file) {
    ZQDAFamilyMember* m = file.writeMember;
    if (!file.writeStream || !m) {
        SetError(kErrWrite);
        return false;
    }
    if (m->atEnd) return true;
    // What the stream holds is written out first, so that a failure to write it (a full disk) is
    // answered as the write failure it is, not as the seek's.
    if (std::fflush(file.writeStream) != 0) {
        file.ioFailed = true;
        SetError(kErrWrite);
        return false;
    }
    if (fseeko(file.writeStream, 0, SEEK_END) != 0) {
        file.ioFailed = true;
        SetError(kErrSeek);
        return false;
    }
    const off_t end = ftello(file.writeStream);
    if (end < 0) {
        file.ioFailed = true;
        SetError(kErrSeek);
        return false;
    }
    m->endOffset = static_cast<std::uint64_t>(end);
    m->atEnd = 1;
    return true;
}

int EndOpenVariable(ZQDAFile& file) {
    ZQDATable* v = file.openVariable;
    if (v && file.needsCloseout) {
        ZQDAFamilyMember* m = file.writeMember;
        if (!m || !file.writeStream || !SeekWriteEnd(file)) {
            if (!m || !file.writeStream) SetError(kErrSeek);
            Diag("closeout_var: seek error on file %s\n", m ? m->Path().c_str() : "");
            return -1;
        }
        const std::uint64_t rlen = m->endOffset - v->offset;
        m->atEnd = 0;
        if (std::fflush(file.writeStream) != 0) {
            file.ioFailed = true;
            SetError(kErrWrite);
            Diag("closeout_var: write error on file %s\n", m->Path().c_str());
            return -1;
        }
        if (fseeko(file.writeStream, static_cast<off_t>(v->offset), SEEK_SET) != 0) {
            file.ioFailed = true;
            SetError(kErrSeek);
            Diag("closeout_var: seek error on file %s\n", m->Path().c_str());
            return -1;
        }
        std::uint8_t field[8];
        PutU64(field, rlen);
        if (!WriteBytes(file, field, sizeof field)) {
            SetError(kErrWrite);
            Diag("closeout_var: write error on file %s\n", m->Path().c_str());
            return -1;
        }
        const std::uint64_t overhead = DataRecordLength(std::strlen(v->name), 0);
        v->length = (rlen - overhead) / static_cast<std::uint64_t>(v->type->size);
    }
    file.needsCloseout = 0;
    file.openVariable = nullptr;
    return 0;
}

int WriteCd(ZQDAFile& file, const std::string& path) {
    if (EndOpenVariable(file) < 0) {
        Diag("zqda_writecd: error closing out variable\n");
        return -1;
    }
    if (!SeekWriteEnd(file)) return -1;
    std::string record(9, '\0');
    PutU64(reinterpret_cast<std::uint8_t*>(&record[0]), CdRecordLength(path.size()));
    record[8] = static_cast<char>(Rec::Cd);
    record += path;
    if (!WriteBytes(file, record.data(), record.size())) {
        SetError(kErrWrite);
        Diag("zqda_writecd: write error on file %s\n", file.writeMember->Path().c_str());
        return -1;
    }
    file.directoryChanged = 0;
    file.pendingTableCount += static_cast<std::int64_t>(record.size());
    return 0;
}

namespace {

// Moves into `path` as zqda_cd does, with its codes and messages.
int ChangeDirectory(ZQDAFile& file, const char* path) {
    bool allocFailed = false;
    if (!file.ChangeDir(path, file.mode != 0, &allocFailed)) {
        SetError(allocFailed ? kErrMalloc : kErrCd);
        if (!file.members.empty())
            Diag(
                "zqda_cd: Cannot cd to %s in file %s.  Most likely a component of\n"
                "the path is not a directory\n",
                path ? path : "", file.members.front()->fileName.c_str());
        else
            Diag("zqda_cd: Cannot cd to %s.\n", path ? path : "");
        return -1;
    }
    file.directoryChanged = 1;
    return 1;
}

// Announces the current directory in the data stream when it changed since the last CD record.
int AnnounceDirectory(ZQDAFile& file) {
    if (!file.directoryChanged) return 0;
    const std::string current = file.CwdPath();
    std::string cd;
    const bool needed = CompressPath(file.lastCdPath, current, cd);
    file.lastCdPath = current;
    if (needed) return WriteCd(file, cd);
    file.directoryChanged = 0;
    return 0;
}

long long AppendToOpenVariable(ZQDAFile& file, std::size_t count, const void* data) {
    ZQDATable* v = file.openVariable;
    if (!v) {
        SetError(kErrEmptyName);
        Diag("Empty variable name used while not currently writing a variable\n");
        return -1;
    }
    if (count == 0) return 0;
    const std::size_t size = static_cast<std::size_t>(v->type->size);
    if (!data || count > SIZE_MAX / size) {
        SetError(kErrWrite);
        return -1;
    }
    file.needsCloseout = 1;
    const std::size_t done = std::fwrite(data, size, count, file.writeStream);
    ZQDAFamilyMember* m = file.writeMember;
    if (done != count) {
        m->atEnd = 0;
        // Nothing more is written (the failure stays): the record keeps the length it had, which
        // the variable answers through this handle too.
        file.ioFailed = true;
        SetError(kErrWrite);
        Diag("zqda_write: write error on file %s\n", m->Path().c_str());
        return -1;
    }
    if (m->atEnd) m->endOffset += done * size;
    v->length += done;
    return static_cast<long long>(count);
}

// A variable's definition, to be put back when a write of it fails: a handle never reads or
// lists a record that did not reach the file.
struct Definition {
    std::uint64_t offset, length;
    ZQDAFamilyMember* member;
    std::uint16_t storedNameLength;
};

long long WriteNamed(ZQDAFile& file, int typeId, const std::string& name, std::size_t count, const void* data) {
    if (EndOpenVariable(file) < 0) return -1;
    if (!SeekWriteEnd(file)) return -1;
    if (file.writeMember->endOffset + static_cast<std::uint64_t>(file.pendingTableCount) > file.maxSize) {
        if (NextFile(file) < 0) return -1;
        if (!SeekWriteEnd(file)) return -1;
    }

    ZQDATable* remembered = nullptr;
    std::string varName = name;
    bool inRoot = false;
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        remembered = file.cwd;
        const std::string dir = name.substr(0, slash);
        if (ChangeDirectory(file, dir.c_str()) < 0) return -1;
        varName = name.substr(slash + 1);
    } else if (slash == 0) {
        inRoot = true;
        varName = name.substr(1);
    }
    auto restore = [&](long long result) {
        if (remembered) {
            file.cwd = remembered;
            file.directoryChanged = 1;
        }
        return result;
    };

    if (AnnounceDirectory(file) < 0) {
        Diag("zqda_write: updating CWD\n");
        return restore(-1);
    }
    const ZQDAType* type = TypeById(typeId);
    if (!type) {
        SetError(kErrUnknownType);
        Diag("zqda_write: unrecognized data type %d\n", typeId);
        return restore(-1);
    }
    if (varName.size() > kMaxNameLength) varName.resize(kMaxNameLength);
    // A name must denote a variable: not a directory, not "." or "..", not a variable of another type.
    if (varName.empty() || varName == "." || varName == "..") {
        SetError(kErrCd);
        Diag("zqda_write: %s does not name a variable\n", name.c_str());
        return restore(-1);
    }
    const std::size_t size = static_cast<std::size_t>(type->size);
    if ((count > 0 && !data) || count > (SIZE_MAX - 128) / size) {
        SetError(kErrWrite);
        Diag("zqda_write: write error on file %s\n", file.writeMember->Path().c_str());
        return restore(-1);
    }
    bool allocFailed = false;
    ZQDATable* v = file.CreateVariable(type, (inRoot ? "/" + varName : varName).c_str(), &allocFailed);
    if (!v) {
        SetError(allocFailed ? kErrMalloc : kErrCd);
        Diag("zqda_write: %s already exists as a directory or as a variable of another type\n", name.c_str());
        return restore(-1);
    }
    const Definition before{v->offset, v->length, v->member, v->storedNameLength};
    // A node made for this write has no member yet; one read or written before has.
    const auto undo = [&] {
        if (file.openVariable == v) file.openVariable = nullptr;
        if (!before.member) {
            file.DeleteNode(v);
            return;
        }
        v->offset = before.offset;
        v->length = before.length;
        v->member = before.member;
        v->storedNameLength = before.storedNameLength;
    };
    if (!SeekWriteEnd(file)) {
        undo();
        return restore(-1);
    }
    ZQDAFamilyMember& m = *file.writeMember;
    v->offset = m.endOffset;
    v->length = count;
    v->member = &m;
    v->storedNameLength = 0;  // our DATA record holds the node's own name
    for (ZQDATable* n = v; n; n = n->parent) n->dirty = 1;
    const std::size_t nameLength = varName.size();
    file.pendingTableCount += static_cast<std::int64_t>(VariableRecordLength(nameLength));
    file.openVariable = v;
    file.needsCloseout = 0;

    std::uint8_t header[11 + kMaxNameLength];
    PutU64(header, DataRecordLength(nameLength, static_cast<std::uint64_t>(count) * size));
    header[8] = static_cast<std::uint8_t>(Rec::Data);
    header[9] = type->id;
    header[10] = static_cast<std::uint8_t>(nameLength);
    std::memcpy(header + 11, varName.data(), nameLength);
    if (!WriteBytes(file, header, 11 + nameLength) || (count > 0 && !WriteBytes(file, data, count * size))) {
        SetError(kErrWrite);
        Diag("zqda_write: write error on file %s\n", m.Path().c_str());
        undo();  // its record is incomplete: no appends to it, no table lists it
        return restore(-1);
    }
    return restore(static_cast<long long>(count));
}

}  // namespace

std::FILE* CreateMemberFile(const ZQDAFile& file, const std::string& path, int flags, bool* opened) {
    const int mode = file.memberMode;
    const int fd = zqplatform::OpenNewFile(path, mode, flags);
    if (fd < 0) return nullptr;
    if (opened != nullptr) *opened = true;
    // A file emptied in place has its bits already (and may be another user's to change).
    struct stat made;
    const bool kept = mode < 0 || (fstat(fd, &made) == 0 && static_cast<int>(made.st_mode & 07777) == mode) ||
                      fchmod(fd, static_cast<mode_t>(mode)) == 0;
    std::FILE* stream = kept ? fdopen(fd, "w+b") : nullptr;
    if (!stream) {
        const int err = errno;
        close(fd);
        errno = err;
    }
    return stream;
}

int NextFile(ZQDAFile& file) {
    ZQDAFamilyMember* old = file.writeMember;
    if (!old) {
        SetError(kErrWrite);
        return -1;
    }
    auto fail = [&](ZQDAFamilyMember* added) {
        // Without a write member the archive cannot go on: the failure stays.
        file.ioFailed = true;
        Diag("zqda_nextfile: error processing file %s\n", file.writeMember ? file.writeMember->Path().c_str() : "");
        if (file.writeStream && file.writeStream != file.readStream) std::fclose(file.writeStream);
        file.writeStream = nullptr;
        file.writeMember = nullptr;
        if (added) {
            for (auto it = file.members.begin(); it != file.members.end(); ++it) {
                if (it->get() == added) {
                    file.members.erase(it);
                    break;
                }
            }
        }
        return -1;
    };
    // What failed, with the system's reason, on a line of its own before the failed step's.
    auto failedTo = [&](const char* what) {
        const int err = errno;
        SetError(kErrWrite);
        Diag("zqda_nextfile: error %s file %s: %s\n", what, old->Path().c_str(), std::strerror(err));
        return fail(nullptr);
    };
    if (FinishPending(file) < 0) return fail(nullptr);
    if (file.writeStream) {
        errno = 0;
        if (std::fflush(file.writeStream) != 0) return failedTo("flushing");
        if (file.writeStream != file.readStream && std::fclose(file.writeStream) != 0) {
            file.writeStream = nullptr;
            return failedTo("closing");
        }
        file.writeStream = nullptr;
    }
    const std::string remembered = file.CwdPath();
    file.cwd = file.root;

    const long long k = MemberNumber(old->fileName);
    if (k >= INT_MAX - 1) {
        SetError(kErrOpenFile);
        return fail(nullptr);
    }
    std::string name = old->fileName;
    if (k > 0)
        name = name.substr(0, name.rfind('%')) + MemberSuffix(k + 1);
    else
        name += MemberSuffix(1);
    auto fresh = std::make_unique<ZQDAFamilyMember>();
    fresh->directory = old->directory;
    fresh->fileName = name;
    ZQDAFamilyMember* added = fresh.get();
    file.members.push_back(std::move(fresh));
    file.writeMember = added;
    // A switch that fails leaves no member of its own beside the family: an empty or partial one
    // would be read as the family's next. Its removal is checked; the failure stays either way.
    const std::string made = added->Path();
    const auto failMade = [&] {
        fail(added);
        if (zqplatform::StepUnlink(made) != 0 && errno != ENOENT) {
            const int err = errno;
            Diag("zqda_nextfile: Cannot remove file %s: %s\n", made.c_str(), std::strerror(err));
        }
        return -1;
    };
    int err = zqplatform::Step();
    bool opened = false;
    std::FILE* stream = err == 0 ? CreateMemberFile(file, made, O_TRUNC, &opened) : nullptr;
    if (!stream) {
        if (err == 0) err = errno;
        SetError(kErrOpenFile);
        Diag("zqda_nextfile: error opening file %s: %s\n", made.c_str(), std::generic_category().message(err).c_str());
        // Opened, and so made (or emptied), before its bits or its stream were refused.
        return opened ? failMade() : fail(added);
    }
    file.writeStream = stream;
    if (WriteInitialize(file) < 0) return failMade();
    // Its header on the disk now: a full disk fails the switch, not a later write.
    err = zqplatform::Step();
    if (err == 0 && std::fflush(stream) != 0) err = errno != 0 ? errno : EIO;
    if (err != 0) {
        SetError(kErrWrite);
        Diag("zqda_nextfile: error writing file %s: %s\n", made.c_str(), std::strerror(err));
        return failMade();
    }
    if (!file.ChangeDir(remembered.c_str(), true)) {
        SetError(kErrMalloc);
        return failMade();
    }
    file.directoryChanged = 1;
    return static_cast<int>(k + 1);
}

int WriteInitialize(ZQDAFile& file) {
    ZQDAFamilyMember& m = *file.writeMember;
    m.atEnd = 0;
    std::uint8_t head[25];
    std::memcpy(head, kWriterHeader, sizeof kWriterHeader);
    PutU64(head + 8, 17);
    head[16] = static_cast<std::uint8_t>(Rec::SymbolTableOffset);
    PutU64(head + 17, 0);
    bool ok = fseeko(file.writeStream, 0, SEEK_SET) == 0 && WriteBytes(file, head, sizeof head);
    if (ok) {
        // The member is new and empty: the stream now stands at its end.
        m.atEnd = 1;
        m.endOffset = sizeof head;
        m.linkPosition = kFirstLinkPosition;
        m.L = 8, m.O = 8, m.C = 1, m.T = 1;
        m.byteOrder = 1;
        m.reserved = 0;
        file.cwd = file.root;
        file.lastCdPath = "/";
        ok = WriteCd(file, "/") == 0;
    }
    if (!ok) {
        file.ioFailed = true;
        SetError(kErrWrite);
        Diag("write_initialize: Write error on file %s\n", m.Path().c_str());
        if (file.readStream == file.writeStream) file.readStream = nullptr;
        std::fclose(file.writeStream);
        file.writeStream = nullptr;
        file.writeMember = nullptr;
        return -1;
    }
    RegisterTypes(file);
    return 0;
}

namespace {

// The archive's failure stays from here on: the open variable ends without a closeout, so that
// not even a read through the handle writes again.
void Fail(ZQDAFile& file, int code) {
    file.failure = code;
    file.openVariable = nullptr;
    file.needsCloseout = 0;
}

}  // namespace

bool AnswersFailure(ZQDAFile& file, const char* caller) {
    // A failed write that a read's closeout met shows on the stream alone.
    if (file.failure == 0 && file.writeStream && std::ferror(file.writeStream)) Fail(file, kErrWrite);
    file.ioFailed = false;
    if (file.failure == 0) return false;
    SetError(file.failure);
    Diag("%s: an earlier write to file %s failed (error %d): nothing more is written\n", caller,
         file.members.empty() ? "" : file.members.front()->Path().c_str(), file.failure);
    return true;
}

void SettleFailure(ZQDAFile& file, bool failed) {
    if (file.failure != 0) return;
    if (!file.ioFailed && !(file.writeStream && std::ferror(file.writeStream))) return;
    const int code = failed ? LastError() : 0;
    Fail(file, code != 0 ? code : kErrWrite);
}

}  // namespace zqda

using namespace zqda;

extern "C" {

ZQREADER_API int zqda_cd(int handle, const char* path) {
    return Guarded(-1, [&] {
        ZQDAFile* f = CheckHandle(handle, "zqda_cd");
        if (!f) return -1;
        if (AnswersFailure(*f, "zqda_cd")) return -1;
        // No path is the caller's mistake, not an illegal directory (12 names those and the depth
        // limit): the directory code, as a null path to open is given the file code.
        if (!path) {
            SetError(kErrOpenDir);
            Diag("zqda_cd: no path\n");
            return -1;
        }
        return ChangeDirectory(*f, path);
    });
}

ZQREADER_API long long zqda_write(int handle, int type_id, const char* name, size_t count, const void* data) {
    return Guarded(-1LL, [&]() -> long long {
        ZQDAFile* f = CheckHandle(handle, "zqda_write");
        if (!f) return -1;
        if (AnswersFailure(*f, "zqda_write")) return -1;
        if (f->mode == 0 || !f->writeStream || !f->writeMember) {
            SetError(kErrWrite);
            Diag("zqda_write: archive %d has no member open for writing\n", handle);
            return -1;
        }
        const long long written =
            !name || !*name ? AppendToOpenVariable(*f, count, data) : WriteNamed(*f, type_id, name, count, data);
        SettleFailure(*f, written < 0);
        return written;
    });
}

ZQREADER_API int zqda_setmaxsize(int handle, size_t size) {
    return Guarded(-1, [&] {
        ZQDAFile* f = CheckHandle(handle, "zqda_setmaxsize");
        if (!f) return -1;
        if (AnswersFailure(*f, "zqda_setmaxsize")) return -1;
        const std::uint64_t limit = size > kDefaultMaxSize ? kDefaultMaxSize : size;
        const std::uint64_t old = f->maxSize;
        f->maxSize = limit;
        // A member switch that fails here is the archive's failure, answered at once.
        const bool failed = f->writeStream && limit < old &&
                            (!SeekWriteEnd(*f) ||
                             (f->writeMember->endOffset + static_cast<std::uint64_t>(f->pendingTableCount) > limit &&
                              NextFile(*f) < 0));
        SettleFailure(*f, failed);
        return f->failure != 0 ? -1 : 1;
    });
}

ZQREADER_API int zqda_nextfile(int handle) {
    return Guarded(-1, [&] {
        ZQDAFile* f = CheckHandle(handle, "zqda_nextfile");
        if (!f) return -1;
        if (AnswersFailure(*f, "zqda_nextfile")) return -1;
        if (f->mode == 0) return 0;
        const int next = NextFile(*f);
        SettleFailure(*f, next < 0);
        return next;
    });
}

}  // extern "C"
