#pragma once

// Dispatch tables keyed by the current branch path: each row names whole paths ("is") and path
// beginnings ("begins with") and the handler that serves them; the first matching row wins and a
// row naming neither serves any branch.

#include <initializer_list>
#include <string>
#include <vector>

namespace zqbinout {

template <class Handler>
struct BranchRule {
    std::vector<const char*> is;
    std::vector<const char*> beginsWith;
    Handler handler;
};

inline bool BranchIn(const std::string& branch, std::initializer_list<const char*> paths) {
    for (const char* p : paths)
        if (branch == p) return true;
    return false;
}

inline bool BranchBeginsWith(const std::string& branch, const std::vector<const char*>& prefixes) {
    for (const char* p : prefixes)
        if (branch.rfind(p, 0) == 0) return true;
    return false;
}

template <class Handler>
const BranchRule<Handler>* FindRule(const std::vector<BranchRule<Handler>>& table, const std::string& branch) {
    for (const auto& row : table) {
        if (row.is.empty() && row.beginsWith.empty()) return &row;
        for (const char* p : row.is)
            if (branch == p) return &row;
        if (BranchBeginsWith(branch, row.beginsWith)) return &row;
    }
    return nullptr;
}

}  // namespace zqbinout
