#include "v7zqdawriter_cxx/flat_range_list.h"

#include <zqreader/exceptions.h>

#include "v7zqdawriter_cxx/config_numbers.h"
#include "v7zqdawriter_cxx/v7zqdawritertool.h"

namespace {
// Progressions with at most this many members are stored as single numbers.
constexpr std::int64_t kExpandLimit = 64;
}  // namespace

FlatRangeList::FlatRangeList(const std::string& text, const std::string& key) : key_(key) {
    if (text == "all") {
        all_ = true;
        return;
    }
    std::vector<std::string> items;
    SplitString(text, items, ",");
    try {
        for (const std::string& item : items) AddItem(item);
    } catch (const ZQDAWriterException& e) {
        failed_ = true;
        error_ = e.what();
    }
    plain_.Finish();
}

void FlatRangeList::AddItem(const std::string& item) {
    if (item.find(':') != std::string::npos) {
        std::vector<std::string> parts;
        SplitString(item, parts, ":");
        if (parts.size() == 3) {
            const std::int64_t a = Number(parts[0]) - 1;
            const std::int64_t b = Number(parts[1]);
            const std::int64_t c = Number(parts[2]);
            if (b <= a || a < 0 || c < 1)
                throw ZQDAWriterException("A:B:C, A C should be bigger than 0, B should be bigger than A.", 10);
            AddProgression(a, b - 1, c);
        } else if (parts.size() == 2) {
            const std::int64_t a = Number(parts[0]) - 1;
            const std::int64_t b = Number(parts[1]);
            if (b <= a || a < 0)
                throw ZQDAWriterException("A:B, A should be bigger than 0, B should be bigger than A.", 10);
            plain_.Add(a, b - 1);
        }
        return;
    }
    if (item.find('-') != std::string::npos) {
        std::vector<std::string> parts;
        SplitString(item, parts, "-");
        if (parts.size() != 2) throw ZQDAWriterException("format should be: A-B, A B should be Number.", 10);
        const std::int64_t a = Number(parts[0]) - 1;
        const std::int64_t b = Number(parts[1]) - 1;
        if (b < a) throw ZQDAWriterException("A-B: B should be bigger than A.", 10);
        plain_.Add(a, b - 1);
        return;
    }
    const std::int64_t n = Number(item) - 1;
    plain_.Add(n, n);
}

std::int64_t FlatRangeList::Number(const std::string& text) const {
    bool past = false;
    const int n = AtoiSaturated(text, &past);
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
    if (failed_) throw ZQDAWriterException(error_, 10);
    if (all_ || plain_.Contains(zeroBased)) return true;
    for (const Progression& p : steps_)
        if (zeroBased >= p.lo && zeroBased <= p.hi && (zeroBased - p.lo) % p.step == 0) return true;
    return false;
}
