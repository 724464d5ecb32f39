#pragma once

// The typed-query values as one table, expanded from binout_types.def: each value's role (what
// dst points to and how the generic reader serves it) and the component dataset of a history.

#include <zqreader/binout_types.h>

#include <cstddef>

enum class BinoutRole {
    NONE,
    BRANCH_NUM,
    BRANCHES,
    STATE_NUM,
    TIME,
    FREQUENCY,
    ID_NUM,
    IDS,  // id lists of the branch (ids, mat_ids, pid, ...)
    COMPONENT_NUM,
    COMPONENTS,
    MODE_NUM,
    FREQUENCIES,
    SERIAL_NUM,
    SERIALS,  // numbers 1 to n: tracers, stonewalls, subsystems
    SPRING_NUM,
    SPRINGS,  // deforc translational / rotational spring ids
    SELECTOR_NUM,
    SELECTORS,  // integration points, layers, nqt points
    HISTORY,
    INT_HISTORY,
    HISTORY_VAR,
    DERIVED,    // computed from other histories
    RECORD,     // one element of a per-state record
    REDUCTION,  // one number over all ids of one state
    OUTPUT_NUM,
    OUTPUT_VALUES,
};

// What dst points to.
enum class BinoutTarget { NOTHING, INT, DOUBLES, UINTS, STRINGS, INTS, DOUBLE };

struct BinoutTypeInfo {
    int value;
    const char* name;  // enumerator name after "BINOUT_"
    BinoutRole role;
    const char* component;  // component dataset; "" when the value reads none
};

struct BinoutTypeRange {
    int first;
    int last;
    const char* word;  // "NONE" for the two whole-database values
};

constexpr int kBinoutTypeCount = 1293;

// The entry of a value; null outside 0-1292.
const BinoutTypeInfo* FindBinoutType(int type);
// The component dataset a history type reads; null when the type has none.
const char* BinoutComponentOf(int type);
BinoutTarget TargetOf(BinoutRole role);

const BinoutTypeRange* BinoutTypeRanges(std::size_t& count);
