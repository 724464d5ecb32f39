// Whether an element or node variable is written, and which of its components, from the shared
// variable tables.
#include <zqreader/writer_config.h>

#include "v7zqdawriter_cxx/var_item_tables.h"
#include "v7zqdawriter_cxx/zqda_writer_imp.h"

namespace {

// The first match wins, searching beam, shell, thick shell, solid and, on request, node rows last.
const ConfigVarItem* FindRow(V7P_DataType type, bool withNodes) {
    for (const std::vector<ConfigVarItem>* rows : {&beamVarItems, &shellVarItems, &tshellVarItems, &solidVarItems})
        for (const ConfigVarItem& row : *rows)
            if (row.type == type) return &row;
    if (withNodes)
        for (const ConfigVarItem& row : nodeVarItems)
            if (row.type == type) return &row;
    return nullptr;
}

}  // namespace

// Returns one switch per component of the row, or an empty list for an unknown type. m_config must
// be set for a known type; WriteArchive sets it for the length of a write.
std::vector<bool> ZQDAv7WriterImp::GetCompConfig(std::string name, V7P_DataType type, int group) const {
    const ConfigVarItem* row = FindRow(type, true);
    std::vector<bool> flags;
    if (row == nullptr) return flags;
    for (int j = 0; j < row->ncomp; ++j) flags.push_back(m_config->GetVarConfig(name, type, group, j));
    return flags;
}

bool ZQDAv7WriterImp::IsVarOn(std::string name, V7P_DataType type, int group) const {
    // Node types are not searched, so they answer false whatever the configuration says.
    if (FindRow(type, false) == nullptr) return false;
    return m_config->GetVarConfig(name, type, group, -1);
}
