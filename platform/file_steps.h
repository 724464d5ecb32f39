#pragma once

// The file-system steps of a write that replaces a file, shared by every writer: each step asks a
// fault seam first, so that tests can fail or end the process at any one of them; where a write
// lands (links followed, the caller's right to write checked, the old permission bits kept); and
// the temporaries of writers that died.

#include <sys/types.h>

#include <string>

namespace zqplatform {

// Test seam. Steps are counted from 1 after each SetStepFaults: the step numbered exitAt ends the
// process with kStepExitStatus before it runs; steps from failFrom on (only failFrom itself when
// failOnce) fail with EIO. 0 switches a fault off.
struct StepFaults {
    long failFrom = 0;
    bool failOnce = false;
    long exitAt = 0;
};
constexpr int kStepExitStatus = 86;
void SetStepFaults(const StepFaults& faults);
long StepsTaken();
// 0 to go on, or the errno the step fails with.
int Step();

// The steps themselves: POSIX results (-1 with errno set on a failure).
int StepRename(const std::string& from, const std::string& to);
int StepUnlink(const std::string& path);
int StepMkdir(const std::string& path);
int StepRmdir(const std::string& path);
int StepChmod(const std::string& path, int mode);
// Flushes a file (flags O_RDONLY) or a folder (O_RDONLY | O_DIRECTORY) to the disk; 0 or errno.
int StepSync(const std::string& path, int flags);

// Where a write to `path` lands and what it replaces.
struct ReplaceTarget {
    std::string path;       // the file itself: a symbolic link is followed to where it points
    std::string directory;  // of `path`; "." for a bare name
    std::string name;       // of `path`, without the directory
    int mode = -1;          // permission bits of the file there, -1 when there is none
};
// The path a chain of symbolic links at `path` leads to (the path itself when it is no link).
// False with the reason for a loop or an unreadable link.
bool FollowLinks(const std::string& path, std::string& resolved, std::string& reason);
// False with the reason when the write must not happen: a link that leads nowhere sound, a
// folder or another kind of file there, or a file the caller may not write.
bool ResolveReplaceTarget(const std::string& path, ReplaceTarget& target, std::string& reason);
// False with the reason when an existing file is not one the caller may replace.
bool MayReplace(const std::string& path, std::string& reason);

// Joins a folder and a name with '/'.
std::string JoinPath(const std::string& directory, const std::string& name);

// True when no process of that id exists any more.
bool ProcessGone(pid_t pid);
// A folder or file of this process's writers while one holds it: our own pid is alive, but what a
// write of ours left behind once it ended is as stale as a dead process's.
void HoldTemporary(const std::string& path, bool held);
// Whether the writer that made `path`, of process `pid`, may still be using it.
bool WriterLives(const std::string& path, pid_t pid);

// An exclusive lock on a temporary's file, held by its writer while it writes: the system drops
// it with the process, so that a writer whose pid means something else here (another pid
// namespace, a pid used again) is still seen alive, and two recoveries never run at once.
class WriterLock {
public:
    WriterLock() = default;
    ~WriterLock() { Release(); }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    // False when the file cannot be opened or another holds its lock.
    bool Take(const std::string& path);
    void Release();

private:
    int fd_ = -1;
};

// A hidden name beside `name` in `directory`, unique in practice and not predictable:
// ".<name>.<pid>.<random>.tmp". The caller creates it exclusively.
std::string TemporaryNameBeside(const std::string& directory, const std::string& name);
// Removes the temporaries beside `name` left by writers whose process is gone.
void RemoveStaleTemporaries(const std::string& directory, const std::string& name);

}  // namespace zqplatform
