// Centroids and strain measures through the front class, on a builder family whose nodes move by
// known homogeneous motions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "derived/derived_family.h"
#include "fixtures/failure.h"

namespace {

using namespace zqderived;

// Expected tensors of the homogeneous motions of Motions(), per strain kind (1 to 3) and state.
std::array<float, 6> HomogeneousStrain(int kind, int state) {
    const Mat3 f = Motions()[static_cast<size_t>(state)].f;
    std::array<float, 6> out{};
    // The order matches the reader's tensor components as the tests compare them: xx, yy, zz, xy,
    // yz, xz. Off-diagonal entries are tensor shears, not doubled: the sheared state gives 0.15 at
    // xy for its 0.3.
    const int pairs[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {1, 2}, {0, 2}};
    for (int c = 0; c < 6; ++c) {
        const int a = pairs[c][0], b = pairs[c][1];
        double v = 0;
        // The quarter turn of state 3 is no strain, yet this linear measure answers -1 at xx and
        // yy for it, since the diagonal of F is 0 there. The two other kinds answer 0 for the same
        // state.
        if (kind == 1) {
            v = 0.5 * (f[a][b] + f[b][a]) - (a == b ? 1 : 0);
        } else if (kind == 2) {
            // Sums over the row index, so this is F^T F. The stretched state gives 0.5 * (4 - 1) =
            // 1.5 at xx, where kind 1 gives 1.
            for (int k = 0; k < 3; ++k) v += f[k][a] * f[k][b];
            v = 0.5 * (v - (a == b ? 1 : 0));
        } else {
            // Almansi from the inverse gradient; the motions keep z, so invert the 2x2 block.
            const double det = f[0][0] * f[1][1] - f[0][1] * f[1][0];
            // The division holds because the determinants of the four motions are 1, 2, 1 and 1.
            // For the stretched state h[0][0] is 0.5, so xx becomes 0.5 * (1 - 0.25) = 0.375. A
            // new motion that tilts or stretches z would need a full 3x3 inverse here.
            const double h[3][3] = {{f[1][1] / det, -f[0][1] / det, 0}, {-f[1][0] / det, f[0][0] / det, 0}, {0, 0, 1}};
            for (int k = 0; k < 3; ++k) v += h[k][a] * h[k][b];
            v = 0.5 * ((a == b ? 1 : 0) - v);
        }
        out[static_cast<size_t>(c)] = static_cast<float>(v);
    }
    return out;
}

// Holds every element to one tensor, which works because a homogeneous motion has the same
// gradient everywhere, whatever the element's shape or position.
void ExpectTensors(const std::vector<V7P_Tensor>& got, size_t count, const std::array<float, 6>& want,
                   const std::string& what) {
    // Guards the indexing below. A failed ASSERT leaves only this helper, so the calling test goes
    // on with its next request.
    ASSERT_EQ(got.size(), count) << what;
    for (size_t e = 0; e < count; ++e)
        for (int c = 0; c < 6; ++c)
            EXPECT_NEAR(got[e].components[c], want[c], 2e-5) << what << " element " << e << " comp " << c;
}

TEST(Centroids, EachElementAveragesItsOwnCorners) {
    DerivedFamily family;
    V7plotReader reader(family.base.c_str(), "v7plot");
    for (int ist = 0; ist < 4; ++ist) {
        auto mean = [&](std::initializer_list<int> nodes) {
            // Nodes are listed 1-based, as in the connectivity tables, while Position counts from
            // 0, hence n - 1 below. A node listed twice weighs twice, because the divisor is the
            // length of the list.
            zqtest::Point3 sum{0, 0, 0};
            for (int n : nodes)
                for (int c = 0; c < 3; ++c) sum[c] += Position(ist, n - 1)[c];
            for (float& s : sum) s /= static_cast<float>(nodes.size());
            return sum;
        };
        // Repeated nodes of the tetrahedron and the wedge count once and the -1 entries not at
        // all, but the pyramid's apex, node 5, counts twice: in state 0 its z is (4 * 30 + 2 * 31)
        // / 6 = 30.33, not the 30.2 of five equal corners.
        const std::vector<zqtest::Point3> solids = {mean({1, 2, 3, 4, 5, 6, 7, 8}), mean({1, 2, 4, 5}),
                                                    mean({1, 2, 3, 4, 5, 8}), mean({1, 2, 3, 4, 5, 5}),
                                                    mean({1, 2, 4, 5})};
        // The beam's third node, 9, lies far off the cube and must not enter the mean: the answer
        // in state 0 is (10.5, 20.5, 30.5). The triangular shell counts its doubled node 3 once.
        struct Case {
            V7P_DataType type;
            std::vector<zqtest::Point3> want;
        } cases[] = {
            {V7P_SOLID_ELEMENT_CENTROID, solids},
            {V7P_TSHELL_ELEMENT_CENTROID, {mean({1, 2, 3, 4, 5, 6, 7, 8})}},
            {V7P_BEAM_ELEMENT_CENTROID, {mean({1, 7})}},
            {V7P_SHELL_ELEMENT_CENTROID, {mean({1, 2, 3, 4}), mean({1, 2, 3})}},
        };
        for (const Case& c : cases) {
            const std::vector<V7P_Vector> got = reader.GetDataVectorArray(c.type, At(ist));
            ASSERT_EQ(got.size(), c.want.size()) << c.type;
            for (size_t e = 0; e < got.size(); ++e)
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(got[e].components[k], c.want[e][k], 1e-4)
                        << c.type << " state " << ist << " element " << e;
        }
    }
}

TEST(StrainMeasures, EveryClassMeasuresTheHomogeneousMotions) {
    // The number of integration points changes the words stored per solid, but not the expected
    // strains, which follow from the nodes' motion alone.
    for (int points : {1, 8}) {
        DerivedFamily family(points);
        V7plotReader reader(family.base.c_str(), "v7plot");
        EXPECT_EQ(reader.GetDataInt(V7P_SOLID_MAXINT, At(0)), points);
        for (int ist = 0; ist < 4; ++ist)
            for (int kind = 1; kind <= 3; ++kind) {
                const std::string what = "points " + std::to_string(points) + " state " + std::to_string(ist) +
                                         " kind " + std::to_string(kind);
                const auto want = HomogeneousStrain(kind, ist);
                // The casts here and below rely on each class's infinitesimal, Green and Almansi
                // types being consecutive enumerators in that order, matching kinds 1 to 3.
                ExpectTensors(reader.GetDataTensorArray(
                                  static_cast<V7P_DataType>(V7P_SOLID_INFINITESIMAL_STRAIN + kind - 1), At(ist)),
                              5, want, "solid " + what);
                ExpectTensors(reader.GetDataTensorArray(
                                  static_cast<V7P_DataType>(V7P_TSHELL_INFINITESIMAL_STRAIN + kind - 1), At(ist)),
                              1, want, "tshell " + what);
                ExpectTensors(reader.GetDataTensorArray(
                                  static_cast<V7P_DataType>(V7P_SHELL_INFINITESIMAL_STRAIN + kind - 1), At(ist)),
                              2, want, "shell " + what);
            }
        // The shear state's rate of deformation.
        const std::array<float, 6> rate = {0, 0, 0, 0.15f, 0, 0};
        // Only l[0][1] = 0.3 is set in state 2, so the symmetric part of the velocity gradient is
        // 0.5 * (0.3 + 0) = 0.15 at xy and 0 elsewhere.
        ExpectTensors(reader.GetDataTensorArray(V7P_SOLID_STRAIN_RATE, At(2)), 5, rate, "solid rate");
        ExpectTensors(reader.GetDataTensorArray(V7P_TSHELL_STRAIN_RATE, At(2)), 1, rate, "tshell rate");
        ExpectTensors(reader.GetDataTensorArray(V7P_SHELL_STRAIN_RATE, At(2)), 2, rate, "shell rate");
        ExpectTensors(reader.GetDataTensorArray(V7P_SHELL_STRAIN_RATE, At(0)), 2, {0, 0, 0, 0, 0, 0}, "still");
    }
}

TEST(StrainMeasures, APartGetsItsElementsOfTheWholeModel) {
    DerivedFamily family;
    V7plotReader reader(family.base.c_str(), "v7plot");
    const auto whole = reader.GetDataTensorArray(V7P_SHELL_GREEN_STRAIN, At(1));
    // The shells are the fourth class of parts: solids 1, thick shell 2, beam 3, shells 4.
    const int shellPart = reader.GetDataInt(V7P_NUM_PARTS, At(0)) - 1;
    // Parts are asked for by 0-based index, so the last of the four is 3.
    const auto part = reader.GetDataTensorArray(V7P_SHELL_GREEN_STRAIN, At(1).Part(shellPart));
    ASSERT_EQ(part.size(), whole.size());
    // Compared without a tolerance: restricting the request to a part must not change a single
    // value.
    for (size_t e = 0; e < part.size(); ++e)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(part[e].components[c], whole[e].components[c]);
    const auto centroids = reader.GetDataVectorArray(V7P_SHELL_ELEMENT_CENTROID, At(2).Part(shellPart));
    EXPECT_EQ(centroids.size(), 2u);
}

TEST(StrainMeasures, ParameterAndClassFailures) {
    DerivedFamily family;
    V7plotReader reader(family.base.c_str(), "v7plot");
    // An ist of -1 reads as not given and has its own message; -2 and 4, the first index past the
    // four states, are out of range.
    struct Case {
        V7P_DataType type;
        int ist;
        int code;
        const char* text;
    } cases[] = {
        {V7P_SOLID_GREEN_STRAIN, -1, 3, "V7P_SOLID_GREEN_STRAIN failed: needs ist!\n"},
        {V7P_SOLID_GREEN_STRAIN, -2, 3, "V7P_SOLID_GREEN_STRAIN failed: ist exceeds range!\n"},
        {V7P_SHELL_ALMANSI_STRAIN, 4, 3, "V7P_SHELL_ALMANSI_STRAIN failed: ist exceeds range!\n"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(zqtest::FailsWith(Asking(reader, c.type, At(c.ist)), c.code, c.text)) << c.type;
    }
}

TEST(StrainMeasures, AModelWithoutTheClassOrItsMotionIsRefused) {
    zqtest::TempDir dir{"derived"};
    zqtest::PlotFamilySpec spec;
    spec.mesh.numSolids = 0;
    spec.mesh.numTshells = 0;
    spec.mesh.numShells = 0;
    spec.mesh.velocityFlag = 0;
    const std::string base = dir.file("empty.v7p");
    zqtest::WritePlotFamily(spec, base);
    V7plotReader reader(base.c_str(), "v7plot");
    EXPECT_TRUE(zqtest::FailsWith(Asking(reader, V7P_SOLID_GREEN_STRAIN, At(0)), 9,
                                  "V7P_SOLID_GREEN_STRAIN failed: no solids in database!\n"));
    EXPECT_TRUE(zqtest::FailsWith(Asking(reader, V7P_TSHELL_GREEN_STRAIN, At(0)), 9,
                                  "V7P_TSHELL_GREEN_STRAIN failed: no tshells in database!\n"));
    // This family lacks both shells and velocities, and the missing class is reported first: code
    // 9, not the 8 that missing velocities give below.
    EXPECT_TRUE(zqtest::FailsWith(Asking(reader, V7P_SHELL_STRAIN_RATE, At(0)), 9,
                                  "V7P_SHELL_STRAIN_RATE failed: no shells in database!\n"));

    // Beams without velocities: centroids answer, a rate would read nothing.
    zqtest::PlotFamilySpec still;
    still.mesh.velocityFlag = 0;
    const std::string other = dir.file("still.v7p");
    zqtest::WritePlotFamily(still, other);
    V7plotReader second(other.c_str(), "v7plot");
    // The two beams come from the default spec, which this family changes only in its velocity
    // flag.
    EXPECT_EQ(second.GetDataVectorArray(V7P_BEAM_ELEMENT_CENTROID, At(0)).size(), 2u);
    EXPECT_TRUE(zqtest::FailsWith(Asking(second, V7P_SOLID_STRAIN_RATE, At(0)), 8));
    zqtest::PlotFamilySpec noCoords;
    noCoords.mesh.coordFlag = 0;
    const std::string third = dir.file("nocoords.v7p");
    zqtest::WritePlotFamily(noCoords, third);
    V7plotReader thirdReader(third.c_str(), "v7plot");
    // Centroids are averaged from the state's node coordinates, so without them even this request
    // is refused with code 8.
    EXPECT_TRUE(zqtest::FailsWith(Asking(thirdReader, V7P_SHELL_ELEMENT_CENTROID, At(0)), 8));
}

TEST(StrainMeasures, ConnectivityBeyondTheNodesIsRefused) {
    DerivedFamily family;
    family.spec.mesh.elements.connectivityWord = [&](int cls, int elem, int k) -> int32_t {
        // Class 3 is the shells, and this is the third corner of the second one. Shell 0 stays
        // valid, yet the request for the whole array must fail.
        if (cls == 3 && elem == 1 && k == 2) return 10;  // one past the 9 nodes
        if (cls == 3 && k < 4) return kShellNodes[elem][k];
        return zqtest::ConnectivityWord(family.spec.mesh, cls, elem, k);
    };
    // The constructor has already written the family, so it is written again over the same base
    // before the reader opens it.
    zqtest::WritePlotFamily(family.spec, family.base);
    V7plotReader reader(family.base.c_str(), "v7plot");
    for (V7P_DataType type : {V7P_SHELL_ELEMENT_CENTROID, V7P_SHELL_GREEN_STRAIN}) {
        EXPECT_TRUE(zqtest::FailsContaining(Asking(reader, type, At(1)), 6,
                                            "Connectivity names a node beyond the number of nodes!"));
    }
}

}  // namespace
