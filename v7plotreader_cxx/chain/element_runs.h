#pragma once
// The element indices of some parts of the part index as runs, for reading only those records.

#include <utility>
#include <vector>

class Part;

namespace zqchain {

// The element indices of the listed parts, as ascending disjoint inclusive runs; indices outside
// 0..numElements-1 are left out (the cut refuses them itself). Valid until the next call on `part`.
const std::vector<std::pair<long long, long long>>& ElementRuns(const Part& part, const std::vector<int>& partNumbers,
                                                                int numElements);

}  // namespace zqchain
