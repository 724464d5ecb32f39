// typeWritelist: which record writer stores each data type, and the record writers themselves.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/writer_config.h>
#include <zqreader/zqda.h>

#include "v7zqdawriter_cxx/v7zqdawritertool.h"
#include "v7zqdawriter_cxx/zqda_writer_imp.h"

namespace {

using W = ZQDAv7WriterImp;
constexpr V7P_DataType kNoFlag = static_cast<V7P_DataType>(0);

// Element variable forms: the value kind times 10 plus the directory numbering.
enum { kPlain = 0, kPerIpt = 1, kHistory = 2 };
enum { kScalar = 0, kTensor = 10, kStress = 20 };
// Array value kinds (RecordArray).
enum { kArrInt = 0, kArrFloat = 1, kArrSph = 2, kArrTensor = 3, kArrVar = 4, kArrIntBytes = 5 };

RecordRow Row(V7P_DataType t, RecordRow::Writer w, const char* name = "", int cls = -1, V7P_DataType aux = kNoFlag,
              int form = 0) {
    return RecordRow{t, w, name, cls, aux, form};
}
RecordRow Byte(V7P_DataType t, const char* name) { return Row(t, &W::RecordByte, name); }
RecordRow Int(V7P_DataType t, const char* name) { return Row(t, &W::RecordInt, name); }
RecordRow Elem(V7P_DataType t, const char* base, int cls, V7P_DataType flag, int form) {
    return Row(t, &W::RecordElementVariable, base, cls, flag, form);
}
RecordRow Arr(V7P_DataType t, const char* name, V7P_DataType count, int kind, int withVarName = 0) {
    return Row(t, &W::RecordArray, name, kind, count, withVarName);
}

// The pairs in their insertion order (one type twice: the map keeps the first).
std::vector<RecordRow> Pairs() {
    return {
        Row(V7P_TITLE, &W::RecordTitle, "title"),
        Byte(V7P_HAS_PART_TITLE, "parttitle"),
        Byte(V7P_HAS_PART_IDS, "partids"),
        Byte(V7P_IS_ADAPTIVE, "adaptive"),
        Byte(V7P_HAS_THERMAL_STRAIN, "thermstrain"),
        Byte(V7P_HAS_PLASTIC_STRAIN, "plasticstrain"),
        Byte(V7P_HAS_STRAIN, "strain"),
        Byte(V7P_HAS_TEMPERATURE, "temperature"),
        Int(V7P_NUM_TEMPERATURE, "temperaturenum"),
        Byte(V7P_HAS_HEAT_FLUX, "heatflux"),
        Byte(V7P_HAS_NODE_IDS, "nodeids"),
        Byte(V7P_HAS_SOLID_IDS, "solidids"),
        Byte(V7P_HAS_SOLID_STRESS, "solidstress"),
        Byte(V7P_HAS_SOLID_EFFECTIVE_PLASTIC_STRAIN, "solideffectiveplasticstrain"),
        Byte(V7P_HAS_SOLID_STRAIN, "solidstrain"),
        Byte(V7P_HAS_SOLID_PLASTIC_STRAIN, "solidplasticstrain"),
        Byte(V7P_HAS_SOLID_THERMAL_STRAIN, "solidthermalstrain"),
        Byte(V7P_HAS_SOLID_HISTORY_VAR, "solidhistoryvar"),
        Byte(V7P_HAS_TSHELL_IDS, "tshellids"),
        Byte(V7P_HAS_TSHELL_STRESS, "tshellstress"),
        Byte(V7P_HAS_TSHELL_EFFECTIVE_PLASTIC_STRAIN, "tshelleffectiveplasticstrain"),
        Byte(V7P_HAS_TSHELL_STRAIN, "tshellstrain"),
        Byte(V7P_HAS_TSHELL_HISTORY_VAR, "tshellhistoryvar"),
        Byte(V7P_HAS_BEAM_IDS, "beamids"),
        Byte(V7P_HAS_BEAM_AXIAL_STRESS, "beamaxialstress"),
        Byte(V7P_HAS_BEAM_RS_SHEAR_STRESS, "beamrsshearstress"),
        Byte(V7P_HAS_BEAM_TR_SHEAR_STRESS, "beamtrshearstress"),
        Byte(V7P_HAS_BEAM_AXIAL_PLASTIC_STRAIN, "beamaxialplasticstrain"),
        Byte(V7P_HAS_BEAM_AXIAL_STRAIN, "beamaxialstrain"),
        Byte(V7P_HAS_SHELL_IDS, "shellids"),
        Byte(V7P_HAS_SHELL_STRESS, "shellstress"),
        Byte(V7P_HAS_SHELL_EFFECTIVE_PLASTIC_STRAIN, "shelleffectiveplasticstrain"),
        Byte(V7P_HAS_SHELL_STRAIN, "shellstrain"),
        Byte(V7P_HAS_THICKNESS, "thickness"),
        Byte(V7P_HAS_SHELL_THICKNESS, "shellthickness"),
        Byte(V7P_HAS_SHELL_ELEMENT_DEPENDENT_VAR_1, "shellelementdependentvar1"),
        Byte(V7P_HAS_SHELL_ELEMENT_DEPENDENT_VAR_2, "shellelementdependentvar2"),
        Byte(V7P_HAS_SHELL_HISTORY_VAR, "shellhistoryvar"),
        Byte(V7P_HAS_SHELL_MX, "shellmx"),
        Byte(V7P_HAS_SHELL_MY, "shellmy"),
        Byte(V7P_HAS_SHELL_MXY, "shellmxy"),
        Byte(V7P_HAS_SHELL_QX, "shellqx"),
        Byte(V7P_HAS_SHELL_QY, "shellqy"),
        Byte(V7P_HAS_SHELL_NX, "shellnx"),
        Byte(V7P_HAS_SHELL_NY, "shellny"),
        Byte(V7P_HAS_SHELL_NXY, "shellnxy"),
        Byte(V7P_HAS_SHELL_INTERNAL_ENERGY_DENSITY, "shellinternalenergy"),
        // State block.
        Row(V7P_NUM_STATES, &W::RecordStateCount, "statenums"),
        Row(V7P_TIMES, &W::RecordTimes, "times"),
        Row(V7P_NEW_GEOM, &W::RecordNewGeoms, "newgeoms"),
        Row(V7P_NEW_GEOM_STATE, &W::RecordNewGeomState, "newgeomstate"),
        // Global and part series.
        Row(V7P_GLOBAL_KINETIC_ENERGY, &W::RecordGlobal, "kineticenergy", 0),
        Row(V7P_GLOBAL_INTERNAL_ENERGY, &W::RecordGlobal, "internalenergy", 0),
        Row(V7P_GLOBAL_TOTAL_ENERGY, &W::RecordGlobal, "totalenergy", 0),
        Row(V7P_GLOBAL_VELOCITY, &W::RecordGlobal, "velocity", 1),
        Row(V7P_NUM_PARTS, &W::RecordPartCount, "nums"),
        Row(V7P_PART_IDS, &W::RecordPartIds, "ids"),
        Int(V7P_NUM_PART_NAME, "numpartname"),
        Row(V7P_PART_NAME, &W::RecordPartNames, "partname"),
        Row(V7P_PART_NAME_STRUCT, &W::RecordPartNameStruct, "partnamestruct"),
        Row(V7P_PART_INTERNAL_ENERGY, &W::RecordPartValues, "internalenery", 0),
        Row(V7P_PART_KINETIC_ENERGY, &W::RecordPartValues, "kineticenergy", 0),
        Row(V7P_PART_VELOCITY, &W::RecordPartValues, "velocity", 1),
        Row(V7P_PART_MASS, &W::RecordPartValues, "mass", 0),
        Row(V7P_PART_HOURGLASS, &W::RecordPartValues, "hourglass", 0),
        Int(V7P_NUM_RIGID_WALL, "rigidwallnum"),
        Row(V7P_RIGID_WALL_FORCE, &W::RecordRigidWall, "force", 0),
        Row(V7P_RIGID_WALL_POSITION, &W::RecordRigidWall, "position", 1),
        // Nodes.
        Row(V7P_NUM_NODES, &W::RecordNodeCount, "nums"),
        Row(V7P_NODE_INITIAL_COORDINATES, &W::RecordNodalVector, "intialcoord"),
        Row(V7P_NODE_IDS, &W::RecordNodeIds, "ids"),
        Row(V7P_NODE_TEMPERATURE, &W::RecordNodeField, "temperature", 0, V7P_HAS_TEMPERATURE),
        Row(V7P_NODE_HEAT_FLUX, &W::RecordNodeField, "heat flux", 1, V7P_HAS_HEAT_FLUX),
        Row(V7P_NODE_COORDINATES, &W::RecordNodalVector, "coord"),
        Row(V7P_NODE_VELOCITIES, &W::RecordNodalVector, "velocity"),
        Row(V7P_NODE_ACCELERATIONS, &W::RecordNodalVector, "acceleration"),
        Row(V7P_NODE_COORDINATES_DOUBLE, &W::RecordNodeDouble, "coorddb"),
        Row(V7P_NODE_VELOCITIES_DOUBLE, &W::RecordNodeDouble, "velocitydb"),
        Row(V7P_NODE_ACCELERATIONS_DOUBLE, &W::RecordNodeDouble, "accelerationdb"),
        // Solids.
        Row(V7P_NUM_SOLID, &W::RecordElementCount, "nums", kWSolid),
        Row(V7P_SOLID_CONNECTIVITY_MAT, &W::RecordConnectivity, "connmat", kWSolid),
        Row(V7P_SOLID_IDS, &W::RecordElementIds, "ids", kWSolid),
        Elem(V7P_SOLID_STRESS, "stress", kWSolid, V7P_HAS_SOLID_STRESS, kStress + kPerIpt),
        Elem(V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, "effective plastic strain", kWSolid,
             V7P_HAS_SOLID_EFFECTIVE_PLASTIC_STRAIN, kScalar + kPerIpt),
        Elem(V7P_SOLID_STRAIN, "strain", kWSolid, V7P_HAS_STRAIN, kTensor + kPlain),
        Elem(V7P_SOLID_PLASTIC_STRAIN, "plastic strain", kWSolid, V7P_HAS_PLASTIC_STRAIN, kTensor + kPlain),
        Elem(V7P_SOLID_THERMAL_STRAIN, "thermal strain", kWSolid, V7P_HAS_THERMAL_STRAIN, kTensor + kPlain),
        Elem(V7P_SOLID_THERMAL_STRAIN, "thermal strain", kWSolid, V7P_HAS_THERMAL_STRAIN, kTensor + kPlain),
        Elem(V7P_SOLID_HISTORY_VAR, "history var", kWSolid, V7P_HAS_SOLID_HISTORY_VAR, kScalar + kHistory),
        Int(V7P_SOLID_MAXINT, "maxint"),
        Row(V7P_SOLID_HISTORY_VAR_NUM, &W::RecordHistoryCount, "hisvarnums", kWSolid),
        // Thick shells.
        Row(V7P_NUM_TSHELL, &W::RecordElementCount, "nums", kWTshell),
        Row(V7P_TSHELL_CONNECTIVITY_MAT, &W::RecordConnectivity, "connmat", kWTshell),
        Row(V7P_TSHELL_IDS, &W::RecordElementIds, "ids", kWTshell),
        Elem(V7P_TSHELL_STRESS, "stress", kWTshell, V7P_HAS_TSHELL_STRESS, kTensor + kPerIpt),
        Elem(V7P_TSHELL_EFFECTIVE_PLASTIC_STRAIN, "effective plastic strain", kWTshell,
             V7P_HAS_TSHELL_EFFECTIVE_PLASTIC_STRAIN, kScalar + kPerIpt),
        Elem(V7P_TSHELL_STRAIN, "strain", kWTshell, V7P_HAS_STRAIN, kTensor + kPerIpt),
        Elem(V7P_TSHELL_HISTORY_VAR, "history var", kWTshell, V7P_HAS_TSHELL_HISTORY_VAR, kScalar + kHistory),
        Int(V7P_TSHELL_MAXINT, "maxint"),
        Row(V7P_TSHELL_HISTORY_VAR_NUM, &W::RecordHistoryCount, "hisvarnums", kWTshell),
        // Beams.
        Row(V7P_NUM_BEAM, &W::RecordElementCount, "nums", kWBeam),
        Row(V7P_BEAM_CONNECTIVITY_THIRD_MAT, &W::RecordConnectivity, "connmat", kWBeam),
        Row(V7P_BEAM_IDS, &W::RecordElementIds, "ids", kWBeam),
        Elem(V7P_BEAM_AXIAL_FORCE, "axial force", kWBeam, kNoFlag, kScalar + kPlain),
        Elem(V7P_BEAM_S_SHEAR_RESULTANT, "s shear resultant", kWBeam, kNoFlag, kScalar + kPlain),
        Elem(V7P_BEAM_T_SHEAR_RESULTANT, "t shear resultant", kWBeam, kNoFlag, kScalar + kPlain),
        Elem(V7P_BEAM_S_BENDING_MOMENT, "s bending moment", kWBeam, kNoFlag, kScalar + kPlain),
        Elem(V7P_BEAM_T_BENDING_MOMENT, "t bending moment", kWBeam, kNoFlag, kScalar + kPlain),
        Elem(V7P_BEAM_TORSIONAL_RESULTANT, "torsional resultant", kWBeam, kNoFlag, kScalar + kPlain),
        Elem(V7P_BEAM_AXIAL_STRESS, "axial stress", kWBeam, V7P_HAS_BEAM_AXIAL_STRESS, kScalar + kPerIpt),
        Elem(V7P_BEAM_RS_SHEAR_STRESS, "rs shear stress", kWBeam, V7P_HAS_BEAM_RS_SHEAR_STRESS, kScalar + kPerIpt),
        Elem(V7P_BEAM_TR_SHEAR_STRESS, "tr shear stress", kWBeam, V7P_HAS_BEAM_TR_SHEAR_STRESS, kScalar + kPerIpt),
        Elem(V7P_BEAM_AXIAL_PLASTIC_STRAIN, "axial plastic strain", kWBeam, V7P_HAS_BEAM_AXIAL_PLASTIC_STRAIN,
             kScalar + kPerIpt),
        Elem(V7P_BEAM_AXIAL_STRAIN, "axial strain", kWBeam, V7P_HAS_BEAM_AXIAL_STRAIN, kScalar + kPerIpt),
        Elem(V7P_BEAM_HISTORY_VAR, "history var", kWBeam, V7P_HAS_BEAM_HISTORY_VAR, kScalar + kHistory),
        Int(V7P_BEAM_MAXINT, "maxint"),
        Row(V7P_BEAM_HISTORY_VAR_NUM, &W::RecordHistoryCount, "hisvarnums", kWBeam),
        // Shells.
        Row(V7P_NUM_SHELL, &W::RecordElementCount, "nums", kWShell),
        Row(V7P_SHELL_CONNECTIVITY_MAT, &W::RecordConnectivity, "connmat", kWShell),
        Row(V7P_SHELL_IDS, &W::RecordElementIds, "ids", kWShell),
        Elem(V7P_SHELL_STRESS, "stress", kWShell, V7P_HAS_SHELL_STRESS, kStress + kPerIpt),
        Elem(V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, "effective plastic strain", kWShell,
             V7P_HAS_SHELL_EFFECTIVE_PLASTIC_STRAIN, kScalar + kPerIpt),
        Elem(V7P_SHELL_STRAIN, "strain", kWShell, V7P_HAS_STRAIN, kTensor + kPerIpt),
        Elem(V7P_SHELL_PLASTIC_STRAIN, "plastic strain", kWShell, V7P_HAS_PLASTIC_STRAIN, kTensor + kPerIpt),
        Elem(V7P_SHELL_THERMAL_STRAIN, "thermal strain", kWShell, V7P_HAS_THERMAL_STRAIN, kTensor + kPlain),
        Elem(V7P_SHELL_THICKNESS, "thickness", kWShell, V7P_HAS_THICKNESS, kScalar + kPlain),
        Elem(V7P_SHELL_ELEMENT_DEPENDENT_VAR_1, "elementdependentvar1", kWShell, V7P_HAS_SHELL_ELEMENT_DEPENDENT_VAR_1,
             kScalar + kPlain),
        Elem(V7P_SHELL_ELEMENT_DEPENDENT_VAR_2, "elementdependentvar2", kWShell, V7P_HAS_SHELL_ELEMENT_DEPENDENT_VAR_2,
             kScalar + kPlain),
        Elem(V7P_SHELL_HISTORY_VAR, "history var", kWShell, V7P_HAS_SHELL_HISTORY_VAR, kScalar + kHistory),
        Int(V7P_SHELL_MAXINT, "maxint"),
        Elem(V7P_SHELL_MX, "mx", kWShell, V7P_HAS_SHELL_MX, kScalar + kPlain),
        Elem(V7P_SHELL_MY, "my", kWShell, V7P_HAS_SHELL_MY, kScalar + kPlain),
        Elem(V7P_SHELL_MXY, "mxy", kWShell, V7P_HAS_SHELL_MXY, kScalar + kPlain),
        Elem(V7P_SHELL_QX, "qx", kWShell, V7P_HAS_SHELL_QX, kScalar + kPlain),
        Elem(V7P_SHELL_QY, "qy", kWShell, V7P_HAS_SHELL_QY, kScalar + kPlain),
        Elem(V7P_SHELL_NX, "nx", kWShell, V7P_HAS_SHELL_NX, kScalar + kPlain),
        Elem(V7P_SHELL_NY, "ny", kWShell, V7P_HAS_SHELL_NY, kScalar + kPlain),
        Elem(V7P_SHELL_NXY, "nxy", kWShell, V7P_HAS_SHELL_NXY, kScalar + kPlain),
        Elem(V7P_SHELL_INTERNAL_ENERGY_DENSITY, "internal energy density", kWShell,
             V7P_HAS_SHELL_INTERNAL_ENERGY_DENSITY, kScalar + kPlain),
        Row(V7P_SHELL_HISTORY_VAR_NUM, &W::RecordHistoryCount, "hisvarnums", kWShell),
        // Deletion.
        Byte(V7P_HAS_DELETION, "hasdeletion"),
        Row(V7P_ALL_DELETION, &W::RecordNothing),
        Row(V7P_SOLID_DELETION, &W::RecordDeletion, "solid", kWSolid),
        Row(V7P_TSHELL_DELETION, &W::RecordDeletion, "tshell", kWTshell),
        Row(V7P_SHELL_DELETION, &W::RecordDeletion, "shell", kWShell),
        Row(V7P_BEAM_DELETION, &W::RecordDeletion, "beam", kWBeam),
        // Particles.
        Int(V7P_NUM_SPH, "nums"),
        Arr(V7P_SPH_NODE_MAT, "nodemat", V7P_NUM_SPH, kArrSph),
        Arr(V7P_SPH_RADIUS, "radius", V7P_NUM_SPH, kArrFloat),
        Arr(V7P_SPH_PRESSURE, "pressure", V7P_NUM_SPH, kArrFloat),
        Arr(V7P_SPH_STRESS, "stress", V7P_NUM_SPH, kArrTensor),
        Arr(V7P_SPH_PLASTIC_STRAIN, "plasstrain", V7P_NUM_SPH, kArrFloat),
        Arr(V7P_SPH_DENSITY, "density", V7P_NUM_SPH, kArrFloat),
        Arr(V7P_SPH_INTERNAL_ENERGY, "internalenergy", V7P_NUM_SPH, kArrFloat),
        Arr(V7P_SPH_NUMBER_OF_PARTICLE_NEIGHBORS, "neighborsnums", V7P_NUM_SPH, kArrInt),
        Arr(V7P_SPH_STRAIN, "strain", V7P_NUM_SPH, kArrTensor),
        Arr(V7P_SPH_STRAIN_RATE, "strainrate", V7P_NUM_SPH, kArrTensor),
        Arr(V7P_SPH_MASS, "mass", V7P_NUM_SPH, kArrFloat),
        // Discrete elements.
        Byte(V7P_HAS_DES_DATA, "hasdesdata"),
        Int(V7P_NUM_DES_DATA, "nums"),
        Row(V7P_NUM_DES_PART_IN_GEOM, &W::RecordDesValues, "geompartnums"),
        Row(static_cast<V7P_DataType>(396), &W::RecordDesValues, "geomelemnums"),
        Row(static_cast<V7P_DataType>(397), &W::RecordDesValues, "statepartnums"),
        Row(static_cast<V7P_DataType>(398), &W::RecordDesValues, "stateelemnums"),
        Row(static_cast<V7P_DataType>(399), &W::RecordDesValues, "geompartvarnums"),
        Row(static_cast<V7P_DataType>(400), &W::RecordDesLists, "./geompartvarlist/", -1,
            static_cast<V7P_DataType>(399)),
        Row(static_cast<V7P_DataType>(401), &W::RecordDesValues, "geomelemvarnums"),
        Row(static_cast<V7P_DataType>(402), &W::RecordDesLists, "./stateelemvarlist/", -1,
            static_cast<V7P_DataType>(401)),
        Row(static_cast<V7P_DataType>(403), &W::RecordDesValues, "statepartvarnums"),
        Row(static_cast<V7P_DataType>(404), &W::RecordDesLists, "./statepartvarlist/", -1,
            static_cast<V7P_DataType>(403)),
        Row(static_cast<V7P_DataType>(405), &W::RecordDesValues, "stateelemvarnums"),
        Row(static_cast<V7P_DataType>(406), &W::RecordDesLists, "./stateelemvarlist/", -1,
            static_cast<V7P_DataType>(405)),
        Row(static_cast<V7P_DataType>(407), &W::RecordDesLists, "./nodalmatradiusmassinertia/", -1,
            static_cast<V7P_DataType>(396)),
        Row(static_cast<V7P_DataType>(408), &W::RecordNothing),
        // CPM particles.
        Byte(V7P_HAS_CPM_DATA, "hascpmdata"),
        Int(V7P_NUM_CPM_PARTICLE_IN_GEOM, "airbagsnums"),
        Int(V7P_NUM_CPM_PARTICLE_IN_STATE, "particlenums"),
        Int(V7P_NUM_CPM_VAR_IN_GEOM, "geomvarnums"),
        Arr(V7P_CPM_VAR_LIST_IN_GEOM, "geomvarlist", V7P_NUM_CPM_VAR_IN_GEOM, kArrVar),
        Arr(V7P_CPM_GEOM_DATA, "geomdata", V7P_NUM_CPM_PARTICLE_IN_GEOM, kArrFloat, 1),
        Int(V7P_NUM_CPM_VAR_IN_STATE, "statevarnums"),
        Arr(V7P_CPM_VAR_LIST_IN_STATE, "statevarlist", V7P_NUM_CPM_VAR_IN_STATE, kArrVar),
        Arr(V7P_CPM_STATE_DATA, "statedata", V7P_NUM_CPM_PARTICLE_IN_STATE, kArrInt, 1),
        Int(V7P_NUM_CPM_VAR_IN_STATE_GEOM, "stategeomvarnums"),
        Arr(V7P_CPM_VAR_LIST_IN_STATE_GEOM, "stategeomvarlist", V7P_NUM_CPM_VAR_IN_STATE_GEOM, kArrVar),
        Arr(V7P_CPM_STATE_GEOM_DATA, "stategeomdata", V7P_NUM_CPM_PARTICLE_IN_GEOM, kArrIntBytes, 1),
        // Model words.
        Byte(V7P_HAS_PROPERTY, "property"),
        Row(V7P_CONTROL, &W::RecordControl, "control"),
        Row(V7P_EXTRA_CONTROL, &W::RecordExtraControl, "extracontrol"),
        Int(V7P_NUM_USER_NUMBER_CONTROL, "numusernumbercontrol"),
        Row(V7P_USER_NUMBER_CONTROL, &W::RecordUserNumbers, "usernumbercontrol"),
        Byte(INF_HAS_FRINGE_LABEL, "inffringelabel"),
    };
}

}  // namespace

