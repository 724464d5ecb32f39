// Opening a family and closing it.

#include <zqreader/exceptions.h>
#include <zqreader/zqda.h>

#include "binout/binout_reader_imp.h"
#include "binout/family_files.h"
#include "platform/fs.h"
#include "zqda/zqda_read_internal.h"

BinoutException::~BinoutException() = default;

BinoutReaderImp::BinoutReaderImp(const std::string& path) {
    m_path = zqbinout::AbsoluteDatabasePath(path);
    // A FIFO would block the open for ever, a device never end: refused before anything opens it.
    if (zqplatform::ExistsButNotRegular(m_path)) throw BinoutException("File Open Failure!");
    zqbinout::FamilyFiles family = zqbinout::FindFamilyFiles(m_path);
    m_members = std::move(family.members);
    if (m_members.empty()) throw BinoutException("Filename Not Found!");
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
                                  zqplatform::OpenErrorReason(err));
        }
    }
    if (handle < 0) throw BinoutException("File Open Failure!");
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
