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

// How a global (kind 0) item of an adaptive model is stored: its mesh's answer differs from state
// to state, so it is stored once per state as the name + "_" + ist, and, where older readers look
// for it, under its plain name too (the first state's answer).
enum class GlobalCopies {
    Whole,             // the name only
    PerStateOnly,      // name_ist only (the control words and the user-number control)
    WholeAndPerState,  // both
};
GlobalCopies GlobalCopiesOf(V7P_DataType type, bool adaptive);

// What tells a reader of the export that the writer stored an item it finds missing: the writer
// ends the export rather than leave out an item so witnessed.
enum class HeldWitness {
    None,   // nothing: the writer leaves the item out whenever its source does not give it
    Gate,   // its gate answering true
    Count,  // its count being non-zero (the state times, the connectivity of a counted class)
};
HeldWitness HeldWitnessOf(V7P_DataType type, const StorageDescriptor& row);
// Whether the gate of a row witnesses the item at a state whose reference (its mesh's first
// state) is `reference`: a gate stored once for the model is its first mesh's answer, which says
// nothing of another mesh's items in an adaptive model.
bool GateWitnesses(const StorageDescriptor& row, bool adaptive, int reference);