const std::map<V7P_DataType, RecordRow>& TypeWritelist() {
    static const std::map<V7P_DataType, RecordRow> table = [] {
        std::map<V7P_DataType, RecordRow> t;
        for (const RecordRow& row : Pairs()) t.emplace(row.type, row);
        return t;
    }();
    return table;
}

// --- model words, state block, flags and counts ---------------------------------------------

bool W::RecordControl(const RecordRow& row, const V7P_Parameter& param) {
    int words[64] = {};
    Need(V7P_CONTROL, words, param);
    auto firstSize = [](const auto& map) { return map.empty() ? 0 : static_cast<int>(map.begin()->second.size()); };
    words[16] = 0;
    if (!m_nodeNumbers.empty())
        for (int e : m_nodeNumbers.begin()->second) words[16] += e != 0 ? 1 : 0;
    words[23] = firstSize(m_elemLists[kWSolid]);
    words[28] = firstSize(m_elemLists[kWBeam]);
    words[31] = firstSize(m_elemLists[kWShell]);
    words[40] = firstSize(m_elemLists[kWTshell]);
    Put(row.name, ZQDA_I1, sizeof words, words);
    return true;
}

bool W::RecordExtraControl(const RecordRow& row, const V7P_Parameter& param) {
    const int n = NeedInt(V7P_NUM_EXTRA_CONTROL, param);
    if (n <= 0) return true;
    std::vector<int> words(static_cast<std::size_t>(n));
    Need(V7P_EXTRA_CONTROL, words.data(), param);
    int stored[64] = {};
    std::copy_n(words.begin(), std::min<std::size_t>(words.size(), 64), stored);
    Put(row.name, ZQDA_I1, sizeof stored, stored);
    return true;
}

