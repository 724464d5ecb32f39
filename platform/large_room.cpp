#include "platform/large_room.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace zqplatform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool Mapped(std::size_t bytes) {
#if defined(__linux__)
    return bytes >= kHugePage && bytes <= SIZE_MAX - 2 * kHugePage;
#else
    (void)bytes;
    return false;
#endif
}

std::size_t WholePages(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

LargeRoom AllocateLargeRoom(std::size_t bytes) {
#if defined(__linux__)
    if (Mapped(bytes)) {
        const std::size_t length = WholePages(bytes);
        // One huge page more than the room, so that it can start on a huge-page boundary.
        const std::size_t span = length + kHugePage;
        void* const mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(mapped);
        const std::size_t head = static_cast<std::size_t>((kHugePage - at % kHugePage) % kHugePage);
        char* const room = static_cast<char*>(mapped) + head;
        if (head > 0) munmap(mapped, head);
        if (span - head > length) munmap(room + length, span - head - length);
        madvise(room, length, MADV_HUGEPAGE);  // advice: refused, the room still works in small pages
        return LargeRoom(room, LargeRoomRelease{bytes});
    }
#endif
    return LargeRoom(::operator new(bytes), LargeRoomRelease{bytes});
}

bool PopulateForWriting(void* room, std::size_t bytes) noexcept {
#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older headers lack it, older kernels refuse it
#endif
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(room);
    if (room == nullptr || bytes == 0 || page == 0 || bytes > UINTPTR_MAX - page || from > UINTPTR_MAX - page - bytes)
        return false;
    // From the page the room starts in to the one it ends in: a page present already (one the
    // room shares with the allocator's words) is left as it is.
    const std::uintptr_t first = from / page * page, end = (from + bytes + page - 1) / page * page;
    return madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0;
#else
    (void)room;
    (void)bytes;
    return false;
#endif
}

void LargeRoomRelease::operator()(void* room) const noexcept {
    if (room == nullptr) return;
#if defined(__linux__)
    if (Mapped(bytes)) {
        munmap(room, WholePages(bytes));
        return;
    }
#endif
    ::operator delete(room);
}

}  // namespace zqplatform
