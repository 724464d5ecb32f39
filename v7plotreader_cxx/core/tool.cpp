#include <zqreader/exceptions.h>
#include <zqreader/readerimp.h>
#include <zqreader/tool.h>

#include "v7plotreader_cxx/core/counted_range.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"

namespace {

// The catalog rows marked LEN_RULE: lengths formed from several counts.
template <class Ask>
long long LengthByRule(V7P_DataType type, Ask ask) {
    switch (type) {
    case V7P_ALL_DELETION: {
        long long total = 0;
        for (V7P_DataType count : {V7P_NUM_SOLID, V7P_NUM_TSHELL, V7P_NUM_SHELL, V7P_NUM_BEAM}) total += ask(count);
        return total;
    }
    case V7P_MS_ELEMENT_CONNECTIVITY_SHELL: return ask(V7P_MS_NUM_TRIA) + ask(V7P_MS_NUM_QUAD);
    case V7P_MS_PARTS_LIST: return 2 * ask(V7P_MS_NUMBER_OF_PARTS);
    // A surface domain's ids are the nodes it lists, fewer than its volume's; any other domain's
    // one per node.
    case V7P_MS_DOMAIN_NODE_IDS:
        return ask(V7P_MS_DOMAIN_IS_FOLLOW_SURFACE_METHOD) ? ask(V7P_MS_DOMAIN_NUM_NODE_ON_SURFACE)
                                                           : ask(V7P_MS_DOMAIN_NUM_NODE);
    case V7P_MS_DOMAIN_NODE_IDS_IN_STATE:
        return ask(V7P_MS_DOMAIN_IS_FOLLOW_SURFACE_METHOD) ? ask(V7P_MS_DOMAIN_NUM_NODE_ON_SURFACE_IN_STATE)
                                                           : ask(V7P_MS_DOMAIN_NUM_NODE_IN_STATE);
    // One node list entry per energy group, and one more.
    case V7P_MS_ARRAY_ENERGY_GROUP_NODES: return ask(V7P_MS_NUMBER_OF_ENERGY_GROUPS) + 1;
    case INF_FRINGE_LABEL_LIST: {
        // Both counts come from the file: their product is formed in 64 bits and checked.
        const long long labels = ask(INF_NUM_FRINGE_LABEL);
        const long long width = ask(INF_NUM_FRINGE_LABEL_8CHARACTERS);
        long long product = 0;
        if (__builtin_mul_overflow(labels, width, &product))
            throw V7plotException("INF_FRINGE_LABEL_LIST: label count out of range!", 6);
        return product;
    }
    default: return 0;
    }
}

}  // namespace

V7plotReaderTool::V7plotReaderTool() = default;

V7plotReaderTool::~V7plotReaderTool() = default;

const std::unordered_map<int, std::string>& V7plotReaderTool::GetTypeNames() const {
    static const std::unordered_map<int, std::string> names = [] {
        std::unordered_map<int, std::string> built;
        for (int value = 0; value < zqreader::kDataTypeCount; ++value) {
            const char* name = zqreader::DataTypeName(value);
            if (name[0] != '\0') built.emplace(value, name);
        }
        return built;
    }();
    return names;
}

std::string V7plotReaderTool::GetTypeName(V7P_DataType type) const { return zqreader::DataTypeName(type); }

int V7plotReaderTool::GetElementType(V7P_DataType type) const {
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    return row ? row->kind : kElementNone;
}

V7P_DataType V7plotReaderTool::GetBaseType(V7P_DataType type) const {
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    if (row == nullptr || row->base == zqreader::kNoItem)
        throw V7plotException(std::string("NO ") + zqreader::DataTypeName(type) + "!", 2);
    return row->base;
}

long long V7plotReaderTool::AskCount(V7P_DataType countType, const V7P_Parameter& param) const {
    if (reader_ == nullptr) throw V7plotException("V7plotReaderTool has no reader!", 2);
    // The count sizes a data item: an id range is counted by the data item's rule.
    const zqreader::ThreadFlagScope asData(zqreader::CountsAsData());
    // A reader leaves a 4-byte count in the low half (or an 8-byte count in the whole).
    long long count = 0;
    reader_->GetData(countType, reinterpret_cast<char*>(&count), param, false);
    return count;
}

long long V7plotReaderTool::GetDataLength(V7P_DataType type, const V7P_Parameter& param) const {
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    if (row == nullptr || row->length == zqreader::LEN_NONE) return 0;
    if (row->length == zqreader::LEN_TEXT) return 80;
    if (row->length == zqreader::LEN_RULE)
        return LengthByRule(type, [&](V7P_DataType count) { return AskCount(count, param); });
    return AskCount(static_cast<V7P_DataType>(row->length), param);
}
