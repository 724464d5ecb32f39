/*
 * Builds the process-wide map from data type to storage row, and answers from a row how many
 * copies an item gets and what shows that a missing one was held. Rows come from the model-level
 * records, the element variables and the class flags. Hdf5StorageTable fills the map before
 * handing it out, so callers need no set-up order.
 */
#include "hdf5/hdf5_storage_table.h"

#include <mutex>

#include "common/model_records.h"
#include "common/stored_items.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"

namespace {

using zqreader::kNoItem;

// The HDF5 columns of a row of model_records.def.
struct Hdf5Spec {
    bool stored = false;
    int kind = 0;
    int valueType = 0;
    int gate = kNoItem;
    bool perIpt = false;
    int count = 0;
    bool perIhv = false;
};

struct Insert {
    V7P_DataType type;
    Hdf5Spec spec;
};

// The model-level items, one row of model_records.def each; the element variables and their class
// flags come from the stored-items table.
// clang-format off
constexpr Insert kInserts[] = {
#define ZQ_NONE {}
#define ZQ_HDF5(...) {true, __VA_ARGS__}
#define ZQ_MODEL_RECORD(TYPE, PLACE, FOLDER, NAME, WRITE, READ, HDF5) {TYPE, HDF5},
#include "common/model_records.def"
#undef ZQ_MODEL_RECORD
#undef ZQ_HDF5
#undef ZQ_NONE
};
// clang-format on

Hdf5StorageMap& Table() {
    static Hdf5StorageMap table;
    return table;
}

// Concurrent first callers wait here until the map is complete; after that it is only read, so
// lookups take no lock.
std::once_flag filled;

}  // namespace

void fillHdf5StorageTable() {
    std::call_once(filled, [] {
        // emplace keeps a row already present, so a type listed in more than one source keeps its
        // first row, the model-level one before the others.
        for (const Insert& i : kInserts)
            if (i.spec.stored)
                Table().emplace(i.type, StorageDescriptor(i.spec.kind, i.spec.valueType, i.spec.gate, i.spec.perIpt,
                                                          i.spec.count, i.spec.perIhv, false));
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
    return zqreader::FollowsStateMesh(type) ? GlobalCopies::WholeAndPerState : GlobalCopies::Whole;
}

HeldWitness HeldWitnessOf(V7P_DataType type, const StorageDescriptor& row) {
    // The gate is tested first: a counted item that also has a gate answers Gate, not Count.
    if (row.hasFlagId != kNoItem) return HeldWitness::Gate;
    if (type == V7P_TIMES || (row.valueType >= 10 && row.valueType <= 13)) return HeldWitness::Count;
    return HeldWitness::None;
}

bool GateWitnesses(const StorageDescriptor& row, bool adaptive, int reference) {
    if (!adaptive || reference == 0 || row.hasFlagId == kNoItem) return true;
    const auto gate = Hdf5StorageTable().find(static_cast<V7P_DataType>(row.hasFlagId));
    // With adaptive set and reference 3, a gate row of kind 0 answers false and one of kind 1
    // answers true. A gate without a row of its own counts as a witness.
    return gate == Hdf5StorageTable().end() || gate->second.kind != 0;
}
