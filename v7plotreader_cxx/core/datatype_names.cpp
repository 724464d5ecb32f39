#include "v7plotreader_cxx/core/datatype_names.h"

#include "v7plotreader_cxx/core/datatype_catalog.h"

namespace zqreader {

const char* DataTypeName(int value) {
    const DataTypeRow* row = CatalogRow(value);
    return row ? row->name : "";
}

}  // namespace zqreader
