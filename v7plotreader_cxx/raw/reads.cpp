// Positioned reads by state: a position in the data of a state is found in the state's run of
// members. Members stay open between requests in a small cache (see EnsureMemberOpen); a removed
// member is noticed when it is opened again or when a read of it comes back short; a failed read
// closes the state's members.

#include "v7plotreader_cxx/core/messages.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

#include <string>

namespace {

struct FileList {
    FamilyFile* first;
    int firstIndex;
    int count;
};

}  // namespace

// The state (mesh == false) or mesh (mesh == true) file list of a state, clipped to the table.
static FileList ListOf(const V7plotReaderImpRaw& r, int ist, bool mesh) {
    const StateEntry& e = r.stateRecords.entry(static_cast<size_t>(ist));
    int index = e.firstFile;
    int count = e.numFiles;
    if (mesh) {
        const StateRecord& m = r.stateRecords.meshes[static_cast<size_t>(e.mesh)].record;
        index = m.meshFileIndex;
        count = m.meshNumFiles;
    }
    if (index < 0 || index >= r.numFamilyFiles) throw V7plotException("ist exceeds range!", 3);
    if (count < 1) count = 1;
    if (index + count > r.numFamilyFiles) count = r.numFamilyFiles - index;
    return {const_cast<FamilyFile*>(&r.familyFiles[index]), index, count};
}

// A state whose time word the scan found damaged keeps its number; its data is refused.
static void RefuseDamagedState(const V7plotReaderImpRaw& r, int ist, bool mesh) {
    if (!mesh && r.stateRecords.entry(static_cast<size_t>(ist)).damaged)
        throw V7plotException("the time word of state #" + std::to_string(ist + 1) + " is damaged!", 6);
}

int V7plotReaderImpRaw::SeekInList(int ist, int64_t position, const char* callerName, bool mesh, bool moveDescriptor) {
    CheckUsable();
    if (ist < 0 || ist >= static_cast<int>(stateRecords.size())) throw V7plotException("ist exceeds range!", 3);
    RefuseDamagedState(*this, ist, mesh);
    FileList list = ListOf(*this, ist, mesh);
    if (list.first[0].fd <= 0) ReopenStateFiles(ist, mesh ? 1 : 0);
    StateEntry& rec = stateRecords.entry(static_cast<size_t>(ist));
    int k = 0;
    int64_t pos = position;
    while (pos >= 0 && k < list.count && pos >= list.first[k].layoutBytes) {
        pos -= list.first[k].layoutBytes;
        ++k;
    }
    if (pos < 0 || k >= list.count) {
        // Printed whole: cut to 32 bits, a position gigabytes past the end (a damaged count) read
        // as a negative number.
        zqreader::Say("Attempt to read at position %lld, beyond current file for state #%d called by: %s\n",
                      static_cast<long long>(pos * Words().wordFactor), ist + 1, callerName ? callerName : "");
        CloseStateFiles(ist, mesh ? 1 : 0);
        throw V7plotException("Attempt to read beyond the files of the state", 4);
    }
    rec.currentFile = static_cast<int16_t>(k);
    const int fd = EnsureMemberOpen(list.firstIndex + k);
    if (moveDescriptor) SeekFile(fd, pos * Words().wordFactor, 0);
    currentFd = fd;
    return fd;
}

// Reads at `position` (members are read with positioned reads, so a descriptor another read moved
// in between does not matter).
long long V7plotReaderImpRaw::ReadInList(int ist, int64_t position, void* buf, long long bytes, const char* arrayName,
                                         bool mesh) {
    CheckUsable();
    if (ist < 0 || ist >= static_cast<int>(stateRecords.size())) throw V7plotException("ist exceeds range!", 3);
    RefuseDamagedState(*this, ist, mesh);
    if (bytes <= 0) return 0;
    FileList list = ListOf(*this, ist, mesh);
    StateEntry& rec = stateRecords.entry(static_cast<size_t>(ist));
    if (list.first[0].fd <= 0) ReopenStateFiles(ist, mesh ? 1 : 0);
    int k = 0;
    int64_t pos = position;
    while (pos >= 0 && k < list.count && pos >= list.first[k].layoutBytes) {
        pos -= list.first[k].layoutBytes;
        ++k;
    }
    const auto shortRead = [&](int64_t got) {
        zqreader::Say(
            " Error in reading %s array!\n"
            " Only %ld bytes read out of %ld bytes requested\n"
            " for state %d\n"
            " Files may not have been closed properly!\n",
            arrayName ? arrayName : "", static_cast<long>(static_cast<int32_t>(got)),
            static_cast<long>(static_cast<int32_t>(bytes)), ist + 1);
        CloseStateFiles(ist, mesh ? 1 : 0);
        throw V7plotException(std::string("Short read of the ") + (arrayName ? arrayName : "") + " array", 4);
    };
    // The members' lengths are known: a read they cannot hold is refused before a byte of it lands
    // in the caller's buffer.
    // (Words read whole, unconverted, take wordFactor bytes of the answer per layout byte.)
    const int64_t per = wordMode.Converts() ? 1 : Words().wordFactor;
    int64_t held = pos >= 0 && k < list.count ? list.first[k].layoutBytes - pos : 0;
    for (int j = k + 1; j < list.count && held * per < bytes; ++j) held += list.first[j].layoutBytes;
    if (held * per < bytes) shortRead(held * per);
    auto* out = static_cast<char*>(buf);
    int64_t got = 0;
    for (;;) {
        if (pos < 0 || k >= list.count) shortRead(got);
        rec.currentFile = static_cast<int16_t>(k);
        const int fd = EnsureMemberOpen(list.firstIndex + k);
        currentFd = fd;
        // A word cut by the end of a member is read again whole from the next one.
        const int64_t at = got & ~int64_t(3);
        int64_t more = ReadWords(fd, out + at, bytes - at, pos * Words().wordFactor);
        auto cutShort = [&] { return more < bytes - at && pos + (more > 0 ? more : 0) < list.first[k].layoutBytes; };
        if (cutShort()) {
            // Short of the member's known length: removed or cut since it was opened.
            const int again = ReopenIfRemoved(list.firstIndex + k);
            if (again > 0) {
                currentFd = again;
                more = ReadWords(again, out + at, bytes - at, pos * Words().wordFactor);
            }
        }
        got = at + (more > 0 ? more : 0);
        if (got >= bytes) break;
        // The rest of the request is not at the start of the next member when this one ended early.
        k = cutShort() ? list.count : k + 1;
        pos = 0;
    }
    return got;
}

