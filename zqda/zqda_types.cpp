// The element types: one fixed registry of the 22 names and ids, identical for every archive.

#include <cstring>

#include "zqda/zqda_model.h"

namespace zqda {

namespace {

struct TypeTable {
    ZQDAType types[kTypeCount];
    TypeTable() {
        struct Def {
            const char* name;
            int size;
            int baseId;
        };
        // A row's position sets its id, which variable records store, so reordering rows would
        // change what written archives mean. Rows 1 to 11 are their own base.
        static const Def defs[kTypeCount] = {
            {"I*1", 1, 1},     {"I*2", 2, 2},
            {"I*4", 4, 3},     {"I*8", 8, 4},
            {"U*1", 1, 5},     {"U*2", 2, 6},
            {"U*4", 4, 7},     {"U*8", 8, 8},
            {"R*4", 4, 9},     {"R*8", 8, 10},
            {"LINK", 1, 11},   {"int", 4, 3},
            {"short", 2, 2},   {"long", 4, 3},
            {"uint", 4, 7},    {"ushort", 2, 6},
            {"ulong", 4, 7},   {"float", 4, 9},
            {"double", 8, 10}, {"integer", 4, 3},
            {"real", 4, 9},    {"double precision", 8, 10},
        };
        for (int i = 0; i < kTypeCount; ++i) {
            ZQDAType& t = types[i];
            std::memset(&t, 0, sizeof t);
            std::strncpy(t.name, defs[i].name, sizeof t.name - 1);
            t.size = defs[i].size;
            t.id = static_cast<std::uint8_t>(i + 1);
            // Points into this same object, so a copied table would still refer to the original's
            // entries.
            t.base = &types[defs[i].baseId - 1];
        }
    }
};

const TypeTable& Types() {
    // Built once and kept, so nodes can hold type pointers and compare them by address.
    static const TypeTable table;
    return table;
}

}  // namespace

// Aliases resolve to their base: id 19 (double) reads types[18], whose base is types[9], R*8 with
// id 10. Out-of-range ids give null.
const ZQDAType* TypeById(int id) {
    if (id < 1 || id > kTypeCount) return nullptr;
    return Types().types[id - 1].base;
}

void RegisterTypes(ZQDAFile& file) {
    if (file.typeCount == 0) file.typeCount = kTypeCount;
}

}  // namespace zqda
