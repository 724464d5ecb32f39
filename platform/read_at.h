#pragma once

// The one positioned read of an opened file that the readers' small reads share: as many of the
// bytes asked as the file holds from a position, an interrupted call resumed, never a read past
// what was asked.

#include <cstddef>

namespace zqplatform {

// Reads up to `want` bytes of the file open at `fd` from byte `at` into `out`; answers how many it
// read: fewer than `want` where the file ends first or a read fails. `error`, where given, is set
// to the errno of the failure that stopped it, or 0 where the file ended (or every byte was read).
std::size_t ReadAt(int fd, void* out, std::size_t want, long long at, int* error = nullptr);

}  // namespace zqplatform
