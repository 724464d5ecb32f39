#pragma once
// Names and order of the members of a plot database family: the base file, numbered members
// (01, 02, ..., 100, ...) and adaptive-mesh members (aa, aa01, ..., aab, ...).

#include <string>
#include <vector>

namespace v7raw {

// The 6-character sort key of a member suffix; false when the suffix names no member.
bool MakeSortKey(const std::string& suffix, std::string& key);
// Inverse of MakeSortKey for every key but the first of a family.
std::string SuffixFromKey(const std::string& key);
// <0, 0, >0: the family order of two sort keys (two-letter groups after numbers, three-letter last).
int CompareSortKeys(const std::string& a, const std::string& b);
// True for a suffix of 1 to 3 characters that does not begin with a digit.
bool IsAdaptiveSuffix(const std::string& suffix);
// Whether a writer names the member `suffix` right after the member `before` (both members of a
// family, in family order): the members of a mesh are numbered one after another from its first
// (the base, or a mesh's letters alone), and a later mesh of two letters takes the letters after
// those of the mesh before it (aa after the base's mesh, ab after aa). False where a member
// between them is missing.
bool FollowsDirectly(const std::string& before, const std::string& suffix);

// The member suffixes of the family of baseName in directory, in family order; the first is
// always empty (the base file). Answers the count, 0 when none, -1 when directory is no directory.
// A name of the family's form that is no regular file (a folder, a link that leads nowhere) is no
// member; the first such name after the base goes to notRegular when given.
int ListFamilyMembers(const std::string& directory, const std::string& baseName, std::vector<std::string>& suffixes,
                      std::string* notRegular = nullptr);

// Refuses (code 4) a path to read that is not a regular file.
[[noreturn]] void RefuseNotRegularFile(const std::string& path);
// "V7plotReader encounters an error when open <path> because <the reason of errno err>\n".
std::string OpenFailureText(const std::string& path, int err);

// Splits a path at its last '/' (or '\\') and makes the directory absolute.
void SplitFamilyPath(const std::string& path, std::string& directory, std::string& baseName);
// The same for the family a path names, as every family kind is placed (zqplatform::PlaceFamily):
// beside the path; where a link stands there without members of its name, the family beside the
// file it leads to when that has members of its own name (a base linked alone reads whole).
void PlaceFamilyPath(const std::string& path, std::string& directory, std::string& baseName);

}  // namespace v7raw
