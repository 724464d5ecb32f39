#pragma once

// The model-level records of a converted archive (title, state table, global and part values,
// flags, nodes, control words) and the HDF5 export's other items, from the one table
// model_records.def: where each is stored. The element variables have theirs in stored_items.def.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

#include <zqreader/datatypes.h>

#include "common/stored_items.h"

namespace zqstore {

// Where a record lies: the model's folders, a geometry's (the model's and that of each state
// starting a new geometry), or each state's.
enum class Place { Model, Geometry, State };
// The folder of a record within its place; None for a type without a model-level record.
enum class Folder { Root, StateBlock, Flags, UserNumbers, Part, Nodes, Global, None };

struct ModelRecord {
    V7P_DataType type;
    Place place;
    Folder folder;
    const char* name;  // nullptr: none
};

inline constexpr ModelRecord kModelRecords[] = {
#define ZQ_MODEL_RECORD(TYPE, PLACE, FOLDER, NAME, WRITE, READ, HDF5) {TYPE, Place::PLACE, Folder::FOLDER, NAME},
#include "common/model_records.def"
#undef ZQ_MODEL_RECORD
};

// Each type has one row, and none beside a row of stored_items.def: a second could only disagree
// with the first.
constexpr bool EachRecordOnce() {
    for (std::size_t i = 0; i < std::size(kModelRecords); ++i) {
        for (std::size_t j = i + 1; j < std::size(kModelRecords); ++j)
            if (kModelRecords[i].type == kModelRecords[j].type) return false;
        if (ElementItemOf(kModelRecords[i].type) != nullptr || ClassFlagOf(kModelRecords[i].type) != nullptr)
            return false;
    }
    return true;
}
static_assert(EachRecordOnce(), "a type has two rows in model_records.def and stored_items.def");

// A record in a folder has a name to be written and read by.
constexpr bool EachFolderNamed() {
    for (const ModelRecord& r : kModelRecords)
        if (r.folder != Folder::None && r.name == nullptr) return false;
    return true;
}
static_assert(EachFolderNamed(), "a model-level record in a folder has no name");

// The folders of the model-level records, as paths from the archive's root. The folder of a state
// ("/state_data/<n>/") holds its own "part/", "nodes/" and "deletion/".
inline constexpr char kStateBlockFolder[] = "/state_block/";
inline constexpr char kFlagsFolder[] = "/flags/";
inline constexpr char kUserNumberControlFolder[] = "/flags/usernumbercontrol/";
inline constexpr char kPartFolder[] = "/part/";
inline constexpr char kNodesFolder[] = "/nodes/";
inline constexpr char kGlobalFolder[] = "/global/";
inline constexpr char kStatesFolder[] = "/state_data/";
inline constexpr char kDeletionFolder[] = "/deletion/";

// A folder as a state's folder holds it, from there ("part/").
constexpr const char* BelowState(const char* folder) { return folder + 1; }
// A folder entered from the one above it, as the writer enters it ("./part/").
inline std::string FromAbove(const char* folder) { return std::string(".") + folder; }

// The records the writer stores beside the values: the file type at the root; the node count and
// the reduction of a node vector's folder (the reduction, the component list, of an element
// variable's too); the counts, element lists and ids of an element class's folder.
inline constexpr char kFileTypeRecord[] = "filetype";
inline constexpr char kNodeCountRecord[] = "num_nodes";
inline constexpr char kReductionTypeRecord[] = "datatype";
inline constexpr char kReductionRecord[] = "reduction";
inline constexpr char kReductionLengthRecord[] = "reduction_index_length";
inline constexpr char kReductionIndexRecord[] = "reduction_index";
inline constexpr char kComponentRecord[] = "component";
inline constexpr char kClassCountRecord[] = "nums";
inline constexpr char kConnectivityRecord[] = "connmat";
inline constexpr char kClassIdsRecord[] = "ids";
inline constexpr char kPartCountsRecord[] = "elemsnum";
inline constexpr char kMaxintRecord[] = "maxint";
inline constexpr char kHistoryCountRecord[] = "hisvarnums";

// The folder's path from the archive's root (a state's folder holds its own, from there: see
// BelowState); empty for None.
constexpr const char* FolderPath(Folder folder) {
    switch (folder) {
    case Folder::Root: return "/";
    case Folder::StateBlock: return kStateBlockFolder;
    case Folder::Flags: return kFlagsFolder;
    case Folder::UserNumbers: return kUserNumberControlFolder;
    case Folder::Part: return kPartFolder;
    case Folder::Nodes: return kNodesFolder;
    case Folder::Global: return kGlobalFolder;
    case Folder::None: return "";
    }
    return "";
}

// The row of a model-level type; null for any other type.
constexpr const ModelRecord* ModelRecordOf(int type) {
    for (const ModelRecord& r : kModelRecords)
        if (r.type == type) return &r;
    return nullptr;
}

// The archive name of a model-level record; empty for a type without one.
constexpr const char* ModelRecordName(V7P_DataType type) {
    const ModelRecord* r = ModelRecordOf(type);
    return r != nullptr && r->name != nullptr ? r->name : "";
}

// The control words (the 64 of a mesh, as the source gives them) say whether a plot database held a
// node vector in its states, where nothing else in a conversion does: its output word (20
// coordinates, 21 velocities, 22 accelerations) is not 0. Time-history id ranges (words 25, 26 and
// 59) may make the source answer nothing whatever that word says, and the other kinds of database
// (frequency-domain, acoustic, eigenvector) answer their node vectors by their own flags.
inline constexpr int kFileTypeWord = 11;
// The file types (control word 11) of a plot database.
constexpr bool IsPlotFileType(std::int32_t type) {
    return type == -1 || type == -11 || type == 0 || type == 1 || type == 5 || type == 33;
}
constexpr bool AnnouncesTimeHistoryRanges(const std::int32_t* words) {
    return static_cast<std::int64_t>(words[25]) + words[26] > 0 || words[59] >= 1000;
}
// The source's parts: the materials of its solids, beams, shells and thick shells (words 24, 29, 32
// and 41), as a plot database counts its parts.
constexpr std::int64_t ControlWordsParts(const std::int32_t* words) {
    return static_cast<std::int64_t>(words[24]) + words[29] + words[32] + words[41];
}
constexpr bool ControlWordsHoldNodeVector(const std::int32_t* words, V7P_DataType vector) {
    const int word = vector == V7P_NODE_COORDINATES ? 20
                     : vector == V7P_NODE_VELOCITIES  ? 21
                     : vector == V7P_NODE_ACCELERATIONS ? 22
                                                        : -1;
    if (word < 0 || AnnouncesTimeHistoryRanges(words)) return false;
    return IsPlotFileType(words[kFileTypeWord]) && words[word] != 0;
}

}  // namespace zqstore
