// Availability flags of the model, the nodal results and the database kinds: one byte, 0 or 1,
// decided from the decoded control words and from other flags; never an error of their own.
#include <cstdint>

#include "common/model_records.h"
#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/extract/user_numbers.h"

namespace zqextract {
namespace {

using RA = RawAccess;

void Answer(const ItemCall& c, bool v) { AnswerFlag(c, v); }

int Cw(const ItemCall& c, int i) { return RA::Cw(c.reader, i); }
int Digit(const ItemCall& c, int word, int k) { return GetDecimalDigit(Cw(c, word), k); }
bool FileTypeIs(const ItemCall& c, std::initializer_list<int> types) {
    for (int t : types)
        if (Cw(c, cw::FILE_TYPE) == t) return true;
    return false;
}
bool Flag(const ItemCall& c, int type) { return NestedFlag(c.reader, type, c.param); }
bool FlagDefault(const ItemCall& c, int type) { return NestedFlag(c.reader, type, V7P_Parameter()); }
int RigidWalls(const ItemCall& c) { return NestedInt(c.reader, V7P_NUM_RIGID_WALL, c.param); }
bool OldRigidWallFormat(const ItemCall& c) {
    return Cw(c, cw::FILE_TYPE) > 0 && Cw(c, cw::CODE_VERSION) / 1000000 < 971;
}

// The model's and the parts' values lie in each state's global block, whose length control word 18
// gives: a family may store fewer words than all of them (the model's alone, or none), and the
// acoustic field-point kinds keep field-point ids there instead.
bool GlobalWordsStored(const ItemCall& c) {
    const std::int64_t words = Cw(c, cw::NUM_GLOBALS), t = PartSlots(c.reader);
    const bool values = !GlobalWordsHoldFieldPoints(c.reader);
    switch (c.type) {
    case V7P_HAS_GLOBAL_KINETIC_ENERGY: return values && words >= 1;
    case V7P_HAS_GLOBAL_INTERNAL_ENERGY: return values && words >= 2;
    case V7P_HAS_GLOBAL_TOTAL_ENERGY: return values && words >= 3;
    case V7P_HAS_GLOBAL_VELOCITY: return values && words >= 6;
    case V7P_HAS_PART_INTERNAL_ENERGY: return values && t > 0 && words >= 6 + t;
    case V7P_HAS_PART_KINETIC_ENERGY: return values && t > 0 && words >= 6 + 2 * t;
    case V7P_HAS_PART_VELOCITY: return values && t > 0 && words >= 6 + 5 * t;
    case V7P_HAS_PART_MASS: return values && t > 0 && words >= 6 + 6 * t;
    case V7P_HAS_PART_HOURGLASS: return values && t > 0 && words >= 6 + 7 * t;
    default: return true;
    }
}

// Node block k is stored, and holds what `item` answers (not another kind's quantities).
bool NodeVectorsStored(const ItemCall& c, int k, int item) {
    return RA::NodeBlockStored(c.reader, k, c.param.ist) && !UnstoredAs(c.reader, item, c.param);
}

// Model and node flags decided by the control words alone.
void ModelFlag(const ItemCall& c) {
    switch (c.type) {
    case V7P_HAS_V7PLOT: return Answer(c, zqstore::IsPlotFileType(Cw(c, cw::FILE_TYPE)));
    // A compressed family is refused when the reader is built.
    case V7P_HAS_FEMZIP: return Answer(c, false);
    case V7P_HAS_INF: return Answer(c, RA::IsInfDatabase(c.reader) == 1);
    case V7P_HAS_PART_TITLE:
    case V7P_HAS_PART_NAME:
    case V7P_HAS_PART_NAME_STRUCT: return Answer(c, RA::HasPartTitles(c.reader));
    case V7P_HAS_RIGID_WALL_FORCE: return Answer(c, RigidWalls(c) != 0);
    case V7P_HAS_RIGID_WALL_POSITION: return Answer(c, RigidWalls(c) != 0 && !OldRigidWallFormat(c));
    case V7P_HAS_IDS: return Answer(c, Cw(c, cw::USER_NUMBER_WORDS) != 0);
    // The part ids are read from the user numbers: without them the item refuses (code 8).
    case V7P_HAS_PART_IDS: return Answer(c, Flag(c, V7P_HAS_IDS));
    case V7P_HAS_THERMAL_STRAIN: return Answer(c, Digit(c, 56, 3) != 0);
    case V7P_HAS_PLASTIC_STRAIN: return Answer(c, Digit(c, 56, 2) != 0);
    case V7P_HAS_STRAIN:
        if (Cw(c, cw::FILE_TYPE) == -1 || Cw(c, cw::FILE_TYPE) == -11)
            return Answer(c, RA::NegTypeStrainFlag(c.reader) != 0);
        return Answer(c, HasStrainData(c.reader, 0));
    case V7P_HAS_TEMPERATURE: return Answer(c, Cw(c, cw::TEMPERATURE_CODE) % 10 != 0);
    case V7P_HAS_HEAT_FLUX: return Answer(c, Cw(c, cw::TEMPERATURE_CODE) % 10 > 1);
    case V7P_HAS_NODE_IDS: return Answer(c, Flag(c, V7P_HAS_IDS));
    case V7P_HAS_NODE_COORDINATES: return Answer(c, RA::NodeBlockStored(c.reader, 0, c.param.ist));
    case V7P_HAS_RAW_NODE_COORDINATES:
        return Answer(c, FlagDefault(c, V7P_HAS_NODE_COORDINATES) && !RA::StoresDisplacements(c.reader));
    case V7P_HAS_RAW_NODE_DISPLACEMENTS:
        return Answer(c, FlagDefault(c, V7P_HAS_NODE_COORDINATES) && RA::StoresDisplacements(c.reader));
    case V7P_HAS_NODE_VELOCITIES: return Answer(c, NodeVectorsStored(c, 1, V7P_NODE_VELOCITIES));
    case V7P_HAS_NODE_ACCELERATIONS: return Answer(c, NodeVectorsStored(c, 2, V7P_NODE_ACCELERATIONS));
    case V7P_HAS_NODE_MASS_SCALING: return Answer(c, Cw(c, cw::TEMPERATURE_CODE) >= 10);
    case V7P_HAS_NODE_TEMPERATURE_DIVIDE_TIME: return Answer(c, Digit(c, 56, 0) != 0);
    case V7P_HAS_NODE_RESIDUAL_FORCE:
    case V7P_HAS_NODE_RESIDUAL_MOMENT: return Answer(c, Digit(c, 56, 1) != 0);
    case V7P_HAS_NODE_PENETRATION: return Answer(c, RA::Extra(c.reader, cw::extra::NODE_PENETRATION_OUTPUT) != 0);
    case V7P_HAS_NODE_RELATIVE_PENETRATION:
        return Answer(c, RA::Extra(c.reader, cw::extra::NODE_PENETRATION_OUTPUT) >= 2);
    case V7P_HAS_NODE_CONTACT_ENERGY_DENSITY:
        return Answer(c, RA::Extra(c.reader, cw::extra::NODE_CONTACT_ENERGY_OUTPUT) != 0);
    case V7P_HAS_MS_DATA:
        return Answer(c, Cw(c, cw::CFD_FLAGS_1) == cw::MULTISOLVER_MARKER && Cw(c, cw::CFD_FLAGS_2) > 0);
    default: return Answer(c, GlobalWordsStored(c));
    }
}

// The kinds of database and the node results of each kind.
void KindFlag(const ItemCall& c) {
    switch (c.type) {
    case V7P_HAS_FREQUENCY: return Answer(c, FileTypeIs(c, {21, 22, 23, 24, 32}));
    case V7P_FREQUENCY_HAS_NODE_DISPLACEMENTS:
    case V7P_EIGV_HAS_NODE_COORDINATES: return Answer(c, Flag(c, V7P_HAS_NODE_COORDINATES));
    case V7P_FREQUENCY_HAS_NODE_VELOCITIES:
    case V7P_EIGV_HAS_NODE_VELOCITIES: return Answer(c, Flag(c, V7P_HAS_NODE_VELOCITIES));
    case V7P_FREQUENCY_HAS_NODE_ACCELERATIONS:
    case V7P_EIGV_HAS_NODE_ACCELERATIONS: return Answer(c, Flag(c, V7P_HAS_NODE_ACCELERATIONS));
    case V7P_HAS_FTG: return Answer(c, FileTypeIs(c, {25}));
    case V7P_HAS_ACS: return Answer(c, FileTypeIs(c, {26}));
    case V7P_HAS_ATV: return Answer(c, FileTypeIs(c, {27}));
    case V7P_HAS_EIGV: return Answer(c, FileTypeIs(c, {11}));
    case V7P_HAS_EIGV_AC: return Answer(c, FileTypeIs(c, {28}));
    case V7P_HAS_ERP: return Answer(c, FileTypeIs(c, {29}));
    case V7P_HAS_ACP: return Answer(c, FileTypeIs(c, {30}));
    case V7P_HAS_ACC:
    case V7P_ACC_HAS_FIELD_POINT: return Answer(c, FileTypeIs(c, {31}));
    default: break;
    }
    // Acoustic sub-flags: the kind's flag and the velocity (1) or acceleration (2) block that holds
    // them, asked of the control words: the node flags say these blocks hold no node vectors there.
    struct Row {
        int first, last, kind, block;
    };
    static const Row rows[] = {
        {V7P_ACS_HAS_ACOUSTIC_PRESSURE_REAL, V7P_ACS_HAS_ACOUSTIC_INTENSITY, V7P_HAS_ACS, 1},
        {V7P_ACS_HAS_SOUND_PRESSURE_LEVEL_dB, V7P_ACS_HAS_NORMAL_VELOCITY_IMAGINARY, V7P_HAS_ACS, 2},
        {V7P_ATV_HAS_ACOUSTIC_PRESSURE_REAL, V7P_ATV_HAS_SOUND_PRESSURE_LEVEL_dB, V7P_HAS_ATV, 1},
        {V7P_EIGV_AC_HAS_ACOUSTIC_PRESSURE_REAL, V7P_EIGV_AC_HAS_ACOUSTIC_PRESSURE_REAL, V7P_HAS_EIGV_AC, 1},
        {V7P_ERP_HAS_NORMAL_VELOCITY_REAL, V7P_ERP_HAS_NORMAL_VELOCITY_ABSOLUTE, V7P_HAS_ERP, 1},
        {V7P_ERP_HAS_ACOUSTIC_INTENSITY, V7P_ERP_HAS_ACOUSTIC_ERP_DENSITY, V7P_HAS_ERP, 2},
        {V7P_ACP_HAS_ACOUSTIC_PRESSURE_REAL, V7P_ACP_HAS_ACOUSTIC_INTENSITY, V7P_HAS_ACP, 1},
        {V7P_ACP_HAS_SOUND_PRESSURE_LEVEL_dB, V7P_ACP_HAS_SOUND_PRESSURE_LEVEL_dB, V7P_HAS_ACP, 2},
    };
    for (const Row& r : rows)
        if (c.type >= r.first && c.type <= r.last)
            return Answer(c, Flag(c, r.kind) && RA::NodeBlockStored(c.reader, r.block, c.param.ist));
    Answer(c, false);
}

// The interface-force node flags forward the node flag of the plot database.
void InfNodeFlag(const ItemCall& c) {
    if (!RA::IsInfDatabase(c.reader)) return Answer(c, false);
    switch (c.type) {
    case INF_HAS_NODE_IDS: return Nested(c.reader, V7P_HAS_NODE_IDS, c.buffer, c.param);
    case INF_HAS_NODE_COORDINATES: return Answer(c, Flag(c, V7P_HAS_NODE_COORDINATES));
    case INF_HAS_NODE_VELOCITIES: return Answer(c, Flag(c, V7P_HAS_NODE_VELOCITIES));
    default: return Answer(c, Flag(c, V7P_HAS_NODE_ACCELERATIONS));
    }
}

}  // namespace

template <class P>
void RegisterAvailabilityItems(ItemTable& t) {
    // 21 and 27 in the middle of the range are header items.
    t.SetRange(V7P_HAS_V7PLOT, V7P_HAS_RIGID_WALL_POSITION, &ModelFlag);
    t.SetRange(V7P_HAS_IDS, V7P_HAS_TEMPERATURE, &ModelFlag);
    t.SetRange(V7P_HAS_HEAT_FLUX, V7P_HAS_NODE_CONTACT_ENERGY_DENSITY, &ModelFlag);
    t.Set(V7P_HAS_MS_DATA, &ModelFlag);
    t.SetRange(V7P_HAS_FREQUENCY, V7P_FREQUENCY_HAS_NODE_ACCELERATIONS, &KindFlag);
    t.Set(V7P_HAS_FTG, &KindFlag);
    t.SetRange(V7P_HAS_ACS, V7P_ACC_HAS_FIELD_POINT, &KindFlag);
    t.SetRange(INF_HAS_NODE_IDS, INF_HAS_NODE_ACCELERATIONS, &InfNodeFlag);
}

template void RegisterAvailabilityItems<SinglePrecision>(ItemTable&);
template void RegisterAvailabilityItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
