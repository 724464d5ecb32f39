// The acoustic node kinds keep their quantities in the words of the node velocity and acceleration
// blocks. Those words are no node velocities or accelerations: the ordinary items that would read
// them so (plain, double, history and eigenvector forms) are refused as not stored, their flags
// answer 0 also where a conversion asks them, and the archive and the export hold none of them,
// while the acoustic items go on reading their slots and the coordinates stay the family's. The
// eigenvector kind and an ordinary family keep their node vectors.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/acoustic_family_builder.h"
#include "fixtures/failure.h"
#include "fixtures/request_params.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/core/holding_flags.h"

namespace {

using zqfix::AcousticNodeValue;
using zqtest::At;

struct Kind {
    const char* what;
    zqfix::AcousticFamilySpec spec;
    // One acoustic item of each block the kind fills, and its flag (none on the other kinds).
    int velocityItem, velocityFlag, accelerationItem, accelerationFlag;
    bool acoustic;
};

zqfix::AcousticFamilySpec OfType(int fileType) {
    zqfix::AcousticFamilySpec s;
    s.fileType = fileType;
    return s;
}

std::vector<Kind> Kinds() {
    zqfix::AcousticFamilySpec atv = zqfix::AtvFamily({101, 101, 205, 205});
    atv.accelerations = true;
    return {
        {"ACS", OfType(26), V7P_ACS_ACOUSTIC_INTENSITY, V7P_ACS_HAS_ACOUSTIC_INTENSITY, V7P_ACS_NORMAL_VELOCITY_REAL,
         V7P_ACS_HAS_NORMAL_VELOCITY_REAL, true},
        {"ATV", atv, V7P_ATV_ACOUSTIC_PRESSURE_IMAGINARY, V7P_ATV_HAS_ACOUSTIC_PRESSURE_IMAGINARY, -1, -1, true},
        {"EIGV_AC", OfType(28), V7P_EIGV_AC_ACOUSTIC_PRESSURE_REAL, V7P_EIGV_AC_HAS_ACOUSTIC_PRESSURE_REAL, -1, -1,
         true},
        {"ERP", OfType(29), V7P_ERP_NORMAL_VELOCITY_ABSOLUTE, V7P_ERP_HAS_NORMAL_VELOCITY_ABSOLUTE,
         V7P_ERP_ACOUSTIC_ERP_DENSITY, V7P_ERP_HAS_ACOUSTIC_ERP_DENSITY, true},
        {"ACP", OfType(30), V7P_ACP_ACOUSTIC_PRESSURE_IMAGINARY, V7P_ACP_HAS_ACOUSTIC_PRESSURE_IMAGINARY,
         V7P_ACP_SOUND_PRESSURE_LEVEL_dB, V7P_ACP_HAS_SOUND_PRESSURE_LEVEL_dB, true},
        {"eigenvectors", OfType(11), -1, -1, -1, -1, false},
        {"an ordinary family", OfType(1), -1, -1, -1, -1, false},
    };
}

// The slot of block `block` an acoustic item reads (its value less its block's first item).
int SlotOf(int type) {
    switch (type) {
    case V7P_ACS_ACOUSTIC_INTENSITY:
    case V7P_ERP_NORMAL_VELOCITY_ABSOLUTE: return 2;
    case V7P_ACS_NORMAL_VELOCITY_REAL:
    case V7P_ATV_ACOUSTIC_PRESSURE_IMAGINARY:
    case V7P_ACP_ACOUSTIC_PRESSURE_IMAGINARY:
    case V7P_ERP_ACOUSTIC_ERP_DENSITY: return 1;
    default: return 0;
    }
}

// Every item that reads the velocity or acceleration block as node vectors, with the block.
struct VectorItem {
    V7P_DataType type;
    int block;
};
constexpr VectorItem kVectorItems[] = {
    {V7P_NODE_VELOCITIES, zqfix::kVelocityBlock},
    {V7P_NODE_ACCELERATIONS, zqfix::kAccelerationBlock},
    {V7P_NODE_VELOCITIES_DOUBLE, zqfix::kVelocityBlock},
    {V7P_NODE_ACCELERATIONS_DOUBLE, zqfix::kAccelerationBlock},
    {V7P_EIGV_NODE_VELOCITIES, zqfix::kVelocityBlock},
    {V7P_EIGV_NODE_ACCELERATIONS, zqfix::kAccelerationBlock},
    {V7P_EIGV_NODE_VELOCITIES_DOUBLE, zqfix::kVelocityBlock},
    {V7P_EIGV_NODE_ACCELERATIONS_DOUBLE, zqfix::kAccelerationBlock},
};
constexpr V7P_DataType kVectorFlags[] = {V7P_HAS_NODE_VELOCITIES, V7P_HAS_NODE_ACCELERATIONS,
                                         V7P_EIGV_HAS_NODE_VELOCITIES, V7P_EIGV_HAS_NODE_ACCELERATIONS};

bool Is8Byte(V7P_DataType type) {
    return type == V7P_NODE_VELOCITIES_DOUBLE || type == V7P_NODE_ACCELERATIONS_DOUBLE ||
           type == V7P_EIGV_NODE_VELOCITIES_DOUBLE || type == V7P_EIGV_NODE_ACCELERATIONS_DOUBLE;
}

// One request seen from outside: its outcome and the bytes it wrote into a filled room.
struct Reply {
    bool ok = false;  // answered true
    int code = 0;     // of a refusal
    std::string message;
    std::vector<unsigned char> bytes;  // up to the last byte written
};

Reply Ask(V7plotReader& r, int type, const V7P_Parameter& p, bool wantDouble) {
    constexpr unsigned char kFill = 0xA5;
    std::vector<unsigned char> room(4096, kFill);
    Reply a;
    const auto failure = zqtest::FailureOf([&] {
        a.ok = r.GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(room.data()), p, wantDouble);
    });
    if (failure) {
        a.code = failure->code;
        a.message = failure->text;
    }
    std::size_t end = room.size();
    while (end > 0 && room[end - 1] == kFill) --end;
    a.bytes.assign(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(end));
    return a;
}

