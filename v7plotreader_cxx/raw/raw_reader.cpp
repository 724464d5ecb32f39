// Construction, closing and the file family of the raw reader.

#include "v7plotreader_cxx/raw/checked_int.h"
#include "v7plotreader_cxx/raw/family.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/raw/word_format.h"

#include "platform/fs.h"
#include "platform/wide_path.h"

#include <cstring>

#include <sys/stat.h>

using namespace v7raw;

V7plotReaderImpRaw::V7plotReaderImpRaw(const std::string& path, const v7raw::ItemSource& items) : items_(&items) {
    pathName = path;
    Construct();
}

V7plotReaderImpRaw::V7plotReaderImpRaw(const std::wstring& path, const v7raw::ItemSource& items) : items_(&items) {
    pathNameW = path;
    std::optional<std::string> narrow = zqplatform::WideToUtf8(path);
    if (!narrow)
        throw V7plotException(
            "V7plotReader encounters an error when open the wide path because the path is not found\n", 7);
    pathName = *narrow;
    Construct();
}

V7plotReaderImpRaw::~V7plotReaderImpRaw() {
    if (!isClosed) CloseAllMembers();
}

void V7plotReaderImpRaw::Construct() {
    // No name at all would be placed in the current folder and refused as that folder.
    if (pathName.empty())
        throw V7plotException("V7plotReader encounters an error when open the family because no path was given\n", 4);
    BuildVarNameTables();
    std::memset(&controlBlock, 0, sizeof controlBlock);

    // Member names are built from an absolute path, so a later change of the current directory
    // does not change which files are read.
    std::string directory, baseName;
    PlaceFamilyPath(pathName, directory, baseName);
    pathName = directory == "/" ? "/" + baseName : directory + "/" + baseName;

    try {
        if (DetectFormat(pathName, wordMode.words_) < 0) ThrowMalformed();
        if (!OpenFamily(pathName)) throw V7plotException(pathName + " is missing!", 4);
        currentFd = 0;
        ScanFamily();
        if (controlBlock[cw::CFD_FLAGS_1] == cw::MULTISOLVER_MARKER)
            CalculateMSStatePointerNewFormat(*this, controlBlock[cw::CFD_FLAGS_2]);
        SetKeepFilesOpen(0);
        FillSummaryCounters();
    } catch (...) {
        CloseAllMembers();
        throw;
    }
}

void V7plotReaderImpRaw::BuildVarNameTables() {
    InterfaceVarNames = {"interface pressure      ", "interface shear stress  ", "r-interface shear stress",
                         "s-interface shear stress", "n1 x-interface force    ", "n1 y-interface force    ",
                         "n1 z-interface force    ", "n2 x-interface force    ", "n2 y-interface force    ",
                         "n2 z-interface force    ", "n3 x-interface force    ", "n3 y-interface force    ",
                         "n3 z-interface force    ", "n4 x-interface force    ", "n4 y-interface force    ",
                         "n4 z-interface force    ", "n1 contact gap          ", "n2 contact gap          ",
                         "n3 contact gap          ", "n4 contact gap          ", "surface energy density  "};
    BlastVarNames = {"effective pressure      ", "wave index              ", "incident pressure       ",
                     "mass density of air     ", "x-velocity of blast wind", "y-velocity of blast wind",
                     "z-velocity of blast wind"};
    FsiVarNames = {"normal interface pressure  ", "x-force                    ", "y-force                    ",
                   "z-force                    ", "relative interface velocity", "x-interface velocity       ",
                   "y-interface velocity       ", "z-interface velocity       "};
}

