// Entry point of the double-precision reader's items: the 8-byte answers of the items the reader
// was built with.

#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

bool V7plotReaderImpRawDouble::GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool) {
    return GetData(type, buf, zqreader::Request(param));
}

bool V7plotReaderImpRawDouble::GetData(V7P_DataType type, char* buf, const zqreader::Request& request) {
    return items_->AnswerDouble(*this, type, buf, request);
}
