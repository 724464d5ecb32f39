#pragma once
// The element indices of some parts of the part index as runs, for reading only those records.

#include <utility>
#include <vector>

#include "v7plotreader_cxx/derived/part_index.h"

namespace zqchain {

// The runs and stretches of the listed parts (Part::Runs), kept on `part` for the next request of
// the same list; valid until the next call on `part`. The runs are the element indices as ascending
// disjoint inclusive runs, indices outside 0..numElements-1 left out (the cut refuses them itself).
// The parts' runs are placed before (PartProxy::PlaceRuns).
const Part::Runs& PartRuns(const Part& part, const std::vector<int>& partNumbers, int numElements);

// The selection of `kept`'s runs joined where at most `closeGap` records lie between them, kept
// with the runs for the next request that joins them alike.
const zqreader::ElementSelection& JoinedSelection(const Part::Runs& kept, long long closeGap);

}  // namespace zqchain
