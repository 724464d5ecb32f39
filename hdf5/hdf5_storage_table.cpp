#include "hdf5/hdf5_storage_table.h"

#include <cstddef>
#include <iterator>
#include <mutex>

#include "common/stored_items.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"

#include <cstring>

namespace {

struct Insert {
    V7P_DataType type;
    int kind;
    int valueType;
    int gate;
    bool perIpt = false;
    int count = 0;
    bool perIhv = false;
};

using zqreader::kNoItem;

// Types gated by the availability type of their own name.
#define OWN(name, kind, valueType) V7P_##name, kind, valueType, V7P_HAS_##name

// The items besides the element variables and their class flags, which come from the stored-items
// table.
constexpr Insert kInserts[] = {
    // Global flags.
    {V7P_IS_ADAPTIVE, 0, 0, kNoItem},
    {V7P_HAS_V7PLOT, 0, 0, kNoItem},
    {V7P_HAS_PROPERTY, 0, 0, kNoItem},
    {V7P_HAS_PART_TITLE, 0, 0, kNoItem},
    {INF_HAS_FRINGE_LABEL, 0, 0, kNoItem},
    {V7P_HAS_NODE_IDS, 0, 0, kNoItem},
    {V7P_HAS_SOLID_IDS, 0, 0, kNoItem},
    {V7P_HAS_BEAM_IDS, 0, 0, kNoItem},
    {V7P_HAS_SHELL_IDS, 0, 0, kNoItem},
    {V7P_HAS_TSHELL_IDS, 0, 0, kNoItem},
    {V7P_HAS_PART_IDS, 0, 0, kNoItem},
    {V7P_HAS_CPM_DATA, 0, 0, kNoItem},
    // Global counts.
    {V7P_NUM_STATES, 0, 1, kNoItem},
    {V7P_NEW_GEOM, 0, 1, kNoItem},
    {V7P_NUM_MATERIAL_TYPE, 0, 1, kNoItem},
    {V7P_SHELL_MAXINT, 0, 1, kNoItem},
    {V7P_BEAM_MAXINT, 0, 1, kNoItem},
    {V7P_SOLID_MAXINT, 0, 1, kNoItem},
    {V7P_TSHELL_MAXINT, 0, 1, kNoItem},
    {V7P_NUM_PART_NAME, 0, 1, kNoItem},
    {V7P_NUM_USER_NUMBER_CONTROL, 0, 1, kNoItem},
    {V7P_SOLID_HISTORY_VAR_NUM, 0, 1, V7P_HAS_SOLID_HISTORY_VAR},
    {V7P_TSHELL_HISTORY_VAR_NUM, 0, 1, V7P_HAS_TSHELL_HISTORY_VAR},
    {V7P_BEAM_HISTORY_VAR_NUM, 0, 1, V7P_HAS_BEAM_HISTORY_VAR},
    {V7P_SHELL_HISTORY_VAR_NUM, 0, 1, V7P_HAS_SHELL_HISTORY_VAR},
    {V7P_TITLE, 0, 3, kNoItem},
    {V7P_USER_NUMBER_CONTROL, 0, 6, kNoItem, false, 1},
    {V7P_TIMES, 0, 7, kNoItem},
    {V7P_CONTROL, 0, 7, kNoItem, false, 64},
    {V7P_PART_NAME_STRUCT, 0, 7, kNoItem, false, 21},
    // Per state.
    {V7P_HAS_DELETION, 1, 0, kNoItem},
    {OWN(GLOBAL_KINETIC_ENERGY, 1, 2)},
    {OWN(GLOBAL_INTERNAL_ENERGY, 1, 2)},
    {OWN(GLOBAL_TOTAL_ENERGY, 1, 2)},
    {OWN(GLOBAL_VELOCITY, 1, 4)},
    {V7P_SOLID_DELETION, 1, 7, V7P_HAS_DELETION},
    {V7P_SHELL_DELETION, 1, 7, V7P_HAS_DELETION},
    {V7P_TSHELL_DELETION, 1, 7, V7P_HAS_DELETION},
    {V7P_BEAM_DELETION, 1, 7, V7P_HAS_DELETION},
    {V7P_ALL_DELETION, 1, 7, V7P_HAS_DELETION},
    // Per state and element sub-item.
    {OWN(PART_INTERNAL_ENERGY, 2, 2), false, 1},
    {OWN(PART_KINETIC_ENERGY, 2, 2), false, 1},
    {OWN(PART_MASS, 2, 2), false, 1},
    {OWN(PART_VELOCITY, 2, 4), false, 1},
    {OWN(NODE_TEMPERATURE_DIVIDE_TIME, 2, 7)},
    {OWN(NODE_CONTACT_ENERGY_DENSITY, 2, 7)},
    {OWN(NODE_RESIDUAL_FORCE, 2, 8)},
    {OWN(NODE_RESIDUAL_MOMENT, 2, 8)},
    {OWN(NODE_PENETRATION, 2, 8)},
    {OWN(NODE_RELATIVE_PENETRATION, 2, 8)},
    {OWN(NODE_COORDINATES, 2, 8)},
    {OWN(NODE_VELOCITIES, 2, 8)},
    {OWN(NODE_ACCELERATIONS, 2, 8)},
    // Reference states only.
    {V7P_NUM_PARTS, 3, 1, kNoItem},
    {V7P_NUM_NODES, 3, 1, kNoItem},
    {V7P_NUM_SOLID, 3, 1, kNoItem},
    {V7P_NUM_TSHELL, 3, 1, kNoItem},
    {V7P_NUM_BEAM, 3, 1, kNoItem},
    {V7P_NUM_SHELL, 3, 1, kNoItem},
    {V7P_PART_IDS, 3, 6, kNoItem},
    {OWN(NODE_IDS, 3, 6)},
    {OWN(SOLID_IDS, 3, 6)},
    {OWN(TSHELL_IDS, 3, 6)},
    {OWN(BEAM_IDS, 3, 6)},
    {OWN(SHELL_IDS, 3, 6)},
    {V7P_NODE_INITIAL_COORDINATES, 3, 8, V7P_HAS_NODE_COORDINATES},
    {V7P_SOLID_CONNECTIVITY_MAT, 3, 10, kNoItem},
    {V7P_TSHELL_CONNECTIVITY_MAT, 3, 11, kNoItem},
    {V7P_SHELL_CONNECTIVITY_MAT, 3, 12, kNoItem},
    {V7P_BEAM_CONNECTIVITY_THIRD_MAT, 3, 13, kNoItem},
};

#undef OWN

constexpr bool EachTypeOnce() {
    for (std::size_t i = 0; i < std::size(kInserts); ++i) {
        for (std::size_t j = i + 1; j < std::size(kInserts); ++j)
            if (kInserts[i].type == kInserts[j].type) return false;
        if (zqstore::ElementItemOf(kInserts[i].type) != nullptr || zqstore::ClassFlagOf(kInserts[i].type) != nullptr)
            return false;
    }
    return true;
}
static_assert(EachTypeOnce(), "a type has two HDF5 rows");

Hdf5StorageMap& Table() {
    static Hdf5StorageMap table;
    return table;
}

std::once_flag filled;

}  // namespace

