// The element kernels as pure calls: shape functions, solid and shell strains of known motions,
// principal values against a Jacobi reference.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>

#include "v7plotreader_cxx/derived/processed_data.h"

namespace {

using PD = V7plotReaderProcessedData;
using Vec3 = std::array<double, 3>;
using Motion = std::function<Vec3(const Vec3&)>;

// Node order of the hexahedron in natural coordinates: the z = -1 face goes round first, then the
// z = +1 face in the same sense. The Kronecker test expects shape function j to be 1 at row j, so
// reordering these rows breaks it, and UnitCube takes its nodes from the same table.
const double kCorner[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                              {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};

// A solid's nodes: reference positions, current = motion(reference), velocity = rate(reference).
struct Solid {
    float rx[8], ry[8], rz[8], cx[8], cy[8], cz[8], vx[8], vy[8], vz[8];
    // The callables work in double and the results are rounded to float once, here. An empty rate,
    // the default or a nullptr in a case table, gives zero velocities.
    Solid(const std::function<Vec3(int)>& reference, const Motion& motion, const Motion& rate = nullptr) {
        for (int k = 0; k < 8; ++k) {
            const Vec3 r = reference(k), c = motion(r), v = rate ? rate(r) : Vec3{0, 0, 0};
            rx[k] = float(r[0]), ry[k] = float(r[1]), rz[k] = float(r[2]);
            cx[k] = float(c[0]), cy[k] = float(c[1]), cz[k] = float(c[2]);
            vx[k] = float(v[0]), vy[k] = float(v[1]), vz[k] = float(v[2]);
        }
    }
    // The first six slots hold the tensor and the last three the spins checked for kind 4. The
    // array starts at zero and the kernel's success flag is dropped, so a test that needs the flag
    // calls the kernel directly.
    std::array<float, 9> Centre(int kind) const {
        std::array<float, 9> out{};
        PD::SolidStrainAtCentre(rx, ry, rz, cx, cy, cz, vx, vy, vz, out.data(), 8, kind);
        return out;
    }
    // Same as Centre, but evaluated at natural coordinates, where {-1, -1, -1} is the first row of
    // kCorner.
    std::array<float, 9> At(int kind, const float point[3]) const {
        std::array<float, 9> out{};
        PD::SolidStrainAtPoint(rx, ry, rz, cx, cy, cz, vx, vy, vz, out.data(), 8, kind, point);
        return out;
    }
};

Vec3 UnitCube(int k) { return {(kCorner[k][0] + 1) / 2, (kCorner[k][1] + 1) / 2, (kCorner[k][2] + 1) / 2}; }
// An affine image of the unit cube: node 6, at (1, 1, 1), lands at (4.3, 0.05, 1.15). The map's
// determinant is 0.987, so the element is sheared and shifted but not inverted, and being affine
// it has the same Jacobian throughout.
Vec3 SkewedCube(int k) {
    const Vec3 u = UnitCube(k);
    return {u[0] + 0.2 * u[1] + 0.1 * u[2] + 3, 0.9 * u[1] + 0.15 * u[2] - 1, 1.1 * u[2] + 0.05 * u[0]};
}

// Compares six components in the order xx, yy, zz, xy, yz, zx, with shear as the tensor value, not
// the doubled engineering one. The scale never drops below 1, so small strains are held only to an
// absolute 2e-5.
void ExpectTensor(const float* got, std::array<double, 6> want, const char* what) {
    double scale = 1;
    for (double w : want) scale = std::max(scale, std::fabs(w));
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 2e-5 * scale) << what << " component " << i;
}

TEST(ShapeFunctions, PartitionOfUnityAndKroneckerProperty) {
    const double points[][3] = {{0, 0, 0}, {0.3, -0.7, 0.2}, {-1, 1, 0.5}, {0.9, 0.9, -0.9}};
    for (const auto& p : points) {
        double n[8], dr[8], ds[8], dt[8];
        PD::HexShapeFunctions(p[0], p[1], p[2], n, dr, ds, dt);
        double sum = 0, sr = 0, ss = 0, st = 0;
        // The functions sum to 1 wherever they are evaluated, so the sums of their derivatives
        // along r, s and t must vanish.
        for (int k = 0; k < 8; ++k) sum += n[k], sr += dr[k], ss += ds[k], st += dt[k];
        EXPECT_NEAR(sum, 1, 1e-12);
        EXPECT_NEAR(sr, 0, 1e-12);
        EXPECT_NEAR(ss, 0, 1e-12);
        EXPECT_NEAR(st, 0, 1e-12);
    }
    for (int j = 0; j < 8; ++j) {
        double n[8], dr[8], ds[8], dt[8];
        PD::HexShapeFunctions(kCorner[j][0], kCorner[j][1], kCorner[j][2], n, dr, ds, dt);
        // EXPECT_DOUBLE_EQ allows a few units in the last place, which near zero is next to
        // nothing: the off-node entries have to be zero in effect, not merely small.
        for (int k = 0; k < 8; ++k) EXPECT_DOUBLE_EQ(n[k], k == j ? 1.0 : 0.0) << j << "," << k;
    }
}

TEST(ShapeFunctions, LinearFieldGradientOnUnitAndSkewedCubes) {
    // Velocity a + B x: the rate is sym(B) and the spin the skew part, wherever the element sits.
    const double b[3][3] = {{0.1, 0.4, -0.2}, {0.0, -0.3, 0.25}, {0.6, 0.05, 0.2}};
    // Captures b by reference, so it is valid only inside this test. The constant part must leave
    // no trace in the rate or the spin.
    const Motion rate = [&](const Vec3& x) {
        Vec3 v{1, -2, 3};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) v[i] += b[i][j] * x[j];
        return v;
    };
    // With this b the tensor is {0.1, -0.3, 0.2, 0.2, 0.15, 0.2}.
    const std::array<double, 6> sym = {
        b[0][0], b[1][1], b[2][2], (b[0][1] + b[1][0]) / 2, (b[1][2] + b[2][1]) / 2, (b[0][2] + b[2][0]) / 2};
    for (auto reference : {&UnitCube, &SkewedCube}) {
        // The identity motion makes the current shape equal the reference, so the velocity
        // gradient is b itself.
        const Solid s(
            reference, [](const Vec3& x) { return x; }, rate);
        const auto out = s.Centre(4);
        ExpectTensor(out.data(), sym, "rate");
        // Spins follow the tensor in the order xy, yz, zx, each half the difference of the
        // mirrored gradients. Here they are -0.2, -0.1 and -0.4; a swapped sign convention would
        // show in all three.
        EXPECT_NEAR(out[6], (b[1][0] - b[0][1]) / 2, 1e-5);
        EXPECT_NEAR(out[7], (b[2][1] - b[1][2]) / 2, 1e-5);
        EXPECT_NEAR(out[8], (b[0][2] - b[2][0]) / 2, 1e-5);
        // The same field as a displacement is reproduced at every point.
        const Solid moved(reference, [&](const Vec3& x) {
            const Vec3 v = rate(x);
            return Vec3{x[0] + 1e-3 * v[0], x[1] + 1e-3 * v[1], x[2] + 1e-3 * v[2]};
        });
        const float point[3] = {0.5f, -0.25f, 0.75f};
        std::array<double, 6> small;
        // Kind 1 is linear in the displacement, so scaling the field by 1e-3 scales the strain by
        // exactly that, with no second-order term to allow for.
        for (int i = 0; i < 6; ++i) small[i] = 1e-3 * sym[i];
        ExpectTensor(moved.Centre(1).data(), small, "infinitesimal at centre");
        const auto at = moved.At(1, point);
        // Uses its own bound because the largest expected component is only 3e-4, and
        // ExpectTensor's floor of 2e-5 would be ten times looser.
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(at[i], small[i], 2e-6) << i;
    }
}

