#include "v7plotreader_cxx/chain/element_runs.h"

#include <algorithm>
#include <utility>

#include "v7plotreader_cxx/derived/part_index.h"

namespace zqchain {

const std::vector<std::pair<long long, long long>>& ElementRuns(const Part& part, const std::vector<int>& partNumbers,
                                                                int numElements) {
    Part::Runs& kept = part.lastRuns;
    if (kept.numElements == numElements && kept.partNumbers == partNumbers) return kept.runs;
    // Stretches of elements, each index alone where the places are not the elements themselves.
    std::vector<std::pair<long long, long long>> stretches;
    for (int number : partNumbers) {
        const auto range = part.ranges.find(number);
        if (range == part.ranges.end()) continue;
        if (part.order.empty()) {
            const long long first = std::max(range->second.first, 0);
            const long long last = std::min(range->second.last, numElements - 1);
            if (first <= last) stretches.emplace_back(first, last);
            continue;
        }
        for (int k = range->second.first; k <= range->second.last; ++k) {
            const int index = part.ElementAt(k);
            if (index >= 0 && index < numElements) stretches.emplace_back(index, index);
        }
    }
    if (!std::is_sorted(stretches.begin(), stretches.end())) std::sort(stretches.begin(), stretches.end());
    std::vector<std::pair<long long, long long>> runs;
    for (const auto& stretch : stretches) {
        if (!runs.empty() && stretch.first <= runs.back().second + 1) {
            runs.back().second = std::max(runs.back().second, stretch.second);
            continue;
        }
        runs.push_back(stretch);
    }
    kept.partNumbers = partNumbers;
    kept.numElements = numElements;
    kept.runs = std::move(runs);
    return kept.runs;
}

}  // namespace zqchain
