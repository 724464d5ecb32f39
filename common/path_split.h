#pragma once

// A path split at its last separator ('/' or '\\', as paths may come with either): the folder
// before it ("/" for a name in the root) and the name after it. The readers' own rules for a path
// without a folder (the current directory, ".") stay theirs.

#include <string>

namespace zqcommon {

struct PathSplit {
    std::string folder;  // empty when the path names none
    std::string name;
    bool hasFolder = false;
};

inline PathSplit SplitPath(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return {std::string(), path, false};
    return {cut == 0 ? std::string("/") : path.substr(0, cut), path.substr(cut + 1), true};
}

}  // namespace zqcommon
