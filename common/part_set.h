#pragma once

// A part set names each part once: a user id listed again adds nothing, to a count or to an answer.

#include <unordered_set>
#include <vector>

namespace zqcommon {

// The ids of `listed` in list order, each at its first place.
inline std::vector<int> DistinctParts(const std::vector<int>& listed) {
    std::vector<int> ids;
    std::unordered_set<int> seen;
    for (int id : listed)
        if (seen.insert(id).second) ids.push_back(id);
    return ids;
}

}  // namespace zqcommon
