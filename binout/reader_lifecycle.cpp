// Opening a family and closing it.

#include <zqreader/exceptions.h>
#include <zqreader/zqda.h>

#include "binout/binout_reader_imp.h"
#include "binout/family_files.h"
#include "common/file_kind.h"
#include "platform/fs.h"
#include "zqda/zqda_read_internal.h"

BinoutException::~BinoutException() = default;

namespace {

// The refusal's own words, then the file and what is wrong with it ("File Open Failure! <path> is a folder").
[[noreturn]] void Refuse(const char* text, const std::string& file, const std::string& wrong) {
    throw BinoutException(wrong.empty() ? std::string(text) : std::string(text) + " " + file + " " + wrong);
}

}  // namespace

BinoutReaderImp::BinoutReaderImp(const std::string& path) {
    m_path = zqbinout::AbsoluteDatabasePath(path);
    // A FIFO would block the open for ever, a device never end: refused before anything opens it.
    if (zqplatform::ExistsButNotRegular(m_path)) Refuse("File Open Failure!", m_path, zqreader::PathStateText(m_path));
    zqbinout::FamilyFiles family = zqbinout::FindFamilyFiles(m_path);
    m_members = std::move(family.members);
    if (m_members.empty()) Refuse("Filename Not Found!", m_path, zqreader::PathStateText(m_path));
    std::vector<const char*> names;
    names.reserve(m_members.size());
    for (const std::string& m : m_members) names.push_back(m.c_str());
    if (names.size() > static_cast<std::size_t>(INT32_MAX)) throw BinoutException("File Open Failure!");
    const int handle = zqda_open_many(names.data(), static_cast<int>(names.size()));
    // A file the archive could not take in may be one the user may not read: said, with its name,
    // rather than opened without what it holds. Asked only then, so a sound open costs nothing more.
    if (handle < 0 || zqda::LostAnyFile(handle)) {
        int err = 0;
        if (const std::string* file = zqplatform::FirstUnreadable(family.files, err)) {
            if (handle >= 0) zqda_close(handle);
            throw BinoutException("File Open Failure! " + *file + " cannot be opened because " +
                                  zqplatform::OpenErrorReason(err, *file));
        }
    }
    if (handle < 0) {
        // No file of the family is an archive: the first that shows why (empty, another kind, cut short).
        for (const std::string& file : family.files) {
            const std::string wrong = zqreader::WhatIsWrong(file, zqreader::WantedKind::kArchive);
            if (!wrong.empty()) Refuse("File Open Failure!", file, wrong);
        }
        Refuse("File Open Failure!", m_members.front(), "is not a binout file");
    }
    m_archive.Attach(handle, family.bytes);
    m_archive.Cd("/");
}

BinoutReaderImp::~BinoutReaderImp() { Close(); }

void BinoutReaderImp::Close() {
    if (m_closed) return;
    m_archive.Close();
    m_readBuffer.Release();
    m_closed = true;
}
