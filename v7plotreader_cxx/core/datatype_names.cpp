/*
 * Turns a value into text through its catalog row; a missing row and an unnamed one both give "".
 */
#include "v7plotreader_cxx/core/datatype_names.h"

#include "v7plotreader_cxx/core/datatype_catalog.h"

namespace zqreader {

const char* DataTypeName(int value) {
    const DataTypeRow* row = CatalogRow(value);
    return row ? row->name : "";
}

// 929 has no row, so it becomes "type 929".
std::string ItemName(int value) {
    const char* name = DataTypeName(value);
    return name[0] != '\0' ? std::string(name) : "type " + std::to_string(value);
}

}  // namespace zqreader
