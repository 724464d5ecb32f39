/*
 * Turns a state number into the directory name a branch gives it, and finds out which padding a
 * branch uses. ProbeStateName formats candidates with StateName and looks each up in the archive
 * until one exists; DetectStateDigits does this for state 1 and maps the answer to 1, 6 or 8
 * digits. StateName and StatePath format any digit count other than 8 or 1 with six digits.
 */
#include "binout/state_names.h"

#include <cstdio>

#include "binout/binout_archive.h"

namespace zqbinout {

int ResolveDigits(StateWidth width, int branchDigits) {
    switch (width) {
    case StateWidth::kFollow: return branchDigits == 8 || branchDigits == 1 ? branchDigits : 6;
    case StateWidth::kSix: return 6;
    case StateWidth::kEightOrSix: return branchDigits == 8 ? 8 : 6;
    case StateWidth::kEight: return 8;
    }
    return 6;
}

std::string StateName(int digits, long long state) {
    char buf[32];
    if (digits == 8)
        std::snprintf(buf, sizeof buf, "d%08lld", state);
    else if (digits == 1)
        std::snprintf(buf, sizeof buf, "d%lld", state);
    else
        std::snprintf(buf, sizeof buf, "d%06lld", state);
    return buf;
}

StatePath::StatePath(int digits, const std::string& rest) : digits_(digits), rest_(rest) {
    text_.reserve(rest_.size() + 32);
}

const std::string& StatePath::For(long long state) {
    char buf[32];
    const char* fmt = digits_ == 8 ? "d%08lld/" : digits_ == 1 ? "d%lld/" : "d%06lld/";
    std::snprintf(buf, sizeof buf, fmt, state);
    text_.assign(buf);
    text_.append(rest_);
    return text_;
}

int ProbeStateName(const BinoutArchive& archive, long long number, const std::string& prefix, std::string& name) {
    static const int kSmall[][2] = {{6, 2}, {1, 1}, {8, 3}};
    static const int kLarge[][2] = {{8, 3}, {1, 1}};
    // From 1,000,000 on, "d%06lld" and "d%lld" give the same text, d1000000 for instance, so the
    // large list has no six-digit candidate.
    const bool small = number < 1000000;
    const int count = small ? 3 : 2;
    for (int i = 0; i < count; ++i) {
        const int* c = small ? kSmall[i] : kLarge[i];
        name = StateName(c[0], number);
        if (archive.Query(prefix + name).type != -1) return c[1];
    }
    return 0;
}

int DetectStateDigits(const BinoutArchive& archive) {
    std::string name;
    switch (ProbeStateName(archive, 1, std::string(), name)) {
    case 1: return 1;
    case 3: return 8;
    default: return 6;
    }
}

}  // namespace zqbinout
