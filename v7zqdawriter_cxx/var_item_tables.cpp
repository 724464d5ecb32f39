#include "v7zqdawriter_cxx/var_item_tables.h"

// All tables live in this one file, defined in dependency order: initialisation order within a
// file is the order of definition, across files it is unspecified.

const std::vector<ConfigVarItem> shellVarItems = {
    {"stress", V7P_SHELL_STRESS, 6, 1},
    {"effective plastic strain", V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, 1, 1},
    {"strain", V7P_SHELL_STRAIN, 6, 1},
    {"thickness", V7P_SHELL_THICKNESS, 1, 0},
    {"history var", V7P_SHELL_HISTORY_VAR, 1, 2},
    {"mx", V7P_SHELL_MX, 1, 0},
    {"my", V7P_SHELL_MY, 1, 0},
    {"mxy", V7P_SHELL_MXY, 1, 0},
    {"qx", V7P_SHELL_QX, 1, 0},
    {"qy", V7P_SHELL_QY, 1, 0},
    {"nx", V7P_SHELL_NX, 1, 0},
    {"ny", V7P_SHELL_NY, 1, 0},
    {"nxy", V7P_SHELL_NXY, 1, 0},
    {"elementdependentvar1", V7P_SHELL_ELEMENT_DEPENDENT_VAR_1, 1, 0},
    {"elementdependentvar2", V7P_SHELL_ELEMENT_DEPENDENT_VAR_2, 1, 0},
    {"internal energy density", V7P_SHELL_INTERNAL_ENERGY_DENSITY, 1, 0},
    {"plastic strain", V7P_SHELL_PLASTIC_STRAIN, 6, 1},
    {"thermal strain", V7P_SHELL_THERMAL_STRAIN, 6, 0},
};

const std::vector<ConfigVarItem> solidVarItems = {
    {"stress", V7P_SOLID_STRESS, 6, 1},
    {"effective plastic strain", V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, 1, 1},
    {"strain", V7P_SOLID_STRAIN, 6, 0},
    {"history var", V7P_SOLID_HISTORY_VAR, 1, 2},
    {"plastic strain", V7P_SOLID_PLASTIC_STRAIN, 6, 0},
    {"thermal strain", V7P_SOLID_THERMAL_STRAIN, 6, 0},
};

const std::vector<ConfigVarItem> tshellVarItems = {
    {"stress", V7P_TSHELL_STRESS, 6, 1},
    {"effective plastic strain", V7P_TSHELL_EFFECTIVE_PLASTIC_STRAIN, 1, 1},
    {"strain", V7P_TSHELL_STRAIN, 6, 1},
    {"history var", V7P_TSHELL_HISTORY_VAR, 1, 2},
};

const std::vector<ConfigVarItem> beamVarItems = {
    {"axial force", V7P_BEAM_AXIAL_FORCE, 1, 0},
    {"s shear resultant", V7P_BEAM_S_SHEAR_RESULTANT, 1, 0},
    {"t shear resultant", V7P_BEAM_T_SHEAR_RESULTANT, 1, 0},
    {"s bending moment", V7P_BEAM_S_BENDING_MOMENT, 1, 0},
    {"t bending moment", V7P_BEAM_T_BENDING_MOMENT, 1, 0},
    {"torsional resultant", V7P_BEAM_TORSIONAL_RESULTANT, 1, 0},
    {"axial stress", V7P_BEAM_AXIAL_STRESS, 1, 1},
    {"rs shear stress", V7P_BEAM_RS_SHEAR_STRESS, 1, 1},
    {"tr shear stress", V7P_BEAM_TR_SHEAR_STRESS, 1, 1},
    {"axial plastic strain", V7P_BEAM_AXIAL_PLASTIC_STRAIN, 1, 1},
    {"axial strain", V7P_BEAM_AXIAL_STRAIN, 1, 1},
    {"history var", V7P_BEAM_HISTORY_VAR, 1, 2},
};

const std::vector<ConfigVarItem> nodeVarItems = {
    {"temperature", V7P_NODE_TEMPERATURE, 1, 1},
    {"velocity", V7P_NODE_VELOCITIES, 3, 0},
    {"acceleration", V7P_NODE_ACCELERATIONS, 3, 0},
    {"heat flux", V7P_NODE_HEAT_FLUX, 3, 0},
    {"initial coordinates", V7P_NODE_INITIAL_COORDINATES, 3, 0},
    {"coordinates", V7P_NODE_COORDINATES, 3, 0},
};

const std::vector<std::vector<ConfigVarItem>> varItemGroups = {
    beamVarItems, solidVarItems, shellVarItems, tshellVarItems, nodeVarItems,
};

std::map<V7P_DataType, std::string> MakeElemVarNameMap() {
    std::map<V7P_DataType, std::string> names;
    // The node group is the last entry; every entry before it is an element group.
    for (std::size_t group = 0; group + 1 < varItemGroups.size(); ++group)
        for (const ConfigVarItem& item : varItemGroups[group]) names.emplace(item.type, item.name);
    return names;
}

std::map<V7P_DataType, std::string> MakeNodeVarNameMap() {
    std::map<V7P_DataType, std::string> names;
    for (const ConfigVarItem& item : nodeVarItems) names.emplace(item.type, item.name);
    return names;
}

const std::map<V7P_DataType, std::string> elemVarNameMap = MakeElemVarNameMap();
const std::map<V7P_DataType, std::string> nodeVarNameMap = MakeNodeVarNameMap();
