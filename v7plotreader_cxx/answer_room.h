#pragma once

// The room each answer may fill, decided at the front before the reader is asked, and the check of
// a true answer when the reader returns (common/answer_output.h holds the output stores go
// through).

#include <zqreader/datatypes.h>
#include <zqreader/readerimp.h>
#include <zqreader/records.h>

#include "common/answer_output.h"
#include "v7plotreader_cxx/core/messages.h"

#include <string>

namespace zqreader {

// Whether the readers of `kind` state in GetDataLength the length of every item they write, so
// that their answers are bounded by it. "v7hdf5" answers 0 for every item for now.
bool LengthBoundsAnswers(const std::string& kind);

// The reader kind's code for a damaged file.
int DamageCode(const std::string& kind);

// The room of one request: `room` bytes may be written, `answer` bytes must be for a true answer
// (-1: not known, the request is not bounded by its length).
struct AnswerRoom {
    long long room = -1;
    long long answer = -1;
};

// From the reader's length of the request and the catalog's record width, in double precision
// with `wantDouble` where the kind widens its answers (core/written_size.h says which rows the
// catalog cannot state then); not known where the length is refused or the catalog cannot state
// the record (those items keep their own checks); the answer is not known for a request whose
// records the item need not fill whole. A length of more records than any buffer holds is refused
// (the kind's damage code; `level` decides the text). `length`: the reader's length of the request
// where the caller asked it already in the same turn (-1: asked here).
AnswerRoom RoomOf(V7plotReaderImp& target, const std::string& kind, V7P_DataType type, const V7P_Parameter& param,
                  bool wantDouble = false, int level = V7P_MESSAGE_NONE, long long length = -1);

// Whether a true answer of `kind`'s reader to this request must fill its room (answer_room.cpp
// lists the requests whose length counts records the answer need not fill).
bool FillsWholeRecords(const std::string& kind, V7P_DataType type, const V7P_Parameter& param);

// Whether an item may answer true with nothing written where the file holds nothing for it.
bool AnswersNothingWhenAbsent(V7P_DataType type);

// Refuses (the output's code) a true answer that left any byte of its `answer` bytes unclaimed.
void CheckFilled(const zqcommon::AnswerOutput& output, V7P_DataType type, long long answer, int level);

// The rule the front hands down with a request of a `kind` reader (answer_output.h): an answer a
// reader asks of itself into a buffer of its own (the single-precision answer it widens) is held
// to what the same request asked by the host is held to, refused with the same code and text.
class FrontHeldRule final : public zqcommon::HeldRule {
public:
    // `route`: where the request's texts go (its level decides the refusal's text).
    FrontHeldRule(const std::string& kind, const MessageRoute& route) : kind_(kind), route_(route) {}
    long long AnswerOf(V7plotReaderImp& sizer, V7P_DataType type, const V7P_Parameter& param) const override;
    int Code() const override { return DamageCode(kind_); }
    void CheckFilled(const zqcommon::AnswerOutput& output, V7P_DataType type, long long answer) const override;

private:
    std::string kind_;
    MessageRoute route_;
};

}  // namespace zqreader
