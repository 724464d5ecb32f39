// Index intervals as a set: whatever the order the intervals come in, the spans are ordered,
// disjoint, not touching, and hold exactly the indices added.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "v7zqdawriter_cxx/index_intervals.h"

namespace {

using Interval = std::pair<std::int64_t, std::int64_t>;

std::vector<Interval> Intervals(int n, std::mt19937& rng) {
    std::uniform_int_distribution<int> start(0, 3000), width(0, 6);
    std::vector<Interval> out;
    for (int i = 0; i < n; ++i) {
        const int lo = start(rng);
        out.emplace_back(lo, lo + width(rng));
    }
    return out;
}

}  // namespace

TEST(IndexIntervals, AnyOrderGivesTheSameSet) {
    std::mt19937 rng(11);
    for (int round = 0; round < 20; ++round) {
        std::vector<Interval> in = Intervals(300, rng);
        std::vector<std::vector<Interval>> orders{in, in, in, in};
        std::sort(orders[1].begin(), orders[1].end());
        std::sort(orders[2].rbegin(), orders[2].rend());
        // Mostly ascending, each interval a little before the last ones.
        std::sort(orders[3].begin(), orders[3].end(),
                  [](const Interval& a, const Interval& b) { return a.first / 200 < b.first / 200; });
        std::set<std::int64_t> want;
        for (const Interval& i : in)
            for (std::int64_t v = i.first; v <= i.second; ++v) want.insert(v);
        for (const auto& order : orders) {
            IndexIntervals set;
            for (const Interval& i : order) set.Add(i.first, i.second);
            set.Finish();
            const auto& spans = set.Spans();
            for (std::size_t k = 0; k < spans.size(); ++k) {
                EXPECT_LE(spans[k].first, spans[k].second);
                if (k > 0) EXPECT_GT(spans[k].first, spans[k - 1].second + 1);
            }
            for (std::int64_t v = -2; v < 3010; ++v) EXPECT_EQ(set.Contains(v), want.count(v) == 1) << v;
        }
    }
}
