#include "v7plotreader_cxx/core/datatype_names.h"

#include "v7plotreader_cxx/core/datatype_catalog.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace zqreader {
namespace {

const std::unordered_map<std::string, int>& NameIndex() {
    static const std::unordered_map<std::string, int> index = [] {
        std::unordered_map<std::string, int> built;
        for (int value = 0; value < kDataTypeCount; ++value)
            if (DataTypeName(value)[0] != '\0') built.emplace(DataTypeName(value), value);
        return built;
    }();
    return index;
}

}  // namespace

const char* DataTypeName(int value) {
    const DataTypeRow* row = CatalogRow(value);
    return row ? row->name : "";
}

int DataTypeByName(const char* name) {
    if (name == nullptr || name[0] == '\0') return -1;
    const auto& index = NameIndex();
    const auto found = index.find(name);
    return found == index.end() ? -1 : found->second;
}

}  // namespace zqreader
