#pragma once

// The flat configuration's range lists ("state_on", "part_on"): items counted from 1, "A:B" and
// "A:B:C" include B, "A-B" excludes it. Read whole when the configuration is read: a list that
// does not read as one is refused then, naming its key and its text, before anything is written.

#include <cstdint>
#include <string>
#include <vector>

#include "v7zqdawriter_cxx/index_intervals.h"

class FlatRangeList {
public:
    // "all" (exactly) selects everything. Throws ZQDAWriterException (code 10) naming `key` and
    // `text` for a list that is not one: an item or bound that is no whole number, a colon item of
    // other than two or three numbers, a number past the int range, or bounds out of order.
    explicit FlatRangeList(const std::string& text = "all", const std::string& key = "");
    // Whether the zero-based number occurs in the list.
    bool Contains(std::int64_t zeroBased) const;
    // The key and the text, for a message that names them.
    const std::string& Key() const { return key_; }
    const std::string& Text() const { return text_; }

private:
    struct Progression {
        std::int64_t lo, hi, step;
    };
    void AddItem(const std::string& item);
    std::int64_t Number(const std::string& text) const;
    void AddProgression(std::int64_t lo, std::int64_t hi, std::int64_t step);
    [[noreturn]] void Refuse(const std::string& why) const;
    [[noreturn]] void RefuseForm() const;

    std::string key_;
    std::string text_;
    bool all_ = false;
    IndexIntervals plain_;
    std::vector<Progression> steps_;
};
