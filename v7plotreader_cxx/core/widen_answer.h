#pragma once
// A double-precision answer made from a reader's single-precision answers, by the widening rule
// of the type's catalog row. Every reader of 4-byte data widens through this one path.

#include <cstddef>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/records.h>

#include "v7plotreader_cxx/core/piece_sink.h"

namespace zqreader {

// The consumer sink a widening hands its reader: each piece widened into the host's buffer.
using WidenPieces = RecordPieces<RecordTake>;

// Room of a buffer the host sized itself (answers the widening passes through unchanged).
constexpr std::size_t kHostSized = std::numeric_limits<std::size_t>::max();

// Bytes of widening buffers a reader keeps between requests.
constexpr std::size_t kWidenKeptBytes = std::size_t(64) << 20;

// What the widening keeps from request to request of one reader: the single-precision answer and
// a piece of it on its way, both reused up to `keptBytes` each (a larger one is freed when its
// request ends), and the requests whose answer the reader hands over piece by piece (so that they
// need no zeroed answer to start from).
struct WidenMemory {
    std::vector<char> answer;
    std::vector<char> piece;
    std::set<std::pair<int, bool>> streamed;  // type, part named
    std::size_t keptBytes = kWidenKeptBytes;
};

// The single-precision side of a reader.
class NarrowAnswers {
public:
    virtual ~NarrowAnswers() = default;
    // The reader's widening memory; none: every request starts afresh.
    virtual WidenMemory* Memory() { return nullptr; }
    // The 4-byte answer of `type` into `buf`, which holds `room` bytes (kHostSized: as the host sized it).
    virtual bool Ask(V7P_DataType type, char* buf, std::size_t room, const V7P_Parameter& param) = 0;
    // The same answer, handed to `sink` run by run as it is read where the reader can
    // (piece_sink.h); a reader that cannot answers in `buf`.
    virtual bool AskInPieces(V7P_DataType type, char* buf, std::size_t room, const V7P_Parameter& param,
                             WidenPieces&) {
        return Ask(type, buf, room, param);
    }
    // The element count that sizes the answer of `type`.
    virtual long long Length(V7P_DataType type, const V7P_Parameter& param) = 0;
};

// Whether a request names a part (its element answers are cut to the part).
inline bool NamesPart(const V7P_Parameter& param) {
    return !param.ipart_set.empty() || param.ipart >= 0 || param.ipart_user >= 0;
}

// "DataType error" (code 2) for types the table refuses.
bool WidenAnswer(NarrowAnswers& source, V7P_DataType type, char* buf, const V7P_Parameter& param);

}  // namespace zqreader
