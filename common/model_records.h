#pragma once

// The names of the model-level records of a converted archive (title, state table, global and part
// values, flags, nodes, control words): the one list the archive writer writes them by and the
// archive reader reads them by. The element variables have theirs in stored_items.def.

#include <cstddef>
#include <iterator>
#include <string>

#include <zqreader/datatypes.h>

namespace zqstore {

struct ModelRecord {
    V7P_DataType type;
    const char* name;
};

// clang-format off
inline constexpr ModelRecord kModelRecords[] = {
    {V7P_TITLE, "title"},
    {V7P_NUM_TEMPERATURE, "temperaturenum"},
    {V7P_NUM_STATES, "statenums"},
    {V7P_TIMES, "times"},
    {V7P_NEW_GEOM, "newgeoms"},
    {V7P_NEW_GEOM_STATE, "newgeomstate"},
    {V7P_GLOBAL_KINETIC_ENERGY, "kineticenergy"},
    {V7P_GLOBAL_INTERNAL_ENERGY, "internalenergy"},
    {V7P_GLOBAL_TOTAL_ENERGY, "totalenergy"},
    {V7P_GLOBAL_VELOCITY, "velocity"},
    {V7P_NUM_PARTS, "nums"},
    {V7P_PART_IDS, "ids"},
    {V7P_NUM_PART_NAME, "numpartname"},
    {V7P_PART_NAME, "partname"},
    {V7P_PART_NAME_STRUCT, "partnamestruct"},
    {V7P_PART_INTERNAL_ENERGY, "internalenery"},
    {V7P_PART_KINETIC_ENERGY, "kineticenergy"},
    {V7P_PART_VELOCITY, "velocity"},
    {V7P_PART_MASS, "mass"},
    {V7P_PART_HOURGLASS, "hourglass"},
    {V7P_NUM_NODES, "nums"},
    {V7P_NODE_INITIAL_COORDINATES, "intialcoord"},
    {V7P_NODE_IDS, "ids"},
    {V7P_NODE_TEMPERATURE, "temperature"},
    {V7P_NODE_HEAT_FLUX, "heat flux"},
    {V7P_NODE_COORDINATES, "coord"},
    {V7P_NODE_VELOCITIES, "velocity"},
    {V7P_NODE_ACCELERATIONS, "acceleration"},
    {V7P_NODE_COORDINATES_DOUBLE, "coorddb"},
    {V7P_NODE_VELOCITIES_DOUBLE, "velocitydb"},
    {V7P_NODE_ACCELERATIONS_DOUBLE, "accelerationdb"},
    {V7P_CONTROL, "control"},
    {V7P_EXTRA_CONTROL, "extracontrol"},
    {V7P_NUM_USER_NUMBER_CONTROL, "numusernumbercontrol"},
    {V7P_USER_NUMBER_CONTROL, "usernumbercontrol"},
    {V7P_HAS_PART_TITLE, "parttitle"},
    {V7P_HAS_PART_IDS, "partids"},
    {V7P_IS_ADAPTIVE, "adaptive"},
    {V7P_HAS_THERMAL_STRAIN, "thermstrain"},
    {V7P_HAS_PLASTIC_STRAIN, "plasticstrain"},
    {V7P_HAS_STRAIN, "strain"},
    {V7P_HAS_TEMPERATURE, "temperature"},
    {V7P_HAS_HEAT_FLUX, "heatflux"},
    {V7P_HAS_NODE_IDS, "nodeids"},
    {V7P_HAS_SOLID_IDS, "solidids"},
    {V7P_HAS_TSHELL_IDS, "tshellids"},
    {V7P_HAS_BEAM_IDS, "beamids"},
    {V7P_HAS_SHELL_IDS, "shellids"},
    {V7P_HAS_THICKNESS, "thickness"},
    {V7P_HAS_CPM_DATA, "hascpmdata"},
    {V7P_HAS_PROPERTY, "property"},
    {INF_HAS_FRINGE_LABEL, "inffringelabel"},
};
// clang-format on

// Each type has one name: a second could only disagree with the first.
constexpr bool EachRecordOnce() {
    for (std::size_t i = 0; i < std::size(kModelRecords); ++i)
        for (std::size_t j = i + 1; j < std::size(kModelRecords); ++j)
            if (kModelRecords[i].type == kModelRecords[j].type) return false;
    return true;
}
static_assert(EachRecordOnce(), "a model-level record type is listed twice");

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

// The archive name of a model-level record; empty for a type without one.
constexpr const char* ModelRecordName(V7P_DataType type) {
    for (const ModelRecord& r : kModelRecords)
        if (r.type == type) return r.name;
    return "";
}

}  // namespace zqstore
