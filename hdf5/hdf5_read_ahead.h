#pragma once

// The element answers of a state read ahead of the export's requests. The export stores each item
// of a class at each point (and history variable) as a dataset of its own, and each such request
// alone walks its class's whole state block: a family would be read as many times over as its
// classes have items. Asked together under one block pass, the answers of a batch are filled by
// one walk over the block. An answer stored as it is read is handed to its dataset a run of
// elements at a time and written in slabs, so that the walk holds a window of each (a chunk when
// compressed), never the answers whole; only the answers a measure ranks (the tensors a reduced
// export keeps by their von Mises value, which is asked after the walk from the tensors it filled)
// are held whole, within a bound. What the batches hold is bounded whatever the family's size.
//
// Only a shortcut: an answer no walk filled, or whose request was refused or failed, is left to
// the writer's own request, which answers, refuses or fails as it always did (a dataset begun for
// it is removed); the values stored are the ones those requests give.

#include "hdf5/hdf5_dataset_writer.h"
#include "platform/large_room.h"
#include "v7plotreader_cxx/core/writer_source.h"

#include <zqreader/datatypes.h>
#include <zqreader/records.h>

#include <H5Cpp.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace zqhdf5 {

// A request the export is about to make: `bytes` of type at param. A measure (a von Mises value
// that ranks the tensors of a reduced item) is asked after the walk, from the answers it filled.
// One with a group is stored by the walk as float dataset `name` of it, its answer never held.
struct AheadAsk {
    V7P_DataType type{};
    V7P_Parameter param;
    std::size_t bytes = 0;
    bool measure = false;
    H5::Group* group = nullptr;
    std::string name;
    std::size_t recordBytes = sizeof(float);  // of an element's answer
};

class ReadAhead {
public:
    // Windows of the datasets a batch stores as they are read, at most (one batch at least).
    static constexpr std::size_t kWindowBytes = std::size_t{32} << 20;
    // Answers a batch holds whole, at most, unless one alone is larger.
    static constexpr std::size_t kWholeBytes = std::size_t{96} << 20;

    ReadAhead();
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Forgets the last batch and asks `asks` (of one element class and state) under one pass;
    // filter: of a compressed export (null: plain).
    void Fill(zqreader::WriterSource& source, const std::vector<AheadAsk>& asks, ChunkFilter* filter);
    // Whether the last Fill planned a request of type at param (filled or not): a later one is
    // not read ahead again.
    bool Planned(V7P_DataType type, const V7P_Parameter& param) const;
    // The answer kept whole for type at param, when it is exactly `bytes`; null otherwise.
    char* Kept(V7P_DataType type, const V7P_Parameter& param, std::size_t bytes);
    // Whether the dataset of type at param is stored; what failed storing it is thrown here, at
    // the item's turn.
    bool Stored(V7P_DataType type, const V7P_Parameter& param);
    void Clear();

private:
    struct Slab;
    struct Entry {
        V7P_DataType type;
        int ist, ipt, ihv;
        std::size_t at, bytes;
        bool filled;
        std::unique_ptr<Slab> slab;
    };
    const Entry* Find(V7P_DataType type, const V7P_Parameter& param) const;

    std::vector<Entry> entries_;
    // The answers held whole, each at a whole number of words from its start, which is aligned
    // for any value.
    zqplatform::LargeRoom room_;
    std::size_t roomBytes_ = 0;
    // Where the datasets' runs of elements are made, one after another.
    std::vector<char> pieces_;
};

}  // namespace zqhdf5
