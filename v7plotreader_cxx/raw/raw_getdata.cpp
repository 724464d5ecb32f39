// Entry point of the single-precision reader's items: the items the reader was built with.

#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

bool V7plotReaderImpRaw::GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool) {
    return GetData(type, buf, zqreader::Request(param));
}

bool V7plotReaderImpRaw::GetData(V7P_DataType type, char* buf, const zqreader::Request& request) {
    return items_->AnswerSingle(*this, type, buf, request);
}

long long V7plotReaderImpRaw::OwnLength(V7P_DataType type, const V7P_Parameter& param) {
    return items_->OwnLength(*this, type, param);
}