struct SolidCase {
    const char* name;
    Motion motion;
    Motion rate;
    int kind;
    std::array<double, 6> want;
    double spin = 0;  // the z spin of kind 4
};

TEST(SolidStrain, KnownMotionsOfTheUnitCube) {
    const Motion translate = [](const Vec3& x) { return Vec3{x[0] + 5, x[1] - 2, x[2] + 1}; };
    // The gradient along x is F = 2, which tells the kinds apart: F - 1 = 1 for kind 1, (F² - 1) /
    // 2 = 1.5 for kind 2 and (1 - 1 / F²) / 2 = 0.375 for kind 3.
    const Motion stretch = [](const Vec3& x) { return Vec3{2 * x[0], x[1], x[2]}; };
    // A quarter turn about z. Kinds 2 and 3 ignore rigid rotation and give zero, while kind 1 does
    // not: the diagonal of the gradient falls from 1 to 0 in x and y, hence -1 twice.
    const Motion turn = [](const Vec3& x) { return Vec3{-x[1], x[0], x[2]}; };
    // Simple shear of 0.3: the xy term is 0.3 / 2 = 0.15 in kinds 2 and 3, and the quadratic term
    // 0.3² / 2 = 0.045 appears in yy with opposite signs.
    const Motion shear = [](const Vec3& x) { return Vec3{x[0] + 0.3 * x[1], x[1], x[2]}; };
    const Motion shearRate = [](const Vec3& x) { return Vec3{0.3 * x[1], 0, 0}; };
    const Motion still = [](const Vec3& x) { return x; };
    const Motion uniform = [](const Vec3&) { return Vec3{4, 5, 6}; };
    const SolidCase cases[] = {
        {"translation kind 1", translate, nullptr, 1, {0, 0, 0, 0, 0, 0}},
        {"translation kind 2", translate, nullptr, 2, {0, 0, 0, 0, 0, 0}},
        {"translation kind 3", translate, nullptr, 3, {0, 0, 0, 0, 0, 0}},
        {"equal velocities", still, uniform, 4, {0, 0, 0, 0, 0, 0}},
        {"stretch kind 1", stretch, nullptr, 1, {1, 0, 0, 0, 0, 0}},
        {"stretch kind 2", stretch, nullptr, 2, {1.5, 0, 0, 0, 0, 0}},
        {"stretch kind 3", stretch, nullptr, 3, {0.375, 0, 0, 0, 0, 0}},
        {"turn kind 1", turn, nullptr, 1, {-1, -1, 0, 0, 0, 0}},
        {"turn kind 2", turn, nullptr, 2, {0, 0, 0, 0, 0, 0}},
        {"turn kind 3", turn, nullptr, 3, {0, 0, 0, 0, 0, 0}},
        {"shear kind 2", shear, nullptr, 2, {0, 0.045, 0, 0.15, 0, 0}},
        {"shear kind 3", shear, nullptr, 3, {0, -0.045, 0, 0.15, 0, 0}},
        {"shear rate", still, shearRate, 4, {0, 0, 0, 0.15, 0, 0}, -0.15},
    };
    for (const SolidCase& c : cases) {
        const Solid s(&UnitCube, c.motion, c.rate);
        const auto out = s.Centre(c.kind);
        ExpectTensor(out.data(), c.want, c.name);
        if (c.kind == 4) {
            EXPECT_NEAR(out[6], c.spin, 1e-6) << c.name;
            EXPECT_NEAR(out[7], 0, 1e-6) << c.name;
            EXPECT_NEAR(out[8], 0, 1e-6) << c.name;
        }
        if (c.kind != 4) {
            // The motions are homogeneous: every corner gives the centre's value.
            for (const auto& corner : kCorner) {
                const float p[3] = {float(corner[0]), float(corner[1]), float(corner[2])};
                ExpectTensor(s.At(c.kind, p).data(), c.want, c.name);
            }
        }
    }
}

