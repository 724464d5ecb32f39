/*
 * Tests a count against the archive's bytes, which are measured only once a positive count
 * arrives.
 */
#include "v7zqdareader_cxx/archive_counts.h"

#include "v7plotreader_cxx/files_behind.h"

namespace zqarchive {

std::string CountBound::PastFiles(long long n, int bytesEach) {
    if (n <= 0) return {};
    if (bytes_ < 0) bytes_ = zqreader::FilesBehind(path_, 10, 1).Count();
    // Dividing avoids the overflow n * bytesEach could hit; 10 bytes at 4 each admit 2 and refuse
    // 3.
    if (n <= bytes_ / bytesEach) return {};
    return "counts more than the archive's " + std::to_string(bytes_) + " bytes can hold";
}

}  // namespace zqarchive
