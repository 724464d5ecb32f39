#pragma once

// The library's own texts (format notes, read warnings, the part warning, the archive writer's
// progress and failure lines) and the front's failure reports leave through here. The front class
// that took the request decides where they go: the host's callback when one is set, standard output
// (standard error for a writer's failure) otherwise, nowhere while a writer quiets the reader or the
// host's level is outside 0..2 (the level at which wrapped failures pass silently). Outside any
// request of a front class (a reader core used alone) the texts go to their stream.

#include <cstdarg>
#include <ostream>
#include <string>

namespace zqreader {

struct MessageRoute {
    void (*callback)(const char*, float) = nullptr;  // the host's, when it set one
    int level = 0;
    bool quiet = false;
};

// Sends this thread's texts along `route` until it goes; the route before it comes back then.
class MessageScope {
public:
    explicit MessageScope(const MessageRoute& route);
    ~MessageScope();
    MessageScope(const MessageScope&) = delete;
    MessageScope& operator=(const MessageScope&) = delete;

private:
    MessageRoute route_;
    const MessageRoute* outer_;
};

// One text, printf-formatted, delivered whole; the callback receives it with the value 0.
void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a text whose place without a callback is standard error (a writer's failure
// report).
void SayOnError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A writer's note that it waits for another writer of `target` to finish: at the verbose level
// only, along the route of the request that writes.
void SayWriterWaits(const std::string& target);

// A diagnostic of the archive library, `shown` as its own report level says: along the route of
// the request that reached it (the host's callback, nowhere while the request is silenced), and
// to standard error outside any request.
void SayDiagnostic(bool shown, const char* format, std::va_list args) __attribute__((format(printf, 2, 0)));

// The stream of the front's failure reports: standard output, or nowhere while a writer quiets the
// reader (their level rules are the front's own).
std::ostream& Console();

// Calls the host's callback with what this thread holds that host code must not run inside let go
// for the length of the call, and taken back however the call ends: the process's turn at the HDF5
// library, which another thread may wait for while it holds a reader's turn that the callback asks
// for.
void CallHost(void (*callback)(const char*, float), const char* text, float value);

// What CallHost lets go: `leave` gives up all that this thread holds and says how much, `enter`
// takes that much back. Set once, by the HDF5 side.
struct HostCallFence {
    int (*leave)() = nullptr;
    void (*enter)(int held) = nullptr;
};
void SetHostCallFence(const HostCallFence& fence);

}  // namespace zqreader