// The n values of an answer of 4-byte or 8-byte words, widened.
std::vector<double> Values(const Reply& a, std::size_t n, bool wide) {
    std::vector<double> out(n);
    const std::size_t word = wide ? 8 : 4;
    if (a.bytes.size() < n * word) return {};
    for (std::size_t i = 0; i < n; ++i) {
        if (wide) {
            std::memcpy(&out[i], a.bytes.data() + 8 * i, 8);
        } else {
            float f;
            std::memcpy(&f, a.bytes.data() + 4 * i, 4);
            out[i] = f;
        }
    }
    return out;
}

// The planted block of state `ist`, node after node.
std::vector<double> Planted(int ist, int block, int nodes) {
    std::vector<double> out;
    for (int i = 0; i < nodes; ++i)
        for (int k = 0; k < 3; ++k) out.push_back(AcousticNodeValue(ist, block, i, k));
    return out;
}

char FlagAsItemsDecide(V7plotReader& r, V7P_DataType flag) {
    const zqreader::FlagsAsItemsDecide asked;
    char held = 9;
    EXPECT_TRUE(r.GetData(flag, &held, V7P_Parameter(), false));
    return held;
}

TEST(AcousticOrdinarySlots, VelocityAndAccelerationItemsAreRefusedOnTheAcousticKindsInBothPrecisions) {
    zqtest::TempDir dir("acoustic-ordinary-slots");
    for (const Kind& kind : Kinds())
        for (int bytes : {4, 8}) {
            SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(bytes) + "-byte words");
            zqfix::AcousticFamilySpec spec = kind.spec;
            spec.format.wordBytes = bytes;
            spec.userIds = true;  // the histories take a node's id
            const std::string base =
                zqfix::WriteAcousticFamily(dir.path(), std::string(kind.what) + std::to_string(bytes), spec);
            V7plotReader r(base.c_str(), "v7plot");
            const int nodes = spec.numNodes, ist = 1;
            for (bool wantDouble : {false, true}) {
                SCOPED_TRACE(wantDouble ? "want-double" : "single");
                // A host's answer has the width it asks, whatever the family's words.
                const bool wide = wantDouble;
                for (const VectorItem& v : kVectorItems) {
                    SCOPED_TRACE("type " + std::to_string(v.type));
                    const Reply a = Ask(r, v.type, At(ist), wantDouble);
                    if (kind.acoustic) {
                        EXPECT_FALSE(a.ok);
                        EXPECT_EQ(a.code, 8) << a.message;
                        EXPECT_TRUE(a.bytes.empty());
                        // Its length is its count type's answer, the node count, whatever GetData
                        // says of the item.
                        EXPECT_EQ(r.GetDataLength(v.type, At(ist)), nodes);
                    } else {
                        ASSERT_TRUE(a.ok) << a.code << " " << a.message;
                        EXPECT_EQ(Values(a, 3 * nodes, wide || Is8Byte(v.type)), Planted(ist, v.block, nodes));
                        EXPECT_EQ(r.GetDataLength(v.type, At(ist)), nodes);
                    }
                }
                // The coordinates are the family's on every kind.
                const Reply coords = Ask(r, V7P_NODE_COORDINATES, At(ist), wantDouble);
                ASSERT_TRUE(coords.ok) << coords.code << " " << coords.message;
                EXPECT_EQ(Values(coords, 3 * nodes, wide), Planted(ist, zqfix::kCoordBlock, nodes));
                // The acoustic items read their slots.
                for (int type : {kind.velocityItem, kind.accelerationItem}) {
                    if (type < 0) continue;
                    const int block = type == kind.velocityItem ? zqfix::kVelocityBlock : zqfix::kAccelerationBlock;
                    V7P_Parameter p = At(ist);
                    int state = ist;
                    if (spec.fileType == 27) {  // step 0 of field point 205 is state 2
                        p = At(0).FieldPoint(205);
                        state = 2;
                    }
                    const Reply a = Ask(r, type, p, wantDouble);
                    ASSERT_TRUE(a.ok) << type << ": " << a.code << " " << a.message;
                    const std::vector<double> got = Values(a, nodes, wide);
                    ASSERT_EQ(got.size(), static_cast<std::size_t>(nodes)) << type;
                    for (int i = 0; i < nodes; ++i)
                        EXPECT_EQ(got[static_cast<std::size_t>(i)], AcousticNodeValue(state, block, i, SlotOf(type)))
                            << type << " node " << i;
                }
            }
            // Their histories (node 1, id 1001): refused as well, with the item's reason, or the
            // node's vector in each state.
            r.SetMessageLevel(V7P_MESSAGE_NORMAL);
            for (V7P_DataType h : {V7P_NODE_VELOCITIES_HISTORY, V7P_NODE_ACCELERATIONS_HISTORY}) {
                const Reply a = Ask(r, h, At(-1).User(1001), false);
                if (kind.acoustic) {
                    EXPECT_FALSE(a.ok) << h;
                    EXPECT_EQ(a.code, 8) << h << ": " << a.message;
                    EXPECT_NE(a.message.find("acoustic quantities"), std::string::npos) << h << ": " << a.message;
                    EXPECT_TRUE(a.bytes.empty()) << h;
                    continue;
                }
                ASSERT_TRUE(a.ok) << h << ": " << a.code << " " << a.message;
                const int block = h == V7P_NODE_VELOCITIES_HISTORY ? zqfix::kVelocityBlock : zqfix::kAccelerationBlock;
                std::vector<double> planted;
                for (int s = 0; s < spec.numStates; ++s)
                    for (int k = 0; k < 3; ++k) planted.push_back(AcousticNodeValue(s, block, 1, k));
                EXPECT_EQ(Values(a, planted.size(), false), planted) << h;
            }
            // The flags, as a host asks them (no plot database answers them 1) and as a conversion
            // asks them (what the items answer); the acoustic flags announce their blocks.
            const bool plotDatabase = spec.fileType == 1;
            for (V7P_DataType flag : kVectorFlags) {
                EXPECT_EQ(FlagAsItemsDecide(r, flag), kind.acoustic ? 0 : 1) << flag;
                const bool ownKind = flag == V7P_EIGV_HAS_NODE_VELOCITIES || flag == V7P_EIGV_HAS_NODE_ACCELERATIONS
                                         ? spec.fileType == 11
                                         : plotDatabase;
                EXPECT_EQ(r.GetDataBool(flag, V7P_Parameter()), ownKind) << flag;
            }
            for (int flag : {kind.velocityFlag, kind.accelerationFlag}) {
                if (flag < 0) continue;
                EXPECT_TRUE(r.GetDataBool(static_cast<V7P_DataType>(flag), V7P_Parameter())) << flag;
                EXPECT_EQ(FlagAsItemsDecide(r, static_cast<V7P_DataType>(flag)), 1) << flag;
            }
        }
}

