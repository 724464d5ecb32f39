#pragma once

// Finding the members of a binout family: files named by one base, alone or followed by exactly
// four digits, in one directory.

#include <cstdint>
#include <string>
#include <vector>

namespace zqbinout {

// The caller's path made absolute against the current directory.
std::string AbsoluteDatabasePath(const std::string& path);
// The part before the last '/' or '\' ("/" for a file at the root; the whole path without one).
std::string GetPathDirectory(const std::string& path);
// The file name less exactly four trailing digits (the first character never counts).
std::string GetFamilyBase(const std::string& path);
std::string NamePrefix(const std::string& name);
// Value of the trailing digit run; 0 without one (saturates instead of overflowing).
std::uint64_t NameNumber(const std::string& name);
// By prefix, then by number, then by the whole name, so every order is fixed.
bool NaturalNameLess(const std::string& a, const std::string& b);

// Whether FindFamilyFiles takes a file named `name` (no folder) as one of the family of `base`: a
// member (`base` alone or followed by four digits), or a continuation file of one ("name%NNN").
// A writer asks it of a name that does not exist yet: one that would join a family being read.
bool IsFamilyFileName(const std::string& name, const std::string& base);

// The family of `path`: full paths of its members in member order, and the bytes of the members
// with their continuation files ("name%NNN").
struct FamilyFiles {
    std::vector<std::string> members;
    std::uint64_t bytes = 0;
    // Every file of the family, members and continuation files, by full path.
    std::vector<std::string> files;
};
// One listing of the directory serves the members and their bytes.
FamilyFiles FindFamilyFiles(const std::string& path);

}  // namespace zqbinout