long long V7plotReaderImpRaw::ReadAt(int ist, long long position, void* buf, long long bytes, const char* callerName,
                                     const char* arrayName, bool mesh) {
    SeekInList(ist, position, callerName, mesh, false);
    return ReadInList(ist, position, buf, bytes, arrayName, mesh);
}

int64_t V7plotReaderImpRaw::BytesInMember(int ist, int64_t position, bool mesh) {
    if (isClosed || familyFiles.empty() || ist < 0 || ist >= static_cast<int>(stateRecords.size()) || position < 0)
        return 0;
    FileList list = ListOf(*this, ist, mesh);
    for (int k = 0; k < list.count; ++k) {
        if (position < list.first[k].layoutBytes) return list.first[k].layoutBytes - position;
        position -= list.first[k].layoutBytes;
    }
    return 0;
}

// The seek-then-read pair of the reader interface carries its position from one call to the next
// in the reader: the pair's cursor, which nothing else reads or moves.
int V7plotReaderImpRaw::MySpecialSeek(int ist, long long position, const char* callerName) {
    readPosition = position;
    return SeekInList(ist, position, callerName, false);
}

// The descriptor these two take is not needed: the member is found from the last seek's position.
long long V7plotReaderImpRaw::MySpecialRead(int ist, int, void* buf, long long bytes, const char* arrayName) {
    return ReadAtCursor(ist, buf, bytes, arrayName, false);
}

int V7plotReaderImpRaw::MyInitialSeek(int ist, long long position, const char* callerName) {
    readPosition = position;
    return SeekInList(ist, position, callerName, true);
}

long long V7plotReaderImpRaw::MyInitialRead(int ist, int, void* buf, long long bytes, const char* arrayName) {
    return ReadAtCursor(ist, buf, bytes, arrayName, true);
}

long long V7plotReaderImpRaw::ReadAtCursor(int ist, void* buf, long long bytes, const char* arrayName, bool mesh) {
    const int64_t at = readPosition;
    const long long got = ReadInList(ist, at, buf, bytes, arrayName, mesh);
    if (bytes > 0) readPosition = at + bytes;
    return got;
}

void V7plotReaderImpRaw::CloseStateFiles(int state, int mesh) {
    if (familyFiles.empty() || keepFilesOpen) return;
    if (state < 0) {
        CloseAllMembers();
        return;
    }
    if (state >= static_cast<int>(stateRecords.size())) return;
    FileList list = ListOf(*this, state, mesh != 0);
    for (int k = 0; k < list.count; ++k) {
        if (list.first[k].fd > 0) {
            CloseFile(list.first[k].fd);
            list.first[k].fd = 0;
        }
        for (size_t i = 0; i < openMembers.size(); ++i) {
            if (openMembers[i] == list.firstIndex + k) {
                openMembers.erase(openMembers.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
}

void V7plotReaderImpRaw::ReopenStateFiles(int state, int mesh) {
    CheckUsable();
    if (state < 0 || state >= static_cast<int>(stateRecords.size())) throw V7plotException("ist exceeds range!", 3);
    FileList list = ListOf(*this, state, mesh != 0);
    for (int k = 0; k < list.count; ++k) {
        if (list.first[k].fd > 0) continue;
        try {
            EnsureMemberOpen(list.firstIndex + k);
        } catch (const V7plotException&) {
            throw V7plotException(MemberPath(list.first[k]) + " is missing!", 4);
        }
    }
}

int64_t V7plotReaderImpRaw::MeshFileBytes(int ist) const {
    if (ist < 0 || ist >= static_cast<int>(stateRecords.size())) return 0;
    const FileList list = ListOf(*this, ist, true);
    int64_t bytes = 0;
    for (int k = 0; k < list.count; ++k) bytes += list.first[k].layoutBytes;
    return bytes;
}
