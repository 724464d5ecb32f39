#pragma once

// The flat configuration's range lists ("state_on", "part_on"): items counted from 1, "A:B" and
// "A:B:C" include B, "A-B" excludes it. Parsed once; an error found while parsing is kept and
// thrown by every question, as a parse per question would.

#include <cstdint>
#include <string>
#include <vector>

#include "v7zqdawriter_cxx/index_intervals.h"

class FlatRangeList {
public:
    // "all" (exactly) selects everything. `key` names the list in the refusal of a number past the
    // int range (taken as the largest before, which selected everything after it).
    explicit FlatRangeList(const std::string& text = "", const std::string& key = "");
    // Whether the zero-based number occurs in the list; throws the list's parse error.
    bool Contains(std::int64_t zeroBased) const;

private:
    struct Progression {
        std::int64_t lo, hi, step;
    };
    void AddItem(const std::string& item);
    std::int64_t Number(const std::string& text) const;
    void AddProgression(std::int64_t lo, std::int64_t hi, std::int64_t step);

    std::string key_;
    bool all_ = false;
    bool failed_ = false;
    std::string error_;
    IndexIntervals plain_;
    std::vector<Progression> steps_;
};
