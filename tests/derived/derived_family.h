#pragma once
// A builder family for the derived results: a unit cube of nodes carrying a hexahedron, a
// tetrahedron, a wedge, a pyramid, a tetrahedron closed with -1, a thick shell, a beam, a quad and a
// triangular shell, moved per state by a homogeneous motion x = F X + c with velocity L X.

#include <array>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/node_motion.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "fixtures/request_params.h"
#include "fixtures/failure.h"

namespace zqderived {

using Mat3 = std::array<std::array<float, 3>, 3>;

struct StateMotion {
    Mat3 f;                // deformation gradient
    zqtest::Point3 shift;  // translation
    Mat3 l;                // velocity gradient
};

inline Mat3 Identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }
inline Mat3 Zero() { return {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}; }

// State 0 initial, 1 stretched x2 along x, 2 sheared x += 0.3 y (shear rate 0.3), 3 turned 90
// degrees about z; every state also translated.
inline std::vector<StateMotion> Motions() {
    Mat3 shearRate = Zero();
    shearRate[0][1] = 0.3f;
    return {
        {Identity(), {0, 0, 0}, Zero()},
        {{{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {1, -2, 0.5f}, Zero()},
        {{{{1, 0.3f, 0}, {0, 1, 0}, {0, 0, 1}}}, {-3, 0, 1}, shearRate},
        {{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, {0, 4, 0}, Zero()},
    };
}

// 1-based corner nodes of the unit cube in hexahedron order, then a spare beam node.
inline zqtest::Point3 InitialNode(int node) {
    static const float corners[9][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1},
                                        {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {5, 6, 7}};
    return {corners[node][0] + 10, corners[node][1] + 20, corners[node][2] + 30};
}

inline zqtest::Point3 Apply(const Mat3& m, const zqtest::Point3& x, const zqtest::Point3& add) {
    zqtest::Point3 out = add;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i] += m[i][j] * x[j];
    return out;
}

inline zqtest::Point3 Position(int state, int node) {
    const StateMotion m = Motions()[static_cast<size_t>(state)];
    return Apply(m.f, InitialNode(node), m.shift);
}

inline zqtest::Point3 Velocity(int state, int node) {
    return Apply(Motions()[static_cast<size_t>(state)].l, InitialNode(node), {0, 0, 0});
}

const int kSolidNodes[5][8] = {
    {1, 2, 3, 4, 5, 6, 7, 8},      // hexahedron
    {1, 2, 4, 5, 5, 5, 5, 5},      // tetrahedron, node 5 = node 4
    {1, 2, 3, 4, 5, 5, 8, 8},      // wedge, node 6 = node 5
    {1, 2, 3, 4, 5, 5, 5, 5},      // pyramid
    {1, 2, 4, 5, -1, -1, -1, -1},  // tetrahedron closed with -1
};
const int kShellNodes[2][4] = {{1, 2, 3, 4}, {1, 2, 3, 3}};
const int kBeamNodes[3] = {1, 7, 9};

struct DerivedFamily {
    zqtest::TempDir dir{"derived"};
    zqtest::PlotFamilySpec spec;
    std::string base;

    explicit DerivedFamily(int solidPoints = 1) {
        zqtest::MeshModel& m = spec.mesh;
        m.numNodes = 9;
        m.numStates = 4;
        m.numSolids = 5;
        m.solidWords = 7 * solidPoints;
        m.numTshells = 1;
        m.numBeams = 1;
        m.numShells = 2;
        m.numShellMats = 1;
        m.partsRunOnAcrossClasses = true;
        m.elements.connectivityWord = [this](int cls, int elem, int k) -> int32_t {
            switch (cls) {
            case 0:
                if (k < 8) return kSolidNodes[elem][k];
                break;
            case 1:
                if (k < 8) return k + 1;
                break;
            case 2:
                if (k < 3) return kBeamNodes[k];
                break;
            default:
                if (k < 4) return kShellNodes[elem][k];
                break;
            }
            return zqtest::ConnectivityWord(spec.mesh, cls, elem, k);
        };
        zqtest::ApplyNodeMotion(m, {&InitialNode, &Position, &Velocity});
        m.userNumbers = zqtest::SequentialUserIds(m);
        base = dir.file("derived.v7p");
        zqtest::WritePlotFamily(spec, base);
    }
};

using zqtest::At;

// One request with every message on, kept off the test's output, for zqtest::FailsWith.
inline auto Asking(V7plotReader& reader, V7P_DataType type, const V7P_Parameter& p, size_t bytes = 4096) {
    return [&reader, type, p, bytes] {
        reader.SetMessageLevel(V7P_MESSAGE_VERBOSE);
        std::vector<char> buf(bytes);
        struct Quiet {
            Quiet() { testing::internal::CaptureStdout(); }
            ~Quiet() { testing::internal::GetCapturedStdout(); }
        } quiet;
        reader.GetData(type, buf.data(), p, false);
    };
}

}  // namespace zqderived
