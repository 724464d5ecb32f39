#pragma once

// File-system services the readers need, on POSIX calls.

#include <optional>
#include <string>
#include <vector>

namespace zqplatform {

// Names (without the directory) of the regular files in dir whose names begin with prefix,
// sorted by byte value. Symbolic links count by what they point to. An unreadable or missing
// directory gives no names.
std::vector<std::string> ListFilesWithPrefix(const std::string& dir, const std::string& prefix);

// Every entry of dir whose name begins with prefix, sorted by byte value, and whether it is a
// regular file (after links are followed; a link that leads nowhere, or round in a loop, is not).
struct DirectoryEntry {
    std::string name;
    bool regular;
};
std::vector<DirectoryEntry> ListEntriesWithPrefix(const std::string& dir, const std::string& prefix);

// Size in bytes; nothing when the path cannot be examined.
std::optional<long long> FileSize(const std::string& path);

// False when the path does not exist or cannot be examined.
bool IsDirectory(const std::string& path);

// True when the path names something that is not a regular file (a FIFO, a device, a socket, a
// directory), after links are followed. Such a path is refused before it is opened: opening a
// FIFO for reading blocks until a writer comes, and a device can be endless. A path that does not
// exist is not refused here; its open fails as before.
bool ExistsButNotRegular(const std::string& path);

// Why opening the path for reading fails (its errno), or 0 when it opens. Nothing is read, and the
// open never waits (a FIFO without a writer opens at once).
int OpenForReadingError(const std::string& path);
// The first of `paths` that cannot be opened for reading, with its errno in `err`; null when all open.
const std::string* FirstUnreadable(const std::vector<std::string>& paths, int& err);

// The reason an open of `path` failed with errno `err`, as the end of a sentence ("the user may
// not read it", "the path is not found", ...).
std::string OpenErrorReason(int err, const std::string& path);

// Whether the links met on the way to `path` go round in a loop (a link met twice), rather than
// run on longer than the system follows: both fail an open with ELOOP.
bool LinksGoRound(const std::string& path);

// The process's current directory, whatever its length; empty when it cannot be obtained.
std::string CurrentDirectory();

}  // namespace zqplatform
