#include "v7plotreader_cxx/file_utils.h"

#include "platform/fs.h"
#include "platform/wide_path.h"

#include <cstdlib>
#include <cwchar>

DirFileIterator::DirFileIterator(const std::string& dir, const std::string& pattern)
    : dir_(dir), pattern_(pattern), wide_(false) {}

DirFileIterator::DirFileIterator(const std::wstring& wdir, const std::wstring& wpattern)
    : wdir_(wdir), wpattern_(wpattern), wide_(true) {}

bool DirFileIterator::Start() {
    if (wide_) {
        const auto dir = zqplatform::WideToUtf8(wdir_);
        const auto pattern = zqplatform::WideToUtf8(wpattern_);
        if (!dir || !pattern) return false;
        names_ = zqplatform::ListFilesWithPrefix(*dir, *pattern);
    } else {
        names_ = zqplatform::ListFilesWithPrefix(dir_, pattern_);
    }
    next_ = 0;
    open_ = !names_.empty();
    return open_;
}

bool DirFileIterator::NextFile(std::string& name) {
    if (!open_ && !Start()) return false;
    if (next_ >= names_.size()) return false;
    name = names_[next_++];
    return true;
}

bool DirFileIterator::NextFile(std::wstring& name) {
    std::string narrow;
    if (!NextFile(narrow)) return false;
    name = zqplatform::Utf8ToWide(narrow);
    return true;
}

void DirFileIterator::Close() {
    open_ = false;
    names_.clear();
    next_ = 0;
}

std::string GetCurrentDir() { return zqplatform::CurrentDirectory(); }

std::wstring GetCurrentDirW() { return zqplatform::Utf8ToWide(zqplatform::CurrentDirectory()); }

long long GetFileLength(const std::string& path) { return zqplatform::FileSize(path).value_or(-1); }

long long GetFileLength(const std::wstring& path) {
    const auto narrow = zqplatform::WideToUtf8(path);
    return narrow ? GetFileLength(*narrow) : -1;
}

bool IsDirectory(const std::string& path) { return zqplatform::IsDirectory(path); }

bool IsDirectory(const std::wstring& path) {
    const auto narrow = zqplatform::WideToUtf8(path);
    return narrow && zqplatform::IsDirectory(*narrow);
}

long long Utf16ToUtf8(char* dst, const wchar_t* src, std::size_t dstCapacity) {
    if (src == nullptr) return -1;
    std::size_t total = 0;
    std::size_t written = 0;
    for (const wchar_t* unit = src; *unit != 0; ++unit) {
        const std::size_t n = zqplatform::Utf8Length(*unit);
        if (n == 0) return -1;
        if (dst != nullptr && written + n <= dstCapacity) written += zqplatform::EncodeUtf8(*unit, dst + written);
        total += n;
    }
    if (dst != nullptr && written < dstCapacity) dst[written] = '\0';
    return static_cast<long long>(total);
}

long long Utf16ToUtf8Counted(char* dst, std::size_t dstCapacity, const wchar_t* src, std::size_t srcCount) {
    if (src == nullptr) return srcCount == 0 ? 0 : -1;
    const std::size_t units = srcCount == static_cast<std::size_t>(-1) ? std::wcslen(src) + 1 : srcCount;
    // A NUL unit becomes a NUL byte; every other unit its own encoding.
    std::size_t total = 0;
    for (std::size_t i = 0; i < units; ++i) {
        const std::size_t n = zqplatform::Utf8Length(src[i]);
        if (n == 0) return -1;
        total += n;
    }
    if (dst == nullptr) return static_cast<long long>(total);
    if (total > dstCapacity) return -1;
    std::size_t written = 0;
    for (std::size_t i = 0; i < units; ++i) written += zqplatform::EncodeUtf8(src[i], dst + written);
    return static_cast<long long>(written);
}

long long WideToUtf8Alloc(char** buf, std::size_t bufLen, const wchar_t* text) {
    if (buf == nullptr || text == nullptr) return -1;
    const std::size_t units = std::wcslen(text);
    const long long counted = Utf16ToUtf8Counted(nullptr, 0, text, units);
    if (counted < 0) return -1;
    const std::size_t n = static_cast<std::size_t>(counted);
    if (*buf == nullptr || bufLen != n) {
        char* grown = static_cast<char*>(std::realloc(*buf, n + 1));
        if (grown == nullptr) return -1;
        *buf = grown;
    }
    (*buf)[n] = '\0';
    Utf16ToUtf8Counted(*buf, n, text, units);
    return counted;
}
