#pragma once

// Planted rows and series of the branch-history tests.

#include <string>
#include <vector>

#include "fixtures/binout_builder.h"

namespace historytest {

inline std::string State(const std::string& branch, int s, int digits = 6) {
    return branch + "/" + zqtest::BinoutStateName(digits, s) + "/";
}

// BinoutPlanted(state, position, component) for positions 0 .. count - 1.
inline std::vector<double> Row(int s, int count, int component = 0) {
    std::vector<double> v;
    for (int p = 0; p < count; ++p) v.push_back(zqtest::BinoutPlanted(s, p, component));
    return v;
}

// The value at one position in states 1 .. states.
inline std::vector<double> At(int states, long long position, int component = 0) {
    std::vector<double> v;
    for (int s = 1; s <= states; ++s) v.push_back(zqtest::BinoutPlanted(s, static_cast<int>(position), component));
    return v;
}

}  // namespace historytest
