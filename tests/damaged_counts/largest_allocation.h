#pragma once
// The largest single allocation this test program made since the last reset (operator new is
// replaced in largest_allocation.cpp; every test of the program goes through it). Requests above
// 256 MiB are recorded and refused with std::bad_alloc.

#include <cstddef>

namespace zqtest {

void ResetLargestAllocation();
std::size_t LargestAllocation();

}  // namespace zqtest
