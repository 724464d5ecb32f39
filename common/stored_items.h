#pragma once

// The rows of stored_items.def as constant tables, and the lookups the readers and writers share.

#include <cstddef>
#include <iterator>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/core/element_classes.h"

namespace zqstore {

using zqreader::ElementKind;

enum class Form { Plain, PerPoint, PerPointHistory, Surface, SurfaceMean };

// When the archive writer writes an item in a class directory of a state (bits).
enum : unsigned { kBeforePoints = 1u, kEachPoint = 2u, kAfterPoints = 4u };

// Sets of integration points or surfaces, one bit per point.
enum : unsigned { kOnce = 0u, kEveryPoint = 0u, kPoints12 = 6u, kPoints012 = 7u };

using zqreader::kNoItem;

struct ElementItem {
    V7P_DataType type;
    ElementKind kind;
    const char* variable;
    Form form;
    int components;
    bool picked;
    V7P_DataType flag;  // own availability type
    V7P_DataType archiveGate;
    unsigned passes;
    unsigned archivePoints;
    unsigned hdf5Points;
    V7P_DataType twin;

    constexpr bool perPoint() const { return form != Form::Plain; }
    constexpr bool perHistory() const { return form == Form::PerPointHistory; }
    constexpr bool surfaces() const { return form == Form::Surface || form == Form::SurfaceMean; }
};

struct ClassFlag {
    V7P_DataType type;
    ElementKind kind;
    const char* archiveName;
    int hdf5Kind;
};

namespace kinds = zqreader::kinds;

inline constexpr ElementItem kElementItems[] = {
#define ZQ_ELEMENT_ITEM(NAME, CLASS, VARIABLE, FORM, COMPONENTS, PICKED, GATE, PASSES, ARCHIVE_POINTS, HDF5_POINTS, \
                        TWIN)                                                                                      \
    {V7P_##NAME, kinds::CLASS, VARIABLE, Form::FORM, COMPONENTS, PICKED, V7P_HAS_##NAME, GATE, PASSES, ARCHIVE_POINTS, \
     HDF5_POINTS, TWIN},
#define ZQ_CLASS_FLAG(NAME, CLASS, ARCHIVE_NAME, HDF5_KIND)
#include "common/stored_items.def"
#undef ZQ_ELEMENT_ITEM
#undef ZQ_CLASS_FLAG
};

inline constexpr ClassFlag kClassFlags[] = {
#define ZQ_ELEMENT_ITEM(...)
#define ZQ_CLASS_FLAG(NAME, CLASS, ARCHIVE_NAME, HDF5_KIND) {V7P_HAS_##NAME, kinds::CLASS, ARCHIVE_NAME, HDF5_KIND},
#include "common/stored_items.def"
#undef ZQ_ELEMENT_ITEM
#undef ZQ_CLASS_FLAG
};

// Each type has one row: a second row of a type could only disagree with the first.
constexpr bool EachTypeOnce() {
    for (std::size_t i = 0; i < std::size(kElementItems); ++i) {
        for (std::size_t j = i + 1; j < std::size(kElementItems); ++j)
            if (kElementItems[i].type == kElementItems[j].type) return false;
        for (const ClassFlag& f : kClassFlags)
            if (f.type == kElementItems[i].type) return false;
    }
    for (std::size_t i = 0; i < std::size(kClassFlags); ++i)
        for (std::size_t j = i + 1; j < std::size(kClassFlags); ++j)
            if (kClassFlags[i].type == kClassFlags[j].type) return false;
    return true;
}
static_assert(EachTypeOnce(), "a type has two rows in stored_items.def");

// The row of an element variable; null for any other type.
constexpr const ElementItem* ElementItemOf(int type) {
    for (const ElementItem& row : kElementItems)
        if (row.type == type) return &row;
    return nullptr;
}

// A variable of one form whose plot reader answers it point by point (a solid's strain lies in the
// words of each integration point): the conversions store it once, as asked without a point (the
// first point), and hold nothing of another point.
constexpr bool StoredForFirstPointOnly(int type) { return type == V7P_SOLID_STRAIN; }
constexpr bool AtFirstPoint(int ipt) { return ipt == -1 || ipt == 0; }

// The row of a class availability flag; null for any other type.
constexpr const ClassFlag* ClassFlagOf(int type) {
    for (const ClassFlag& row : kClassFlags)
        if (row.type == type) return &row;
    return nullptr;
}

// A variable gated by its own flag is gated by one that the archive stores: the archive writer
// converts its own archives too, and their reader answers no other class flag.
constexpr bool OwnGatesAreStored() {
    for (const ElementItem& item : kElementItems) {
        if (item.archiveGate != item.flag) continue;
        const ClassFlag* own = ClassFlagOf(item.flag);
        if (own == nullptr || own->archiveName == nullptr) return false;
    }
    return true;
}

static_assert(OwnGatesAreStored(), "an element variable is gated by a class flag the archive does not store");

}  // namespace zqstore
