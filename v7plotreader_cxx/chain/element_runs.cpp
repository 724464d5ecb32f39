#include "v7plotreader_cxx/chain/element_runs.h"

#include <algorithm>
#include <utility>

namespace zqchain {

const Part::Runs& PartRuns(const Part& part, const std::vector<int>& partNumbers, int numElements) {
    Part::Runs& kept = part.lastRuns;
    if (kept.numElements == numElements && kept.partNumbers == partNumbers) return kept;
    // Elements that follow one another in the whole model, part by part in list order: f(first
    // element, count) for each, walked over the index's own runs.
    const auto eachStretch = [&](auto&& f) {
        for (int number : partNumbers) {
            const auto range = part.ranges.find(number);
            if (range != part.ranges.end()) part.ForEachRun(range->second, f);
        }
    };
    bool inAnswerOrder = true;
    long long end = 0;  // one past the last element of the stretches so far
    size_t count = 0;
    eachStretch([&](int first, int n) {
        const long long last = static_cast<long long>(first) + n - 1;
        inAnswerOrder = inAnswerOrder && first >= end && last < numElements;
        end = last + 1;
        ++count;
    });
    // The runs: the stretches in element order, cut to the class and joined where they touch.
    // Room for exactly the listed parts' runs, as a list grown by doubling touches fresh memory of
    // up to twice its size.
    std::vector<std::pair<long long, long long>> runs;
    const auto join = [&runs](long long first, long long last) {
        if (!runs.empty() && first <= runs.back().second + 1)
            runs.back().second = std::max(runs.back().second, last);
        else
            runs.emplace_back(first, last);
    };
    // The stretches are kept only where they are not the runs themselves: in element order and
    // inside the class, the answer is the runs' records one run after another, and a part of
    // thousands of runs takes no second copy of them.
    std::vector<std::pair<int, int>> stretches;
    if (inAnswerOrder) {
        runs.reserve(count);
        eachStretch([&](int first, int n) {
            if (n > 0) join(first, first + n - 1LL);
        });
    } else {
        stretches.reserve(count);
        eachStretch([&](int first, int n) { stretches.emplace_back(first, n); });
        std::vector<std::pair<long long, long long>> clamped;
        clamped.reserve(stretches.size());
        for (const auto& stretch : stretches) {
            const long long first = stretch.first, last = first + stretch.second - 1;
            if (std::max(first, 0LL) <= std::min(last, numElements - 1LL))
                clamped.emplace_back(std::max(first, 0LL), std::min(last, numElements - 1LL));
        }
        if (!std::is_sorted(clamped.begin(), clamped.end())) std::sort(clamped.begin(), clamped.end());
        runs.reserve(clamped.size());
        for (const auto& stretch : clamped) join(stretch.first, stretch.second);
    }
    // The key is written last: a copy refused on the way leaves the kept runs known to be stale.
    kept.numElements = -1;
    kept.joinedGap = -1;
    kept.records = 0;
    for (const auto& run : runs) kept.records += run.second - run.first + 1;
    kept.selection.elements = numElements;
    kept.runs = std::move(runs);  // the selection's runs
    kept.stretches = std::move(stretches);
    kept.runsInAnswerOrder = inAnswerOrder;
    kept.partNumbers = partNumbers;
    kept.numElements = numElements;
    return kept;
}

const zqreader::ElementSelection& JoinedSelection(const Part::Runs& kept, long long closeGap) {
    if (kept.joinedGap == closeGap) return kept.joined;
    auto& joined = kept.joined.runs;
    kept.joinedGap = -1;  // until the joined runs are whole again
    joined.clear();
    for (const auto& run : kept.runs) {
        if (!joined.empty() && run.first > joined.back().second && run.first - joined.back().second - 1 <= closeGap)
            joined.back().second = run.second;
        else
            joined.push_back(run);
    }
    kept.joined.elements = kept.selection.elements;
    kept.joinedGap = closeGap;
    return kept.joined;
}

}  // namespace zqchain
