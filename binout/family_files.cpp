#include "binout/family_files.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "platform/file_steps.h"
#include "platform/path_split.h"
#include "platform/fs.h"

namespace zqbinout {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t TrailingDigits(const std::string& name) {
    std::size_t n = 0;
    while (n + 1 < name.size() && IsDigit(name[name.size() - 1 - n])) ++n;
    return n;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

std::string AbsoluteDatabasePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    return JoinPath(zqplatform::CurrentDirectory(), path);
}

std::string GetPathDirectory(const std::string& path) {
    const zqplatform::PathSplit split = zqplatform::SplitPath(path);
    // A path without a folder is its own directory here.
    return split.hasFolder ? split.folder : path;
}

std::string GetFamilyBase(const std::string& path) {
    std::string name = zqplatform::SplitPath(path).name;
    if (TrailingDigits(name) == 4) name.resize(name.size() - 4);
    return name;
}

std::string NamePrefix(const std::string& name) {
    std::size_t end = name.size();
    while (end > 0 && IsDigit(name[end - 1])) --end;
    return name.substr(0, end);
}

std::uint64_t NameNumber(const std::string& name) {
    std::size_t start = name.size();
    while (start > 0 && IsDigit(name[start - 1])) --start;
    std::uint64_t n = 0;
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t i = start; i < name.size(); ++i) {
        const unsigned d = static_cast<unsigned>(name[i] - '0');
        if (n > (max - d) / 10) return max;
        n = n * 10 + d;
    }
    return n;
}

bool NaturalNameLess(const std::string& a, const std::string& b) {
    const std::string pa = NamePrefix(a), pb = NamePrefix(b);
    if (pa != pb) return pa < pb;
    const std::uint64_t na = NameNumber(a), nb = NameNumber(b);
    if (na != nb) return na < nb;
    return a < b;
}

namespace {

// The member a continuation file ("name%NNN") belongs to; the name itself for a member.
std::string_view FamilyFileOwner(const std::string& name) {
    // The archives' member grammar, with at least one digit after the '%'.
    const std::size_t pct = zqplatform::MemberSuffixAt(name);
    if (pct != std::string::npos && pct + 1 < name.size()) return std::string_view(name).substr(0, pct);
    return name;
}

bool IsMemberName(const std::string& name, const std::string& base) { return GetFamilyBase(name) == base; }

}  // namespace

bool IsFamilyFileName(const std::string& name, const std::string& base) {
    return !base.empty() && IsMemberName(std::string(FamilyFileOwner(name)), base);
}

namespace {

// The family of the member at `path`, found beside it by name.
FamilyFiles FamilyBeside(const std::string& path) {
    FamilyFiles out;
    const std::string dir = GetPathDirectory(path);
    const std::string base = GetFamilyBase(path);
    if (base.empty() || !zqplatform::IsDirectory(dir)) return out;
    const std::vector<std::string> listed = zqplatform::ListFilesWithPrefix(dir, base);
    std::vector<std::string> names;
    for (const std::string& n : listed)
        if (IsMemberName(n, base)) names.push_back(n);
    std::sort(names.begin(), names.end());
    for (const std::string& f : listed) {
        if (!std::binary_search(names.begin(), names.end(), FamilyFileOwner(f))) continue;
        out.files.push_back(JoinPath(dir, f));
        if (auto s = zqplatform::FileSize(out.files.back())) out.bytes += static_cast<std::uint64_t>(*s);
    }
    std::sort(names.begin(), names.end(), NaturalNameLess);
    for (const std::string& n : names) out.members.push_back(JoinPath(dir, n));
    return out;
}

}  // namespace

FamilyFiles FindFamilyFiles(const std::string& path) {
    // Beside the path given, as every family kind lies; where a link stands there alone, the
    // family beside the file it leads to (zqplatform::PlaceFamily).
    const zqplatform::PathSplit split = zqplatform::SplitPath(path);
    const zqplatform::FamilyPlace place = zqplatform::PlaceFamily(
        split.hasFolder ? split.folder : ".", split.name, [](const std::string& directory, const std::string& name) {
            const std::string own = zqplatform::JoinPath(directory, name);
            // Members of the base (`run0001` beside `run`); a continuation file of the path's
            // own member (`run%001`) is none.
            for (const std::string& member : FamilyBeside(own).members)
                if (member != own) return true;
            return false;
        });
    return FamilyBeside(place.throughLink ? place.Path() : path);
}

}  // namespace zqbinout
