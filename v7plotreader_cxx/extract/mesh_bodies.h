// Bodies of mesh items for a given geometry state: the plain items pass the request's geometry
// state, the time-history items that answer them for the first mesh pass 0.
#pragma once

#include <cstdint>

#include "v7plotreader_cxx/extract/item_table.h"

namespace zqextract {

// One V7P_Shell record per shell of the mesh of geometry state g (midside nodes in words 4..7).
template <class P>
void ShellConnectivityOfMesh(const ItemCall& c, int g);
// The user ids of `type` (V7P_PART_IDS, V7P_NODE_IDS, ... V7P_SHELL_IDS) of the mesh of g.
template <class P>
void UserIdsOfMesh(const ItemCall& c, int type, int g);
// The shell ids UserIdsOfMesh writes for the mesh of g: as many as its numbering section lists of
// its shells (none in an interface-force database whose shells are not the listed ones); -1 where
// the mesh has no section, which the item refuses.
std::int64_t ShellIdsWritten(V7plotReaderImpRaw& r, int g);

}  // namespace zqextract
