#include "v7plotreader_cxx/core/messages.h"

#include <zqreader/records.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <string>

namespace zqreader {

namespace {

// Copies of a reader may serve other threads: each thread follows the request it is running.
thread_local const MessageRoute* t_route = nullptr;
// The host's callback threw during this thread's request: the host has said stop, so the texts
// of the request unwinding (a writer's failure line) are not offered to it again.
thread_local bool t_hostThrew = false;

// Zero until the HDF5 side sets them, before any host code can run.
std::atomic<int (*)()> g_leave{nullptr};
std::atomic<void (*)(int)> g_enter{nullptr};

bool Silenced(const MessageRoute& r) { return r.quiet || r.level < V7P_MESSAGE_NONE || r.level > V7P_MESSAGE_VERBOSE; }

__attribute__((format(printf, 2, 0))) void Deliver(std::FILE* stream, const char* format, std::va_list args) {
    const MessageRoute* route = t_route;
    if (route != nullptr && Silenced(*route)) return;
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(&text[0], text.size() + 1, format, again);
    va_end(again);
    if (route != nullptr && route->callback != nullptr) {
        if (t_hostThrew) return;
        try {
            CallHost(route->callback, text.c_str(), 0.0f);
        } catch (...) {
            t_hostThrew = true;
            throw;
        }
        return;
    }
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

}  // namespace

void Say(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Deliver(stdout, format, args);
    va_end(args);
}

void SayOnError(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    Deliver(stderr, format, args);
    va_end(args);
}

void SayWriterWaits(const std::string& target) {
    const MessageRoute* route = t_route;
    if (route == nullptr || route->level != V7P_MESSAGE_VERBOSE) return;
    Say("waiting for another writer of \"%s\" to finish...\n", target.c_str());
}

void SayDiagnostic(bool shown, const char* format, std::va_list args) {
    if (!shown) return;
    Deliver(stderr, format, args);
}

void CallHost(void (*callback)(const char*, float), const char* text, float value) {
    if (callback == nullptr) return;
    int (*leave)() = g_leave.load(std::memory_order_acquire);
    void (*enter)(int) = g_enter.load(std::memory_order_acquire);
    struct Fence {
        void (*enter)(int);
        int held;
        ~Fence() {
            if (enter != nullptr && held > 0) enter(held);
        }
    } fence{enter, leave != nullptr && enter != nullptr ? leave() : 0};
    callback(text, value);
}

void SetHostCallFence(const HostCallFence& fence) {
    g_leave.store(fence.leave, std::memory_order_release);
    g_enter.store(fence.enter, std::memory_order_release);
}

MessageScope::MessageScope(const MessageRoute& route) : route_(route), outer_(t_route) { t_route = &route_; }

MessageScope::~MessageScope() {
    t_route = outer_;
    if (outer_ == nullptr) t_hostThrew = false;
}

std::ostream& Console() {
    thread_local std::ostream nowhere(nullptr);
    nowhere.clear();
    const MessageRoute* route = t_route;
    return route != nullptr && route->quiet ? nowhere : std::cout;
}

}  // namespace zqreader
