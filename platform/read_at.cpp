#include "platform/read_at.h"

#include <unistd.h>

#include <cerrno>

namespace zqplatform {

std::size_t ReadAt(int fd, void* out, std::size_t want, long long at, int* error) {
    // One call reads at most this much on Linux whatever is asked; asking no more keeps the count
    // inside ssize_t on every system.
    constexpr std::size_t kMostPerCall = 0x7ffff000;
    auto* to = static_cast<char*>(out);
    std::size_t done = 0;
    int failed = 0;
    while (done < want) {
        const std::size_t ask = want - done < kMostPerCall ? want - done : kMostPerCall;
        const ssize_t n = ::pread(fd, to + done, ask, static_cast<off_t>(at + static_cast<long long>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = errno;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (error != nullptr) *error = failed;
    return done;
}

}  // namespace zqplatform
