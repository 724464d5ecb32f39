#include "v7zqdareader_cxx/zqda_family_finder.h"

#include <cctype>

#include <zqreader/exceptions.h>
#include <zqreader/zqda.h>

#include "platform/family_replace.h"
#include "platform/file_steps.h"
#include "v7zqdareader_cxx/archive_refusals.h"
#include "platform/fs.h"
#include "platform/wide_path.h"
#include "common/archive_helpers.h"
#include "zqda/zqda_format.h"
#include "zqda/zqda_read_internal.h"
#include "platform/path_split.h"
#include "common/file_kind.h"
#include "v7plotreader_cxx/plot_base.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "files not found;", then the file and what is wrong with it: the first of `files` that shows
// something (a folder, an empty file, another kind of file, ...), else the first of them with
// `otherwise`.
[[noreturn]] void NotFound(const std::vector<std::string>& files, const char* otherwise = "is not an archive file") {
    std::string text = "files not found;";
    for (const std::string& file : files) {
        const std::string wrong =
            zqreader::WhatIsWrong(file, zqreader::WantedKind::kArchive, zqreader::IsPlotDatabaseBase);
        if (!wrong.empty()) throw ZQDAWriterException(text + " \"" + file + "\" " + wrong + ";", 10);
    }
    if (!files.empty()) text += " \"" + files.front() + "\" " + otherwise + ";";
    throw ZQDAWriterException(text, 10);
}

}  // namespace

std::string ZQDAv7File::GetDirectory(const std::string& path) {
    const zqplatform::PathSplit split = zqplatform::SplitPath(path);
    if (!split.hasFolder) return ".";
    // The root keeps the separator the path names it with.
    return split.folder == "/" ? path.substr(0, 1) : split.folder;
}

std::string ZQDAv7File::GetBaseName(const std::string& path) {
    std::string name = zqplatform::SplitPath(path).name;
    const auto dot = name.find('.');
    if (dot != std::string::npos) return name.substr(0, dot);
    std::size_t digits = 0;
    for (std::size_t i = name.size(); i > 1 && IsDigit(name[i - 1]); --i) ++digits;
    if (digits == 4) name.resize(name.size() - 4);
    return name;
}

std::vector<std::string> ZQDAv7File::FindFiles(const std::string& path) {
    const std::string dir = GetDirectory(path);
    const std::string base = GetBaseName(path);
    std::vector<std::string> names;
    if (!zqplatform::IsDirectory(dir)) return names;
    // A member's path ("model.out%001") names the family of its base file.
    std::string own = zqplatform::SplitPath(path).name;
    const std::size_t pct = own.rfind('%');
    if (pct != std::string::npos && pct > 0 && zqda::IsFamilyMemberName(own, own.substr(0, pct)))
        own.resize(pct);
    for (std::string& name : zqplatform::ListFilesWithPrefix(dir, base))
        if (GetBaseName(name) == base && IsOwnMember(name, own)) names.push_back(std::move(name));
    return names;
}

bool ZQDAv7File::IsOwnMember(const std::string& name, const std::string& pathName) {
    if (zqda::IsFamilyMemberName(name, pathName)) return true;
    // A numbered name: its siblings of four other digits, each with its own members.
    const std::string base = GetBaseName(pathName);
    if (pathName.find('.') != std::string::npos || pathName.size() != base.size() + 4) return false;
    if (name.size() < pathName.size() || name.compare(0, base.size(), base) != 0) return false;
    for (std::size_t i = base.size(); i < pathName.size(); ++i)
        if (!IsDigit(name[i])) return false;
    return zqda::IsFamilyMemberName(name, name.substr(0, pathName.size()));
}

bool ZQDAv7File::IsExcluded(const std::string& name) {
    std::vector<std::string> pieces;
    SplitString(name, pieces, ".");
    std::string last = pieces.empty() ? std::string() : pieces.back();
    for (char& c : last)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return last == "k" || last == "quelbox" || last.compare(0, 6, "v7plot") == 0;
}

void ZQDAv7File::Open(const std::string& path) {
    // A replacement a dead writer left halfway is finished or undone; one a live writer has
    // stopped halfway is neither family, and is not read, nor one whose base another's may hold.
    std::string refusal;
    if (!zqplatform::RecoverReplacementOf(path, &refusal))
        throw ZQDAWriterException("\"" + path + "\" " +
                                      (refusal.empty() ? "is being replaced by another writer"
                                                       : "cannot be read: " + refusal) +
                                      ";",
                                  10);
    // Beside the path given, as every family kind lies; where a link stands there alone, the
    // family beside the file it leads to (zqplatform::PlaceFamily).
    const zqplatform::FamilyPlace place = zqplatform::PlaceFamily(
        GetDirectory(path), zqplatform::SplitPath(path).name, [](const std::string& directory, const std::string& name) {
            for (const std::string& found : FindFiles(zqplatform::JoinPath(directory, name)))
                if (found != name && !IsExcluded(found)) return true;
            return false;
        });
    const std::string where = place.throughLink ? place.Path() : path;
    std::vector<std::string> members;
    for (const std::string& name : FindFiles(where))
        if (!IsExcluded(name)) members.push_back(GetDirectory(where) + "/" + name);
    // A file found but left out by its name (a keyword input, a plot file) is said to be.
    if (members.empty()) NotFound({path}, "is named as a keyword input or a plot file, not an archive member");
    std::vector<const char*> paths;
    paths.reserve(members.size());
    for (const std::string& member : members) paths.push_back(member.c_str());
    const int handle = zqda_open_many(paths.data(), static_cast<int>(paths.size()));
    const auto refuse = [handle](const std::string& text) {
        if (handle >= 0) zqda_close(handle);
        throw ZQDAWriterException(text, 10);
    };
    // A member the archive could not take in may be one the user may not read: said, with its
    // name, rather than "files not found;" or an archive without what it holds. Asked only then.
    if (handle < 0 || zqda::LostAnyFile(handle)) {
        int err = 0;
        if (const std::string* member = zqplatform::FirstUnreadable(members, err))
            refuse("archive file \"" + *member + "\" cannot be opened because " +
                   zqplatform::OpenErrorReason(err, *member) + ";");
    }
    if (handle < 0) NotFound(members);
    // Every archive the writer makes holds its state count; another kind of archive (an ISPG
    // archive, a binout family) would answer every request with "do not exist the state".
    const zqarchive::KindRefusal wrong = zqarchive::WrongKind(handle, path, zqarchive::ArchiveKind::kConverted);
    if (!wrong.text.empty()) refuse(wrong.text);
    m_handle = handle;
}

ZQDAv7File::ZQDAv7File(const std::string& path) { Open(path); }

ZQDAv7File::ZQDAv7File(const std::wstring& path) {
    const auto utf8 = zqplatform::WideToUtf8(path);
    if (!utf8) throw ZQDAWriterException("files not found; the wide path holds a value above U+10FFFF;", 10);
    Open(*utf8);
}

ZQDAv7File::~ZQDAv7File() {
    if (m_handle >= 0) zqda_close(m_handle);
}