bool W::RecordTitle(const RecordRow& row, const V7P_Parameter& param) {
    char title[80] = {};
    Need(V7P_TITLE, title, param);
    Put(row.name, ZQDA_I1, sizeof title, title);
    return true;
}

bool W::RecordStateCount(const RecordRow& row, const V7P_Parameter&) {
    const int s = static_cast<int>(m_states.size());
    Put(row.name, ZQDA_INTEGER, 1, &s);
    return true;
}

bool W::RecordTimes(const RecordRow& row, const V7P_Parameter& param) {
    if (m_states.empty()) return true;
    const int all = NeedInt(V7P_NUM_STATES, param);
    std::vector<float> times(static_cast<std::size_t>(std::max(all, 0)));
    if (!times.empty()) Need(V7P_TIMES, times.data(), param);
    std::vector<float> out;
    for (int s : m_states) {
        if (s >= all) throw ZQDAWriterException("state " + std::to_string(s + 1) + " has no time;", 10);
        out.push_back(times[static_cast<std::size_t>(s)]);
    }
    Put(row.name, ZQDA_FLOAT, out.size(), out.data());
    return true;
}

bool W::RecordNewGeoms(const RecordRow& row, const V7P_Parameter&) {
    if (m_geomStates.empty()) return true;
    std::vector<int> out(m_geomStates.size(), 0);
    for (std::size_t s = 1; s < out.size(); ++s) out[s] = m_geomStates[s] != m_geomStates[s - 1] ? 1 : 0;
    Put(row.name, ZQDA_I4, out.size(), out.data());
    return true;
}

