#pragma once

// The room each answer may fill, decided at the front before the reader is asked, and the check of
// a true answer when the reader returns (common/answer_output.h holds the output stores go
// through).

#include <zqreader/datatypes.h>
#include <zqreader/readerimp.h>
#include <zqreader/records.h>

#include "common/answer_output.h"
#include "v7plotreader_cxx/core/messages.h"

#include <exception>
#include <string>

namespace zqreader {

// The reader kind's code for a damaged file.
int DamageCode(const std::string& kind);
// A length below 0 comes from a damaged count: refused, whoever asks it.
[[noreturn]] void RefuseNegativeLength(V7P_DataType type, long long n, const std::string& kind, int level);

// The room of one request, stated for every request before the reader is asked: exactly the bytes
// a true answer writes, the request's length times the width of the answer as asked (precision,
// component). A record the catalog does not state is written by no answer: its room is none. A
// length the reader refused gives no room either, and the refusal is the answer's at its first
// store, or where it answers true: a length and its answer never disagree.
struct AnswerRoom {
    long long room = 0;
    long long answer = 0;  // the same bytes as the room
    std::exception_ptr lengthRefused;
};

// From the reader's length of the request and the width of its answer as asked, in double
// precision with `wantDouble` where the kind widens its answers. A length below 0, or of more
// records than any buffer holds, is refused (the kind's damage code; `level` decides the text).
// `pathChar`: the bytes of one character of the path the reader was opened with (the companion's
// path is answered in the same characters).
AnswerRoom RoomOf(V7plotReaderImp& target, const std::string& kind, V7P_DataType type, const V7P_Parameter& param,
                  bool wantDouble = false, int level = V7P_MESSAGE_NONE, int pathChar = 1);

// Refuses (the output's code) a true answer that did not write exactly its `answer` bytes: fewer,
// or any byte past them.
void CheckFilled(const zqcommon::AnswerOutput& output, V7P_DataType type, long long answer, int level);

// The rule the front hands down with a request of a `kind` reader (answer_output.h): an answer a
// reader asks of itself into a buffer of its own (the single-precision answer it widens) is held
// to what the same request asked by the host is held to, refused with the same code and text.
class FrontHeldRule final : public zqcommon::HeldRule {
public:
    // `route`: where the request's texts go (its level decides the refusal's text).
    FrontHeldRule(const std::string& kind, const MessageRoute& route, int pathChar = 1)
        : kind_(kind), route_(route), pathChar_(pathChar) {}
    Held HeldOf(V7plotReaderImp& sizer, V7P_DataType type, const V7P_Parameter& param) const override;
    int Code() const override { return DamageCode(kind_); }
    void CheckFilled(const zqcommon::AnswerOutput& output, V7P_DataType type, long long answer) const override;

private:
    std::string kind_;
    MessageRoute route_;
    int pathChar_;
};

}  // namespace zqreader
