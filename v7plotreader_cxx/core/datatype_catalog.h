#pragma once

// The catalog rows (zqreader/datatypes.def) as one table indexed by value, for the layers that
// decide a value's handling from its row instead of from lists of their own.

#include "v7plotreader_cxx/core/widening_table.h"
#include "v7plotreader_cxx/core/datatype_names.h"
#include "v7plotreader_cxx/core/element_classes.h"

namespace zqreader {

// What sizes the answer when the length column names no count item.
enum Length : int { LEN_NONE = -1, LEN_TEXT = -2, LEN_RULE = -3 };

enum Gate { GATE_OPEN, GATE_PLOT, GATE_RESULT_HEAD, GATE_RESULT, GATE_ALE, GATE_MS };

enum class Cut { Pass, Inside, InsideSingle, Refuse, Node, Element };

// Record bytes of an element row that are the class's connectivity record.
constexpr int kConnectivityRecord = -1;

enum Derived {
    DERIVED_NONE,
    DERIVED_ELEMENT_ID,
    DERIVED_SPH_ID,
    DERIVED_PART_ID,
    DERIVED_HISTORY_PART_ID,
    DERIVED_PART_IS_OF_CLASS,
    DERIVED_NUM_PARTS_OF_CLASS,
    DERIVED_PART_RECORD,
    DERIVED_TENSOR_MEASURE,
    DERIVED_ELEMENT_MEASURE,
    DERIVED_HISTORY,
};

struct DataTypeRow {
    const char* name;  // printed name; "" where the name table leaves the value out
    int length;        // count item, or a Length
    Gate gate;
    Cut cut;
    ElementKind elementClass;  // the class whose part index cuts a Cut::Element row
    int recordBytes;           // bytes of one cut record, or kConnectivityRecord
    Derived derived;
    zqreader::WidenRow widen;  // the widening rule, its record and its variable list
    ElementKind kind;         // what the tool's GetElementType answers
    V7P_DataType base;        // what the tool's GetBaseType answers; kNoItem: refused
    const char* params;       // the parameter fields the answer depends on (datatypes.def)
};

// The row of value; null outside 0..928.
const DataTypeRow* CatalogRow(int value);

// Whether an adaptive family answers `value` from the state's own mesh (its row's parameter fields
// hold "ist(adaptive)" or "ist(mesh)"): a conversion stores such an answer for each state, not once.
bool FollowsStateMesh(int value);
// Whether `value` is a flag its state's mesh decides (its row holds "ist(mesh)"): a state outside
// the family answers the first mesh's.
bool DecidedByStateMesh(int value);

}  // namespace zqreader
