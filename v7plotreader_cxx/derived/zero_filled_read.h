#pragma once
// A whole-model item read into a reused buffer of the asker's own, with a record of the bytes the
// reader wrote there (its stores and claims, answer_output.h): afterwards the bytes it did not
// write read as zeros, as in a buffer zero-filled first, without a pass over the rest. What was
// written is known from that record alone, never from the values: a file may hold any word.

#include <cstddef>
#include <cstring>
#include <utility>

#include "common/answer_output.h"

namespace zqderived {

class ZeroFilledRead {
public:
    // `bytes` bytes at `out`.
    ZeroFilledRead(void* out, size_t bytes)
        : out_(static_cast<char*>(out)),
          bytes_(bytes),
          record_(zqcommon::AnswerOutput::Recording(out_, static_cast<long long>(bytes), zqcommon::CurrentOutput())) {}
    ZeroFilledRead(const ZeroFilledRead&) = delete;
    ZeroFilledRead& operator=(const ZeroFilledRead&) = delete;

    // Runs `read`, whose stores into the buffer are recorded; stores into any other buffer go
    // where they went before.
    template <class Read>
    decltype(auto) operator()(Read&& read) {
        zqcommon::OutputScope scope(&record_);
        return std::forward<Read>(read)();
    }

    // After the read: the bytes of [first, end) it did not write become zeros.
    void Settle(size_t first, size_t end) {
        record_.ForEachUnclaimed(static_cast<long long>(first), static_cast<long long>(end),
                                 [this](long long a, long long b) {
                                     std::memset(out_ + a, 0, static_cast<size_t>(b - a));
                                 });
    }
    void Settle() { Settle(0, bytes_); }

private:
    char* out_;
    size_t bytes_;
    zqcommon::AnswerOutput record_;
};

}  // namespace zqderived
