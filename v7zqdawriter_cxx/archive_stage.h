#pragma once

// Where a converted archive is written before it replaces anything: a private folder beside the
// destination, on the same file system, holding the new family under the destination's base name.
// Members find each other by their names only, so the finished family moves into place file by file
// with rename; an archive of that name stays as it was until then, and again if the move fails.

#include <string>

class ArchiveStage {
public:
    ArchiveStage() = default;
    ~ArchiveStage() { Discard(); }
    ArchiveStage(const ArchiveStage&) = delete;
    ArchiveStage& operator=(const ArchiveStage&) = delete;

    // Makes the private folder beside `target`. False, with the reason, when it cannot.
    bool Begin(const std::string& target, std::string& reason);
    bool Active() const { return !folder_.empty(); }
    // The path to open the new family at.
    std::string Path() const;
    // Flushes every member to disk, then replaces the destination's family (every member of the old
    // one, however many) with the new one. False, with the destination's files as they were and a
    // message, when any step fails. The folder is gone either way.
    bool Commit(std::string& message);
    // Removes the folder and all that was written in it.
    void Discard();

private:
    bool Replace(std::string& message);

    std::string target_, directory_, base_, folder_;
};
