// Reading variables: the read stream of an archive, links, and elements converted to the type the
// caller asks for.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/zqda.h>

#include "platform/read_at.h"
#include "zqda/archive_path.h"
#include "zqda/zqda_convert.h"
#include "zqda/zqda_read_internal.h"

namespace zqda {

namespace {

constexpr int kMaxLinkHops = 64;
// Converting reads go through a buffer of this size, reused by the thread's later reads.
constexpr std::size_t kChunkBytes = 512 * 1024;

// The file's size with everything written through the stream counted.
std::uint64_t StreamSize(std::FILE* f, bool written) {
    if (!f || (written && std::fflush(f) != 0)) return 0;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || st.st_size < 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// "/" joined components of `path` with ".", empty and ".." components resolved.
std::string Normalise(const std::string& path) {
    std::vector<std::string> parts;
    for (PathSteps steps(path); steps.Next();) {
        if (steps.Up()) {
            if (!parts.empty()) parts.pop_back();
        } else if (!steps.Name().empty() && !steps.Here()) {
            parts.emplace_back(steps.Name());
        }
    }
    if (parts.empty()) return "/";
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out;
}

// The size bounding a read that ends at `end`: the size known at open when the read lies inside
// it, else the file's size now (it may have grown). A file cut after open is caught by the
// positioned read coming back short, never by reading past its end.
std::uint64_t ReadBound(ZQDAFile& file, std::uint64_t end) {
    if (file.readStream == file.writeStream) return StreamSize(file.readStream, true);
    if (end > file.readStreamSize) file.readStreamSize = StreamSize(file.readStream, false);
    return file.readStreamSize;
}

// Reads up to n bytes at `at` with positioned reads; the stream's own position is left alone.
std::size_t PreadFull(std::FILE* f, void* out, std::size_t n, std::uint64_t at) {
    return zqplatform::ReadAt(fileno(f), out, n, static_cast<long long>(at));
}

}  // namespace

UniqueFile OpenMemberFile(const std::string& path, const char* mode, MemberLayout* layout) {
    UniqueFile f(std::fopen(path.c_str(), mode));
    if (!f) return nullptr;
    unsigned char header[8];
    const std::size_t n = std::fread(header, 1, sizeof header, f.get());
    if (!ParseMemberHeader(header, n, layout)) return nullptr;
    return f;
}

void ApplyLayout(ZQDAFamilyMember& member, const MemberLayout& layout) {
    member.L = layout.L;
    member.O = layout.O;
    member.C = layout.C;
    member.T = layout.T;
    member.byteOrder = layout.order;
    member.reserved = layout.reserved;
    int err = 0;
    member.convertLength = SelectConverter('I', layout.L, 'I', 8, layout.order, &err);
    member.convertOffset = SelectConverter('I', layout.O, 'I', 8, layout.order, &err);
    member.convertCmd = SelectConverter('I', layout.C, 'I', 1, layout.order, &err);
    member.convertTid = SelectConverter('I', layout.T, 'I', 1, layout.order, &err);
}

bool LostEntries(int handle) {
    const ZQDAFile* file = OpenFile(handle);
    return file != nullptr && file->lostEntries;
}

int VariableMember(int handle, const char* name) {
    return Guarded(-1, [&] {
        ZQDAFile* file = OpenFile(handle);
        if (file == nullptr) return -1;
        const ZQDATable* node = file->FindNode(name, nullptr, false, true);
        if (node == nullptr || node->IsDirectory() || node->member == nullptr) return -1;
        for (std::size_t i = 0; i < file->members.size(); ++i)
            if (file->members[i].get() == node->member) return static_cast<int>(i);
        return -1;
    });
}

std::vector<LostFile> LostFiles(int handle) {
    return Guarded(std::vector<LostFile>(), [&] {
        std::vector<LostFile> out;
        const ZQDAFile* file = OpenFile(handle);
        if (file == nullptr || file->lastLostPosition < 0) return out;
        // Reading gave every file a position, a number skipped between two files one too: a
        // position no member holds lost its file; one whose member was retired broke partway,
        // and what its sound tables listed stays in the tree.
        std::vector<int> kind(static_cast<std::size_t>(file->lastLostPosition) + 1, 0);  // 0 lost, 1 head kept, 2 read
        const auto mark = [&](const ZQDAFamilyMember& m, int k) {
            if (m.readPosition < 0) return;
            const std::size_t at = static_cast<std::size_t>(m.readPosition);
            if (at >= kind.size()) kind.resize(at + 1, 0);
            kind[at] = k;
        };
        for (const auto& m : file->retiredMembers) mark(*m, 1);
        for (const auto& m : file->members) mark(*m, 2);
        for (std::size_t p = 0; p < kind.size(); ++p)
            if (kind[p] != 2) out.push_back({static_cast<int>(p), kind[p] == 1});
        return out;
    });
}

namespace {

void SpanOfSubtree(const ZQDATable* dir, const char* except, int* first, int* last) {
    if (dir->entries == nullptr) return;
    for (const Entry& e : dir->entries->Sorted()) {
        const ZQDATable* n = e.node;
        if (except != nullptr && std::strcmp(n->name, except) == 0) continue;
        if (n->IsDirectory()) {
            SpanOfSubtree(n, nullptr, first, last);
        } else if (n->member != nullptr && n->member->readPosition >= 0) {
            const int p = n->member->readPosition;
            if (*first < 0 || p < *first) *first = p;
            if (p > *last) *last = p;
        }
    }
}

}  // namespace

bool SubtreeFiles(int handle, const char* name, const char* except, int* first, int* last) {
    return Guarded(false, [&] {
        *first = *last = -1;
        ZQDAFile* file = OpenFile(handle);
        if (file == nullptr || name == nullptr) return false;
        const ZQDATable* node = file->FindNode(name, nullptr, false, true);
        if (node == nullptr || !node->IsDirectory()) return false;
        SpanOfSubtree(node, except, first, last);
        return *first >= 0;
    });
}

const char* ReadMemberName(const ZQDAFile& file) { return file.readMember ? file.readMember->fileName.c_str() : ""; }

namespace {

// The errno of the open of a member that refused this thread's last read, 0 when none did.
thread_local int lastOpenError = 0;

// A member's file that the system would not give for reading, with its reason on a line of its own
// (out of descriptors: EMFILE, ENFILE); -1, code 8.
int RefuseUnopened(const ZQDAFamilyMember& member, int err) {
    lastOpenError = err;
    SetError(kErrOpenFile);
    Diag("zqda_SwitchFamilyMember: error opening %s: %s\n", member.Path().c_str(), std::strerror(err));
    return -1;
}

// A read-only archive answers from the files it opened: one changed in place since (cut shorter,
// rewritten) is refused, and so is one put in its place where no descriptor of it was kept.
int RefuseChanged(const ZQDAFamilyMember& member) {
    SetError(kErrOpenFile);
    Diag("zqda_SwitchFamilyMember: %s changed since the archive was opened\n", member.Path().c_str());
    return -1;
}

}  // namespace

int SwitchFamilyMember(ZQDAFile& file, ZQDAFamilyMember* member) {
    file.DropReadStream();
    file.readMember = member;
    if (member == file.writeMember && file.writeStream) {
        file.readStream = file.writeStream;
        return 1;
    }
    if (member->kept.fd() >= 0) {
        // The very file read at open, wherever its name has gone since.
        file.readStream = member->kept.Stream();
        if (!file.readStream) return RefuseUnopened(*member, errno);
        file.readStreamKept = true;
        if (file.mode == 0 && !SameMemberFile(*member, fileno(file.readStream))) {
            file.DropReadStream();
            return RefuseChanged(*member);
        }
    } else {
        // Every descriptor kept for reading counts against the process's share: within it, a
        // read-only archive's member keeps the file (checked first to be the one read), a writer's
        // read stream stays until the next switch; past it the file serves this call only.
        const int fd = ::open(member->Path().c_str(), (file.mode == 0 ? O_RDONLY : O_RDWR) | O_CLOEXEC);
        if (fd < 0) return RefuseUnopened(*member, errno);
        if (file.mode == 0 && !SameMemberFile(*member, fd)) {
            ::close(fd);
            return RefuseChanged(*member);
        }
        const int limit = KeptFileLimit();
        if (file.mode == 0 && member->kept.Take(fd, limit)) {
            file.readStream = member->kept.Stream();
            if (!file.readStream) return RefuseUnopened(*member, errno);
            file.readStreamKept = true;
        } else {
            file.readStream = fdopen(fd, file.mode == 0 ? "rb" : "r+b");
            if (!file.readStream) {
                const int err = errno;
                ::close(fd);
                return RefuseUnopened(*member, err);
            }
            if (file.mode != 0 && TakeReadingShare(limit))
                file.readStreamCounted = true;
            else
                file.readStreamPassing = true;
        }
    }
    file.readStreamSize = StreamSize(file.readStream, false);
    return 1;
}

int ReadOpenError() { return lastOpenError; }

void EndPassingRead(ZQDAFile& file) {
    if (file.readStreamPassing) file.DropReadStream();
}

bool ElementStart(const ZQDATable& node, std::uint64_t* start) {
    const ZQDAFamilyMember& m = *node.member;
    const std::uint64_t nameLength = node.storedNameLength ? node.storedNameLength : std::strlen(node.name);
    const std::uint64_t head = static_cast<std::uint64_t>(m.L + m.C + m.T + 1) + nameLength;
    if (node.offset > UINT64_MAX - head) return false;
    *start = node.offset + head;
    return true;
}

ZQDATable* ResolveLink(ZQDAFile& file, ZQDATable* link) {
    if (!link) return nullptr;
    const PassingReadEnd passing{file};
    std::string linkPath = file.NodePath(link);
    if (EndOpenVariable(file) < 0) return nullptr;
    ZQDATable* node = link;
    std::string target;
    for (int hops = 0; node->IsLink(); ++hops) {
        if (hops >= kMaxLinkHops || !node->member) {
            SetError(kErrNoVariable);
            Diag("ZQDAresolve_link: variable %s not found while reading file %s\n", linkPath.c_str(),
                 ReadMemberName(file));
            return nullptr;
        }
        if ((file.readMember != node->member || !file.readStream) && SwitchFamilyMember(file, node->member) < 0) {
            Diag("ZQDAresolve_link: error\n");
            return nullptr;
        }
        node->member->atEnd = 0;
        // A target of any length the file holds: a directory path may be long.
        std::uint64_t start = 0;
        const bool known = ElementStart(*node, &start);
        const std::uint64_t size =
            ReadBound(file, known && node->length <= UINT64_MAX - start ? start + node->length : UINT64_MAX);
        const bool inFile = known && start <= size && node->length <= size - start;
        const std::size_t length = inFile ? static_cast<std::size_t>(node->length) : 0;
        target.resize(length);
        std::size_t got = 0;
        if (inFile) got = PreadFull(file.readStream, &target[0], length, start);
        if (!inFile || got != length) {
            Diag("ZQDAresolve_link: error reading variable %s while reading file %s\n", linkPath.c_str(),
                 ReadMemberName(file));
            return nullptr;
        }
        std::string text = target;
        if (text.empty() || text[0] != '/') {
            const std::size_t slash = linkPath.rfind('/');
            text = linkPath.substr(0, slash + 1) + text;
        }
        const std::string resolved = Normalise(text);
        ZQDATable* next = file.FindNode(resolved.c_str(), nullptr, false, false);
        if (!next) {
            SetError(kErrNoVariable);
            Diag("ZQDAresolve_link: variable %s not found while reading file %s\n", resolved.c_str(),
                 ReadMemberName(file));
            return nullptr;
        }
        node = next;
        linkPath = resolved;
    }
    return node;
}

namespace {

long long ReadCore(int handle, int typeId, const char* name, std::size_t offset, std::size_t count, void* buffer,
                   bool followLinks) {
    lastOpenError = 0;
    ZQDAFile* file = CheckHandle(handle, "zqda_read");
    if (!file) return -1;
    const PassingReadEnd passing{*file};
    if (count == 0) return 0;
    const ZQDAType* requested = TypeById(typeId);
    if (!requested) {
        SetError(kErrUnknownType);
        Diag("zqda_read: unrecognized data type %d", typeId);
        Diag(" while reading file %s\n", ReadMemberName(*file));
        return -1;
    }
    if (EndOpenVariable(*file) < 0) return -1;
    ZQDATable* node = file->FindNode(name, nullptr, false, followLinks);
    if (!node) {
        SetError(kErrNoVariable);
        Diag("zqda_read: variable %s not found while reading file %s\n CWD=%s\n", name ? name : "",
             ReadMemberName(*file), file->CwdPath().c_str());
        return -1;
    }
    if (node->IsDirectory() || offset >= node->length || !node->member) return 0;
    if (buffer == nullptr) {
        SetError(kErrRead);
        Diag("zqda_read: no buffer for %zu elements of %s\n", count, name ? name : "");
        return -1;
    }
    if (count > node->length - offset) count = static_cast<std::size_t>(node->length - offset);

    int mismatch = 0;
    const ZQDAFamilyMember& member = *node->member;
    ZQDAConvertFunc convert = zqda_convert_select(&member, node->type, requested, &mismatch);
    if (mismatch) {
        std::fprintf(stderr, "Error: reading variable %s/%s from ZQDA file %s:", file->CwdPath().c_str(),
                     name ? name : "", ReadMemberName(*file));
        std::fputs("       Real/Integer mismatch\n", stderr);
        SetError(kErrRead);
        return 0;
    }
    if ((file->readMember != node->member || !file->readStream) && SwitchFamilyMember(*file, node->member) < 0) {
        Diag("zqda_read: error\n");
        return -1;
    }
    node->member->atEnd = 0;

    // Everything below is bounded by what the member file holds, whatever its records claim.
    const std::uint64_t storedSize = static_cast<std::uint64_t>(node->type->size);
    const std::uint64_t wantSize = static_cast<std::uint64_t>(requested->size);
    std::uint64_t start = 0, available = 0;
    const bool known = ElementStart(*node, &start);
    // The end of the asked elements, UINT64_MAX when it cannot be computed (no overflow).
    std::uint64_t end = UINT64_MAX;
    if (known && offset <= (UINT64_MAX - start) / storedSize) {
        const std::uint64_t firstByte = start + offset * storedSize;
        if (count <= (UINT64_MAX - firstByte) / storedSize) end = firstByte + count * storedSize;
    }
    const std::uint64_t fileSize = ReadBound(*file, end);
    // The division keeps start + (offset + todo) * storedSize within the file's size.
    if (known && start <= fileSize) {
        const std::uint64_t elems = (fileSize - start) / storedSize;
        available = elems > offset ? elems - offset : 0;
    }
    std::size_t todo = count;
    if (todo > available) todo = static_cast<std::size_t>(available);
    std::size_t done = 0;
    if (todo > 0) {
        unsigned char* out = static_cast<unsigned char*>(buffer);
        const std::uint64_t first = start + offset * storedSize;
        if (!convert) {
            // One positioned read straight into the caller's buffer, no more bytes than the
            // stored elements hold.
            const std::size_t unit = static_cast<std::size_t>(wantSize <= storedSize ? wantSize : storedSize);
            done = PreadFull(file->readStream, out, todo * unit, first) / unit;
        } else if (convert == &WidenFloats) {
            // R*4 asked as R*8: each piece is read into the upper half of its own stretch of the
            // caller's buffer and widened there while in cache; no second buffer, no copy.
            const std::size_t per = kChunkBytes / 8;
            while (done < todo) {
                const std::size_t n = todo - done < per ? todo - done : per;
                unsigned char* doubles = out + done * 8;
                const std::size_t bytes = PreadFull(file->readStream, doubles + n * 4, n * 4, first + done * 4);
                const std::size_t got = bytes / 4;
                convert(doubles + n * 4, doubles, static_cast<int>(got));
                done += got;
                if (got < n) break;
            }
        } else {
            thread_local std::vector<unsigned char> pieces;
            if (pieces.size() < kChunkBytes) pieces.resize(kChunkBytes);
            unsigned char* chunk = pieces.data();
            const std::size_t per = kChunkBytes / static_cast<std::size_t>(storedSize);
            while (done < todo) {
                const std::size_t n = todo - done < per ? todo - done : per;
                const std::size_t bytes = PreadFull(file->readStream, chunk, n * storedSize, first + done * storedSize);
                const std::size_t got = bytes / static_cast<std::size_t>(storedSize);
                convert(chunk, out + done * wantSize, static_cast<int>(got));
                done += got;
                if (got < n) break;
            }
        }
    }
    if (done < count) {
        SetError(kErrRead);
        Diag("zqda_read: error reading file %s\n", node->member->Path().c_str());
    }
    return static_cast<long long>(done);
}

}  // namespace

}  // namespace zqda

using namespace zqda;

extern "C" {

ZQREADER_API long long zqda_read(int handle, int type_id, const char* name, size_t offset, size_t count, void* buffer) {
    return Guarded(-1LL, [&] { return ReadCore(handle, type_id, name, offset, count, buffer, true); });
}

ZQREADER_API long long zqda_lread(int handle, int type_id, const char* name, size_t offset, size_t count,
                                  void* buffer) {
    return Guarded(-1LL, [&] { return ReadCore(handle, type_id, name, offset, count, buffer, false); });
}

}  // extern "C"
