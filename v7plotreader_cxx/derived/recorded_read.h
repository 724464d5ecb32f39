#pragma once
// A whole-model item read into a reused buffer of the asker's own, with a record of the bytes the
// reader wrote there (its stores and claims, answer_output.h). The buffer is not filled before the
// read: afterwards the asker zeroes the bytes the read did not write in the stretches it will look
// at (ZeroUnwritten), so that they read as in a buffer zero-filled first, without a pass over the
// rest. What was written is known from that record alone, never from the values: a file may hold
// any word.

#include <cstddef>
#include <cstring>
#include <utility>

#include "common/answer_output.h"

namespace zqderived {

class RecordedRead {
public:
    // `bytes` bytes at `out`.
    RecordedRead(void* out, size_t bytes)
        : out_(static_cast<char*>(out)),
          bytes_(bytes),
          record_(out_, static_cast<long long>(bytes), zqcommon::CurrentOutput()) {}
    RecordedRead(const RecordedRead&) = delete;
    RecordedRead& operator=(const RecordedRead&) = delete;

    // Runs `read`, whose stores into the buffer are recorded; stores into any other buffer go
    // where they went before.
    template <class Read>
    decltype(auto) operator()(Read&& read) {
        zqcommon::OutputScope scope(&record_);
        return std::forward<Read>(read)();
    }

    // After the read: the bytes of [first, end) it did not write become zeros.
    void ZeroUnwritten(size_t first, size_t end) {
        record_.Claimed().ForEachUnclaimed(static_cast<long long>(first), static_cast<long long>(end),
                                           [this](long long a, long long b) {
                                               std::memset(out_ + a, 0, static_cast<size_t>(b - a));
                                           });
    }
    void ZeroUnwritten() { ZeroUnwritten(0, bytes_); }

private:
    char* out_;
    size_t bytes_;
    zqcommon::ScratchRecord record_;
};

}  // namespace zqderived