TEST(SolidStrain, SingularJacobianGivesTheZeroGradientValues) {
    // All eight nodes share one point, so the Jacobian is zero and no gradient can be formed.
    const Solid flat(
        [](int) {
            return Vec3{1, 2, 3};
        },
        [](const Vec3& x) { return x; },
        [](const Vec3&) {
            return Vec3{1, 1, 1};
        });
    const float corner[3] = {-1, -1, -1};
    // Left unset on purpose of the checks below: the kernels have to write the six components even
    // when they return false.
    float out[9];
    EXPECT_FALSE(PD::SolidStrainAtCentre(flat.rx, flat.ry, flat.rz, flat.cx, flat.cy, flat.cz, flat.vx, flat.vy,
                                         flat.vz, out, 8, 1));
    // At the centre kind 1 answers zeros, whereas at a point it answers a zero deformation
    // gradient minus the identity, which is -1 on the diagonal. The two entry points differ here,
    // and both results are pinned.
    ExpectTensor(out, {0, 0, 0, 0, 0, 0}, "kind 1 at centre");
    EXPECT_FALSE(PD::SolidStrainAtPoint(flat.rx, flat.ry, flat.rz, flat.cx, flat.cy, flat.cz, flat.vx, flat.vy, flat.vz,
                                        out, 8, 1, corner));
    ExpectTensor(out, {-1, -1, -1, 0, 0, 0}, "kind 1 at a point");
    // A zero gradient put into the formulas gives (0 - 1) / 2 = -0.5 for kind 2 and (1 - 0) / 2 =
    // 0.5 for kind 3.
    ExpectTensor(flat.Centre(2).data(), {-0.5, -0.5, -0.5, 0, 0, 0}, "kind 2");
    ExpectTensor(flat.Centre(3).data(), {0.5, 0.5, 0.5, 0, 0, 0}, "kind 3");
    ExpectTensor(flat.Centre(4).data(), {0, 0, 0, 0, 0, 0}, "kind 4");
    const Solid cube(&UnitCube, [](const Vec3& x) { return x; });
    EXPECT_TRUE(PD::SolidStrainAtCentre(cube.rx, cube.ry, cube.rz, cube.cx, cube.cy, cube.cz, cube.vx, cube.vy, cube.vz,
                                        out, 8, 1));
}

