// Plot subsets of time-history families: the ranges each class's items take, the subset size,
// the user ids in plot order and the plot position of a user id. Shared by the subset items and
// the history items.
#pragma once

#include <cstdint>
#include <vector>

#include <zqreader/records.h>

#include "v7plotreader_cxx/core/element_classes.h"
#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace zqextract {

using zqreader::ElementKind;
namespace kinds = zqreader::kinds;

// The code a time-history lookup names a class by (0 nodes, 1 shells, 2 solids, 4 beams); -1 for
// a kind without plot subsets.
int PlotCodeOf(ElementKind kind);

// The ranges the items take: never more than the family's header held. Empty in an ordinary
// family.
std::vector<::IdRange> PlotRanges(const V7plotReaderImpRaw& r, ElementKind cls);
// Sum of max(0, last - first + 1) over the ranges.
std::int64_t PlotCount(const V7plotReaderImpRaw& r, ElementKind cls);
// User ids of the plotted entities in plot order; an internal number outside the class gets 0.
template <class P>
std::vector<std::int64_t> PlottedIds(V7plotReaderImpRaw& r, ElementKind cls, const V7P_Parameter& param);

// Plot position of the first plotted entity of `kind` (0 nodes, 1 shells, 2 solids, 4 beams)
// whose user id is `id`; 0 with *found false when none is.
template <class P>
std::int64_t GetPlotIdIndex(V7plotReaderImpRaw& r, std::int64_t id, int kind, const V7P_Parameter& param,
                            bool* found = nullptr);

// The history of one plotted entity: `k` values at byte position at[s] of every state s, one
// positioned read a state, into consecutive records of `out`; each member checked once.
template <class P>
void ReadHistoryRecords(V7plotReaderImpRaw& r, const std::vector<std::int64_t>& at, int k, char* out);

}  // namespace zqextract
