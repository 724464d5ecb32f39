#include "hdf5/hdf5_storage_table.h"

#include <mutex>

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

constexpr int kNoGate = -1;

// Types gated by the availability type of their own name.
#define OWN(name, kind, valueType) V7P_##name, kind, valueType, V7P_HAS_##name

// The inserts in their fixed order; a repeated type keeps its first row.
const Insert kInserts[] = {
    // Global flags.
    {V7P_IS_ADAPTIVE, 0, 0, kNoGate},
    {V7P_HAS_V7PLOT, 0, 0, kNoGate},
    {V7P_HAS_PROPERTY, 0, 0, kNoGate},
    {V7P_HAS_PART_TITLE, 0, 0, kNoGate},
    {INF_HAS_FRINGE_LABEL, 0, 0, kNoGate},
    {V7P_HAS_NODE_IDS, 0, 0, kNoGate},
    {V7P_HAS_SOLID_IDS, 0, 0, kNoGate},
    {V7P_HAS_BEAM_IDS, 0, 0, kNoGate},
    {V7P_HAS_SHELL_IDS, 0, 0, kNoGate},
    {V7P_HAS_TSHELL_IDS, 0, 0, kNoGate},
    {V7P_HAS_PART_IDS, 0, 0, kNoGate},
    {V7P_HAS_SOLID_EFFECTIVE_PLASTIC_STRAIN, 0, 0, kNoGate},
    {V7P_HAS_SOLID_STRAIN, 0, 0, kNoGate},
    {V7P_HAS_SOLID_PLASTIC_STRAIN, 0, 0, kNoGate},
    {V7P_HAS_SOLID_THERMAL_STRAIN, 0, 0, kNoGate},
    {V7P_HAS_SOLID_HISTORY_VAR, 0, 0, kNoGate},
    {V7P_HAS_TSHELL_STRAIN, 0, 0, kNoGate},
    {V7P_HAS_BEAM_HISTORY_VAR, 0, 0, kNoGate},
    {V7P_HAS_CPM_DATA, 0, 0, kNoGate},
    // Global counts.
    {V7P_NUM_STATES, 0, 1, kNoGate},
    {V7P_NEW_GEOM, 0, 1, kNoGate},
    {V7P_NUM_MATERIAL_TYPE, 0, 1, kNoGate},
    {V7P_SHELL_MAXINT, 0, 1, kNoGate},
    {V7P_BEAM_MAXINT, 0, 1, kNoGate},
    {V7P_SOLID_MAXINT, 0, 1, kNoGate},
    {V7P_TSHELL_MAXINT, 0, 1, kNoGate},
    {V7P_NUM_PART_NAME, 0, 1, kNoGate},
    {V7P_NUM_USER_NUMBER_CONTROL, 0, 1, kNoGate},
    {V7P_SOLID_HISTORY_VAR_NUM, 0, 1, V7P_HAS_SOLID_HISTORY_VAR},
    {V7P_TSHELL_HISTORY_VAR_NUM, 0, 1, V7P_HAS_TSHELL_HISTORY_VAR},
    {V7P_BEAM_HISTORY_VAR_NUM, 0, 1, V7P_HAS_BEAM_HISTORY_VAR},
    {V7P_SHELL_HISTORY_VAR_NUM, 0, 1, V7P_HAS_SHELL_HISTORY_VAR},
    {V7P_TITLE, 0, 3, kNoGate},
    {V7P_USER_NUMBER_CONTROL, 0, 6, kNoGate, false, 1},
    {V7P_TIMES, 0, 7, kNoGate},
    {V7P_CONTROL, 0, 7, kNoGate, false, 64},
    {V7P_PART_NAME_STRUCT, 0, 7, kNoGate, false, 21},
    // Per state.
    {V7P_HAS_DELETION, 1, 0, kNoGate},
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
    {OWN(BEAM_AXIAL_FORCE, 2, 7)},
    {OWN(BEAM_S_SHEAR_RESULTANT, 2, 7)},
    {OWN(BEAM_T_SHEAR_RESULTANT, 2, 7)},
    {OWN(BEAM_S_BENDING_MOMENT, 2, 7)},
    {OWN(BEAM_T_BENDING_MOMENT, 2, 7)},
    {OWN(BEAM_TORSIONAL_RESULTANT, 2, 7)},
    {OWN(SHELL_THICKNESS, 2, 7)},
    {OWN(SHELL_ELEMENT_DEPENDENT_VAR_1, 2, 7)},
    {OWN(SHELL_ELEMENT_DEPENDENT_VAR_2, 2, 7)},
    {OWN(SHELL_MX, 2, 7)},
    {OWN(SHELL_MY, 2, 7)},
    {OWN(SHELL_MXY, 2, 7)},
    {OWN(SHELL_QX, 2, 7)},
    {OWN(SHELL_QY, 2, 7)},
    {OWN(SHELL_NX, 2, 7)},
    {OWN(SHELL_NY, 2, 7)},
    {OWN(SHELL_NXY, 2, 7)},
    {OWN(SHELL_INTERNAL_ENERGY_DENSITY, 2, 7)},
    // The three repeated inserts: the first row of each type holds.
    {OWN(SHELL_THICKNESS, 2, 7)},
    {OWN(SHELL_ELEMENT_DEPENDENT_VAR_1, 2, 7)},
    {V7P_SHELL_ELEMENT_DEPENDENT_VAR_2, 2, 7, kNoGate},
    {OWN(SOLID_EFFECTIVE_PLASTIC_STRAIN, 2, 7), true},
    {OWN(TSHELL_EFFECTIVE_PLASTIC_STRAIN, 2, 7), true},
    {OWN(BEAM_AXIAL_STRESS, 2, 7), true},
    {OWN(BEAM_RS_SHEAR_STRESS, 2, 7), true},
    {OWN(BEAM_TR_SHEAR_STRESS, 2, 7), true},
    {OWN(BEAM_AXIAL_PLASTIC_STRAIN, 2, 7), true},
    {OWN(BEAM_AXIAL_STRAIN, 2, 7), true},
    {OWN(SHELL_EFFECTIVE_PLASTIC_STRAIN, 2, 7), true},
    {OWN(SOLID_HISTORY_VAR, 2, 7), true, 0, true},
    {OWN(TSHELL_HISTORY_VAR, 2, 7), true, 0, true},
    {OWN(BEAM_HISTORY_VAR, 2, 7), true, 0, true},
    {OWN(SHELL_HISTORY_VAR, 2, 7), true, 0, true},
    {OWN(NODE_RESIDUAL_FORCE, 2, 8)},
    {OWN(NODE_RESIDUAL_MOMENT, 2, 8)},
    {OWN(NODE_PENETRATION, 2, 8)},
    {OWN(NODE_RELATIVE_PENETRATION, 2, 8)},
    {OWN(NODE_COORDINATES, 2, 8)},
    {OWN(NODE_VELOCITIES, 2, 8)},
    {OWN(NODE_ACCELERATIONS, 2, 8)},
    {OWN(SOLID_STRAIN, 2, 9)},
    {OWN(SOLID_PLASTIC_STRAIN, 2, 9)},
    {OWN(SOLID_THERMAL_STRAIN, 2, 9)},
    {OWN(SHELL_THERMAL_STRAIN, 2, 9)},
    {OWN(SOLID_STRESS, 2, 9), true},
    {OWN(TSHELL_STRESS, 2, 9), true},
    {OWN(TSHELL_STRAIN, 2, 9), true},
    {OWN(SHELL_STRESS, 2, 9), true},
    {OWN(SHELL_STRAIN, 2, 9), true},
    {OWN(SHELL_PLASTIC_STRAIN, 2, 9), true},
    // Reference states only.
    {V7P_HAS_SOLID_STRESS, 3, 0, kNoGate},
    {V7P_HAS_TSHELL_STRESS, 3, 0, kNoGate},
    {V7P_HAS_TSHELL_EFFECTIVE_PLASTIC_STRAIN, 3, 0, kNoGate},
    {V7P_HAS_TSHELL_HISTORY_VAR, 3, 0, kNoGate},
    {V7P_HAS_BEAM_AXIAL_STRESS, 3, 0, kNoGate},
    {V7P_HAS_BEAM_RS_SHEAR_STRESS, 3, 0, kNoGate},
    {V7P_HAS_BEAM_TR_SHEAR_STRESS, 3, 0, kNoGate},
    {V7P_HAS_BEAM_AXIAL_PLASTIC_STRAIN, 3, 0, kNoGate},
    {V7P_HAS_BEAM_AXIAL_STRAIN, 3, 0, kNoGate},
    {V7P_HAS_SHELL_STRESS, 3, 0, kNoGate},
    {V7P_HAS_SHELL_EFFECTIVE_PLASTIC_STRAIN, 3, 0, kNoGate},
    {V7P_HAS_SHELL_STRAIN, 3, 0, kNoGate},
    {V7P_HAS_SHELL_HISTORY_VAR, 3, 0, kNoGate},
    {V7P_HAS_SHELL_MX, 3, 0, kNoGate},
    {V7P_HAS_SHELL_MY, 3, 0, kNoGate},
    {V7P_HAS_SHELL_MXY, 3, 0, kNoGate},
    {V7P_HAS_SHELL_QX, 3, 0, kNoGate},
    {V7P_HAS_SHELL_QY, 3, 0, kNoGate},
    {V7P_HAS_SHELL_NX, 3, 0, kNoGate},
    {V7P_HAS_SHELL_NY, 3, 0, kNoGate},
    {V7P_HAS_SHELL_NXY, 3, 0, kNoGate},
    {V7P_HAS_SHELL_THICKNESS, 3, 0, kNoGate},
    {V7P_HAS_SHELL_ELEMENT_DEPENDENT_VAR_1, 3, 0, kNoGate},
    {V7P_HAS_SHELL_ELEMENT_DEPENDENT_VAR_2, 3, 0, kNoGate},
    {V7P_HAS_SHELL_INTERNAL_ENERGY_DENSITY, 3, 0, kNoGate},
    {V7P_NUM_PARTS, 3, 1, kNoGate},
    {V7P_NUM_NODES, 3, 1, kNoGate},
    {V7P_NUM_SOLID, 3, 1, kNoGate},
    {V7P_NUM_TSHELL, 3, 1, kNoGate},
    {V7P_NUM_BEAM, 3, 1, kNoGate},
    {V7P_NUM_SHELL, 3, 1, kNoGate},
    {V7P_PART_IDS, 3, 6, kNoGate},
    {OWN(NODE_IDS, 3, 6)},
    {OWN(SOLID_IDS, 3, 6)},
    {OWN(TSHELL_IDS, 3, 6)},
    {OWN(BEAM_IDS, 3, 6)},
    {OWN(SHELL_IDS, 3, 6)},
    {V7P_NODE_INITIAL_COORDINATES, 3, 8, V7P_HAS_NODE_COORDINATES},
    {V7P_SOLID_CONNECTIVITY_MAT, 3, 10, kNoGate},
    {V7P_TSHELL_CONNECTIVITY_MAT, 3, 11, kNoGate},
    {V7P_SHELL_CONNECTIVITY_MAT, 3, 12, kNoGate},
    {V7P_BEAM_CONNECTIVITY_THIRD_MAT, 3, 13, kNoGate},
};

#undef OWN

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
    });
}

const Hdf5StorageMap& Hdf5StorageTable() {
    fillHdf5StorageTable();
    return Table();
}

int Hdf5StorageInsertCount() { return static_cast<int>(sizeof(kInserts) / sizeof(kInserts[0])); }
