#pragma once
// The hook through which a raw reader answers a data type. The reader core only finds and reads
// the family; the items that turn its words into answers belong to the extraction layer, which
// supplies these dispatchers.

#include <zqreader/datatypes.h>
#include <zqreader/records.h>

class V7plotReaderImpRaw;
namespace zqextract {
struct Request;
}

namespace v7raw {

// The item of `type` with 4-byte values (the single-precision reader) or 8-byte values (the
// double-precision reader); a type without an item is refused with "Type error!" (code 2).
bool DispatchSingleItem(V7plotReaderImpRaw& reader, V7P_DataType type, char* buf, const zqextract::Request& request);
bool DispatchDoubleItem(V7plotReaderImpRaw& reader, V7P_DataType type, char* buf, const zqextract::Request& request);

}  // namespace v7raw
