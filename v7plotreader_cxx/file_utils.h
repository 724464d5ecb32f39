#pragma once

// File-system and text helpers shared by the readers' family discovery and wide-path handling.
// wchar_t holds UTF-32 here; the "Utf16" names are the readers' historical names for the
// wide-to-UTF-8 conversion.

#include <cstddef>
#include <string>
#include <vector>

// The plain files of one directory whose names begin with a pattern, in byte order of their
// names. Nothing is listed until the first NextFile; Close starts the listing over.
class DirFileIterator {
public:
    DirFileIterator(const std::string& dir, const std::string& pattern);
    DirFileIterator(const std::wstring& wdir, const std::wstring& wpattern);

    // The next name (without the directory); false at the end, or when the directory cannot be
    // listed or holds no match (then the next call tries again).
    bool NextFile(std::string& name);
    bool NextFile(std::wstring& name);
    void Close();

private:
    bool Start();

    std::string dir_;
    std::string pattern_;
    std::wstring wdir_;
    std::wstring wpattern_;
    bool wide_;
    bool open_ = false;
    std::vector<std::string> names_;
    std::size_t next_ = 0;
};

// The process's current directory, whatever its length; empty when it cannot be obtained.
std::string GetCurrentDir();
std::wstring GetCurrentDirW();

// Length in bytes; -1 when the path cannot be examined.
long long GetFileLength(const std::string& path);
long long GetFileLength(const std::wstring& path);

// False for a path that does not exist or cannot be examined.
bool IsDirectory(const std::string& path);
bool IsDirectory(const std::wstring& path);

// UTF-8 form of the NUL-terminated src: answers its byte count (terminator not counted), or -1
// when src holds a value above U+10FFFF. With a null dst only counts; otherwise writes whole
// characters while they fit into dstCapacity, then a NUL when room is left.
long long Utf16ToUtf8(char* dst, const wchar_t* src, std::size_t dstCapacity);

// UTF-8 form of srcCount units of src (or of src up to and including its NUL when srcCount is
// (size_t)-1), NUL units included as NUL bytes. Answers the byte count; -1 when dst is given and
// the result exceeds dstCapacity (nothing written), or when src cannot be converted.
long long Utf16ToUtf8Counted(char* dst, std::size_t dstCapacity, const wchar_t* src, std::size_t srcCount);

// Converts the NUL-terminated text into a NUL-terminated UTF-8 text in *buf, a malloc'ed buffer
// of bufLen + 1 bytes, replaced (realloc) when its size does not fit the result. Answers the byte
// count, or -1 with *buf unchanged when the text cannot be converted or the buffer not obtained.
long long WideToUtf8Alloc(char** buf, std::size_t bufLen, const wchar_t* text);
