#pragma once

// The element answers of a state read ahead of the export's requests. The export stores each item
// of a class at each point (and history variable) as a dataset of its own, and each such request
// alone walks the class's whole state block: a family would be read as many times over as its
// classes have items. Asked together under one block pass, the answers of a batch are filled by
// one walk over the block. A measure of the answers filled (the von Mises value a reduced export
// ranks tensors by) is then asked under the same pass, which says what the walk filled: the reader
// computes it from them, and the block is not walked again for it.
//
// Only a shortcut: an answer no walk filled, or whose request was refused or failed, is left to
// the writer's own request, which answers, refuses or fails as it always did; the answers kept are
// the ones those requests give.

#include "platform/large_room.h"
#include "v7plotreader_cxx/core/writer_source.h"

#include <zqreader/datatypes.h>
#include <zqreader/records.h>

#include <cstddef>
#include <vector>

namespace zqhdf5 {

// A request the export is about to make: `bytes` of type at param. A measure (a von Mises value
// that ranks the tensors of a reduced item) is asked after the walk, from the answers it filled.
struct AheadAsk {
    V7P_DataType type;
    V7P_Parameter param;
    std::size_t bytes;
    bool measure = false;
};

class ReadAhead {
public:
    // Answers of a batch at most, unless one answer alone is larger: what the export keeps in
    // memory beside the item it writes.
    static constexpr std::size_t kBatchBytes = std::size_t{256} << 20;

    // Forgets the kept answers and asks `asks` (of one element class and state) under one pass.
    void Fill(zqreader::WriterSource& source, const std::vector<AheadAsk>& asks);
    // Whether the last Fill planned a request of type at param (filled or not): a later one is
    // not read ahead again.
    bool Planned(V7P_DataType type, const V7P_Parameter& param) const;
    // The answer kept for type at param, when it is exactly `bytes`; null otherwise.
    char* Kept(V7P_DataType type, const V7P_Parameter& param, std::size_t bytes);
    void Clear();

private:
    struct Entry {
        V7P_DataType type;
        int ist, ipt, ihv;
        std::size_t at, bytes;
        bool filled;
    };
    const Entry* Find(V7P_DataType type, const V7P_Parameter& param) const;

    std::vector<Entry> entries_;
    // The answers, each at a whole number of words from its start, which is aligned for any value.
    zqplatform::LargeRoom room_;
    std::size_t roomBytes_ = 0;
};

}  // namespace zqhdf5
