#pragma once
// The room oracle of the fuzz targets: an answer writes nothing past its room, and a false answer
// nothing at all. Each request is asked into `room` bytes followed by a patterned guard; requests
// of the raw readers are asked under an output of that room (common/answer_output.h), as the front
// class asks them, so that a store past it is refused before it is written.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zqreader/exceptions.h>

#include "common/answer_output.h"

namespace fuzzroom {

constexpr std::size_t kGuard = 32;
constexpr unsigned char kPattern = 0xA5;

[[noreturn]] inline void Finding(const char* what, int type) {
    std::fprintf(stderr, "room oracle: type %d: %s\n", type, what);
    std::abort();
}

// Asks `ask(buf)` (true, false, or a V7plotException) into the first `room` bytes of `buf`, which
// holds room + kGuard bytes. With `whole`, the room is patterned too and a false answer must leave
// it as it was (the front class answers false; the raw readers refuse); with `bound`, the request
// runs under an output of the room. Answers whether the request answered true.
template <class Ask>
bool AskInRoom(int type, char* buf, std::size_t room, bool whole, bool bound, Ask ask) {
    std::memset(buf + (whole ? 0 : room), kPattern, whole ? room + kGuard : kGuard);
    zqcommon::AnswerOutput output(buf, static_cast<long long>(room), 6);
    const zqcommon::OutputScope scope(bound ? &output : nullptr);
    int outcome = -1;
    try {
        outcome = ask(buf) ? 1 : 0;
    } catch (const V7plotException&) {
    }
    for (std::size_t i = room; i < room + kGuard; ++i)
        if (static_cast<unsigned char>(buf[i]) != kPattern) Finding("a byte past the room was written", type);
    if (whole && outcome == 0)
        for (std::size_t i = 0; i < room; ++i)
            if (static_cast<unsigned char>(buf[i]) != kPattern) Finding("false, but the room was written", type);
    return outcome == 1;
}

}  // namespace fuzzroom
