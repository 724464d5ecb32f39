// The state table: a state's record is its mesh's shared record with the state's own words.

#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

StateRecord StateTable::operator[](size_t i) const {
    const StateEntry& e = entries[i];
    StateRecord r = meshes[static_cast<size_t>(e.mesh)].record;
    r.numFiles = e.numFiles;
    r.currentFile = e.currentFile;
    r.stateFileIndex = e.stateFileIndex;
    r.stateFiles = files ? files + e.firstFile : nullptr;
    r.time = e.time;
    r.stateStart = e.stateStart;
    return r;
}

const std::vector<int32_t>& StateTable::ControlWordsAt(size_t i) const {
    static const std::vector<int32_t> none;
    if (i >= entries.size()) return none;
    const Mesh& m = meshes[static_cast<size_t>(entries[i].mesh)];
    return static_cast<int32_t>(i) == m.record.init_geom ? m.controlWords : none;
}
