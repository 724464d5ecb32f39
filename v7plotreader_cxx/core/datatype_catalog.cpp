/*
 * Builds the data type table at compile time by including datatypes.def twice: once for full rows,
 * once for the bare values that prove their order. CatalogRow indexes the table by value. The two
 * mesh predicates go through it and search the row's parameter text, so a value out of range
 * answers false.
 */
#include "v7plotreader_cxx/core/datatype_catalog.h"

#include "v7plotreader_cxx/core/widening_table.h"

#include <cstring>

namespace zqreader {
namespace {

// Each of these expands to three initializers, for cut, elementClass and recordBytes; the commas
// appear only after X has split its arguments.
#define CUT_PASS Cut::Pass, kinds::None, 0
#define CUT_INSIDE Cut::Inside, kinds::None, 0
#define CUT_INSIDE_SINGLE Cut::InsideSingle, kinds::None, 0
#define CUT_REFUSE Cut::Refuse, kinds::None, 0
#define CUT_NODE(bytes) Cut::Node, kinds::None, bytes
#define CUT_ELEM(cls, bytes) Cut::Element, kinds::cls, bytes
constexpr int CONN = kConnectivityRecord;
constexpr int LIST_NONE = zqreader::kNoList;
constexpr V7P_DataType BASE_NONE = kNoItem;

constexpr DataTypeRow kRows[] = {
#define X(value, name, named, length, gate, cut, derived, widen, fields, list, kind, base, params) \
    {named ? #name : "", length, gate, cut, derived, {zqreader::WidenRule::widen, fields, list}, \
     kinds::kind, base, params},
#include <zqreader/datatypes.def>
#undef X
};

// Rows are looked up by index: the catalog must list every value once, in order.
constexpr int kValues[] = {
#define X(value, ...) value,
#include <zqreader/datatypes.def>
#undef X
};

constexpr bool InValueOrder() {
    for (int i = 0; i < kDataTypeCount; ++i)
        if (kValues[i] != i) return false;
    return true;
}
// The count is tested first, so a short list fails before InValueOrder can index past kValues.
static_assert(sizeof kValues / sizeof kValues[0] == kDataTypeCount && InValueOrder(),
              "datatypes.def lists every value 0..928 once, in order");

#undef CUT_PASS
#undef CUT_INSIDE
#undef CUT_INSIDE_SINGLE
#undef CUT_REFUSE
#undef CUT_NODE
#undef CUT_ELEM

}  // namespace

const DataTypeRow* CatalogRow(int value) { return value >= 0 && value < kDataTypeCount ? &kRows[value] : nullptr; }

bool FollowsStateMesh(int value) {
    const DataTypeRow* row = CatalogRow(value);
    return row != nullptr &&
           (std::strstr(row->params, "ist(adaptive)") != nullptr || std::strstr(row->params, "ist(mesh)") != nullptr);
}

// Narrower than FollowsStateMesh: a row holding only "ist(adaptive)" gives true there and false
// here.
bool DecidedByStateMesh(int value) {
    const DataTypeRow* row = CatalogRow(value);
    return row != nullptr && std::strstr(row->params, "ist(mesh)") != nullptr;
}

}  // namespace zqreader
