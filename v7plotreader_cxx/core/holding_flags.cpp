#include "v7plotreader_cxx/core/holding_flags.h"

#include <cstdint>
#include <cstring>

namespace zqreader {
namespace {

constexpr V7P_DataType kNodeBlockFlags[3] = {V7P_HAS_NODE_COORDINATES, V7P_HAS_NODE_VELOCITIES,
                                             V7P_HAS_NODE_ACCELERATIONS};

// The node vectors of the interface-force views: coordinates, velocities, accelerations, then
// their 8-byte twins.
constexpr V7P_DataType kViewNodeVectors[] = {INF_NODE_COORDINATES, FSIFOR_NODE_COORDINATES, BLSTFOR_NODE_COORDINATES,
                                             FSIFOR2_NODE_COORDINATES, V7P_EIGV_NODE_COORDINATES,
                                             V7P_FREQUENCY_NODE_DISPLACEMENTS};

// The acoustic node items and the flags of their kind and block, value for value.
struct AcousticRun {
    V7P_DataType first, last, firstFlag;
};
constexpr AcousticRun kAcoustic[] = {
    {V7P_ACS_ACOUSTIC_PRESSURE_REAL, V7P_ACS_NORMAL_VELOCITY_IMAGINARY, V7P_ACS_HAS_ACOUSTIC_PRESSURE_REAL},
    {V7P_ATV_ACOUSTIC_PRESSURE_REAL, V7P_ATV_SOUND_PRESSURE_LEVEL_dB, V7P_ATV_HAS_ACOUSTIC_PRESSURE_REAL},
    {V7P_EIGV_AC_ACOUSTIC_PRESSURE_REAL, V7P_EIGV_AC_ACOUSTIC_PRESSURE_REAL, V7P_EIGV_AC_HAS_ACOUSTIC_PRESSURE_REAL},
    {V7P_ERP_NORMAL_VELOCITY_REAL, V7P_ERP_ACOUSTIC_ERP_DENSITY, V7P_ERP_HAS_NORMAL_VELOCITY_REAL},
    {V7P_ACP_ACOUSTIC_PRESSURE_REAL, V7P_ACP_SOUND_PRESSURE_LEVEL_dB, V7P_ACP_HAS_ACOUSTIC_PRESSURE_REAL},
};

bool& Asking() {
    thread_local bool asking = false;
    return asking;
}

// The SPH quantity an item answers or measures (1 radius .. 10 mass), 0 for any other item. The
// stress measures hold nothing with the stress; the strain and its rate, and their measures, are
// refused as not stored, as their items refuse them.
int SphQuantityOf(int type) {
    if (type == V7P_SPH_STRAIN || type == V7P_SPH_STRAIN_RATE) return 0;
    switch (type) {
    case V7P_SPH_VON_MISES_STRESS:
    case V7P_SPH_SIGNED_VON_MISES_STRESS:
    case V7P_SPH_1ST_PRINCIPAL_STRESS:
    case V7P_SPH_2ND_PRINCIPAL_STRESS:
    case V7P_SPH_3RD_PRINCIPAL_STRESS:
    case V7P_SPH_TRESCA_STRESS: return 3;
    default: break;
    }
    return type >= V7P_SPH_RADIUS && type <= V7P_SPH_MASS ? type - V7P_SPH_NODE_MAT : 0;
}

}  // namespace

bool AskingHolding() { return Asking(); }

FlagsAsItemsDecide::FlagsAsItemsDecide() : scope_(Asking()) {}

V7P_DataType HoldingFlag(int type) {
    switch (type) {
    case V7P_PART_NAME:
    case V7T_PART_NAME: return V7P_HAS_PART_NAME;
    case V7P_NODE_COORDINATES:
    case V7P_NODE_DISPLACEMENTS:
    case V7P_NODE_COORDINATES_DOUBLE: return V7P_HAS_NODE_COORDINATES;
    case V7P_NODE_VELOCITIES:
    case V7P_NODE_VELOCITIES_DOUBLE: return V7P_HAS_NODE_VELOCITIES;
    case V7P_NODE_ACCELERATIONS:
    case V7P_NODE_ACCELERATIONS_DOUBLE: return V7P_HAS_NODE_ACCELERATIONS;
    default: break;
    }
    for (V7P_DataType first : kViewNodeVectors)
        if (type >= first && type < first + 6) return kNodeBlockFlags[(type - first) % 3];
    for (const AcousticRun& run : kAcoustic)
        if (type >= run.first && type <= run.last) return static_cast<V7P_DataType>(run.firstFlag + (type - run.first));
    return kNoItem;
}

long long SphQuantityWords(int k, const long long flags[11]) {
    if (k >= 1 && k <= 7) return flags[k];
    if (k == 8) return flags[8] == 12 || flags[8] == 6 ? 6 : 0;
    if (k == 9) return flags[8] == 12 ? 6 : 0;
    if (k == 10) return flags[9];
    return 0;
}

bool HoldsAnything(V7plotReaderImp& reader, V7P_DataType type, const V7P_Parameter& param) {
    const V7P_DataType flag = HoldingFlag(type);
    const int k = SphQuantityOf(type);
    if (flag == kNoItem && k == 0) return true;
    const FlagsAsItemsDecide asking;
    if (flag != kNoItem) {
        // A reader that does not answer the flag cannot say the file holds nothing.
        char held = 0;
        return !reader.GetData(flag, &held, param, false) || held != 0;
    }
    // A reader leaves a 4-byte count in the low half (or an 8-byte count in the whole).
    const auto count = [&](V7P_DataType t) {
        long long n = 0;
        reader.GetData(t, reinterpret_cast<char*>(&n), param, false);
        return n;
    };
    if (count(V7P_NUM_SPH) <= 0) return true;
    // The particle quantities of which the flag list stores no word.
    const long long listed = count(V7P_NUM_SPH_VARS_LIST);
    if (listed <= 0 || listed > 10) return true;
    // Its entries are ints of 4 bytes, or of 8 in a reader that answers in its double mode: an
    // answer of 8-byte entries writes past the first 4 x listed bytes, a small count in each.
    unsigned char stored[80];
    std::memset(stored, 0xff, sizeof stored);
    reader.GetData(V7P_SPH_VARS_LIST, reinterpret_cast<char*>(stored), param, false);
    const bool wide = stored[4 * listed] != 0xff;
    long long flags[11] = {};
    for (long long k = 1; k <= listed; ++k) {
        if (wide) {
            std::int64_t v = 0;
            std::memcpy(&v, stored + 8 * (k - 1), 8);
            flags[k] = v;
        } else {
            std::int32_t v = 0;
            std::memcpy(&v, stored + 4 * (k - 1), 4);
            flags[k] = v;
        }
    }
    return SphQuantityWords(k, flags) > 0;
}

}  // namespace zqreader
