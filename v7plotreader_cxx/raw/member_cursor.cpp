/*
 * Bounds each read and skip on a family member by what it still holds. Amounts are bytes of the
 * 4-byte-word view, which the word factor turns into file bytes: with factor 2, 800 file bytes
 * left count as 400. ReadUpTo goes without the check and may come back short.
 */
#include "v7plotreader_cxx/raw/member_cursor.h"

#include "v7plotreader_cxx/raw/checked_int.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/raw/word_format.h"

#include <sys/stat.h>

namespace v7raw {

void RequireHeld(int64_t bytes, int64_t held) {
    if (bytes < 0 || bytes > held) ThrowMalformed();
}

int64_t MemberCursor::Position() const { return fd_ > 0 ? V7plotReaderImpRaw::SeekFile(fd_, 0, 1) : -1; }

int64_t MemberCursor::Remaining() const {
    struct stat st;
    // Descriptor 0 counts as none, as do negative ones; Require then passes a count of 0 and
    // refuses the rest.
    if (fd_ <= 0 || fstat(fd_, &st) != 0) return 0;
    const int64_t here = Position();
    if (here < 0 || here > st.st_size) return 0;
    return (st.st_size - here) / r_.Words().wordFactor;
}

int64_t MemberCursor::RemainingFileBytes() const { return (CheckedInt(Remaining()) * r_.Words().wordFactor).v; }

int64_t MemberCursor::Read(void* out, int64_t bytes) {
    Require(bytes);
    return r_.ReadWords(fd_, out, bytes);
}

void MemberCursor::ReadInts(int32_t* out, int64_t n) {
    Read(out, 4 * n);
    if (r_.Words().isTolvex) FloatToIntArray(out, n);
}

int64_t MemberCursor::ReadUpTo(void* out, int64_t bytes) { return r_.ReadWords(fd_, out, bytes); }

void MemberCursor::Skip(int64_t bytes) {
    Require(bytes);
    V7plotReaderImpRaw::SeekFile(fd_, bytes * r_.Words().wordFactor, 1);
}

}  // namespace v7raw