int V7plotReaderImpRaw::OpenFamily(const std::string& path) {
    std::string directory, baseName;
    SplitFamilyPath(path, directory, baseName);
    std::vector<std::string> suffixes;
    std::string notRegular;
    int n = ListFamilyMembers(directory, baseName, suffixes, &notRegular);
    // A member that cannot be read as a file would end the family early, as if it held no more
    // states: refused, named, whatever else the family holds.
    if (!notRegular.empty()) RefuseNotRegularFile(directory + "/" + notRegular);
    if (n <= 0) return 0;
    familyCapacity = n + std::max(n / 5, 10);
    familyFiles.assign(static_cast<size_t>(familyCapacity), FamilyFile{});
    const bool wide = !pathNameW.empty();
    int filled = 0;
    bool dropped = false;
    for (const std::string& suffix : suffixes) {
        std::optional<long long> size = zqplatform::FileSize(path + suffix);
        int64_t layout = size ? *size / Words().wordFactor : 0;
        if (layout <= 0) {
            dropped = filled > 0;
            continue;
        }
        FamilyFile& f = familyFiles[filled++];
        f.afterEmpty = dropped ? 1 : 0;
        dropped = false;
        f.fd = 0;  // opened when first read; a family may have more members than open files allowed
        f.layoutBytes = layout;
        f.endsInWord = *size % (4 * Words().wordFactor) != 0 ? 1 : 0;
        std::strncpy(f.suffix, suffix.c_str(), sizeof f.suffix - 1);
        for (size_t i = 0; i < suffix.size() && i < 7; ++i) f.suffixW[i] = static_cast<unsigned char>(suffix[i]);
        f.isWide = wide ? 1 : 0;
        f.isAdaptiveMember = IsAdaptiveSuffix(suffix) ? 1 : 0;
        if (f.isAdaptiveMember) isAdaptive = 1;
    }
    numFamilyFiles = filled;
    if (filled == 0) return 0;
    SetKeepFilesOpen(1);
    return 1;
}

std::string V7plotReaderImpRaw::MemberPath(const FamilyFile& f) const { return pathName + f.suffix; }

int V7plotReaderImpRaw::EnsureMemberOpen(int index) {
    FamilyFile& f = familyFiles[index];
    if (f.fd > 0) {
        if (!keepFilesOpen) RememberOpenMember(index);
        return f.fd;
    }
    // Make room first, so the cache never holds more than its bound.
    if (!keepFilesOpen && static_cast<int>(openMembers.size()) >= kOpenMemberLimit) {
        const int oldest = openMembers.front();
        openMembers.erase(openMembers.begin());
        if (familyFiles[oldest].fd > 0) CloseFile(familyFiles[oldest].fd);
        familyFiles[oldest].fd = 0;
    }
    int fd = OpenFile(MemberPath(f), 1);
    if (fd <= 0) {
        if (fd == 0) CloseFile(fd);
        throw V7plotException(MemberPath(f) + " is missing!", 4);
    }
    f.fd = fd;
    if (!keepFilesOpen) RememberOpenMember(index);
    return fd;
}

void V7plotReaderImpRaw::RememberOpenMember(int index) {
    if (!openMembers.empty() && openMembers.back() == index) return;
    for (size_t i = 0; i < openMembers.size(); ++i) {
        if (openMembers[i] == index) {
            openMembers.erase(openMembers.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    openMembers.push_back(index);
}

int V7plotReaderImpRaw::ReopenIfRemoved(int index) {
    FamilyFile& f = familyFiles[index];
    // A kept descriptor goes on reading a member removed since it was opened. A read that comes
    // back short asks here: such a member is reopened by name, which fails as it would without
    // the cache. Checking on every request instead would cost a system call each.
    struct stat st;
    if (f.fd > 0 && ::fstat(f.fd, &st) == 0 && st.st_nlink > 0) return 0;
    if (f.fd > 0) CloseFile(f.fd);
    f.fd = 0;
    try {
        return EnsureMemberOpen(index);
    } catch (const V7plotException&) {
        throw V7plotException(MemberPath(f) + " is missing!", 4);
    }
}

void V7plotReaderImpRaw::CloseAllMembers() {
    for (int i = 0; i < numFamilyFiles && i < static_cast<int>(familyFiles.size()); ++i) {
        if (familyFiles[i].fd > 0) CloseFile(familyFiles[i].fd);
        familyFiles[i].fd = 0;
    }
    openMembers.clear();
}

void V7plotReaderImpRaw::ReleaseReadCaches() {
    std::vector<char>().swap(pieceBuffer);
    pieceReads = 0;
    std::vector<char>().swap(initialCoords);
    initialCoordsState = -1;
    initialCoordsWidth = 0;
    rigidShells = RigidShells();
    rigidLayout = RigidLayout();
    userHeader = UserHeader();
    for (ClassIds& kept : classIds) kept = ClassIds();
    deletionCopy = DeletionCopy();
}

void V7plotReaderImpRaw::SetKeepFilesOpen(int keep) {
    keepFilesOpen = keep;
    if (keep == 0) CloseAllMembers();
}

void V7plotReaderImpRaw::Close() {
    if (isClosed) return;
    CloseAllMembers();
    ReleaseReadCaches();
    familyFiles.clear();
    familyFiles.shrink_to_fit();
    numFamilyFiles = 0;
    isClosed = 1;
}

void V7plotReaderImpRaw::CheckUsable() const {
    if (isClosed || familyFiles.empty()) throw V7plotException("V7plotReader has been closed!", 4);
}
