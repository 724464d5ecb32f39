#pragma once

// File-system helpers shared by the readers' family discovery, in narrow and wide forms. A wide
// path is converted to UTF-8 by zqplatform::WideToUtf8 (platform/wide_path.h).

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
