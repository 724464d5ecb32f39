// Low-level access to the members of a family: opens with the library's open errors, reads through
// the platform's checked reads with one retry, and the conversion of stored words into the working
// 4-byte form.

#include "v7plotreader_cxx/raw/family.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/raw/word_format.h"

#include "platform/fs.h"
#include "platform/read_at.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr uint64_t kBounceChunk = 5120000ull;
constexpr size_t kBounceSize = 5120128;
constexpr int64_t kSwapPiece = 1 << 20;  // a multiple of 4: pieces start on whole words

std::string Format(const char* pattern, const std::string& path) {
    std::vector<char> buf(std::strlen(pattern) + path.size() + 1);
    std::snprintf(buf.data(), buf.size(), pattern, path.c_str());
    return buf.data();
}

}  // namespace

std::string v7raw::OpenFailureText(const std::string& path, int err) {
    return "V7plotReader encounters an error when open " + path + " because " + zqplatform::OpenErrorReason(err, path) +
           "\n";
}

void v7raw::RefuseNotRegularFile(const std::string& path) {
    throw V7plotException(
        Format("V7plotReader encounters an error when open %s because it is not a regular file\n", path), 4);
}

int V7plotReaderImpRaw::OpenFile(const std::string& path, int flags) {
    int mode;
    switch (flags) {
    case 1: mode = O_RDONLY; break;
    case 2: mode = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 3: mode = O_RDWR | O_CREAT; break;
    default: return -1;
    }
    // Opening a FIFO for reading waits for a writer, and a device may never end: such a path is
    // refused before it is opened. A folder is no regular file either, and is refused alike.
    if (flags == 1 && zqplatform::ExistsButNotRegular(path)) v7raw::RefuseNotRegularFile(path);
    int fd;
    do {
        fd = ::open(path.c_str(), mode | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
    switch (errno) {
    case ENOENT:
        throw V7plotException(
            Format("V7plotReader encounters an error when open %s because the path is not found\n", path), 7);
    case EACCES:
        // Reading is what is refused: the file need not be read-only at all.
        if (flags == 1) throw V7plotException(v7raw::OpenFailureText(path, EACCES), 4);
        [[fallthrough]];
    case EROFS:
        throw V7plotException(
            Format("V7plotReader encounters an error when open %s because the file is read-only\n", path), 4);
    case EMFILE:
    case ENFILE:
        throw V7plotException(Format("V7plotReader encounters an error when open %s because the file handles in the "
                                     "system has been exhausted\n",
                                     path),
                              4);
    default: return -1;
    }
}

void V7plotReaderImpRaw::CloseFile(int fd) {
    if (fd > 0) ::close(fd);
}

int64_t V7plotReaderImpRaw::SeekFile(int fd, int64_t offset, int origin) {
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    return ::lseek(fd, static_cast<off_t>(offset), whence);
}

int64_t V7plotReaderImpRaw::ReadBytes(int fd, void* buffer, uint64_t bytes, int64_t fileOffset) {
    // From the descriptor's position (fileOffset < 0), or from fileOffset on, `done` bytes read.
    const auto read = [&](void* to, uint64_t want, uint64_t done, int* error) -> uint64_t {
        if (fileOffset < 0) return zqplatform::ReadOn(fd, to, want, error);
        return zqplatform::ReadAt(fd, to, want, fileOffset + static_cast<int64_t>(done), error);
    };
    auto* out = static_cast<char*>(buffer);
    int error = 0;
    uint64_t done = read(out, bytes, 0, &error);
    if (done == bytes || error == 0) return static_cast<int64_t>(done);
    // A read that failed is tried once more through this reader's bounce buffer, resuming where it
    // stopped (the position, or the offset, has advanced by exactly what was delivered).
    if (bounceBuffer.empty()) bounceBuffer.resize(kBounceSize);
    while (done < bytes) {
        const uint64_t want = std::min(kBounceChunk, bytes - done);
        const uint64_t got = read(bounceBuffer.data(), want, done, &error);
        std::memcpy(out + done, bounceBuffer.data(), static_cast<size_t>(got));
        done += got;
        if (got < want) break;
    }
    return static_cast<int64_t>(done);
}

int64_t V7plotReaderImpRaw::ReadWords(int fd, void* out, int64_t bytes, int64_t fileOffset) {
    if (bytes <= 0) return 0;
    if (!wordMode.Converts()) return ReadBytes(fd, out, static_cast<uint64_t>(bytes), fileOffset);
    const FamilyWords& words = Words();
    if (words.wordKind == 0) {
        // Swapped in place piece by piece, each piece while it is still in cache.
        auto* dst = static_cast<char*>(out);
        int64_t got = 0;
        while (got < bytes) {
            const int64_t p = std::min<int64_t>(kSwapPiece, bytes - got);
            const int64_t n =
                ReadBytes(fd, dst + got, static_cast<uint64_t>(p), fileOffset < 0 ? -1 : fileOffset + got);
            v7raw::SwapBytes4(dst + got, (n > 0 ? n : 0) / 4);
            got += n > 0 ? n : 0;
            if (n < p) break;
        }
        return got;
    }
    if (convBuffer.empty()) convBuffer.resize(2 * static_cast<size_t>(convCapacity));
    auto* dst = static_cast<char*>(out);
    int64_t delivered = 0;
    while (delivered < bytes) {
        int64_t p = std::min<int64_t>(convCapacity, bytes - delivered);
        int64_t got = ReadBytes(fd, convBuffer.data(), static_cast<uint64_t>(2 * p),
                                fileOffset < 0 ? -1 : fileOffset + 2 * delivered);
        const int64_t n = std::min(got / 8, p / 4);
        v7raw::NarrowWords8(convBuffer.data(), dst + delivered, n, words.byteSwap, words.wordOrder, words.wordKind);
        delivered += got / 2;
        if (got < 2 * p) break;
    }
    return delivered;
}