// A shell's four nodes: reference, current = motion(reference), velocity = rate(reference).
struct Shell {
    float ref[4][3], cur[4][3], vel[4][3];
    Shell(const Motion& motion, const Motion& rate = nullptr, double side = 1) {
        // Nodes run round the square in the plane z = 0, so a motion's effect on z alone matters
        // only through what it adds out of that plane.
        const double square[4][2] = {{0, 0}, {side, 0}, {side, side}, {0, side}};
        for (int k = 0; k < 4; ++k) {
            const Vec3 r{square[k][0], square[k][1], 0}, c = motion(r), v = rate ? rate(r) : Vec3{0, 0, 0};
            for (int i = 0; i < 3; ++i) ref[k][i] = float(r[i]), cur[k][i] = float(c[i]), vel[k][i] = float(v[i]);
        }
    }
    std::array<float, 6> Strain(int kind) const {
        std::array<float, 6> out{};
        // Kind 2 has its own kernel, which takes the node arrays of both shapes directly.
        if (kind == 2) {
            PD::ShellGreenStrain(ref, cur, out.data());
            return out;
        }
        // ShellStrain wants one array per axis, so the node-by-axis storage is transposed here,
        // and the displacement is formed as current minus reference.
        float c[3][4], u[3][4], v[3][4];
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 3; ++i) c[i][k] = cur[k][i], u[i][k] = cur[k][i] - ref[k][i], v[i][k] = vel[k][i];
        PD::ShellStrain(c[0], c[1], c[2], u[0], u[1], u[2], v[0], v[1], v[2], out.data(), kind);
        return out;
    }
};

