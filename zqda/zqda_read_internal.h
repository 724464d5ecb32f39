#pragma once
// Operations shared by the reading side's source files.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "zqda/zqda_chain.h"
#include "zqda/zqda_model.h"
#include "platform/family_replace.h"

namespace zqda {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens a member file for reading and checks its header. Null when it cannot be opened or the
// header is refused.
UniqueFile OpenMemberFile(const std::string& path, const char* mode, MemberLayout* layout);

// Records the header's widths, order and field converters in the member.
void ApplyLayout(ZQDAFamilyMember& member, const MemberLayout& layout);

// The identity of the file open at `fd` (unknown when it cannot be looked at).
ZQDAFamilyMember::Identity FileIdentity(int fd);
// False when the member's identity was recorded at open and the file open at `fd` is another one,
// or the same one since changed.
bool SameMemberFile(const ZQDAFamilyMember& member, int fd);

// Makes the member the read member with a read stream. 1, or -1 (code 8, the system's reason said
// where the file could not be opened).
int SwitchFamilyMember(ZQDAFile& file, ZQDAFamilyMember* member);
// The errno of the member's open that refused this thread's last zqda_read or zqda_lread, 0 when
// the read was not refused for an open the system refused (a changed file, say).
int ReadOpenError();
// Closes a read stream opened past the process's share of descriptors, once the call that opened
// it has read: no archive holds a descriptor for reading beyond that share between calls.
void EndPassingRead(ZQDAFile& file);
struct PassingReadEnd {
    ZQDAFile& file;
    ~PassingReadEnd() { EndPassingRead(file); }
};

// The offset of a variable's first element, or false when its record cannot lie in the file.
bool ElementStart(const ZQDATable& node, std::uint64_t* start);

// Whether reading the open archive `handle` met an entry table that broke partway (false for a
// handle that is not open).
bool LostEntries(int handle);
// The position, among the archive's members, of the member whose table lists variable `name`
// (an absolute path); -1 for a directory or a name the archive lacks.
int VariableMember(int handle, const char* name);

// A file of the open archive's family whose entries were lost when it was read: its reading
// position, and whether it kept those its tables listed before they broke off (the loss lies at
// its end) or lost every one (passed over, missing from the numbers, broken at its first table).
struct LostFile {
    int position;
    bool keptHead;
};
// Every such file, in reading order; empty when nothing was lost or the handle is not open.
std::vector<LostFile> LostFiles(int handle);
// The first and last reading positions of the files whose tables list the variables below the
// directory `name` (at any depth), leaving out its entry named `except` (null: none); false where
// it is no directory or holds none placed in a file read.
bool SubtreeFiles(int handle, const char* name, const char* except, int* first, int* last);

// Whether a file of the family that lost entries (see ZQDAFile::lastLostPosition) was read at or
// after the last file whose tables list `name`: a variable, or the variables directly in a
// directory (a directory without any is placed nowhere, so true). False when nothing was lost, for
// a name the archive lacks and for what a writer of this archive wrote since.
bool LostAtOrAfter(int handle, const char* name);

// Whether a file of the open archive `handle`'s family was lost when it was read (see
// ZQDAFile::lastLostPosition): passed over, broken partway or missing from the numbers.
bool LostAnyFile(int handle);

// The file name of the read member for messages ("" without one).
const char* ReadMemberName(const ZQDAFile& file);

// Cuts a family back (the library's internal zqda_truncate): member `memberNumber` of the family of
// `path` ends at the symbol table that ends at `offset` (0: no cut), and the family's members
// numbered above it are deleted. 0, or -1 with the code set and nothing changed.
int Truncate(const char* path, int memberNumber, std::uint64_t offset, zqplatform::TargetLock* held);

// A path that exists but is no regular file (a FIFO, a device, a folder) is refused before anything
// opens it: opening a FIFO blocks until a writer comes, and a device can be endless. Sets the
// error and answers true when refused.
bool RefuseNotRegular(const char* path, const char* caller);

// The numbered members of the family of `base` in `directory`, sorted: 0, or the errno of a
// listing the system refused (a writer never takes an unreadable folder for one without members).
int NumberedMembers(const std::string& directory, const std::string& base, std::vector<std::string>& names);

// The system's reason why `directory` is no folder that can be listed, for messages.
const char* FolderError(const std::string& directory);

}  // namespace zqda