bool W::RecordNewGeomState(const RecordRow& row, const V7P_Parameter&) {
    if (m_geomStates.empty()) return true;
    std::vector<int> out(m_geomStates.size(), 0);
    for (std::size_t s = 1; s < out.size(); ++s)
        out[s] = m_geomStates[s] != m_geomStates[s - 1] ? static_cast<int>(s) : out[s - 1];
    Put(row.name, ZQDA_I4, out.size(), out.data());
    return true;
}

bool W::RecordByte(const RecordRow& row, const V7P_Parameter& param) {
    return WriteByteValue(row.name, row.type, param);
}
bool W::RecordInt(const RecordRow& row, const V7P_Parameter& param) { return WriteIntValue(row.name, row.type, param); }
bool W::RecordNothing(const RecordRow&, const V7P_Parameter&) { return false; }

bool W::RecordUserNumbers(const RecordRow& row, const V7P_Parameter& param) {
    const int n = std::max(AskInt(V7P_NUM_USER_NUMBER_CONTROL, param), 0);
    std::vector<int> words(static_cast<std::size_t>(n));
    if (n > 0) Need(V7P_USER_NUMBER_CONTROL, words.data(), param);
    Put(row.name, ZQDA_I4, words.size(), words.data());
    return true;
}

// --- parts and series --------------------------------------------------------------------------

