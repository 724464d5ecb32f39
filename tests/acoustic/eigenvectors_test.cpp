// The eigenvector items are the node items under other names: same bytes, same parameters.
#include "acoustic_test_support.h"

#include <cstring>

using namespace zqacoustic;

namespace {

// Raw answer bytes of an item (a 0xA5-filled buffer, cut at the item's size).
std::vector<unsigned char> Raw(Family& f, int type, const V7P_Parameter& p, std::size_t bytes) {
    return f.Get<unsigned char>(type, p, bytes);
}

TEST(Eigenvectors, ItemsEqualTheNodeItems) {
    const int pairs[][2] = {{V7P_EIGV_NODE_COORDINATES, V7P_NODE_COORDINATES},
                            {V7P_EIGV_NODE_VELOCITIES, V7P_NODE_VELOCITIES},
                            {V7P_EIGV_NODE_ACCELERATIONS, V7P_NODE_ACCELERATIONS},
                            {V7P_EIGV_NODE_COORDINATES_DOUBLE, V7P_NODE_COORDINATES_DOUBLE},
                            {V7P_EIGV_NODE_VELOCITIES_DOUBLE, V7P_NODE_VELOCITIES_DOUBLE},
                            {V7P_EIGV_NODE_ACCELERATIONS_DOUBLE, V7P_NODE_ACCELERATIONS_DOUBLE}};
    for (int bytes : {4, 8}) {
        zqfix::AcousticFamilySpec spec;
        spec.fileType = 11;
        spec.format.wordBytes = bytes;
        Family f(spec);
        for (const auto& pr : pairs) {
            const bool wide = bytes == 8 || pr[1] >= V7P_NODE_COORDINATES_DOUBLE;
            const std::size_t word = wide ? 8 : 4;
            V7P_Parameter p = At(2);
            const auto all = Raw(f, pr[0], p, 15 * word);
            EXPECT_EQ(all, Raw(f, pr[1], p, 15 * word)) << "type " << pr[0];
            // The velocity triple of node 1 in state 2 is planted.
            if (pr[1] == V7P_NODE_VELOCITIES) {
                float v;
                double d;
                if (word == 4) {
                    std::memcpy(&v, all.data() + 4 * 4, 4);
                    d = v;
                } else {
                    std::memcpy(&d, all.data() + 8 * 4, 8);
                }
                EXPECT_EQ(d, zqfix::AcousticNodeValue(2, zqfix::kVelocityBlock, 1, 1));
            }
            p.idmin = 1;
            p.idmax = 3;
            EXPECT_EQ(Raw(f, pr[0], p, 9 * word), Raw(f, pr[1], p, 9 * word)) << "type " << pr[0] << " range";
            f.ExpectError(pr[0], At(-1), " needs ist!", 3);
            f.ExpectError(pr[0], At(3), " ist exceeds range!", 3);
            f.ExpectError(pr[0], At(-2), " ist exceeds range!", 3);
        }
        V7P_Parameter p;
        p.idmin = 0;
        p.idmax = 2;
        const std::size_t word = bytes;
        EXPECT_EQ(Raw(f, V7P_EIGV_NUM_NODES, p, word), Raw(f, V7P_NUM_NODES, p, word));
        EXPECT_EQ(Raw(f, V7P_EIGV_NUM_NODES, p, word)[0], 3);
        EXPECT_EQ(Raw(f, V7P_EIGV_NUM_NODES, V7P_Parameter(), word)[0], 5);
    }
}

// The items test no kind: on any family they answer as the node items do, refusals included (an
// acoustic family keeps no accelerations in its acceleration block).
TEST(Eigenvectors, AnyFamilyAnswersAsTheNodeItems) {
    zqfix::AcousticFamilySpec spec;
    spec.fileType = 1;
    {
        Family f(spec);
        EXPECT_EQ(Raw(f, V7P_EIGV_NODE_ACCELERATIONS, At(1), 60), Raw(f, V7P_NODE_ACCELERATIONS, At(1), 60));
    }
    spec.fileType = 26;
    Family f(spec);
    const std::string refusal = "an acoustic database stores its acoustic quantities in the node velocity and "
                                "acceleration blocks, for its own items only!";
    f.ExpectError(V7P_EIGV_NODE_ACCELERATIONS, At(1), refusal, 8);
    f.ExpectError(V7P_NODE_ACCELERATIONS, At(1), refusal, 8);
}

}  // namespace
