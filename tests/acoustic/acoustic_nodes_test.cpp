// The acoustic node items: each reads one slot of a node block of its own kind, with the kind's
// refusals, and answers the requested node range.
#include "acoustic_test_support.h"

using namespace zqacoustic;
using zqfix::AcousticNodeValue;

namespace {

struct SlotCase {
    int type;
    int fileType;
    int block;
    int slot;
    const char* prefix;
    int missingCode;
};

const SlotCase kSlots[] = {
    {V7P_ACS_ACOUSTIC_PRESSURE_REAL, 26, zqfix::kVelocityBlock, 0, "V7P_ACS data", 3},
    {V7P_ACS_ACOUSTIC_PRESSURE_IMAGINARY, 26, zqfix::kVelocityBlock, 1, "V7P_ACS data", 3},
    {V7P_ACS_ACOUSTIC_INTENSITY, 26, zqfix::kVelocityBlock, 2, "V7P_ACS data", 3},
    {V7P_ACS_SOUND_PRESSURE_LEVEL_dB, 26, zqfix::kAccelerationBlock, 0, "V7P_ACS data", 3},
    {V7P_ACS_NORMAL_VELOCITY_REAL, 26, zqfix::kAccelerationBlock, 1, "V7P_ACS data", 3},
    {V7P_ACS_NORMAL_VELOCITY_IMAGINARY, 26, zqfix::kAccelerationBlock, 2, "V7P_ACS data", 3},
    {V7P_EIGV_AC_ACOUSTIC_PRESSURE_REAL, 28, zqfix::kVelocityBlock, 0, "V7P_EIGV_AC data", 2},
    {V7P_ERP_NORMAL_VELOCITY_REAL, 29, zqfix::kVelocityBlock, 0, "V7P_ERP data", 3},
    {V7P_ERP_NORMAL_VELOCITY_IMAGINARY, 29, zqfix::kVelocityBlock, 1, "V7P_ERP data", 3},
    {V7P_ERP_NORMAL_VELOCITY_ABSOLUTE, 29, zqfix::kVelocityBlock, 2, "V7P_ERP data", 3},
    {V7P_ERP_ACOUSTIC_INTENSITY, 29, zqfix::kAccelerationBlock, 0, "V7P_ERP data", 3},
    {V7P_ERP_ACOUSTIC_ERP_DENSITY, 29, zqfix::kAccelerationBlock, 1, "V7P_ERP data", 3},
    {V7P_ACP_ACOUSTIC_PRESSURE_REAL, 30, zqfix::kVelocityBlock, 0, "V7P_ACP data", 3},
    {V7P_ACP_ACOUSTIC_PRESSURE_IMAGINARY, 30, zqfix::kVelocityBlock, 1, "V7P_ACP data", 3},
    {V7P_ACP_ACOUSTIC_INTENSITY, 30, zqfix::kVelocityBlock, 2, "V7P_ACP data", 3},
    {V7P_ACP_SOUND_PRESSURE_LEVEL_dB, 30, zqfix::kAccelerationBlock, 0, "V7P_ACP data", 3},
};

template <class T>
void ExpectSlot(Family& f, const SlotCase& c, int ist, int first, int count) {
    V7P_Parameter p = At(ist);
    if (first > 0 || count < 5) {
        p.idmin = first;
        p.idmax = first + count - 1;
    }
    const auto got = f.Get<T>(c.type, p, static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(double(got[static_cast<std::size_t>(i)]), AcousticNodeValue(ist, c.block, first + i, c.slot))
            << "type " << c.type << " node " << first + i;
}

TEST(AcousticNodes, EveryItemReadsItsSlotInBothWordSizesAndByteOrders) {
    for (int bytes : {4, 8})
        for (bool big : {false, true})
            for (int ft : {26, 28, 29, 30}) {
                zqfix::AcousticFamilySpec spec;
                spec.fileType = ft;
                spec.format.wordBytes = bytes;
                spec.format.bigEndian = big;
                Family f(spec);
                for (const SlotCase& c : kSlots) {
                    if (c.fileType != ft) continue;
                    for (int ist : {0, 2}) {
                        if (bytes == 4)
                            ExpectSlot<float>(f, c, ist, 0, 5);
                        else
                            ExpectSlot<double>(f, c, ist, 0, 5);
                    }
                }
            }
}

TEST(AcousticNodes, IdRangeIsHonoured) {
    for (int bytes : {4, 8}) {
        zqfix::AcousticFamilySpec spec;
        spec.format.wordBytes = bytes;
        Family f(spec);
        for (const SlotCase& c : kSlots) {
            if (c.fileType != 26) continue;
            if (bytes == 4)
                ExpectSlot<float>(f, c, 1, 1, 3);
            else
                ExpectSlot<double>(f, c, 1, 4, 1);
        }
        V7P_Parameter p = At(1);
        p.idmin = 2;
        p.idmax = 5;
        f.ExpectError(V7P_ACS_ACOUSTIC_PRESSURE_REAL, p, "idmax exceeds range", 3);
        p.idmin = 3;
        p.idmax = 2;
        f.ExpectError(V7P_ACS_NORMAL_VELOCITY_REAL, p, "idmax must be greater than or equal to idmin", 3);
    }
}

TEST(AcousticNodes, RefusalsInTheirOrder) {
    for (int ft : {26, 28, 29, 30}) {
        zqfix::AcousticFamilySpec spec;
        spec.fileType = ft;
        Family f(spec);
        for (const SlotCase& c : kSlots) {
            const std::string prefix = c.prefix;
            if (c.fileType != ft) {
                f.ExpectError(c.type, At(0), prefix + " doesn't exist!", 8);
                continue;
            }
            f.ExpectError(c.type, At(-1), prefix + " needs ist!", c.missingCode);
            f.ExpectError(c.type, At(3), prefix + ": ist exceeds range!", 3);
            f.ExpectError(c.type, At(-2), prefix + ": ist exceeds range!", 3);
        }
    }
}

TEST(AcousticNodes, AnOrdinaryFamilyHasNoAcousticResult) {
    zqfix::AcousticFamilySpec spec;
    spec.fileType = 1;
    Family f(spec);
    for (const SlotCase& c : kSlots) f.ExpectError(c.type, At(0), std::string(c.prefix) + " doesn't exist!", 8);
    f.ExpectError(V7P_ATV_NUM_FIELD_POINT, At(0), "V7P_ATV_NUM_FIELD_POINT doesn't exist!", 8);
    f.ExpectError(V7P_ATV_FIELD_POINTS, At(0), "V7P_ATV_FIELD_POINTS doesn't exist!", 8);
    f.ExpectError(V7P_ATV_ACOUSTIC_PRESSURE_IMAGINARY, At(0).FieldPoint(1), "V7P_ATV data doesn't exist!", 8);
    f.ExpectError(V7P_ACC_NUM_FIELD_POINT, At(0), "V7P_ACC_NUM_FIELD_POINT doesn't exist!", 8);
    f.ExpectError(V7P_ACC_FIELD_POINTS, At(0), "V7P_ACC_FIELD_POINTS doesn't exist!", 8);
    f.ExpectError(V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_REAL, At(0).FieldPoint(1),
                  "V7P_ACC_SHELL data doesn't exist!", 8);
}

TEST(AcousticNodes, AnAbsentBlockLeavesTheBufferAlone) {
    zqfix::AcousticFamilySpec spec;
    spec.accelerations = false;
    Family f(spec);
    f.Get<float>(V7P_ACS_SOUND_PRESSURE_LEVEL_dB, At(1), 0);  // the probe checks nothing was written
    ExpectSlot<float>(f, kSlots[0], 1, 0, 5);
}

}  // namespace
