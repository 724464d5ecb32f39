#pragma once
// The elements a part filter will cut out of a whole-model element answer. A request that brings a
// selection (request.h) has the streamed pick that writes its answer read and write only the
// records of the selected runs (at their whole-model places) and leave the rest of the answer
// untouched; every other pick answers in full as always, so the filter's cut is right either way.

#include <utility>
#include <vector>

namespace zqreader {

struct ElementSelection {
    long long elements = 0;                             // elements of the class in the answer
    std::vector<std::pair<long long, long long>> runs;  // first..last, inclusive, ascending, disjoint
};

}  // namespace zqreader
