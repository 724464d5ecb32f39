#pragma once
// The one bound check of the scan decoders and a cursor on a member built on it: where the
// member's descriptor stands, how many bytes of the 4-byte-word view the member holds after it,
// and reads that refuse (code 6) what it does not hold.

#include <cstdint>

class V7plotReaderImpRaw;

namespace v7raw {

// Refuses the file unless `bytes` is a count of bytes (not negative) within the `held` ones.
void RequireHeld(int64_t bytes, int64_t held);

class MemberCursor {
public:
    MemberCursor(V7plotReaderImpRaw& reader, int fd) : r_(reader), fd_(fd) {}

    int fd() const { return fd_; }
    // File bytes from the member's start to the descriptor; -1 when it cannot tell.
    int64_t Position() const;
    // Bytes of the 4-byte-word view from the descriptor to the member's end; 0 when the
    // descriptor cannot tell.
    int64_t Remaining() const;
    // The same in file bytes, for raw texts among the words.
    int64_t RemainingFileBytes() const;
    void Require(int64_t bytes) const { RequireHeld(bytes, Remaining()); }
    // `bytes` of words, refused unless the member holds them; answers the bytes delivered.
    int64_t Read(void* out, int64_t bytes);
    // n integer words, refused unless held, made integers when the family stores them as floats.
    void ReadInts(int32_t* out, int64_t n);
    // What the member holds of `bytes`, short when it ends first; answers the bytes delivered.
    int64_t ReadUpTo(void* out, int64_t bytes);
    // Moves past `bytes` of the view, refused unless held.
    void Skip(int64_t bytes);

private:
    V7plotReaderImpRaw& r_;
    int fd_;
};

}  // namespace v7raw
