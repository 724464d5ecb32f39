#pragma once
// What turns a raw reader's words into answers. The reader core only finds and reads the family;
// the items belong to a layer above it, which hands them to the reader when it builds it.

#include <zqreader/datatypes.h>

class V7plotReaderImpRaw;
struct V7P_Parameter;
namespace zqreader {
struct Request;
}

namespace v7raw {

class ItemSource {
public:
    // The item of `type` with 4-byte values (the single-precision reader) or 8-byte values (the
    // double-precision reader); a type without an item is refused with "Type error!" (code 2).
    virtual bool AnswerSingle(V7plotReaderImpRaw& reader, V7P_DataType type, char* buf,
                              const zqreader::Request& request) const = 0;
    virtual bool AnswerDouble(V7plotReaderImpRaw& reader, V7P_DataType type, char* buf,
                              const zqreader::Request& request) const = 0;
    // The length the item of `type` states itself for the request, as it finds what it writes (0
    // where the file holds nothing for it); -1: the catalog's count.
    virtual long long OwnLength(V7plotReaderImpRaw& reader, V7P_DataType type, const V7P_Parameter& param) const = 0;

protected:
    ~ItemSource() = default;
};

}  // namespace v7raw
