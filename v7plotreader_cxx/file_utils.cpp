/*
 * Lists the files of one directory that share a name prefix, and answers questions about the
 * current directory, file lengths and directories, in UTF-8 and wide forms. Start takes a snapshot
 * of the names and NextFile hands them out by index, so a file that appears later stays unseen
 * until Close. Wide input is converted to UTF-8 and then takes the narrow path; input that cannot
 * be converted gives false or -1.
 */
#include "v7plotreader_cxx/file_utils.h"

#include "platform/fs.h"
#include "platform/wide_path.h"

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
    // open_ stays true at the end of the list, so further calls answer false without listing again
    // until Close.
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
