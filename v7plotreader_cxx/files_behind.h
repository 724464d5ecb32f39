#pragma once

// What the files behind a reader can hold. A count read from a damaged file can ask for room of
// many gigabytes; room that the files could never fill is refused before anything is allocated.

#include <zqreader/datatypes.h>

#include <atomic>
#include <memory>
#include <string>

namespace zqreader {

// The most bytes deflate packs into one stored byte: what a compressed HDF5 file can hold.
constexpr long long kDeflateLimit = 1032;

class FilesBehind {
public:
    // Nothing known (a reader made without a path): no room is refused.
    FilesBehind() = default;
    // `path` as the reader was opened; `code` the reader's code for data its files do not hold;
    // `expansion` the most answer bytes one stored byte can give.
    FilesBehind(const std::string& path, int code, long long expansion);

    // Refuses (the reader's code, the text shown as the message level allows) room of `records`
    // records of `recordBytes` that the files cannot fill.
    void CheckRoom(V7P_DataType type, long long records, long long recordBytes, int level) const;

    // Bytes of the files, counted now.
    long long Count() const;
    // The path as the reader was opened.
    const std::string& Path() const { return path_; }

private:
    // Whether `storedBytes` bytes of files, each expanding to at most `expansion_` answer bytes,
    // can fill `records` records of `recordBytes`.
    bool CanFill(long long storedBytes, long long records, long long recordBytes) const;

    std::string path_;
    std::string dir_;
    std::string prefix_;
    int code_ = 0;
    long long expansion_ = 0;
    // The last count; shared by copies of the reader, counted again only when room exceeds it
    // (a family still being written grows).
    std::shared_ptr<std::atomic<long long>> counted_;
};

}  // namespace zqreader
