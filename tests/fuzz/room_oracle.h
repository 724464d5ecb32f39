#pragma once
// The invariant every fuzz target holds each answer it makes to: a refused length refuses the
// answer; a true answer writes exactly the bytes its length states (two fills tell which bytes it
// wrote), false and a refusal none; nothing is written past the room. The bytes a request states
// are its length times the record the catalog documents (fixtures/stated_answer.h). Each request
// is asked into its room followed by a patterned guard; requests of the raw readers may run under
// an output of that room (common/answer_output.h), as the front class runs them.

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/readerimp.h>
#include <zqreader/v7plotreader.h>

#include "common/answer_output.h"
#include "fixtures/stated_answer.h"

namespace fuzzroom {

constexpr std::size_t kGuard = 32;
constexpr unsigned char kPattern = 0xA5, kOtherPattern = 0x5A;

[[noreturn]] inline void Finding(const char* what, int type) {
    std::fprintf(stderr, "room oracle: type %d: %s\n", type, what);
    std::abort();
}

// What `reader` states the request writes (fixtures/stated_answer.h), asked before the request;
// `raw`: a raw plot reader, sized by the catalog's tool. Through the front class: its length.
inline zqtest::StatedAnswer Stated(V7plotReaderImp* reader, int type, const V7P_Parameter& param, bool wide = false,
                                   bool raw = false) {
    if (reader == nullptr) return {};
    return zqtest::StateOf(*reader, static_cast<V7P_DataType>(type), param, wide, raw);
}
inline zqtest::StatedAnswer Stated(V7plotReader& front, int type, const V7P_Parameter& param, bool wide = false) {
    return zqtest::StateOf(front, static_cast<V7P_DataType>(type), param, wide);
}

// The room a request is asked in: what the caller sized, or the stated answer where that is
// larger (never more than `most`); 0 where the stated answer passes `most` (not asked).
inline std::size_t RoomFor(const zqtest::StatedAnswer& stated, std::size_t sized, std::size_t most) {
    const std::size_t room = stated.bytes > 0 && static_cast<std::size_t>(stated.bytes) > sized
                                 ? static_cast<std::size_t>(stated.bytes)
                                 : sized;
    return room <= most ? room : 0;
}

// The invariant of every answer: `ask(buf)` (true, false, or a refusal: one of the readers'
// exceptions) into `room` bytes of `buf` (room + kGuard bytes), held to what the reader stated
// before it was asked. A refused length refuses the answer; false leaves the room as it was; a
// true answer writes exactly the stated bytes (two fills tell which bytes it wrote; an answer whose
// width no one states only stays in its room). With `bound`, the request runs under
// an output of the room, as the front runs a reader's.
template <class Ask>
bool AskStated(const zqtest::StatedAnswer& stated, int type, char* buf,
               std::size_t room, bool bound, Ask ask) {
    const auto once = [&](unsigned char pattern) {
        std::memset(buf, pattern, room + kGuard);
        zqcommon::AnswerOutput output(buf, static_cast<long long>(room), 6, stated.bytes);
        const zqcommon::OutputScope scope(bound ? &output : nullptr);
        int outcome = -1;
        try {
            outcome = ask(buf) ? 1 : 0;
        } catch (const V7plotException&) {
        } catch (const ZQDAWriterException&) {
        } catch (const V7ISPGReaderException&) {
        }
        for (std::size_t i = room; i < room + kGuard; ++i)
            if (static_cast<unsigned char>(buf[i]) != pattern) Finding("a byte past the room was written", type);
        // A refusal may leave what it stored before it found the damage (the front says so); a false
        // answer leaves the room as it was.
        if (outcome == 0)
            for (std::size_t i = 0; i < room; ++i)
                if (static_cast<unsigned char>(buf[i]) != pattern) Finding("false, but the room was written", type);
        if (stated.refused && outcome != -1) Finding("the length was refused, the answer was not", type);
        return outcome;
    };
    const int outcome = once(kPattern);
    if (outcome != 1 || stated.bytes < 0) return outcome == 1;
    if (static_cast<std::size_t>(stated.bytes) > room) Finding("true, its stated answer passes the room", type);
    const std::vector<unsigned char> first(buf, buf + room);
    if (once(kOtherPattern) != 1) Finding("asked again, a true answer was not", type);
    std::size_t written = 0, unwritten = 0, past = 0;
    const std::size_t end = static_cast<std::size_t>(stated.bytes);
    for (std::size_t i = 0; i < room; ++i) {
        const bool w = first[i] != kPattern || static_cast<unsigned char>(buf[i]) != kOtherPattern;
        written += w ? 1 : 0;
        unwritten += i < end && !w ? 1 : 0;
        past += i >= end && w ? 1 : 0;
    }
    if (unwritten > 0 || past > 0)
        Finding(("true, " + std::to_string(written) + " bytes written where its length states " + std::to_string(end))
                    .c_str(),
                type);
    return true;
}

}  // namespace fuzzroom
