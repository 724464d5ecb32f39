#include "common/file_kind.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/fs.h"
#include "platform/read_at.h"
#include "zqda/zqda_format.h"

namespace zqreader {

namespace {

const unsigned char kHdf5Signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};

std::string CannotOpen(int err, const std::string& path) {
    return "cannot be opened because " + zqplatform::OpenErrorReason(err, path);
}

std::string NotRegular(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    return "is not a regular file";
}

unsigned long long LittleEndian(const unsigned char* p, int bytes) {
    unsigned long long v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Where the HDF5 signature is: at 0, or after a user block of 512, 1024, 2048, ... bytes, as the
// HDF5 library looks for it. -1 when it is nowhere.
long long Hdf5SignatureAt(int fd, long long size) {
    for (long long at = 0; at + 8 <= size; at = at == 0 ? 512 : at * 2) {
        unsigned char sig[8];
        if (zqplatform::ReadAt(fd, sig, 8, at) == 8 && std::memcmp(sig, kHdf5Signature, 8) == 0) return at;
    }
    return -1;
}

// An HDF5 file shorter than its superblock says it is (the superblock's end-of-file address,
// after its base address); empty when the superblock cannot tell or the file is as long.
std::string Hdf5CutText(int fd, long long size, long long signatureAt) {
    const std::string bytes = "is cut short: " + std::to_string(size) + " bytes";
    unsigned char sb[96] = {};
    const std::size_t got = zqplatform::ReadAt(fd, sb, sizeof sb, signatureAt);
    const std::string tooShort = bytes + ", too few for its superblock";
    if (got < 9) return tooShort;
    const int version = sb[8];
    std::size_t offsetSize, baseAt, eofAt;
    if (version == 0 || version == 1) {
        if (got < 14) return tooShort;
        offsetSize = sb[13];
        baseAt = version == 0 ? 24 : 28;
        eofAt = baseAt + 2 * offsetSize;
    } else if (version == 2 || version == 3) {
        if (got < 10) return tooShort;
        offsetSize = sb[9];
        baseAt = 12;
        eofAt = baseAt + 2 * offsetSize;
    } else {
        return std::string();
    }
    if (offsetSize != 2 && offsetSize != 4 && offsetSize != 8) return std::string();
    if (got < eofAt + offsetSize) return tooShort;
    const unsigned long long base = LittleEndian(sb + baseAt, static_cast<int>(offsetSize));
    const unsigned long long eof = LittleEndian(sb + eofAt, static_cast<int>(offsetSize));
    const unsigned long long end = base + eof;  // the end-of-file address is relative to the base
    if (end < base || end <= static_cast<unsigned long long>(size)) return std::string();
    return bytes + " of the " + std::to_string(end) + " its superblock names";
}

// Whether a file of the writer's layout, `size` bytes long, ends before the symbol table its
// header points at: a member cut after its table was written. A pointer of 0 (a member whose
// writer never wrote its table) says nothing.
bool ArchiveTableCut(int fd, long long size) {
    unsigned char link[8];
    if (zqplatform::ReadAt(fd, link, sizeof link, static_cast<long long>(zqda::kFirstLinkPosition)) != sizeof link)
        return true;
    const unsigned long long at = LittleEndian(link, 8);
    return at != 0 && (at >= static_cast<unsigned long long>(size) ||
                       static_cast<unsigned long long>(size) - at < zqda::kEndSymbolTableSize);
}

}  // namespace

std::string PathStateText(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return CannotOpen(errno, path);
    if (!S_ISREG(info.st_mode)) return NotRegular(info.st_mode);
    if (const int err = zqplatform::OpenForReadingError(path)) return CannotOpen(err, path);
    if (info.st_size == 0) return "is empty";
    return std::string();
}

std::string ContentText(const std::string& path, WantedKind wanted, PlotBaseTest plotBase) {
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::string();
    struct stat info;
    // The path may have changed since it was looked at: only a regular file is read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return std::string();
    }
    const long long size = static_cast<long long>(info.st_size);
    std::string text;
    unsigned char head[zqda::kHeaderSize] = {};
    const std::size_t got = zqplatform::ReadAt(fd, head, sizeof head, 0);
    // A file of the writer's layout shows its header from its first byte; a member cut inside
    // it, or before the records every member begins with, shows as much of it as it kept.
    const bool archiveHead = got > 0 && std::memcmp(head, zqda::kWriterHeader, got) == 0;
    const long long hdf5At = Hdf5SignatureAt(fd, size);
    if (hdf5At >= 0) {
        text = wanted == WantedKind::kHdf5 ? Hdf5CutText(fd, size, hdf5At) : "is an HDF5 file";
    } else if (archiveHead) {
        if (wanted == WantedKind::kHdf5)
            text = "is an archive file";
        else if (static_cast<unsigned long long>(size) < zqda::kNewMemberSize || ArchiveTableCut(fd, size))
            text = "is cut short: " + std::to_string(size) + " bytes";
    }
    close(fd);
    if (text.empty() && hdf5At < 0 && !archiveHead && plotBase != nullptr && plotBase(path))
        text = "is a plot database base";
    return text;
}

std::string WhatIsWrong(const std::string& path, WantedKind wanted, PlotBaseTest plotBase) {
    const std::string state = PathStateText(path);
    return state.empty() ? ContentText(path, wanted, plotBase) : state;
}

}  // namespace zqreader
