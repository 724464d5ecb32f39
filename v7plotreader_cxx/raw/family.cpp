/*
 * Finds the members of a plot family by name and puts them in family order. Each suffix becomes a
 * six-character key, the keys are sorted, and each key after the first is turned back into a
 * suffix, so the order of the directory listing does not matter. A change to how keys are made
 * must therefore be matched where they are compared and undone. The check for missing members
 * works on the suffixes themselves, reading them as mesh letters and a number.
 */
#include "v7plotreader_cxx/raw/family.h"

#include "platform/file_steps.h"
#include "platform/fs.h"
#include "platform/path_split.h"

#include <algorithm>

namespace v7raw {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// An empty range passes, so callers fix the length first.
bool AllDigits(const std::string& s, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (!IsDigit(s[i])) return false;
    return true;
}

bool AllLetters(const std::string& s, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (!IsLetter(s[i])) return false;
    return true;
}

}  // namespace

// Letters go to the front of the key and the number is padded with zeros on its left, so that
// plain text order is number order: 01 gives 000001, 100 gives 000100, aa gives aa0000, aa01 gives
// aa0001 and aab01 gives aab001. A single character names no member.
bool MakeSortKey(const std::string& s, std::string& key) {
    switch (s.size()) {
    case 0: key = "000000"; return true;
    case 2:
    case 3: {
        std::string pad(6 - s.size(), '0');
        if (IsDigit(s[0]))
            key = pad + s;
        else if (IsLetter(s[0]))
            key = s + pad;
        else
            return false;
        return true;
    }
    case 4:
        if (AllLetters(s, 0, 2) && AllDigits(s, 2, 4))
            key = s.substr(0, 2) + "00" + s.substr(2);
        else if (AllDigits(s, 0, 4))
            key = "00" + s;
        else
            return false;
        return true;
    case 5:
        if (AllLetters(s, 0, 2) && AllDigits(s, 2, 5))
            key = s.substr(0, 2) + "0" + s.substr(2);
        else if (AllLetters(s, 0, 3) && AllDigits(s, 3, 5))
            key = s.substr(0, 3) + "0" + s.substr(3);
        else if (AllDigits(s, 0, 5))
            key = "0" + s;
        else
            return false;
        return true;
    case 6:
        if (!AllLetters(s, 0, 2)) return false;
        key = s;
        return true;
    default: return false;
    }
}

std::string SuffixFromKey(const std::string& k) {
    // Stopping at four zeros keeps the two digits a numbered member has at least: 000001 gives 01,
    // not 1, while 000100 gives 100.
    size_t zeros = 0;
    while (zeros < 4 && zeros < k.size() && k[zeros] == '0') ++zeros;
    if (zeros > 0) return k.substr(zeros);
    if (k.size() != 6 || !IsLetter(k[0])) return k;
    if (k.compare(2, 4, "0000") == 0) return k.substr(0, 2);
    if (k[4] == '0' && k[5] == '0' && !IsDigit(k[2])) return k[3] == '0' ? k.substr(0, 3) : k;
    if (!IsDigit(k[2])) return k.substr(0, 3) + k.substr(4, 2);
    // The padding of a two-letter mesh's number comes off here: aa0100 gives aa100, and the next
    // line turns aa0001 into aa01. A four-digit number had none, so aa1000 is answered whole.
    if (k[2] == '0' && k[3] != '0') return k.substr(0, 2) + k.substr(3, 3);
    if (k[2] == '0' && k[3] == '0') return k.substr(0, 2) + k.substr(4, 2);
    return k;
}

// A letter in third place marks a three-letter group, which must be tested before the text
// comparison: aab000 would otherwise sort ahead of ab0000.
int CompareSortKeys(const std::string& a, const std::string& b) {
    bool la = a.size() > 2 && IsLetter(a[2]);
    bool lb = b.size() > 2 && IsLetter(b[2]);
    if (la && !lb) return 1;
    if (lb && !la) return -1;
    return a.compare(b);
}

// Tells a mesh's first member from its later ones: aa and aab pass, aa01 is too long and 01 begins
// with a digit.
bool IsAdaptiveSuffix(const std::string& s) { return !s.empty() && s.size() <= 3 && !IsDigit(s[0]); }

