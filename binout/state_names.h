#pragma once

// Names of state directories: "d%06d", "d%08d" or "d%d" by the branch's digit count (6, 8, 1).

#include <string>

namespace zqbinout {

class BinoutArchive;

// Which width a reader uses: the branch's own, always six, or eight when the branch has eight
// and six otherwise.
enum class StateWidth { kFollow, kSix, kEightOrSix, kEight };

int ResolveDigits(StateWidth width, int branchDigits);
std::string StateName(int digits, long long state);

// Builds "<state name>/<rest>" for one state after another without allocating per state.
class StatePath {
public:
    StatePath(int digits, const std::string& rest);
    const std::string& For(long long state);

private:
    int digits_;
    std::string rest_;
    std::string text_;
};

// Probes the candidates for state `number` (prefix + name looked up in the current directory):
// 2 for "d%06d", 1 for "d%d", 3 for "d%08d" (eight digits first from 1,000,000 on), 0 for none;
// name holds the candidate found or the last one tried.
int ProbeStateName(const BinoutArchive& archive, long long number, const std::string& prefix, std::string& name);
// Digit count of the current directory's state names: 6, 1 or 8 (6 when none is found).
int DetectStateDigits(const BinoutArchive& archive);

}  // namespace zqbinout