bool W::RecordPartCount(const RecordRow& row, const V7P_Parameter&) {
    return WriteSingleValue(row.name, static_cast<int>(m_parts.size()));
}

bool W::RecordPartIds(const RecordRow& row, const V7P_Parameter& param) {
    if (m_parts.empty()) return true;
    const int all = NeedInt(V7P_NUM_PARTS, param);
    std::vector<int> ids(static_cast<std::size_t>(std::max(all, 0)));
    if (!ids.empty()) Need(V7P_PART_IDS, ids.data(), param);
    std::vector<int> out;
    for (int p : m_parts) {
        if (p >= all) throw ZQDAWriterException("part position past the part ids;", 10);
        out.push_back(ids[static_cast<std::size_t>(p)]);
    }
    Put(row.name, ZQDA_I4, out.size(), out.data());
    return true;
}

bool W::RecordPartNames(const RecordRow& row, const V7P_Parameter& param) {
    if (m_parts.empty()) return true;
    std::vector<char> out(80 * m_parts.size(), 0);
    V7P_Parameter r = param;
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        char name[80] = {};
        r.ipart = m_parts[i];
        Need(V7P_PART_NAME, name, r);
        std::memcpy(&out[80 * i], name, strnlen(name, sizeof name));
    }
    Put(row.name, ZQDA_I1, out.size(), out.data());
    return true;
}

