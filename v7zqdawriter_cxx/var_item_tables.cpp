#include "v7zqdawriter_cxx/var_item_tables.h"

#include "common/stored_items.h"

// All tables live in this one file, defined in dependency order: initialisation order within a
// file is the order of definition, across files it is unspecified. The element variables come from
// the constant stored-items table, which needs no initialisation.

namespace {

// A class's element variables in table order: name, type, components and 0 plain, 1 per point,
// 2 per point and history variable.
std::vector<ConfigVarItem> ElementVarItems(zqreader::ElementKind kind) {
    std::vector<ConfigVarItem> items;
    for (const zqstore::ElementItem& row : zqstore::kElementItems)
        if (row.kind == kind)
            items.emplace_back(row.variable, row.type, row.components, row.perHistory() ? 2 : row.perPoint() ? 1 : 0);
    return items;
}

}  // namespace

const std::vector<ConfigVarItem> shellVarItems = ElementVarItems(zqreader::kinds::Shell);
const std::vector<ConfigVarItem> solidVarItems = ElementVarItems(zqreader::kinds::Solid);
const std::vector<ConfigVarItem> tshellVarItems = ElementVarItems(zqreader::kinds::Tshell);
const std::vector<ConfigVarItem> beamVarItems = ElementVarItems(zqreader::kinds::Beam);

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
