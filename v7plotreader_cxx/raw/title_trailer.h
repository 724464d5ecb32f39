#pragma once
// What the scan asks of the title trailer without reading it.

#include <cstdint>

class V7plotReaderImpRaw;

namespace v7raw {

// Whether the word at fileOffset of fd is a title record's code, in either integer form a family
// may write it.
bool TrailerCodeAt(V7plotReaderImpRaw& r, int fd, int64_t fileOffset);

}  // namespace v7raw
