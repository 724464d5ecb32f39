#include "v7plotreader_cxx/chain/element_runs.h"

#include <algorithm>
#include <utility>

#include "v7plotreader_cxx/derived/part_index.h"

namespace zqchain {

const std::vector<std::pair<long long, long long>>& ElementRuns(const Part& part, const std::vector<int>& partNumbers,
                                                                int numElements) {
    Part::Runs& kept = part.lastRuns;
    if (kept.numElements == numElements && kept.partNumbers == partNumbers) return kept.runs;
    std::vector<int> indices;
    for (int number : partNumbers) {
        const auto range = part.ranges.find(number);
        if (range == part.ranges.end()) continue;
        for (int k = range->second.first; k <= range->second.last; ++k) {
            const int index = part.elements[static_cast<size_t>(k)].elementIndex;
            if (index >= 0 && index < numElements) indices.push_back(index);
        }
    }
    if (!std::is_sorted(indices.begin(), indices.end())) std::sort(indices.begin(), indices.end());
    std::vector<std::pair<long long, long long>> runs;
    for (int index : indices) {
        if (!runs.empty() && index <= runs.back().second + 1) {
            runs.back().second = std::max<long long>(runs.back().second, index);
            continue;
        }
        runs.emplace_back(index, index);
    }
    kept.partNumbers = partNumbers;
    kept.numElements = numElements;
    kept.runs = std::move(runs);
    return kept.runs;
}

}  // namespace zqchain
