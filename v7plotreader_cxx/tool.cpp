/*
 * Answers questions about item types: their names, element class, base type and the number of
 * records a request holds. Names and classes come from the static tables alone, so they need no
 * reader. Lengths start at the catalog row, which gives a fixed answer, names a count item to ask
 * for, or sends the request to LengthByRule. Counts pass through AskCount, which needs reader_ set
 * and throws without it.
 */
#include <zqreader/exceptions.h>
#include <zqreader/readerimp.h>
#include <zqreader/tool.h>

#include "v7plotreader_cxx/datatype_catalog.h"
#include "v7plotreader_cxx/element_classes.h"

namespace {

// Token after the prefix (the element class word where there is one): a class's name upper-cased.
int KindOfToken(const std::string& token) {
    if (token == "NODE") return V7plotReaderTool::kElementNode;
    for (const zqreader::ElementClassRow& row : zqreader::kElementClasses) {
        std::string word = row.name;
        // Shifts lower-case letters only, as 's' (115) to 'S' (83); a digit or underscore in a
        // class name would turn into another character and never match.
        for (char& ch : word) ch = static_cast<char>(ch - 'a' + 'A');
        if (token == word) return row.kind;
    }
    return V7plotReaderTool::kElementNone;
}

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
    case INF_FRINGE_LABEL_LIST: {
        // Both counts come from the file: their product is formed in 64 bits and checked.
        const long long labels = ask(INF_NUM_FRINGE_LABEL);
        const long long width = ask(INF_NUM_FRINGE_LABEL_8CHARACTERS);
        long long product = 0;
        if (__builtin_mul_overflow(labels, width, &product))
            throw V7plotException("INF_FRINGE_LABEL_LIST: label count out of range!", 6);
        return product;
    }
    // A row marked LEN_RULE needs its own case above, or its length is 0.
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
            // Values without a name are left out, so a lookup of one finds no entry.
            if (name[0] != '\0') built.emplace(value, name);
        }
        return built;
    }();
    return names;
}

std::string V7plotReaderTool::GetTypeName(V7P_DataType type) const { return zqreader::DataTypeName(type); }

int V7plotReaderTool::GetElementType(V7P_DataType type) const {
    if (type == V7P_NUM_NODES) return kElementNode;
    // Count items are matched by their row first, because the token of a name such as
    // V7P_NUM_SOLID is NUM, which names no class.
    for (const zqreader::ElementClassRow& row : zqreader::kElementClasses)
        if (row.count == type) return row.kind;
    const std::string name = zqreader::DataTypeName(type);
    const std::size_t first = name.find('_');
    if (first == std::string::npos) return kElementNone;
    const std::size_t second = name.find('_', first + 1);
    // For V7P_SOLID_CONNECTIVITY_MAT the underscores are at 3 and 9, so 5 characters from 4 give
    // SOLID.
    return KindOfToken(name.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
}

// Drops the last underscore and what follows, then looks the rest up by name; throws code 2 when
// no type has that name.
V7P_DataType V7plotReaderTool::GetBaseType(V7P_DataType type) const {
    const std::string name = zqreader::DataTypeName(type);
    const std::size_t last = name.rfind('_');
    if (last != std::string::npos) {
        const int base = zqreader::DataTypeByName(name.substr(0, last).c_str());
        if (base >= 0) return static_cast<V7P_DataType>(base);
    }
    throw V7plotException("NO " + name + "!", 2);
}

long long V7plotReaderTool::AskCount(V7P_DataType countType, const V7P_Parameter& param) const {
    if (reader_ == nullptr) throw V7plotException("V7plotReaderTool has no reader!", 2);
    // A reader leaves a 4-byte count in the low half (or an 8-byte count in the whole).
    long long count = 0;
    // The reader's true or false is not looked at: a false answer that writes nothing counts as 0.
    reader_->GetData(countType, reinterpret_cast<char*>(&count), param, false);
    return count;
}

long long V7plotReaderTool::GetDataLength(V7P_DataType type, const V7P_Parameter& param) const {
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    if (row == nullptr || row->length == zqreader::LEN_NONE) return 0;
    if (row->length == zqreader::LEN_TEXT) return 80;
    if (row->length == zqreader::LEN_RULE)
        return LengthByRule(type, [&](V7P_DataType count) { return AskCount(count, param); });
    // Past the special markers, the row's length is itself the type of the count item, asked with
    // the same parameter.
    return AskCount(static_cast<V7P_DataType>(row->length), param);
}
