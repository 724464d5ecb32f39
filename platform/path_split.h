#pragma once

// A path split at its last separator: the folder before it ("/" for a name in the root) and the
// name after it. Family paths may come with either separator; a path the reader opens as it stands
// splits at '/' alone. Each reader's own rules for a path without a folder (the current directory,
// ".", the path itself) and for a root named with a backslash stay at its call.

#include <string>

namespace zqplatform {

struct PathSplit {
    std::string folder;  // empty when the path names none
    std::string name;
    bool hasFolder = false;
};

inline PathSplit SplitPath(const std::string& path, const char* separators = "/\\") {
    const std::size_t cut = path.find_last_of(separators);
    if (cut == std::string::npos) return {std::string(), path, false};
    return {cut == 0 ? std::string("/") : path.substr(0, cut), path.substr(cut + 1), true};
}

// The folder and base name of an archive family's path: split at its last separator (either
// slash, a trailing one dropped); a bare name, or one whose only separator is a leading backslash,
// is in the current folder ".".
inline PathSplit SplitFamily(const std::string& path) {
    std::string p = path;
    if (!p.empty() && (p.back() == '\\' || p.back() == '/')) p.pop_back();
    PathSplit split = SplitPath(p);
    if (!split.hasFolder || (split.folder == "/" && p[0] == '\\')) return {".", p, true};
    return split;
}

// Where the member suffix of an archive family's member name begins: the last '%' of `name` when
// only digits follow it (`base%<digits>` is a member of `base`); npos when it has none.
inline std::size_t MemberSuffixAt(const std::string& name) {
    const std::size_t pct = name.rfind('%');
    if (pct == std::string::npos) return pct;
    for (std::size_t i = pct + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return std::string::npos;
    return pct;
}

}  // namespace zqplatform
