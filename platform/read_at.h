#pragma once

// The one read of an opened file that the readers share: as many of the bytes asked as the file
// holds from a position, an interrupted call resumed, a short call read on from where it stopped,
// never a read past what was asked, and a failure told from the end of the file.

#include <cstddef>

namespace zqplatform {

// Reads up to `want` bytes of the file open at `fd` from byte `at` into `out`; answers how many it
// read: fewer than `want` where the file ends first or a read fails. `error`, where given, is set
// to the errno of the failure that stopped it, or 0 where the file ended (or every byte was read).
// The descriptor's position does not move.
std::size_t ReadAt(int fd, void* out, std::size_t want, long long at, int* error = nullptr);

// The same from the descriptor's position on, which moves past the bytes read (a file that has no
// position to go to, such as a pipe, is read as it comes).
std::size_t ReadOn(int fd, void* out, std::size_t want, int* error = nullptr);

}  // namespace zqplatform