// Both conversions hold what the family answers: the coordinates, and the velocities and
// accelerations only where they are node vectors.
TEST(AcousticOrdinarySlots, ConversionsHoldNoAcousticValuesAsNodeVectors) {
    zqtest::TempDir dir("acoustic-ordinary-conversions");
    for (const Kind& kind : Kinds())
        for (int bytes : {4, 8}) {
            SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(bytes) + "-byte words");
            zqfix::AcousticFamilySpec spec = kind.spec;
            spec.format.wordBytes = bytes;
            const std::string name = std::string(kind.what) + std::to_string(bytes);
            const std::string base = zqfix::WriteAcousticFamily(dir.path(), name, spec);
            const std::string archivePath = dir.file(name + ".zqda"), h5 = dir.file(name + ".h5");
            {
                V7plotReader plot(base.c_str(), "v7plot");
                testing::internal::CaptureStdout();
                const auto zqda = zqtest::FailureOf([&] { EXPECT_TRUE(plot.WriteZqdaFile(archivePath.c_str(), "")); });
                const auto hdf5 =
                    zqtest::FailureOf([&] { EXPECT_TRUE(plot.WriteHdf5File(h5.c_str(), false, false, 0.0f)); });
                testing::internal::GetCapturedStdout();
                ASSERT_FALSE(zqda) << *zqda;
                ASSERT_FALSE(hdf5) << *hdf5;
            }
            V7plotReader archive(archivePath.c_str(), "v7zqda");
            V7plotReader exported(h5.c_str(), "v7hdf5");
            const int nodes = spec.numNodes;
            for (int ist = 0; ist < spec.numStates; ++ist) {
                for (V7P_DataType type : {V7P_NODE_VELOCITIES, V7P_NODE_ACCELERATIONS}) {
                    SCOPED_TRACE("type " + std::to_string(type) + " state " + std::to_string(ist));
                    const int block = type == V7P_NODE_VELOCITIES ? zqfix::kVelocityBlock : zqfix::kAccelerationBlock;
                    const Reply stored = Ask(archive, type, At(ist), false);
                    const Reply held = Ask(exported, type, At(ist), false);
                    if (kind.acoustic) {
                        EXPECT_FALSE(stored.ok);
                        EXPECT_EQ(stored.code, 8) << stored.message;
                        EXPECT_TRUE(stored.bytes.empty());
                        EXPECT_FALSE(held.ok) << held.code << " " << held.message;
                        EXPECT_EQ(held.code, 0) << held.message;
                        EXPECT_TRUE(held.bytes.empty());
                        continue;
                    }
                    ASSERT_TRUE(stored.ok) << stored.code << " " << stored.message;
                    EXPECT_EQ(Values(stored, 3 * nodes, false), Planted(ist, block, nodes));
                    ASSERT_TRUE(held.ok) << held.code << " " << held.message;
                    EXPECT_EQ(Values(held, 3 * nodes, false), Planted(ist, block, nodes));
                }
                for (V7plotReader* converted : {&archive, &exported}) {
                    const Reply coords = Ask(*converted, V7P_NODE_COORDINATES, At(ist), false);
                    ASSERT_TRUE(coords.ok) << coords.code << " " << coords.message;
                    EXPECT_EQ(Values(coords, 3 * nodes, false), Planted(ist, zqfix::kCoordBlock, nodes));
                }
            }
        }
}

}  // namespace
