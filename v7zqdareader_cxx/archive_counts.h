#pragma once

// The one bound of a count the archive readers read where no entry of the archive holds what it
// counts: the things counted, of at least `bytesEach` stored bytes each, must fit in the bytes of
// the files behind the reader.

#include <string>

namespace zqarchive {

class CountBound {
public:
    explicit CountBound(std::string path) : path_(std::move(path)) {}
    // Empty when `n` things of `bytesEach` bytes fit; else what the refusal says of the count
    // ("counts more than the archive's 1234 bytes can hold"). The files are counted once.
    std::string PastFiles(long long n, int bytesEach);

private:
    std::string path_;
    long long bytes_ = -1;
};

}  // namespace zqarchive
