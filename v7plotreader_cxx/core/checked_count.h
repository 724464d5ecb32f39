#pragma once

// The one rule for a count read from a file that sizes a read, an allocation or a loop: the items
// it counts must fit in the bytes of the files behind the reader. A damaged count asks for more
// than the files could ever hold and is refused before anything is read or allocated for it.

namespace zqreader {

// What the files behind a plot reader can answer: one stored byte answers at most a few (a
// connectivity word becomes an id, a float a double), beside the few fixed records and texts a
// small model answers beyond its stored bytes.
constexpr long long kPlotAnswerExpansion = 8;
constexpr long long kFixedRecordSlack = 64 * 1024;

// Whether `count` items of `unitBytes` each fit in `filesBytes` stored bytes, each of which
// answers at most `expansion` bytes (a widened word, a deflated byte), beside `slack` bytes of
// fixed records that need no stored bytes. A negative count never fits.
inline bool CountFits(long long count, long long unitBytes, long long filesBytes, long long expansion = 1,
                      long long slack = 0) {
    if (count < 0 || unitBytes < 0) return false;
    long long bytes = 0, most = 0;
    if (__builtin_mul_overflow(count, unitBytes, &bytes)) return false;
    if (__builtin_mul_overflow(filesBytes, expansion, &most) || __builtin_add_overflow(most, slack, &most)) return true;
    return bytes <= most;
}

}  // namespace zqreader
