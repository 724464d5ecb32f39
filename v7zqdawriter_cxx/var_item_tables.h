#pragma once

// The writable variables per element group, and data type to name maps. Built once at load,
// read-only afterwards.

#include <map>
#include <string>
#include <vector>

#include <zqreader/writer_config.h>

#include "v7plotreader_cxx/core/element_classes.h"

// Element groups: the index order of varItemGroups.
enum ConfigVarGroup { kGroupBeam = 0, kGroupSolid = 1, kGroupShell = 2, kGroupTshell = 3, kGroupNode = 4 };
constexpr int kNumVarGroups = 5;

// The group of an element class: the numbers configurations and their hosts see.
constexpr int ConfigGroupOf(zqreader::ElementKind kind) {
    switch (kind) {
    case V7plotReaderTool::kElementBeam: return kGroupBeam;
    case V7plotReaderTool::kElementSolid: return kGroupSolid;
    case V7plotReaderTool::kElementShell: return kGroupShell;
    case V7plotReaderTool::kElementTshell: return kGroupTshell;
    default: return kGroupNode;
    }
}

extern const std::vector<ConfigVarItem> beamVarItems;
extern const std::vector<ConfigVarItem> solidVarItems;
extern const std::vector<ConfigVarItem> shellVarItems;
extern const std::vector<ConfigVarItem> tshellVarItems;
extern const std::vector<ConfigVarItem> nodeVarItems;
extern const std::vector<std::vector<ConfigVarItem>> varItemGroups;
extern const std::map<V7P_DataType, std::string> elemVarNameMap;
extern const std::map<V7P_DataType, std::string> nodeVarNameMap;

std::map<V7P_DataType, std::string> MakeElemVarNameMap();
std::map<V7P_DataType, std::string> MakeNodeVarNameMap();
