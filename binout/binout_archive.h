#pragma once

// The reader's view of its open archive: queries, whole-dataset reads that answer what they got,
// listings, and the scoped directory change that every operation uses to step into "metadata" or
// a state directory and back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zqbinout {

struct VarInfo {
    int type = -1;           // stored type 1..11, 0 for a directory, -1 when absent
    std::size_t length = 0;  // elements, or entries of a directory
    bool IsVariable() const { return type > 0; }
    bool IsDirectory() const { return type == 0; }
};

class BinoutArchive {
public:
    // sizeCap: total bytes of the family's files; no dataset may claim more.
    void Attach(int handle, std::uint64_t sizeCap);
    int handle() const { return handle_; }
    std::uint64_t sizeCap() const { return cap_; }
    // Closes the archive once; later calls do nothing.
    void Close();

    VarInfo Query(const std::string& name) const;
    bool Cd(const std::string& path) const;
    std::string Pwd() const;
    // Entries of the current directory, -1 without an archive.
    long long EntryCount() const;
    // Appends the entry names of a directory in the archive's order; false when it is none.
    bool List(const std::string& dir, std::vector<std::string>& out) const;
    // The names of the directories among them (links that lead to one included), told by the
    // listing itself rather than a query per name.
    bool ListDirectories(const std::string& dir, std::vector<std::string>& out) const;
    // True when the directory holds a state directory ("d" and digits). The archive lists names in
    // ascending byte order, so the walk ends at the first name past the "d" names.
    bool HoldsStateDirectory(const std::string& dir) const;

    // True when a file of the family that lost entries (a table that breaks off, a member that is
    // no archive) was read at or after the last file listing `name` (relative to the current
    // directory): what followed `name` in the family may have been lost with it.
    bool LostAtOrAfter(const std::string& name) const;

    // The one check of a count read from the file before it sizes a read, an allocation or a
    // loop: n items of `width` bytes each fit in the family's files.
    bool CountFits(long long n, std::uint64_t width = 1) const;
    // CountFits of a dataset's length in its stored element size.
    bool Fits(const VarInfo& info) const;

    // zqda_read; -1 without an archive.
    long long Read(int typeId, const char* name, std::size_t offset, std::size_t count, void* dst) const;
    // The whole dataset as 4-byte integers into out (what arrived); true when it all arrived.
    bool ReadInts(const std::string& name, std::vector<int>& out) const;
    // Its first `count` elements (a count another dataset gives); true when they all arrived.
    bool ReadInts(const std::string& name, std::size_t count, std::vector<int>& out) const;
    // The whole dataset as 4-byte reals (integers converted); true when it all arrived.
    bool ReadReals(const std::string& name, std::vector<float>& out) const;
    // First element as a 4-byte integer; fallback when absent or unreadable.
    int ReadInt(const std::string& name, int fallback = 0) const;
    // The whole dataset as bytes (what arrived); true when it all arrived.
    bool ReadText(const std::string& name, std::string& out) const;

private:
    int handle_ = -1;
    std::uint64_t cap_ = 0;
};

// Enters a directory relative to the current one, and steps back to where it was on Leave or
// destruction; a step that failed is not undone (nothing was entered).
class ScopedCd {
public:
    ScopedCd(const BinoutArchive& archive, const std::string& dir);
    ~ScopedCd() { Leave(); }
    ScopedCd(const ScopedCd&) = delete;
    ScopedCd& operator=(const ScopedCd&) = delete;

    bool entered() const { return entered_; }
    // Steps back now; true when it did (or had nothing to undo).
    bool Leave();

private:
    const BinoutArchive& archive_;
    std::string from_;
    bool entered_ = false;
};

}  // namespace zqbinout
