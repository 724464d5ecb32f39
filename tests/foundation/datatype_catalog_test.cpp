/*
 * Guards the numeric values and printed names of the data types against change. A table of literal
 * rows is compared with the enumeration and with lookups in both directions between value and
 * name. A second test then walks the whole value range, so that values outside the table also take
 * part in the round trip and in the count of names. Changing a row to make a test pass would give
 * up the compatibility that the table protects.
 */
#include <gtest/gtest.h>

#include <string>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/datatype_names.h"

namespace {

// Enumerators, values and printed names as the hand-kept enumeration and name table had them
// before both were expanded from the catalog: hosts built against the old headers rely on them.
struct Frozen {
    // Taken from the header at compile time, so it follows any change in the enumeration.
    V7P_DataType type;
    // Written as a literal, so it stays put when the enumerator moves and the difference shows.
    int value;
    // Empty for a value that has an enumerator but no printed name.
    const char* name;
};

// The rows are samples, many of them on both sides of a gap in the names, such as 395 and 396, or
// 445, 446 and 447. A shift that starts between two rows shows at the next one: an extra value
// slipped in after 240 would turn 289 into 290.
const Frozen kFrozen[] = {
        {V7P_CODE_RELEASE, 0, "V7P_CODE_RELEASE"},
        {V7P_TITLE, 1, "V7P_TITLE"},
        {V7P_NUM_RIGID_BODY_SHELL_ELEMENT, 2, "V7P_NUM_RIGID_BODY_SHELL_ELEMENT"},
        {V7P_HAS_V7PLOT, 3, "V7P_HAS_V7PLOT"},
        {V7P_HAS_FEMZIP, 4, "V7P_HAS_FEMZIP"},
        {V7P_NUM_TEMPERATURE, 27, "V7P_NUM_TEMPERATURE"},
        {V7P_HAS_TSHELL_STRAIN, 55, "V7P_HAS_TSHELL_STRAIN"},
        {V7P_HAS_SPH_MASS, 102, "V7P_HAS_SPH_MASS"},
        {V7P_HAS_FREQUENCY, 103, "V7P_HAS_FREQUENCY"},
        {V7P_ACC_HAS_SHELL_VARIABLES, 162, "V7P_ACC_HAS_SHELL_VARIABLES"},
        {V7P_HAS_ALE, 163, "V7P_HAS_ALE"},
        {V7P_HAS_MS_DATA, 174, "V7P_HAS_MS_DATA"},
        {V7P_MS_DOMAIN_HAS_PART_NAME, 175, "V7P_MS_DOMAIN_HAS_PART_NAME"},
        {V7P_IS_COMPLEX_V7SSD, 185, "V7P_IS_COMPLEX_V7SSD"},
        {INF_HAS_NODE_IDS, 186, "INF_HAS_NODE_IDS"},
        {INF_HAS_SEGMENT_IDS, 190, "INF_HAS_SEGMENT_IDS"},
        {V7P_NUM_STATES, 191, "V7P_NUM_STATES"},
        {V7P_PART_NAME, 202, "V7P_PART_NAME"},
        {V7P_NUM_NODES, 213, "V7P_NUM_NODES"},
        {V7P_NUM_SOLID, 236, "V7P_NUM_SOLID"},
        {V7P_SOLID_STRESS, 240, "V7P_SOLID_STRESS"},
        {V7P_TSHELL_HISTORY_VAR, 289, "V7P_TSHELL_HISTORY_VAR"},
        {V7P_BEAM_INTERNAL_ENERGY_DENSITY, 314, "V7P_BEAM_INTERNAL_ENERGY_DENSITY"},
        {V7P_ALL_DELETION, 362, "V7P_ALL_DELETION"},
        {V7P_NUM_DES_PART_IN_GEOM, 395, "V7P_NUM_DES_PART_IN_GEOM"},
        {V7P_NUM_DES_ELEM_IN_GEOM, 396, ""},
        {V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA, 407, ""},
        {V7P_DES_DATA_IN_STATE, 408, "V7P_DES_DATA_IN_STATE"},
        {V7P_HAS_CPM_DATA, 409, "V7P_HAS_CPM_DATA"},
        {V7P_CPM_STATE_GEOM_DATA, 420, ""},
        {V7P_NUM_NODES_IN_RIGID_ROAD_SURFACE, 421, "V7P_NUM_NODES_IN_RIGID_ROAD_SURFACE"},
        {V7P_MS_DOMAIN_IS_BEAM, 445, "V7P_MS_DOMAIN_IS_BEAM"},
        {V7P_MS_DOMAIN_IS_TSHELL, 446, ""},
        {V7P_MS_DOMAIN_NUM_PART, 447, "V7P_MS_DOMAIN_NUM_PART"},
        {V7P_MS_DOMAIN_DATA_IN_STATE, 472, "V7P_MS_DOMAIN_DATA_IN_STATE"},
        {V7P_MS_DOMAIN_NUM_NODE_ON_SURFACE_IN_STATE, 473, ""},
        {V7P_MS_NUM_PART_NAME, 515, ""},
        {V7P_GLOBAL_KINETIC_ENERGY_HISTORY, 516, "V7P_GLOBAL_KINETIC_ENERGY_HISTORY"},
        {V7P_SPH_STRAIN_RATE_HISTORY, 576, "V7P_SPH_STRAIN_RATE_HISTORY"},
        {V7P_NODE_UNDEFINED, 577, ""},
        {V7P_BEAM_UNDEFINED, 581, ""},
        {INF_NUM_STATES, 582, "INF_NUM_STATES"},
        {INF_SEGMENT_STATE_DATA, 615, "INF_SEGMENT_STATE_DATA"},
        {FSIFOR_NUM_STATES, 616, "FSIFOR_NUM_STATES"},
        {FSIFOR_Z_INTERFACE_VELOCITY, 637, "FSIFOR_Z_INTERFACE_VELOCITY"},
        {BLSTFOR_NUM_STATES, 638, "BLSTFOR_NUM_STATES"},
        {BLSTFOR_Z_VELOCITY_OF_BLAST_WIND, 658, "BLSTFOR_Z_VELOCITY_OF_BLAST_WIND"},
        {FSIFOR2_NUM_STATES, 659, "FSIFOR2_NUM_STATES"},
        {FSIFOR2_VZ_P, 685, "FSIFOR2_VZ_P"},
        {V7P_NUM_FREQUENCY, 686, "V7P_NUM_FREQUENCY"},
        {V7P_EIGV_NUM_NODES, 749, "V7P_EIGV_NUM_NODES"},
        {V7P_2D_ALE_SPECIES_MASS, 781, "V7P_2D_ALE_SPECIES_MASS"},
        {V7T_NUM_STATES, 782, "V7T_NUM_STATES"},
        {V7T_NUM_PART_NAME, 790, "V7T_NUM_PART_NAME"},
        {V7T_SHELL_CONNECTIVITY_MAT, 818, "V7T_SHELL_CONNECTIVITY_MAT"},
        {V7T_BEAM_AXIAL_STRAIN_HISTORY, 849, "V7T_BEAM_AXIAL_STRAIN_HISTORY"},
        {V7P_HAS_PROPERTY, 850, "V7P_HAS_PROPERTY"},
        {V7P_NUM_SPH_STATE_DATA, 871, "V7P_NUM_SPH_STATE_DATA"},
        {V7P_SPH_STATE_DATA, 872, ""},
        {V7P_NUM_SPH_VARS_LIST, 873, "V7P_NUM_SPH_VARS_LIST"},
        {INF_HAS_FRINGE_LABEL, 897, "INF_HAS_FRINGE_LABEL"},
        {INF_NUM_FRINGE_LABEL_8CHARACTERS, 899, "INF_NUM_FRINGE_LABEL_8CHARACTERS"},
        {INF_FRINGE_LABEL_TYPE_LIST, 900, "INF_FRINGE_LABEL_TYPE_LIST"},
        {INF_FRINGE_LABEL_LIST, 901, "INF_FRINGE_LABEL_LIST"},
        {V7P_HAS_V7ISPG, 902, ""},
        {V7P_V7ISPG_FILE_NAME, 903, ""},
        {V7P_ISPG_ELEMENT_DATA, 928, ""},
};

TEST(DataTypeCatalog, ValuesAndNamesAreTheFrozenOnes) {
    for (const Frozen& f : kFrozen) {
        EXPECT_EQ(static_cast<int>(f.type), f.value) << f.name;
        // The std::string makes this a comparison of characters; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(std::string(zqreader::DataTypeName(f.value)), f.name) << f.value;
        // A row without a name cannot be looked up by name, so only the forward direction is
        // checked for it.
        if (f.name[0] != '\0') EXPECT_EQ(zqreader::DataTypeByName(f.name), f.value);
    }
}

TEST(DataTypeCatalog, EveryValueOnceAndNoNameTwice) {
    int named = 0;
    // Values run from 0 to kDataTypeCount - 1 without holes, so the loop needs no list of valid
    // values.
    for (int value = 0; value < zqreader::kDataTypeCount; ++value) {
        const char* name = zqreader::DataTypeName(value);
        if (name[0] == '\0') continue;
        ++named;
        // This also catches a name used twice: the lookup gives one value per name, so the other
        // value holding that name would fail here.
        EXPECT_EQ(zqreader::DataTypeByName(name), value) << name;
    }
    // There are 929 values and 100 of them have no name, which leaves 829. Naming a further value
    // changes this count.
    EXPECT_EQ(named, 829);
    // Ties the count to the last enumerator, 928; a value added behind it without raising the
    // count, or the reverse, fails here.
    EXPECT_EQ(static_cast<int>(V7P_ISPG_ELEMENT_DATA), zqreader::kDataTypeCount - 1);
}

}  // namespace
