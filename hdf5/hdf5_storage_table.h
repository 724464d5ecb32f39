#pragma once

// Which data types an HDF5 export holds, and how: the table both the writer and the reader walk.

#include <zqreader/datatypes.h>

#include <map>

struct StorageDescriptor {
    // 0 global, 1 per state, 2 per state and element sub-item, 3 reference states only.
    int kind;
    // 0..13, see ValueKindOf.
    int valueType;
    // The availability type that must answer true before the item is written; -1 for none.
    int hasFlagId;
    bool perIpt;
    bool perIhv;
    bool perPart;
    // valueType 7 only: floats per element of a fixed-size record (0: a plain float array).
    int count;

    StorageDescriptor(int kind, int valueType, int hasFlagId, bool perIpt, int count, bool perIhv, bool perPart)
        : kind(kind),
          valueType(valueType),
          hasFlagId(hasFlagId),
          perIpt(perIpt),
          perIhv(perIhv),
          perPart(perPart),
          count(count) {}
};

using Hdf5StorageMap = std::map<V7P_DataType, StorageDescriptor>;

// Fills the process-wide table once; later calls change nothing.
void fillHdf5StorageTable();
// The filled table (fills it first when needed).
const Hdf5StorageMap& Hdf5StorageTable();