bool W::RecordPartNameStruct(const RecordRow& row, const V7P_Parameter& param) {
    const int q = NeedInt(V7P_NUM_PART_NAME, param);
    if (q <= 0) return true;
    std::vector<char> records(84 * static_cast<std::size_t>(q));
    Need(V7P_PART_NAME_STRUCT, records.data(), param);
    Put(row.name, ZQDA_I1, records.size(), records.data());
    return true;
}

bool W::RecordPartValues(const RecordRow& row, const V7P_Parameter& param) {
    if (m_config != nullptr && !m_config->GetPartVarMode()) return true;
    return row.cls == 0 ? WritePartValues<float>(row.name, row.type, param)
                        : WritePartValues<V7P_Vector>(row.name, row.type, param);
}

bool W::RecordGlobal(const RecordRow& row, const V7P_Parameter& param) {
    if (m_config != nullptr && !m_config->GetGlobalVarMode()) return true;
    return row.cls == 0 ? WriteStateValues<float>(row.name, row.type, param)
                        : WriteStateValues<V7P_Vector>(row.name, row.type, param);
}

bool W::RecordRigidWall(const RecordRow& row, const V7P_Parameter& param) {
    return row.cls == 0 ? WriteRigidWallValues<float>(row.name, row.type, param)
                        : WriteRigidWallValues<V7P_Vector>(row.name, row.type, param);
}

