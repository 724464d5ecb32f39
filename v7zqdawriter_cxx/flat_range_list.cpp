#include "v7zqdawriter_cxx/flat_range_list.h"

#include <zqreader/exceptions.h>

#include "v7zqdawriter_cxx/config_numbers.h"
#include "v7zqdawriter_cxx/v7zqdawritertool.h"

namespace {
// Progressions with at most this many members are stored as single numbers.
constexpr std::int64_t kExpandLimit = 64;
}  // namespace

FlatRangeList::FlatRangeList(const std::string& text, const std::string& key) : key_(key), text_(text) {
    if (text == "all") {
        all_ = true;
        return;
    }
    std::vector<std::string> items;
    SplitString(text, items, ",");
    for (const std::string& item : items) AddItem(item);
    plain_.Finish();
}

// The format's own texts for bounds out of order, followed by the key and the list they were found in.
void FlatRangeList::Refuse(const std::string& why) const {
    throw ZQDAWriterException(why + " (" + QuotedForMessage(key_) + ": " + QuotedForMessage(text_) + ")", 10);
}

void FlatRangeList::RefuseForm() const {
    throw ZQDAWriterException("value of " + QuotedForMessage(key_) +
                                  " must be \"all\" or a range list of whole numbers (A, A:B, A:B:C, A-B, "
                                  "separated by commas), not " +
                                  QuotedForMessage(text_) + " in config file;",
                              10);
}

void FlatRangeList::AddItem(const std::string& item) {
    if (item.find(':') != std::string::npos) {
        std::vector<std::string> parts;
        SplitString(item, parts, ":");
        if (parts.size() == 3) {
            const std::int64_t a = Number(parts[0]) - 1;
            const std::int64_t b = Number(parts[1]);
            const std::int64_t c = Number(parts[2]);
            if (b <= a || a < 0 || c < 1) Refuse("A:B:C, A C should be bigger than 0, B should be bigger than A.");
            AddProgression(a, b - 1, c);
        } else if (parts.size() == 2) {
            const std::int64_t a = Number(parts[0]) - 1;
            const std::int64_t b = Number(parts[1]);
            if (b <= a || a < 0) Refuse("A:B, A should be bigger than 0, B should be bigger than A.");
            plain_.Add(a, b - 1);
        } else {
            // "2:" or "1:2:3:4" selects nothing the writer of the list can have meant.
            RefuseForm();
        }
        return;
    }
    if (item.find('-') != std::string::npos) {
        std::vector<std::string> parts;
        SplitString(item, parts, "-");
        if (parts.size() != 2) Refuse("format should be: A-B, A B should be Number.");
        const std::int64_t a = Number(parts[0]) - 1;
        const std::int64_t b = Number(parts[1]) - 1;
        if (b < a) Refuse("A-B: B should be bigger than A.");
        plain_.Add(a, b - 1);
        return;
    }
    const std::int64_t n = Number(item) - 1;
    plain_.Add(n, n);
}

// An empty bound or item reads 0, as the format reads it ("1,,3"); anything but digits is refused
// rather than read up to its first other character ("1.5" as 1, "1e3" as 1, "x" as 0).
std::int64_t FlatRangeList::Number(const std::string& text) const {
    int n = 0;
    bool past = false;
    if (!ReadListNumber(text, n, &past)) RefuseForm();
    if (past) throw ZQDAWriterException(key_ + ": " + text + " is out of range;", 10);
    return n;
}

void FlatRangeList::AddProgression(std::int64_t lo, std::int64_t hi, std::int64_t step) {
    if (step == 1 || (hi - lo) / step < kExpandLimit) {
        if (step == 1) {
            plain_.Add(lo, hi);
        } else {
            for (std::int64_t v = lo; v <= hi; v += step) plain_.Add(v, v);
        }
        return;
    }
    steps_.push_back({lo, hi, step});
}

bool FlatRangeList::Contains(std::int64_t zeroBased) const {
    if (all_ || plain_.Contains(zeroBased)) return true;
    for (const Progression& p : steps_)
        if (zeroBased >= p.lo && zeroBased <= p.hi && (zeroBased - p.lo) % p.step == 0) return true;
    return false;
}