namespace {

// A member's place among the names a writer gives: its mesh's letters (none for the base's mesh)
// and its number within the mesh (0 for the mesh's first member).
struct MemberPlace {
    std::string mesh;
    long number = 0;
};

// Expects only digits after the letters: aa01 gives mesh aa and number 1, 100 gives no letters and
// 100.
MemberPlace PlaceOf(const std::string& suffix) {
    std::size_t letters = 0;
    while (letters < suffix.size() && IsLetter(suffix[letters])) ++letters;
    MemberPlace place{suffix.substr(0, letters)};
    for (std::size_t i = letters; i < suffix.size(); ++i) place.number = place.number * 10 + (suffix[i] - '0');
    return place;
}

// The letters of the two-letter mesh after `mesh` (aa after the base's, ab after aa, ba after
// az); empty where no mesh follows it.
std::string NextMesh(const std::string& mesh) {
    if (mesh.empty()) return "aa";
    std::string next = mesh;
    // Counts up from the last letter, carrying to the left at z and keeping each letter's case: az
    // wraps to a and moves the first letter on, giving ba. When every letter wraps, as in zz,
    // nothing follows.
    for (std::size_t i = next.size(); i-- > 0;) {
        const char first = next[i] >= 'a' ? 'a' : 'A';
        if (next[i] != first + 25) {
            ++next[i];
            return next;
        }
        next[i] = first;
    }
    return std::string();
}

}  // namespace

bool FollowsDirectly(const std::string& before, const std::string& suffix) {
    const MemberPlace a = PlaceOf(before), b = PlaceOf(suffix);
    if (a.mesh == b.mesh) return b.number == a.number + 1;
    if (b.number != 0) return false;  // a mesh's later member without its first
    // No order is known of the meshes of three letters, which follow those of two.
    return b.mesh.size() != 2 || a.mesh.size() > 2 || b.mesh == NextMesh(a.mesh);
}

int ListFamilyMembers(const std::string& directory, const std::string& baseName, std::vector<std::string>& suffixes,
                      std::string* notRegular) {
    suffixes.clear();
    if (!zqplatform::IsDirectory(directory)) return -1;
    std::vector<std::string> keys;
    for (const zqplatform::DirectoryEntry& entry : zqplatform::ListEntriesWithPrefix(directory, baseName)) {
        const std::string& name = entry.name;
        // The listing's prefix test may be looser than ours; compare case-sensitively again.
        if (name.compare(0, baseName.size(), baseName) != 0) continue;
        std::string suffix = name.substr(baseName.size());
        std::string key;
        // The dot test is needed because MakeSortKey does not check every character: a suffix such
        // as .txt fails there anyway, but aa.txt has six characters and two leading letters and
        // would pass.
        if (suffix.find('.') != std::string::npos || !MakeSortKey(suffix, key)) continue;
        // Tested after the suffix, so that only names of the family's form are reported. A
        // notRegular that already holds text is left as it is.
        if (!entry.regular) {
            if (notRegular != nullptr && notRegular->empty() && !suffix.empty()) *notRegular = name;
            continue;
        }
        keys.push_back(key);
    }
    if (keys.empty()) return 0;
    std::sort(keys.begin(), keys.end(),
              [](const std::string& a, const std::string& b) { return CompareSortKeys(a, b) < 0; });
    suffixes.push_back("");
    // Starts at 1 because the first key stands for the base, already added as an empty suffix;
    // converting 000000 would give 00.
    for (size_t i = 1; i < keys.size(); ++i) suffixes.push_back(SuffixFromKey(keys[i]));
    return static_cast<int>(suffixes.size());
}

void SplitFamilyPath(const std::string& path, std::string& directory, std::string& baseName) {
    const zqplatform::PathSplit split = zqplatform::SplitPath(path);
    baseName = split.name;
    if (!split.hasFolder)
        directory = zqplatform::CurrentDirectory();
    else if (split.folder[0] != '/')
        directory = zqplatform::CurrentDirectory() + "/" + split.folder;
    else
        directory = split.folder;
}

void PlaceFamilyPath(const std::string& path, std::string& directory, std::string& baseName) {
    SplitFamilyPath(path, directory, baseName);
    const zqplatform::FamilyPlace place =
        zqplatform::PlaceFamily(directory, baseName, [](const std::string& folder, const std::string& name) {
            std::vector<std::string> suffixes;
            // A base alone does not count: at least one further member must stand beside it. The
            // -1 for a missing directory also answers false.
            return ListFamilyMembers(folder, name, suffixes) > 1;
        });
    // Without a link the directory and name of the first split stand.
    if (place.throughLink) SplitFamilyPath(place.Path(), directory, baseName);
}

}  // namespace v7raw
