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

}  // namespace zqplatform
