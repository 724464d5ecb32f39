/*
 * Converts member numbers to file-name suffixes and back, breaks a family path into directory and
 * base name, and shortens the move from one directory to another. The name test and the number
 * parser both ask zqplatform::MemberSuffixAt where a suffix starts, so they agree on what counts
 * as one. No state is kept between calls.
 */
#include "zqda/zqda_format.h"

#include <climits>
#include <cstdio>

#include "platform/file_steps.h"
#include "platform/path_split.h"

namespace zqda {

bool IsFamilyMemberName(const std::string& name, const std::string& base) {
    if (name.size() < base.size() || name.compare(0, base.size(), base) != 0) return false;
    // The suffix must begin exactly where the base ends: with base "run", "run%002" passes and
    // "runs" does not.
    return name.size() == base.size() || zqplatform::MemberSuffixAt(name) == base.size();
}

long long MemberNumber(const std::string& fileName) {
    const std::size_t pct = zqplatform::MemberSuffixAt(fileName);
    if (pct == std::string::npos) return 0;
    long long n = 0;
    for (std::size_t i = pct + 1; i < fileName.size(); ++i) {
        const int d = fileName[i] - '0';
        // Tested before the multiplication, so n * 10 + d cannot overflow.
        if (n > (LLONG_MAX - d) / 10) return LLONG_MAX;
        n = n * 10 + d;
    }
    return n;
}

std::string MemberSuffix(long long number) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%%%03lld", number);
    return buf;
}

void SplitFamilyPath(const std::string& path, std::string& directory, std::string& baseName) {
    zqplatform::PathSplit split = zqplatform::SplitFamily(path);
    directory = std::move(split.folder);
    baseName = std::move(split.name);
}

void PlaceFamilyPath(const std::string& path, std::string& directory, std::string& baseName) {
    zqplatform::FamilyPlace place = zqplatform::PlaceOfFamily(path);
    directory = std::move(place.directory);
    baseName = std::move(place.name);
}

std::string JoinMemberPath(const std::string& directory, const std::string& fileName) {
    if (!directory.empty() && (directory.back() == '/' || directory.back() == '\\')) return directory + fileName;
    return directory + "/" + fileName;
}

bool CompressPath(const std::string& previous, const std::string& next, std::string& result) {
    const std::string& P = previous;
    const std::string& N = next;
    const std::size_t p = P.size();
    const std::size_t n = N.size();
    if (p <= 1) {
        result = N;
        return true;
    }
    std::size_t i = 0;
    while (i < p && i < n && P[i] == N[i]) ++i;
    // Index of the last "/" that both share before i.
    std::size_t a = 0;
    for (std::size_t j = i; j > 0; --j) {
        if (P[j - 1] == '/') {
            a = j - 1;
            break;
        }
    }
    if (i == n && i < p && P[i] == '/') a = i;  // N is an ancestor of P
    if (i == p && i == n) return false;
    if (i == p && i < n && N[i] == '/') {  // N is a descendant of P
        result = N.substr(i + 1);
        return true;
    }
    std::size_t ups = 0;
    for (std::size_t j = a; j < p; ++j)
        if (P[j] == '/') ++ups;
    // From "/a/b/c" to "/a/b/d", a is 4 and ups is 1: 3 + 6 - 4 = 5 is below 6, so the result is
    // "../d".
    if (3 * ups + n - a >= n) {
        result = N;
        return true;
    }
    result.clear();
    for (std::size_t k = 0; k < ups; ++k) result += "../";
    // An ancestor needs no name after the climb, only the last slash removed: "/a/b/c" to "/a/b"
    // gives "..".
    if (n == a)
        result.pop_back();
    else
        result += N.substr(a + 1);
    return true;
}

}  // namespace zqda
