// Which items a part may be named for, on the archive alike for every item: asked before the item is
// read, so that whether the archive stores the item does not decide it. The plot family refuses the
// same requests in the same words.

#include <zqreader/exceptions.h>

#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/datatype_names.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

void ZQDAv7ReaderImp::CheckPartOfItem(V7P_DataType type, const V7P_Parameter& param) {
    if (param.ipart < 0) return;
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    // An item that keeps no record a part could be cut from: refused with any part.
    if (row != nullptr && row->cut == zqreader::Cut::Refuse)
        throw ZQDAWriterException(zqreader::ItemName(type) + " by part failed: Type error!", 2);
}
