#pragma once

// What a request writes into the caller's buffer, for the getters that make room for it and the
// front that bounds it.

#include <zqreader/datatypes.h>

#include <cstddef>
#include <functional>

namespace zqreader {

// The characters of the field V7P_V7ISPG_FILE_NAME writes the companion's path into, terminator
// included: in the characters of the reader's own path.
inline constexpr std::size_t kCompanionPathChars = 512;

// The companion's items: the ISPG reader's data types.
inline bool IsIspgType(int type) { return type >= V7P_ISPG_VERSION && type <= V7P_ISPG_ELEMENT_DATA; }

// Stored values per counted unit of a companion's item: its length counts values, except for the
// node coordinates and velocities, whose length counts nodes of three values.
inline int IspgValuesPerUnit(int type) {
    return type == V7P_ISPG_NODE_COORD || type == V7P_ISPG_NODE_VELOCITY ? 3 : 1;
}

// `answer` bytes make the answer, at most `room` bytes are written in all. Negative when the
// item's written size is not known.
struct Written {
    long long answer;
    long long room;
};

// An answer of exactly `bytes`; one whose size is not known.
constexpr Written Exactly(long long bytes) { return {bytes, bytes}; }
constexpr Written kUnknown{-1, -1};

// n * bytes; -1 when the product overflows.
long long Times(long long n, long long bytes);

// For n records (n > 0, the answer's length). `askFlag` answers a flag item of the same request.
// With `wide`, what a "v7plot" request asked with want-double writes: the records of the row's
// fields widened (a float a double, an int 8 bytes, texts and characters as they are), or what
// the row's rule states it writes (the counts answered in 8 bytes, the control block, the user
// numbers, the values whose kind a variable list decides); not known for the catalog's Error
// rows and the values whose kind a shape flag decides.
Written WrittenFor(V7P_DataType type, long long n, const std::function<bool(V7P_DataType)>& askFlag,
                   bool wide = false);

// For a request of one value: negative where no count-free size is known (a count sizes the
// answer, or its size is not known). The companion's items are left to their reader's lengths.
Written WrittenForOne(V7P_DataType type, const std::function<bool(V7P_DataType)>& askFlag, bool wide = false);

}  // namespace zqreader
