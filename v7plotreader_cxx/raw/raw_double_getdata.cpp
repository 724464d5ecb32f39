// Entry point of the double-precision extraction: the table of the single-precision items built
// for 8-byte answers, with the differences of this reader.

#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

bool V7plotReaderImpRawDouble::GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool) {
    return GetData(type, buf, zqextract::Request(param));
}

bool V7plotReaderImpRawDouble::GetData(V7P_DataType type, char* buf, const zqextract::Request& request) {
    return zqextract::RunItem(zqextract::DoubleItems(), *this, type, buf, request);
}