TEST(ShellStrain, KnownMotionsOfASquare) {
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    const Motion still = [](const Vec3& x) { return x; };
    const Motion shear = [](const Vec3& x) { return Vec3{x[0] + 0.3 * x[1], x[1], x[2]}; };
    const Motion shearRate = [](const Vec3& x) { return Vec3{0.3 * x[1], 0, 0}; };
    // Stretched x2 along y, then turned 30 degrees about x.
    const Motion tilted = [&](const Vec3& x) { return Vec3{x[0], 2 * x[1] * c30, 2 * x[1] * s30}; };
    // The nodes have z = 0, so this sends the four of them to the origin; used as the rate it also
    // gives zero velocities.
    const Motion flatten = [](const Vec3& x) { return Vec3{0, 0, x[2]}; };
    struct Case {
        const char* name;
        Motion motion;
        Motion rate;
        int kind;
        std::array<double, 6> want;
    } cases[] = {
        {"undeformed Green", still, nullptr, 2, {0, 0, 0, 0, 0, 0}},
        {"undeformed infinitesimal", still, nullptr, 1, {0, 0, 0, 0, 0, 0}},
        {"undeformed Almansi", still, nullptr, 3, {0, 0, 0, 0, 0, 0}},
        {"shear Green", shear, nullptr, 2, {0, 0.045, 0, 0.15, 0, 0}},
        {"shear Almansi", shear, nullptr, 3, {0, -0.045, 0, 0.15, 0, 0}},
        {"shear rate", still, shearRate, 4, {0, 0, 0, 0.15, 0, 0}},
        {"tilted Almansi", tilted, nullptr, 3, {0, 0.28125, 0.09375, 0, 0.375 * c30 * s30, 0}},
        // Measured on the reference plane with the out-of-plane displacement dropped.
        {"tilted infinitesimal", tilted, nullptr, 1, {0, 2 * c30 - 1, 0, 0, 0, 0}},
        {"tilted Green", tilted, nullptr, 2, {0, 1.5, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Shell s(c.motion, c.rate);
        ExpectTensor(s.Strain(c.kind).data(), c.want, c.name);
    }
    // Collapsed to a point: the kinds measured on the current shape give six zeros, never NaN.
    for (int kind : {3, 4}) {
        const auto out = Shell(flatten, flatten).Strain(kind);
        // Exact equality also rejects NaN, which compares unequal to everything.
        for (float v : out) EXPECT_EQ(v, 0.0f) << kind;
    }
}

TEST(ShellStrain, CollapsedReferenceGivesZerosForGreen) {
    Shell s([](const Vec3& x) { return Vec3{x[0] * 2, x[1], 0}; });
    // Only the reference is collapsed, after construction, so the current shape remains a proper 2
    // by 1 rectangle and the zeros must come from the degenerate reference.
    for (auto& node : s.ref) node[0] = node[1] = node[2] = 0;
    float out[6];
    PD::ShellGreenStrain(s.ref, s.cur, out);
    for (float v : out) EXPECT_EQ(v, 0.0f);
}

// Eigenvalues of a symmetric 3x3 by Jacobi rotations, smallest first.
std::array<double, 3> JacobiEigenvalues(const float t[6]) {
    double a[3][3] = {{t[0], t[3], t[5]}, {t[3], t[1], t[4]}, {t[5], t[4], t[2]}};
    for (int sweep = 0; sweep < 60; ++sweep)
        for (int p = 0; p < 3; ++p)
            for (int q = p + 1; q < 3; ++q) {
                // Skips a pair that is already zero, since theta divides by it. A diagonal tensor
                // passes through without a rotation.
                if (std::fabs(a[p][q]) < 1e-300) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                // Takes the smaller root of tt² + 2 theta tt - 1 = 0, which keeps the rotation
                // within 45 degrees. Equal diagonals give theta = 0 and tt = 1: for the block {2,
                // 1; 1, 2} the diagonal becomes 1 and 3.
                const double tt = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(tt * tt + 1), s = tt * c;
                // Columns first, then rows on the updated matrix; together they form the
                // similarity transform that keeps the eigenvalues. Both old entries are saved
                // because the first assignment overwrites one that the second needs.
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
            }
    std::array<double, 3> e = {a[0][0], a[1][1], a[2][2]};
    std::sort(e.begin(), e.end());
    return e;
}

TEST(Eigenvalues, ClosedFormMatchesJacobiReference) {
    const float diag[6] = {1, 2, 3, 0, 0, 0};
    float e[3];
    PD::SymmetricEigenvalues(diag, e);
    EXPECT_NEAR(e[0], 1, 1e-5);
    EXPECT_NEAR(e[1], 2, 1e-5);
    EXPECT_NEAR(e[2], 3, 1e-5);
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> value(-100, 100);
    for (int trial = 0; trial < 500; ++trial) {
        float t[6];
        for (float& v : t) v = value(rng);
        const auto want = JacobiEigenvalues(t);
        PD::SymmetricEigenvalues(t, e);
        // The values are sorted, so the largest magnitude sits at one of the two ends.
        const double scale = std::max({std::fabs(want[0]), std::fabs(want[2]), 1.0});
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(e[i], want[i], 1e-4 * scale) << "trial " << trial << " value " << i;
    }
    // Repeated roots keep about 1e-3 of the scale in single precision.
    const float repeated[6] = {5, 5, -2, 0, 0, 0};
    PD::SymmetricEigenvalues(repeated, e);
    EXPECT_NEAR(e[0], -2, 5e-3);
    EXPECT_NEAR(e[1], 5, 5e-3);
    EXPECT_NEAR(e[2], 5, 5e-3);
}

TEST(Eigenvalues, PrincipalStrainsOfDiagonalTensors) {
    float t[6] = {3, 1, 2, 0, 0, 0};
    double p1, p2, p3;
    float eq;
    // The results come largest first, the reverse of SymmetricEigenvalues.
    PD::PrincipalStrains(t, p1, p2, p3, eq);
    EXPECT_NEAR(p1, 3, 1e-5);
    EXPECT_NEAR(p2, 2, 1e-5);
    EXPECT_NEAR(p3, 1, 1e-5);
    // The mean is 2 and the deviator (1, -1, 0), so J2 = 1 and the equivalent strain is sqrt(4/3 *
    // J2).
    EXPECT_NEAR(eq, std::sqrt(4.0 / 3), 1e-5);
    EXPECT_FLOAT_EQ(t[0], 1);  // the deviator is left in the input
    float h[6] = {2, 2, 2, 0, 0, 0};
    PD::PrincipalStrains(h, p1, p2, p3, eq);
    EXPECT_NEAR(p1, 2, 2e-3);
    EXPECT_NEAR(p2, 2, 2e-3);
    EXPECT_NEAR(p3, 2, 2e-3);
    // The deviator is exactly zero here, so the equivalent strain is exact, while the triple root
    // above gets a looser bound.
    EXPECT_EQ(eq, 0.0f);
    // A general tensor agrees with the reference.
    float g[6] = {0.01f, -0.02f, 0.005f, 0.003f, -0.004f, 0.0015f};
    // Has to run before PrincipalStrains, which overwrites g with its deviator. The reference is
    // sorted upwards, so its indices are reversed in the checks.
    const auto want = JacobiEigenvalues(g);
    PD::PrincipalStrains(g, p1, p2, p3, eq);
    EXPECT_NEAR(p1, want[2], 1e-6);
    EXPECT_NEAR(p2, want[1], 1e-6);
    EXPECT_NEAR(p3, want[0], 1e-6);
}

}  // namespace
