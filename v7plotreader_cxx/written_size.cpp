#include "v7plotreader_cxx/written_size.h"

#include <zqreader/records.h>

#include "v7plotreader_cxx/datatype_catalog.h"

namespace zqreader {
namespace {

constexpr Written kUnknown{-1, -1};

long long Times(long long n, long long bytes) {
    long long product = 0;
    if (__builtin_mul_overflow(n, bytes, &product)) return -1;
    return product;
}

Written Exactly(long long bytes) { return {bytes, bytes}; }

// The companion's items hold the archive's stored values, of at most 8 bytes each; the family
// stores them in 4. The lengths count values, except the node coordinates and velocities,
// whose length counts nodes of three values.
Written IspgWritten(int type, long long n) {
    if (type == V7P_ISPG_NODE_DATA || type == V7P_ISPG_ELEMENT_DATA) return Exactly(Times(n, sizeof(V7DAT_DATA)));
    const long long values = Times(n, type == V7P_ISPG_NODE_COORD || type == V7P_ISPG_NODE_VELOCITY ? 3 : 1);
    return {Times(values, 4), Times(values, 8)};
}

}  // namespace

Written WrittenFor(V7P_DataType type, long long n, const std::function<bool(V7P_DataType)>& askFlag) {
    using zqchain::WidenRule;
    if (IsIspgType(type)) return IspgWritten(type, n);
    // The companion's path: narrow or wide characters.
    if (type == V7P_V7ISPG_FILE_NAME) return {n, Times(n, 2)};
    const DataTypeRow* row = CatalogRow(type);
    if (row == nullptr) return kUnknown;
    const zqchain::WidenRow& widen = row->widen;
    switch (widen.rule) {
    case WidenRule::One: return Exactly(zqchain::NarrowRecordBytes(widen.fields));
    case WidenRule::Records: return Exactly(Times(n, zqchain::NarrowRecordBytes(widen.fields)));
    // The record the item writes is the row's; a row no count sizes writes one.
    case WidenRule::Forward:
    case WidenRule::Error:
        if (*widen.fields == '\0') return kUnknown;
        return Exactly(Times(row->length == LEN_NONE ? 1 : n, zqchain::NarrowRecordBytes(widen.fields)));
    case WidenRule::Count64:
    case WidenRule::UserCount: return Exactly(8);
    case WidenRule::Control: return Exactly(64 * 4);
    // The length counts bytes.
    case WidenRule::UserData: return Exactly(n);
    // The length counts values of 4 bytes.
    case WidenRule::ByName:
    case WidenRule::CpmState:
    case WidenRule::CpmGeom: return Exactly(Times(n, 4));
    case WidenRule::Domain: {
        // The variable's shape makes the record; room for the largest whatever the flags say.
        const char* fields = askFlag(V7P_MS_VAR_IS_VECTOR)   ? "fff"
                             : askFlag(V7P_MS_VAR_IS_SCALAR) ? "f"
                             : askFlag(V7P_MS_VAR_IS_TENSOR) ? "ffffff"
                                                             : "";
        return {Times(n, zqchain::NarrowRecordBytes(fields)), Times(n, 24)};
    }
    }
    return kUnknown;
}

Written WrittenForOne(V7P_DataType type, const std::function<bool(V7P_DataType)>& askFlag) {
    if (IsIspgType(type)) return kUnknown;
    const Written one = WrittenFor(type, 1, askFlag);
    const Written two = WrittenFor(type, 2, askFlag);
    return one.answer == two.answer && one.room == two.room ? one : kUnknown;
}

char RecordKind(V7P_DataType type) {
    const DataTypeRow* row = CatalogRow(type);
    if (row == nullptr || *row->widen.fields == '\0') return 0;
    using zqchain::WidenRule;
    const WidenRule rule = row->widen.rule;
    // Only these rules' fields are the record the item writes in single precision.
    if (rule != WidenRule::One && rule != WidenRule::Records && rule != WidenRule::Forward && rule != WidenRule::Error)
        return 0;
    const char* fields = row->widen.fields;
    for (const char* f = fields; *f; ++f)
        if (*f != *fields) return 0;
    return *fields;
}

}  // namespace zqreader