bool W::RecordArray(const RecordRow& row, const V7P_Parameter& param) {
    std::string name = row.name;
    if (row.form == 1) name += param.var_name != nullptr ? param.var_name : "";
    switch (row.cls) {
    case kArrInt: return WriteArray<int>(name.c_str(), ZQDA_I4, row.aux, row.type, param);
    case kArrFloat: return WriteArray<float>(name.c_str(), ZQDA_FLOAT, row.aux, row.type, param);
    case kArrSph: return WriteArray<V7P_Sph>(name.c_str(), ZQDA_I4, row.aux, row.type, param);
    case kArrTensor: return WriteArray<V7P_Tensor>(name.c_str(), ZQDA_FLOAT, row.aux, row.type, param);
    case kArrVar: return WriteArray<V7P_VAR>(name.c_str(), ZQDA_I1, row.aux, row.type, param);
    default: return WriteArray<int>(name.c_str(), ZQDA_I1, row.aux, row.type, param);
    }
}

bool W::RecordDesValues(const RecordRow& row, const V7P_Parameter& param) {
    return WriteDesValues(row.name, row.type, param);
}
bool W::RecordDesLists(const RecordRow& row, const V7P_Parameter& param) {
    return WriteDesRecordLists(row.name, row.aux, row.type, param);
}

