#pragma once
// The room oracle of the fuzz targets: an answer writes nothing past its room, and a false answer
// nothing at all; where the answer's size is known, a true answer writes every byte of it and none
// past it. Each request is asked into `room` bytes followed by a patterned guard; requests of the
// raw readers are asked under an output of that room (common/answer_output.h), as the front class
// asks them, so that a store past it is refused before it is written.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "common/answer_output.h"
#include "v7plotreader_cxx/answer_room.h"
#include "v7plotreader_cxx/core/written_size.h"
#include "v7plotreader_cxx/extract/item_table.h"

namespace fuzzroom {

constexpr std::size_t kGuard = 32;
constexpr unsigned char kPattern = 0xA5, kOtherPattern = 0x5A;

[[noreturn]] inline void Finding(const char* what, int type) {
    std::fprintf(stderr, "room oracle: type %d: %s\n", type, what);
    std::abort();
}

// The bytes a true answer of a front request on a "v7plot" reader writes, as the front bounds it,
// (every item claims its stores, so the front judges its answer whole): -1 where that is not
// known (the reader cannot size it, a companion's item).
inline long long KnownAnswer(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& param, bool wantDouble) {
    if (reader.getImp() == nullptr || zqreader::IsIspgType(type)) return -1;
    try {
        return zqreader::RoomOf(*reader.getImp(), "v7plot", type, param, wantDouble).answer;
    } catch (const V7plotException&) {
        return -1;
    }
}

// Asks `ask(buf)` (true, false, or a V7plotException) into the first `room` bytes of `buf`, which
// holds room + kGuard bytes. With `whole`, the room is patterned too and a false answer must leave
// it as it was (the front class answers false; the raw readers refuse); with `bound`, the request
// runs under an output of the room. With `whole` and an `answer` (its bytes, at most the room), a
// true answer is asked again over another pattern: each of its bytes must be written by one of
// the two, no byte past it by either, whatever the type. Answers whether the request answered
// true.
template <class Ask>
bool AskInRoom(int type, char* buf, std::size_t room, bool whole, bool bound, Ask ask, long long answer = -1) {
    const auto once = [&](unsigned char pattern) {
        std::memset(buf + (whole ? 0 : room), pattern, whole ? room + kGuard : kGuard);
        zqcommon::AnswerOutput output(buf, static_cast<long long>(room), 6, answer);
        const zqcommon::OutputScope scope(bound ? &output : nullptr);
        int outcome = -1;
        try {
            outcome = ask(buf) ? 1 : 0;
        } catch (const V7plotException&) {
        }
        for (std::size_t i = room; i < room + kGuard; ++i)
            if (static_cast<unsigned char>(buf[i]) != pattern) Finding("a byte past the room was written", type);
        if (whole && outcome == 0)
            for (std::size_t i = 0; i < room; ++i)
                if (static_cast<unsigned char>(buf[i]) != pattern) Finding("false, but the room was written", type);
        return outcome;
    };
    const int outcome = once(kPattern);
    if (outcome != 1 || !whole || answer < 0 || static_cast<std::size_t>(answer) > room) return outcome == 1;
    const std::vector<unsigned char> first(buf, buf + room);
    if (once(kOtherPattern) != 1) Finding("asked again, a true answer was not", type);
    std::size_t unwritten = 0;
    const std::size_t end = static_cast<std::size_t>(answer);
    for (std::size_t i = 0; i < room; ++i) {
        const bool w = first[i] != kPattern || static_cast<unsigned char>(buf[i]) != kOtherPattern;
        if (i >= end && w) Finding("true, a byte past its answer was written", type);
        unwritten += i < end && !w ? 1 : 0;
    }
    if (unwritten > 0)
        Finding(("true with " + std::to_string(unwritten) + " of " + std::to_string(end) + " bytes unwritten").c_str(),
                type);
    return true;
}

}  // namespace fuzzroom
