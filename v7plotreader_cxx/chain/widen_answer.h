#pragma once
// A double-precision answer made from a reader's single-precision answers, by the rule of the
// type's row in the widening table. Every reader of 4-byte data widens through this one path.

#include <cstddef>
#include <limits>

#include <zqreader/datatypes.h>
#include <zqreader/records.h>

namespace zqchain {

// Room of a buffer the host sized itself (answers the widening passes through unchanged).
constexpr std::size_t kHostSized = std::numeric_limits<std::size_t>::max();

// The single-precision side of a reader.
class NarrowAnswers {
 public:
  virtual ~NarrowAnswers() = default;
  // The 4-byte answer of `type` into `buf`, which holds `room` bytes (kHostSized: as the host sized it).
  virtual bool Ask(V7P_DataType type, char* buf, std::size_t room, const V7P_Parameter& param) = 0;
  // The element count that sizes the answer of `type`.
  virtual long long Length(V7P_DataType type, const V7P_Parameter& param) = 0;
};

// "DataType error" (code 2) for types the table refuses.
bool WidenAnswer(NarrowAnswers& source, V7P_DataType type, char* buf, const V7P_Parameter& param);

}  // namespace zqchain
