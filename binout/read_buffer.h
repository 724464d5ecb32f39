#pragma once

// The reader's one scratch block for dataset reads.

#include <cstddef>
#include <memory>

namespace zqbinout {

// The type id in which the reader asks for a dataset: every integer type as a 4-byte signed
// integer, every real as a 4-byte real; anything else (directory 0, absent -1) unchanged.
int NarrowType(int typeId);

// Value at `position` of a block read in a narrowed type: the integer for type 3, else the four
// bytes as a 4-byte real.
double ValueAt(int narrowedType, const char* block, std::size_t position);

class ReadBuffer {
public:
    // Narrows typeId and answers a block holding `count` elements of that form, in whole
    // 512-byte units; the block never shrinks. Null when the block cannot be had.
    char* Reserve(int& typeId, std::size_t count);
    void Release();
    std::size_t capacity() const { return capacity_; }

private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

}  // namespace zqbinout
