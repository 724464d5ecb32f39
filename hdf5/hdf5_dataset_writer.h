#pragma once

// The objects an export is made of: one-element attributes, and float and int datasets with the
// "same_value" and reduction encodings.

#include <zqreader/records.h>

#include <H5Cpp.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zqhdf5 {

void WriteFlagAttribute(H5::H5Object& on, const std::string& name, bool value);
void WriteIntAttribute(H5::H5Object& on, const std::string& name, int value);
void WriteFloatAttribute(H5::H5Object& on, const std::string& name, float value);
void WriteTextAttribute(H5::H5Object& on, const std::string& name, const std::string& value);
void WriteVectorAttribute(H5::H5Object& on, const std::string& name, const V7P_Vector& value);

// True when n >= 1 values share the first one's bits and that is not a NaN: integer words stored
// as float bits stay apart, and so do 0 and -0.
bool IsOneValue(const float* values, std::size_t n);

// What a compressed export filters its chunks with: the shuffle and deflate the datasets declare,
// made here into rooms kept from chunk to chunk, and each chunk written as it is stored. The
// library's own filters take fresh memory for every chunk, and where the allocator maps such
// sizes anew each time, the pages faulted in cost more than the deflate. Null: stored plain.
class ChunkFilter {
public:
    // The stored bytes of a chunk of `bytes` bytes of 4-byte words (a whole chunk, padded).
    const unsigned char* Filter(const void* chunk, std::size_t bytes, std::size_t& stored);

private:
    std::vector<unsigned char> shuffled_, deflated_;
};

// A dataset of n 4-byte words written in order a slab at a time, stored as it would be written
// whole: as "same_value" (floats only) when IsOneValue holds for all of them, else in chunks of
// the compressed layout, each written once. What it holds between slabs is one window (a chunk
// when chunked). A dataset not finished is removed when it is dropped.
class DatasetInSlabs {
public:
    // allLength >= 0: a float item that may be stored as its one value (the count the reader
    // restores); < 0: words stored as they are.
    DatasetInSlabs(H5::Group& group, std::string name, hid_t type, std::size_t n, long long allLength,
                   ChunkFilter* filter);
    ~DatasetInSlabs();
    DatasetInSlabs(const DatasetInSlabs&) = delete;
    DatasetInSlabs& operator=(const DatasetInSlabs&) = delete;

    // The next `count` words; more than n in all is refused.
    void Append(const void* words, std::size_t count);
    // Stores the last slab and closes the dataset: every word appended. `more` writes what else
    // the dataset carries (its attributes) before it is closed.
    void Finish(const std::function<void(hid_t)>& more = {});
    // Removes what was made of it (nothing is stored of it then).
    void Abandon() noexcept;
    std::size_t Appended() const { return appended_; }
    // The bytes held between slabs for a dataset of n words.
    static std::size_t WindowBytes(std::size_t n, bool compress);

private:
    void Flush(const std::uint32_t* words, std::size_t count);
    void Create(bool oneValue);
    void Store(const std::uint32_t* words, hsize_t at, std::size_t count);

    H5::Group& group_;
    std::string name_;
    hid_t type_;
    std::size_t n_;
    long long allLength_;
    ChunkFilter* filter_;
    std::size_t window_;
    hsize_t chunk_ = 0;  // words of a chunk; 0 for a contiguous dataset
    std::vector<std::uint32_t> held_;
    std::size_t appended_ = 0;
    std::size_t stored_ = 0;  // words before the window (stored, or all the first word)
    bool same_;               // every word so far is the first, which is no NaN
    std::uint32_t first_ = 0;
    hid_t dataset_ = -1;
    bool finished_ = false;
};

// A float dataset of n values, stored once as "same_value" when IsOneValue; allLength is the
// count the reader restores.
void WriteFloatDataset(H5::Group& group, const std::string& name, const float* values, std::size_t n,
                       long long allLength, ChunkFilter* filter);
// The kept values of an item of allLength values, with their positions.
void WriteReducedDataset(H5::Group& group, const std::string& name, const float* kept, const int* idx,
                         std::size_t n, long long allLength, ChunkFilter* filter);
void WriteIntDataset(H5::Group& group, const std::string& name, const int* values, std::size_t n,
                     ChunkFilter* filter);

}  // namespace zqhdf5
