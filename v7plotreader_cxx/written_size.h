#pragma once

// What a single-precision request writes into the caller's buffer, for the getters that make
// room for it.

#include <zqreader/datatypes.h>

#include <functional>

namespace zqreader {

// `answer` bytes make the answer, at most `room` bytes are written in all. Negative when the
// item's written size is not known.
struct Written {
    long long answer;
    long long room;
};

// For n records (n > 0, the answer's length). `askFlag` answers a flag item of the same request.
Written WrittenFor(V7P_DataType type, long long n, const std::function<bool(V7P_DataType)>& askFlag);

}  // namespace zqreader
