#include "platform/read_at.h"

#include <unistd.h>

#include <cerrno>

namespace zqplatform {

namespace {

// Reads `want` bytes into `out` by calls of read(to, ask, done), which reads up to `ask` bytes into
// `to`, the `done` bytes before them read already; the counting that ReadAt and ReadOn share.
template <class Read>
std::size_t ReadAll(void* out, std::size_t want, int* error, Read read) {
    // One call reads at most this much on Linux whatever is asked; asking no more keeps the count
    // inside ssize_t on every system.
    constexpr std::size_t kMostPerCall = 0x7ffff000;
    auto* to = static_cast<char*>(out);
    std::size_t done = 0;
    int failed = 0;
    while (done < want) {
        const std::size_t ask = want - done < kMostPerCall ? want - done : kMostPerCall;
        const ssize_t n = read(to + done, ask, done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = errno;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (error != nullptr) *error = failed;
    return done;
}

}  // namespace

std::size_t ReadAt(int fd, void* out, std::size_t want, long long at, int* error) {
    return ReadAll(out, want, error, [&](char* to, std::size_t ask, std::size_t done) {
        return ::pread(fd, to, ask, static_cast<off_t>(at + static_cast<long long>(done)));
    });
}

std::size_t ReadOn(int fd, void* out, std::size_t want, int* error) {
    return ReadAll(out, want, error, [&](char* to, std::size_t ask, std::size_t) { return ::read(fd, to, ask); });
}

}  // namespace zqplatform
