// Entry point of the single-precision extraction: one table of item handlers over the data
// types, filled by the extraction families.

#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

bool V7plotReaderImpRaw::GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool) {
    return GetData(type, buf, zqextract::Request(param));
}

bool V7plotReaderImpRaw::GetData(V7P_DataType type, char* buf, const zqextract::Request& request) {
    return zqextract::RunItem(zqextract::SingleItems(), *this, type, buf, request);
}
