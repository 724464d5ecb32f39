#pragma once

// Index selections kept as intervals, so a range of any width costs one entry and membership is
// a binary search.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

// A set of indices: add closed intervals, then Finish once; Contains and Spans after that.
class IndexIntervals {
public:
    // While the intervals come roughly in order they are merged in place as they come: an
    // interval that changes the count of spans far from the end turns to appending, and Finish
    // sorts.
    void Add(std::int64_t lo, std::int64_t hi) {
        if (lo > hi) return;
        if (sorted_ && MergeInPlace(lo, hi)) return;
        sorted_ = false;
        spans_.emplace_back(lo, hi);
    }
    // Sorts and merges touching or overlapping intervals.
    void Finish() {
        if (sorted_) return;
        sorted_ = true;
        std::sort(spans_.begin(), spans_.end());
        std::vector<std::pair<std::int64_t, std::int64_t>> merged;
        for (const auto& s : spans_) {
            if (!merged.empty() && s.first <= merged.back().second + 1) {
                if (s.second > merged.back().second) merged.back().second = s.second;
            } else {
                merged.push_back(s);
            }
        }
        spans_.swap(merged);
    }
    bool Contains(std::int64_t index) const {
        auto it = std::upper_bound(spans_.begin(), spans_.end(), index,
                                   [](std::int64_t v, const auto& s) { return v < s.first; });
        return it != spans_.begin() && index <= std::prev(it)->second;
    }
    bool Empty() const { return spans_.empty(); }
    // The disjoint intervals in order, none touching another.
    const std::vector<std::pair<std::int64_t, std::int64_t>>& Spans() const { return spans_; }

private:
    // Spans moved at most by an in-place merge.
    static constexpr std::ptrdiff_t kNearEnd = 64;

    bool MergeInPlace(std::int64_t lo, std::int64_t hi) {
        if (spans_.empty() || lo > spans_.back().second + 1) {
            spans_.emplace_back(lo, hi);
            return true;
        }
        // The first span that ends at lo - 1 or later, and the spans from it that start by hi + 1.
        const auto first = std::lower_bound(spans_.begin(), spans_.end(), lo,
                                            [](const auto& s, std::int64_t v) { return s.second + 1 < v; });
        auto last = first;
        for (; last != spans_.end() && last->first <= hi + 1; ++last) {
            lo = std::min(lo, last->first);
            hi = std::max(hi, last->second);
        }
        if (last - first == 1) {
            *first = {lo, hi};
            return true;
        }
        if (spans_.end() - first > kNearEnd) return false;
        if (first == last) {
            spans_.insert(first, {lo, hi});
        } else {
            *first = {lo, hi};
            spans_.erase(first + 1, last);
        }
        return true;
    }

    std::vector<std::pair<std::int64_t, std::int64_t>> spans_;
    bool sorted_ = true;  // spans_ in order, disjoint and not touching
};

// Explicit on/off choices per index; a later choice overrides an earlier one for its indices.
class IndexModes {
public:
    void Set(std::int64_t lo, std::int64_t hi, bool mode) {
        if (lo > hi) return;
        Cut(lo);
        Cut(hi + 1);
        spans_.erase(spans_.lower_bound(lo), spans_.upper_bound(hi));
        spans_.emplace(lo, Span{hi, mode});
        MergeAround(lo);
    }
    // The mode of the index, or nullptr when it has no choice.
    const bool* Find(std::int64_t index) const {
        auto it = spans_.upper_bound(index);
        if (it == spans_.begin()) return nullptr;
        --it;
        return index <= it->second.hi ? &it->second.mode : nullptr;
    }

private:
    struct Span {
        std::int64_t hi;
        bool mode;
    };
    // Splits the span holding `at` so that one starts exactly at `at`.
    void Cut(std::int64_t at) {
        auto it = spans_.upper_bound(at);
        if (it == spans_.begin()) return;
        --it;
        if (it->first < at && at <= it->second.hi) {
            Span tail{it->second.hi, it->second.mode};
            it->second.hi = at - 1;
            spans_.emplace(at, tail);
        }
    }
    // Joins the span at `lo` with neighbours of the same mode that touch it.
    void MergeAround(std::int64_t lo) {
        auto it = spans_.find(lo);
        auto next = std::next(it);
        if (next != spans_.end() && next->first == it->second.hi + 1 && next->second.mode == it->second.mode) {
            it->second.hi = next->second.hi;
            spans_.erase(next);
        }
        if (it != spans_.begin()) {
            auto prev = std::prev(it);
            if (prev->second.hi + 1 == it->first && prev->second.mode == it->second.mode) {
                prev->second.hi = it->second.hi;
                spans_.erase(it);
            }
        }
    }
    std::map<std::int64_t, Span> spans_;
};
