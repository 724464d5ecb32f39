#include "v7plotreader_cxx/core/written_size.h"

#include <zqreader/records.h>

#include "v7plotreader_cxx/core/widening_table.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"

namespace zqreader {

long long Times(long long n, long long bytes) {
    long long product = 0;
    if (__builtin_mul_overflow(n, bytes, &product)) return -1;
    return product;
}

namespace {

// The companion's items hold the archive's stored values, of at most 8 bytes each; the family
// stores them in 4. The lengths count values, except the node coordinates and velocities,
// whose length counts nodes of three values.
Written IspgWritten(int type, long long n) {
    if (type == V7P_ISPG_NODE_DATA || type == V7P_ISPG_ELEMENT_DATA) return Exactly(Times(n, sizeof(V7DAT_DATA)));
    const long long values = Times(n, IspgValuesPerUnit(type));
    return {Times(values, 4), Times(values, 8)};
}

// The single-precision answer `narrow` of `row` widened record by record, where the row's fields
// are the records its item writes.
Written Widened(const DataTypeRow& row, const Written& narrow) {
    const zqreader::WidenRow& widen = row.widen;
    if (widen.rule == zqreader::WidenRule::Error || *widen.fields == '\0' ||
        !zqreader::WideningOf(widen.rule).WritesFields() || narrow.answer < 0 || narrow.room != narrow.answer)
        return kUnknown;
    const long long record = zqreader::NarrowRecordBytes(widen.fields);
    if (record <= 0 || narrow.answer % record != 0) return kUnknown;
    return Exactly(Times(narrow.answer / record, zqreader::WideRecordBytes(widen.fields)));
}

}  // namespace

Written WrittenFor(V7P_DataType type, long long n, const std::function<bool(V7P_DataType)>& askFlag, bool wide) {
    // The companion answers want-double as it answers any other request.
    if (IsIspgType(type)) return IspgWritten(type, n);
    // The companion's path: narrow or wide characters.
    if (type == V7P_V7ISPG_FILE_NAME) return wide ? kUnknown : Written{n, Times(n, 2)};
    const DataTypeRow* row = CatalogRow(type);
    if (row == nullptr) return kUnknown;
    const zqreader::Widening& rule = zqreader::WideningOf(row->widen.rule);
    const Written narrow = rule.Writes(*row, n, askFlag);
    if (!wide) return narrow;
    return rule.WritesFields() ? Widened(*row, narrow) : rule.WritesWide(*row, n, askFlag);
}

Written WrittenForOne(V7P_DataType type, const std::function<bool(V7P_DataType)>& askFlag, bool wide) {
    if (IsIspgType(type)) return kUnknown;
    const Written one = WrittenFor(type, 1, askFlag, wide);
    const Written two = WrittenFor(type, 2, askFlag, wide);
    return one.answer == two.answer && one.room == two.room ? one : kUnknown;
}

}  // namespace zqreader