// --- nodes -------------------------------------------------------------------------------------

bool W::RecordNodeCount(const RecordRow& row, const V7P_Parameter& param) {
    int n = 0;
    const auto found = m_nodeNumbers.find(GetGeomKey(param));
    if (found != m_nodeNumbers.end())
        for (int e : found->second) n += e != 0 ? 1 : 0;
    return WriteSingleValue(row.name, n);
}

bool W::RecordNodeIds(const RecordRow& row, const V7P_Parameter& param) {
    return WriteNodeValues<int>(row.name, ZQDA_I4, row.type, param);
}

bool W::RecordNodeDouble(const RecordRow& row, const V7P_Parameter& param) {
    return WriteNodeValues<V7P_VectorDouble>(row.name, ZQDA_DOUBLE, row.type, param);
}

bool W::RecordNodalVector(const RecordRow& row, const V7P_Parameter& param) {
    return WriteNodalVector(row.name, row.type, param);
}

bool W::RecordNodeField(const RecordRow& row, const V7P_Parameter& param) {
    if (!NeedFlag(row.aux, param)) return true;
    if (row.cls == 1) return WriteNodeComponents<V7P_Vector>(row.name, row.type, param);
    const std::string name = std::string(row.name) + IntToString(param.ipt);
    return WriteNodeComponents<float>(name.c_str(), row.type, param);
}

// --- element classes ---------------------------------------------------------------------------

bool W::RecordElementCount(const RecordRow& row, const V7P_Parameter& param) {
    return WriteElementCount(row.cls, param);
}
bool W::RecordConnectivity(const RecordRow& row, const V7P_Parameter& param) {
    return WriteConnectivity(row.cls, param);
}
bool W::RecordElementIds(const RecordRow& row, const V7P_Parameter& param) { return WriteElementIds(row.cls, param); }

bool W::RecordHistoryCount(const RecordRow& row, const V7P_Parameter& param) {
    const WriterClassItems& items = ClassItems(row.cls);
    if (m_config == nullptr || m_config->GetVarConfig("histroy var", items.historyVar, row.cls, -1))
        return WriteIntValue(row.name, row.type, param);
    return WriteSingleValue(row.name, 0);
}

bool W::RecordElementVariable(const RecordRow& row, const V7P_Parameter& param) {
    if (row.aux != kNoFlag && !NeedFlag(row.aux, param)) return true;
    std::string dir = std::string("./");
    switch (row.form % 10) {
    case kPerIpt: dir += row.name + IntToString(param.ipt); break;
    case kHistory: dir += "history varihv" + IntToString(param.ihv) + "ipt" + IntToString(param.ipt); break;
    default: dir += row.name; break;
    }
    dir += "/";
    const int kind = row.form / 10 * 10;
    return AddElementVariable(dir, row.type, row.cls, kind == kScalar ? 1 : 6, kind == kStress, param);
}

bool W::RecordDeletion(const RecordRow& row, const V7P_Parameter& param) {
    return WriteDeletionBits(row.name, row.cls, row.type, param);
}