void fillHdf5StorageTable() {
    std::call_once(filled, [] {
        for (const Insert& i : kInserts)
            Table().emplace(i.type, StorageDescriptor(i.kind, i.valueType, i.gate, i.perIpt, i.count, i.perIhv, false));
        // Element variables per state: float arrays (7) or tensor arrays (9), gated by their own flag.
        for (const zqstore::ElementItem& e : zqstore::kElementItems)
            Table().emplace(e.type, StorageDescriptor(2, e.components == 1 ? 7 : 9, e.flag, e.perPoint(), 0,
                                                      e.perHistory(), false));
        for (const zqstore::ClassFlag& f : zqstore::kClassFlags)
            Table().emplace(f.type, StorageDescriptor(f.hdf5Kind, 0, kNoItem, false, 0, false, false));
    });
}

const Hdf5StorageMap& Hdf5StorageTable() {
    fillHdf5StorageTable();
    return Table();
}

GlobalCopies GlobalCopiesOf(V7P_DataType type, bool adaptive) {
    if (!adaptive) return GlobalCopies::Whole;
    if (type == V7P_CONTROL || type == V7P_USER_NUMBER_CONTROL) return GlobalCopies::PerStateOnly;
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    return row != nullptr && std::strstr(row->params, "ist(adaptive)") != nullptr ? GlobalCopies::WholeAndPerState
                                                                                 : GlobalCopies::Whole;
}

HeldWitness HeldWitnessOf(V7P_DataType type, const StorageDescriptor& row) {
    if (row.hasFlagId != kNoItem) return HeldWitness::Gate;
    if (type == V7P_TIMES || (row.valueType >= 10 && row.valueType <= 13)) return HeldWitness::Count;
    return HeldWitness::None;
}

bool GateWitnesses(const StorageDescriptor& row, bool adaptive, int reference) {
    if (!adaptive || reference == 0 || row.hasFlagId == kNoItem) return true;
    const auto gate = Hdf5StorageTable().find(static_cast<V7P_DataType>(row.hasFlagId));
    return gate == Hdf5StorageTable().end() || gate->second.kind != 0;
}
