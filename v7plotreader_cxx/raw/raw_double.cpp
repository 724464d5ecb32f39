// The double-precision reader: after the ordinary construction every read hands over the words as
// the family stores them.

#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

V7plotReaderImpRawDouble::V7plotReaderImpRawDouble(const std::string& path, const v7raw::ItemSource& items)
    : V7plotReaderImpRaw(path, items) {
    wordMode.storedWords_ = true;
}

V7plotReaderImpRawDouble::~V7plotReaderImpRawDouble() = default;
