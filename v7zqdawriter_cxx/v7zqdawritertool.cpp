/*
 * Fetches data through the reader; a failed read asserts, or returns false under NDEBUG.
 */
#include "v7zqdawriter_cxx/v7zqdawritertool.h"

#include <cassert>

#include <zqreader/v7plotreader.h>

bool GetDataChecked(V7plotReader* reader, V7P_DataType type, char* buffer, V7P_Parameter param) {
    const bool status = reader->GetData(type, buffer, param, false);
    assert(status);
    return status;
}
