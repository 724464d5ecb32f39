#pragma once

// Scratch rooms of many megabytes that one job fills again and again. Where the system allows it
// they are asked in huge pages: written for the first time, a room of small pages costs a page
// fault for every 4 KiB, and on a large model those faults were much of a conversion's time.

#include <cstddef>
#include <memory>

namespace zqplatform {

struct LargeRoomRelease {
    std::size_t bytes = 0;
    void operator()(void* room) const noexcept;
};
using LargeRoom = std::unique_ptr<void, LargeRoomRelease>;

// At least `bytes` of uninitialised memory, aligned for any value; std::bad_alloc when there is
// none to be had.
LargeRoom AllocateLargeRoom(std::size_t bytes);

// Makes the pages of `bytes` at `room`, memory about to be written whole, present in one call: a
// page faulted in as it is first written costs many times more where faults are dear (a virtual
// machine's). Advice only, answering whether it was taken: a system that refuses it (or a room of
// nothing) leaves the pages to fault in as written.
bool PopulateForWriting(void* room, std::size_t bytes) noexcept;

}  // namespace zqplatform
