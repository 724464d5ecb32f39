#pragma once

// Every item a host can request. Values are part of the stored formats (archives, HDF5 layouts)
// and of the host interface: never renumber. Families by prefix: V7P_ plot database and derived
// results, INF_ interface force, FSIFOR_/FSIFOR2_ fluid-structure force, BLSTFOR_ blast force,
// V7T_ time history. 902 and 903 ask for the ISPG companion, 904 to 928 are the ISPG items.
// The values and names are rows of datatypes.def, the catalog of everything kept per value.
enum V7P_DataType : int {
#define X(value, name, ...) name = value,
#include <zqreader/datatypes.def>
#undef X
};
