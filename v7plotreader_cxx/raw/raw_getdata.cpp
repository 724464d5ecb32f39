// Entry point of the single-precision extraction.

#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

bool V7plotReaderImpRaw::GetData(V7P_DataType, char*, const V7P_Parameter&, bool)
{
    throw V7plotException("Type error!", 2);
}
