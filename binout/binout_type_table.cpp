/*
 * Expands one definition list into two constant tables, one of types and one of value ranges, and
 * answers lookups on them. FindBinoutType does the bounds check, and BinoutComponentOf builds on
 * it, so both accept any integer. TargetOf is separate and works from the role alone. The pointers
 * handed out lead into static data and must not be freed.
 */
#include "binout/binout_type_table.h"

namespace {

// The list holds both kinds of entry, so each pass blanks the macro it does not want.
#define RANGE(first, last, word)
#define X(value, name, role, component) {value, #name, BinoutRole::role, component},
const BinoutTypeInfo kTypes[] = {
#include "binout/binout_types.def"
};
#undef X
#undef RANGE

#define RANGE(first, last, word) {first, last, #word},
#define X(value, name, role, component)
const BinoutTypeRange kRanges[] = {
#include "binout/binout_types.def"
};
#undef X
#undef RANGE

// This checks the number of entries, not their order, on which the indexing in FindBinoutType
// depends.
static_assert(sizeof(kTypes) / sizeof(kTypes[0]) == kBinoutTypeCount, "one entry per value");

}  // namespace

const BinoutTypeInfo* FindBinoutType(int type) {
    if (type < 0 || type >= kBinoutTypeCount) return nullptr;
    return &kTypes[type];  // the table lists the values in order, 0 to 1292
}

const char* BinoutComponentOf(int type) {
    const BinoutTypeInfo* info = FindBinoutType(type);
    return info && info->component[0] ? info->component : nullptr;
}

BinoutTarget TargetOf(BinoutRole role) {
    switch (role) {
    case BinoutRole::NONE: return BinoutTarget::NOTHING;
    case BinoutRole::BRANCH_NUM:
    case BinoutRole::STATE_NUM:
    case BinoutRole::ID_NUM:
    case BinoutRole::COMPONENT_NUM:
    case BinoutRole::MODE_NUM:
    case BinoutRole::SERIAL_NUM:
    case BinoutRole::SPRING_NUM:
    case BinoutRole::SELECTOR_NUM:
    case BinoutRole::OUTPUT_NUM: return BinoutTarget::INT;
    case BinoutRole::BRANCHES:
    case BinoutRole::COMPONENTS: return BinoutTarget::STRINGS;
    case BinoutRole::IDS:
    case BinoutRole::SERIALS:
    case BinoutRole::SPRINGS:
    case BinoutRole::SELECTORS: return BinoutTarget::UINTS;
    case BinoutRole::INT_HISTORY: return BinoutTarget::INTS;
    case BinoutRole::REDUCTION: return BinoutTarget::DOUBLE;
    case BinoutRole::TIME:
    case BinoutRole::FREQUENCY:
    case BinoutRole::FREQUENCIES:
    case BinoutRole::HISTORY:
    case BinoutRole::HISTORY_VAR:
    case BinoutRole::DERIVED:
    case BinoutRole::RECORD:
    case BinoutRole::OUTPUT_VALUES: return BinoutTarget::DOUBLES;
    }
    // Reached only by a value that is no listed role.
    return BinoutTarget::NOTHING;
}

const BinoutTypeRange* BinoutTypeRanges(std::size_t& count) {
    count = sizeof(kRanges) / sizeof(kRanges[0]);
    return kRanges;
}
