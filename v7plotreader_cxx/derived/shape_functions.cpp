// Element kernels behind the strain measures and the principal values: hexahedron shape
// functions, solid and shell strains from nodal motion, principal values of a symmetric tensor.

#include <algorithm>
#include <array>
#include <cmath>

#include "v7plotreader_cxx/derived/deviator_roots.h"
#include "v7plotreader_cxx/derived/processed_data.h"

namespace {

// Corner signs in node order: nodes 0-3 go round the face t = -1, nodes 4-7 round t = +1 above
// them, so node 6 lies at (1, 1, 1). Connectivity in another order would give a wrong Jacobian.
const double kCornerR[8] = {-1, 1, 1, -1, -1, 1, 1, -1};
const double kCornerS[8] = {-1, -1, 1, 1, -1, -1, 1, 1};
const double kCornerT[8] = {-1, -1, -1, -1, 1, 1, 1, 1};

// Natural derivatives of the 8 shape functions: d[0] by r, d[1] by s, d[2] by t.
using Derivatives = std::array<std::array<double, 8>, 3>;

// Built once, on the first call, since the centre is the same for every element; each entry is the
// corner sign times 0.125.
const Derivatives& CentreDerivatives() {
    static const Derivatives table = [] {
        Derivatives d{};
        double n[8];
        V7plotReaderProcessedData::HexShapeFunctions(0, 0, 0, n, d[0].data(), d[1].data(), d[2].data());
        return d;
    }();
    return table;
}

// Borrowed coordinate arrays, one value per node. Nothing is read until At is called, so
// SolidStrain touches the velocities for kind 4 alone.
struct Field {
    const float* x;
    const float* y;
    const float* z;
    float At(int comp, int k) const { return comp == 0 ? x[k] : comp == 1 ? y[k] : z[k]; }
};

// The six tensor entries xx, yy, zz, xy, yz, zx of a symmetric 3x3 given by entry(row, column).
template <class Entry>
void WriteTensor(float out[6], Entry entry) {
    static const int kPairs[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {1, 2}, {0, 2}};
    for (int i = 0; i < 6; ++i) out[i] = entry(kPairs[i][0], kPairs[i][1]);
}

// Kinds 2 and 3: sign * 1/2 (G^T G - I).
void GramStrain(const double g[3][3], double sign, float* out) {
    // Stretching x to twice its length gives G = 2 and 0.5 * (4 - 1) = 1.5 for kind 2; kind 3 gets
    // the inverse gradient 0.5 and gives -0.5 * (0.25 - 1) = 0.375.
    WriteTensor(out, [&](int a, int b) {
        const double dot = g[0][a] * g[0][b] + g[1][a] * g[1][b] + g[2][a] * g[2][b];
        return static_cast<float>(sign * 0.5 * (dot - (a == b ? 1 : 0)));
    });
}

template <class T>
void SymmetricPart(const T g[3][3], double diagonalShift, float* out) {
    // The shift is 1 for a gradient of positions, which holds the identity, and 0 for one of
    // displacements or velocities. Shear entries are tensor components, half the sum of the two
    // cross terms.
    WriteTensor(out, [&](int a, int b) {
        return static_cast<float>(a == b ? g[a][a] - diagonalShift : 0.5 * (g[a][b] + g[b][a]));
    });
}

// Maps the natural derivatives to global ones through the Jacobian of the base shape, forms the
// gradient of the nodal field that `kind` needs, and reduces it to a strain. The output is written
// even when the answer is false.
bool SolidStrain(const Derivatives& d, const Field& ref, const Field& cur, const Field& vel, float* out, int nodes,
                 int kind, bool atCentre) {
    // The derivative tables have 8 columns, so a larger count would run past them.
    nodes = std::min(std::max(nodes, 0), 8);
    // Infinitesimal and Green strain differentiate over the initial shape, Almansi strain and the
    // rate over the current one.
    const Field& base = kind <= 2 ? ref : cur;
    double jac[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < nodes; ++k) jac[i][j] += d[i][k] * base.At(j, k);
    const double det = jac[0][0] * (jac[1][1] * jac[2][2] - jac[1][2] * jac[2][1]) -
                       jac[0][1] * (jac[1][0] * jac[2][2] - jac[1][2] * jac[2][0]) +
                       jac[0][2] * (jac[1][0] * jac[2][1] - jac[1][1] * jac[2][0]);
    // The limit is absolute and ignores the sign, so an inverted element still counts as regular;
    // a NaN determinant does not. Otherwise dx stays zero, and so does the gradient: Green strain
    // then reads -0.5 on its diagonal, which only the returned false tells from a real strain.
    const bool regular = std::fabs(det) >= 1e-20;
    double dx[8][3] = {};  // derivatives by the global axes
    if (regular) {
        double inv[3][3];
        inv[0][0] = (jac[1][1] * jac[2][2] - jac[1][2] * jac[2][1]) / det;
        inv[0][1] = (jac[0][2] * jac[2][1] - jac[0][1] * jac[2][2]) / det;
        inv[0][2] = (jac[0][1] * jac[1][2] - jac[0][2] * jac[1][1]) / det;
        inv[1][0] = (jac[1][2] * jac[2][0] - jac[1][0] * jac[2][2]) / det;
        inv[1][1] = (jac[0][0] * jac[2][2] - jac[0][2] * jac[2][0]) / det;
        inv[1][2] = (jac[0][2] * jac[1][0] - jac[0][0] * jac[1][2]) / det;
        inv[2][0] = (jac[1][0] * jac[2][1] - jac[1][1] * jac[2][0]) / det;
        inv[2][1] = (jac[0][1] * jac[2][0] - jac[0][0] * jac[2][1]) / det;
        inv[2][2] = (jac[0][0] * jac[1][1] - jac[0][1] * jac[1][0]) / det;
        for (int k = 0; k < nodes; ++k)
            for (int j = 0; j < 3; ++j) dx[k][j] = inv[j][0] * d[0][k] + inv[j][1] * d[1][k] + inv[j][2] * d[2][k];
    }
    double g[3][3] = {};
    // Adds to g, which starts at zero, so it may run only once per call: g[a][b] is the derivative
    // of component a along global axis b.
    auto gradient = [&](auto value) {
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                for (int k = 0; k < nodes; ++k) g[a][b] += value(a, k) * dx[k][b];
    };
    switch (kind) {
    case 1:
        // At the centre the displacement is differentiated; elsewhere the position is, with the
        // identity taken off afterwards. Both agree on a regular element, but with a zero gradient
        // the first gives 0 on the diagonal and the second -1.
        if (atCentre) {
            gradient([&](int a, int k) { return double(cur.At(a, k)) - double(ref.At(a, k)); });
            SymmetricPart(g, 0.0, out);
        } else {
            gradient([&](int a, int k) { return double(cur.At(a, k)); });
            SymmetricPart(g, 1.0, out);
        }
        break;
    case 2:
        gradient([&](int a, int k) { return double(cur.At(a, k)); });
        GramStrain(g, 1.0, out);
        break;
    case 3:
        // Initial positions differentiated over the current shape give the inverse deformation
        // gradient, hence the sign of -1 in GramStrain.
        gradient([&](int a, int k) { return double(ref.At(a, k)); });
        GramStrain(g, -1.0, out);
        break;
    case 4:
        gradient([&](int a, int k) { return double(vel.At(a, k)); });
        SymmetricPart(g, 0.0, out);
        // Spin, the antisymmetric half of the velocity gradient, needs room for 9 floats; the
        // other kinds write 6. A rigid turn at rate w about z has g[1][0] = w and g[0][1] = -w, so
        // out[6] = w while the strain rate stays zero.
        out[6] = static_cast<float>(0.5 * (g[1][0] - g[0][1]));
        out[7] = static_cast<float>(0.5 * (g[2][1] - g[1][2]));
        out[8] = static_cast<float>(0.5 * (g[0][2] - g[2][0]));
        break;
    default: std::fill(out, out + 6, 0.0f); break;
    }
    return regular;
}

// Computed into locals first, so `out` may be the same array as `a` or `b`.
void Cross(const float a[3], const float b[3], float out[3]) {
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Scales v to unit length and answers its length; the zero vector stays zero.
float Normalise(float v[3]) {
    const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // Written as a negation so that NaN also ends up as the zero vector. Components so small that
    // their squares underflow in float count as zero too.
    if (!(squared > 0.0f)) {
        v[0] = v[1] = v[2] = 0.0f;
        return 0.0f;
    }
    const float length = std::sqrt(squared);
    for (int i = 0; i < 3; ++i) v[i] /= length;
    return length;
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// Each function is a product of three linear factors, 1 at its own corner and 0 at the other
// seven; a derivative replaces one factor by its corner sign. At the centre all eight values are
// 0.125.
void V7plotReaderProcessedData::HexShapeFunctions(double r, double s, double t, double n[8], double dndr[8],
                                                  double dnds[8], double dndt[8]) {
    for (int k = 0; k < 8; ++k) {
        const double fr = 1 + kCornerR[k] * r, fs = 1 + kCornerS[k] * s, ft = 1 + kCornerT[k] * t;
        n[k] = 0.125 * fr * fs * ft;
        dndr[k] = 0.125 * kCornerR[k] * fs * ft;
        dnds[k] = 0.125 * kCornerS[k] * fr * ft;
        dndt[k] = 0.125 * kCornerT[k] * fr * fs;
    }
}

bool V7plotReaderProcessedData::SolidStrainAtPoint(const float* rx, const float* ry, const float* rz, const float* cx,
                                                   const float* cy, const float* cz, const float* vx, const float* vy,
                                                   const float* vz, float* out, int nodes, int kind,
                                                   const float point[3]) {
    // The derivatives depend on the point, given in natural coordinates, so they are computed anew
    // for each call; the shape values in n are not needed for a strain.
    Derivatives d{};
    double n[8];
    HexShapeFunctions(point[0], point[1], point[2], n, d[0].data(), d[1].data(), d[2].data());
    return SolidStrain(d, Field{rx, ry, rz}, Field{cx, cy, cz}, Field{vx, vy, vz}, out, nodes, kind, false);
}

bool V7plotReaderProcessedData::SolidStrainAtCentre(const float* rx, const float* ry, const float* rz, const float* cx,
                                                    const float* cy, const float* cz, const float* vx, const float* vy,
                                                    const float* vz, float* out, int nodes, int kind) {
    return SolidStrain(CentreDerivatives(), Field{rx, ry, rz}, Field{cx, cy, cz}, Field{vx, vy, vz}, out, nodes, kind,
                       true);
}

void V7plotReaderProcessedData::ShellFrameJacobian(const float p[4][3], float e1[3], float e2[3], float e3[3],
                                                   double jac[2][2]) {
    float d24[3], d31[3], d21[3];
    for (int i = 0; i < 3; ++i) {
        d24[i] = p[1][i] - p[3][i];
        d31[i] = p[2][i] - p[0][i];
        d21[i] = p[1][i] - p[0][i];
    }
    // The normal comes from the two diagonals, so a warped quad has one too. e1 is side 0-1 laid
    // into that plane, and e2 completes a right-handed frame. Collapsed diagonals make all three
    // axes zero, and the Jacobian with them.
    Cross(d24, d31, e3);
    Normalise(e3);
    Cross(e3, d21, e2);
    Normalise(e2);
    Cross(e2, e3, e1);
    Normalise(e1);
    float a[4], b[4];
    for (int k = 0; k < 4; ++k) {
        a[k] = Dot(e1, p[k]);
        b[k] = Dot(e2, p[k]);
    }
    // Derivatives at the element centre, row 0 along r and row 1 along s, in the e1, e2 axes. A
    // unit square gives 0.5 on the diagonal and 0 elsewhere.
    jac[0][0] = 0.25 * (a[1] - a[0] + a[2] - a[3]);
    jac[0][1] = 0.25 * (b[1] - b[0] + b[2] - b[3]);
    jac[1][0] = 0.25 * (a[2] + a[3] - a[0] - a[1]);
    jac[1][1] = 0.25 * (b[2] + b[3] - b[0] - b[1]);
}

void V7plotReaderProcessedData::ShellGreenStrain(const float reference[4][3], const float current[4][3], float out[6]) {
    float e1[3], e2[3], e3[3], f1[3], f2[3], f3[3];
    double j0[2][2], j1[2][2];
    // Each shape is measured in a frame of its own, so a rigid rotation between the two leaves no
    // strain.
    ShellFrameJacobian(reference, e1, e2, e3, j0);
    ShellFrameJacobian(current, f1, f2, f3, j1);
    std::fill(out, out + 6, 0.0f);
    const double det = j0[0][0] * j0[1][1] - j0[0][1] * j0[1][0];
    // A collapsed reference cannot be inverted; the zeros filled in above are the answer.
    if (det == 0.0) return;
    const double inv[2][2] = {{j0[1][1] / det, -j0[0][1] / det}, {-j0[1][0] / det, j0[0][0] / det}};
    float f[2][2];  // F = (J0^-1 J1)^T
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) f[j][i] = static_cast<float>(inv[i][0] * j1[0][j] + inv[i][1] * j1[1][j]);
    float e[2][2];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            const double ftf = double(f[0][a]) * f[0][b] + double(f[1][a]) * f[1][b];
            e[a][b] = static_cast<float>(0.5 * (ftf - (a == b ? 1.0 : 0.0)));
        }
    const float* q[2] = {e1, e2};
    // Turns the in-plane strain from the reference axes e1, e2 to global axes; strain through the
    // thickness is not part of it.
    auto global = [&](int x, int y) {
        float sum = 0.0f;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b) sum += q[a][x] * e[a][b] * q[b][y];
        return sum;
    };
    WriteTensor(out, global);
}

// Measures at the element centre in the tangent plane, for kinds 1, 3 and 4; any other kind
// answers zeros. Positions come in as current ones. The input arrays serve as work space, so a
// caller that needs them again must pass copies.
void V7plotReaderProcessedData::ShellStrain(float* cx, float* cy, float* cz, float* ux, float* uy, float* uz, float* vx,
                                            float* vy, float* vz, float out[6], int kind) {
    float* pos[3] = {cx, cy, cz};
    float* disp[3] = {ux, uy, uz};
    float* vel[3] = {vx, vy, vz};
    std::fill(out, out + 6, 0.0f);
    // Takes the positions back to the initial shape, over which the infinitesimal strain is
    // differentiated.
    if (kind == 1)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k) pos[c][k] -= disp[c][k];
    float a[3], b[3], n[3];
    for (int c = 0; c < 3; ++c) {
        const float* p = pos[c];
        a[c] = 0.25f * (p[1] - p[0] + p[2] - p[3]);
        b[c] = 0.25f * (p[3] - p[0] + p[2] - p[1]);
    }
    Cross(a, b, n);
    const float length = std::sqrt(Dot(n, n));
    // A collapsed element has no plane to measure in.
    if (!(length > 0.0f)) return;
    // Capped so that the reciprocal of a tiny length cannot overflow; n then stays shorter than a
    // unit vector.
    const float scale = length < 1e-20f ? 1e20f : 1.0f / length;
    for (float& x : n) x *= scale;
    float bn[3], na[3];
    Cross(b, n, bn);
    Cross(n, a, na);
    // Scales the two in-plane vectors into shape derivatives at the centre. For a unit square a =
    // (0.5, 0, 0), b = (0, 0.5, 0) and sigma = 1, so d1 = (-0.5, -0.5, 0) and d2 = (0.5, -0.5, 0).
    const float sigma = 0.25f / Dot(a, bn);
    float d1[3], d2[3];
    for (int c = 0; c < 3; ++c) {
        const float g1 = sigma * bn[c], g2 = sigma * na[c];
        d1[c] = -(g1 + g2);
        d2[c] = g1 - g2;
    }
    float g[3][3];
    auto gradient = [&](float* const* f) {
        // At the centre nodes 2 and 3 have the opposite derivatives of nodes 0 and 1, so two
        // differences across the diagonals replace the sum over four nodes.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) g[i][j] = d1[j] * (f[i][0] - f[i][2]) + d2[j] * (f[i][1] - f[i][3]);
    };
    // Removes each node's motion along the normal, so that out-of-plane movement does not show up
    // as strain.
    auto dropNormal = [&](float* const* f) {
        for (int k = 0; k < 4; ++k) {
            const float along = n[0] * f[0][k] + n[1] * f[1][k] + n[2] * f[2][k];
            for (int c = 0; c < 3; ++c) f[c][k] -= n[c] * along;
        }
    };
    if (kind == 1 || kind == 4) {
        float* const* field = kind == 1 ? disp : vel;
        dropNormal(field);
        gradient(field);
        SymmetricPart(g, 0.0, out);
        return;
    }
    if (kind != 3) return;
    // Almansi in the tangent plane: 1/2 (P - H^T H) with P = I - n n, so that the initial state
    // measures zero.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k) disp[c][k] = pos[c][k] - disp[c][k];
    gradient(disp);
    auto entry = [&](int x, int y) {
        // With n along z and no motion, H^T H is diag(1, 1, 0); the full identity in place of P
        // would leave 0.5 in zz.
        const float plane = (x == y ? 1.0f : 0.0f) - n[x] * n[y];
        const float hh = g[0][x] * g[0][y] + g[1][x] * g[1][y] + g[2][x] * g[2][y];
        return 0.5f * (plane - hh);
    };
    WriteTensor(out, entry);
}

// Closed-form roots of the characteristic cubic, shifted by the mean l and written to `out` in
// ascending order. For diag(3, 2, 1): l = 2, p = -1/3, q = 0, beta = gamma = 0.5, which gives 1,
// 2, 3.
void V7plotReaderProcessedData::SymmetricEigenvalues(const float tensor[6], float out[3]) {
    const float xx = tensor[0], yy = tensor[1], zz = tensor[2], xy = tensor[3], yz = tensor[4], zx = tensor[5];
    const float third = 0.33333334f;
    const float l = (xx + yy + zz) * third;
    const float i2 = xx * yy + yy * zz + xx * zz - xy * xy - yz * yz - zx * zx;
    const float det = xx * yy * zz + 2 * xy * yz * zx - xx * yz * yz - yy * zx * zx - zz * xy * xy;
    // Never positive in exact arithmetic; the clamp keeps rounding from putting a negative number
    // under the root of omega, as the one on delta does for tau.
    const float p = std::min(i2 * third - l * l, 0.0f);
    const float q = -l * l * l - 0.5f * (det - l * i2);
    const double delta = -double(p) * p * p - double(q) * q;
    const float tau = static_cast<float>(std::sqrt(std::max(delta, 0.0)));
    const float omega = std::sqrt(-p);
    float phi;
    // Catches q = 0 before the divisions below, including three equal values, where tau is 0 as
    // well; the angle is then pi/6.
    if (std::fabs(q) <= 1e-6f * tau)
        phi = 0.5235988f;
    else if (q < 0)
        phi = std::atan(-tau / q) * third;
    else
        phi = (3.14159265f - std::atan(tau / q)) * third;
    const float beta = omega * std::cos(phi);
    const float gamma = 1.7320508f * omega * std::sin(phi);
    out[0] = l - beta - gamma;
    out[1] = l + gamma - beta;
    // The two candidates meet when the upper two values coincide, and the maximum keeps rounding
    // from swapping their order.
    out[2] = l + std::max(gamma - beta, 2 * beta);
}

void V7plotReaderProcessedData::PrincipalStrains(float tensor[6], double& p1, double& p2, double& p3,
                                                 float& equivalent) {
    float copy[6];
    // The call below overwrites the diagonal of `tensor`, while the fallback needs the full
    // values.
    std::copy(tensor, tensor + 6, copy);
    double m = 0;
    const zqderived::DeviatorInvariants inv = zqderived::StrainDeviator(copy, tensor, m);
    const double j2 = inv.j2;
    equivalent = zqderived::EquivalentStrain(j2);
    // With next to no deviator the values come from the untouched copy, their ascending order
    // reversed so that p1 is the largest. The equivalent strain is already set for both ways out.
    if (j2 < 1e-25) {
        float e[3];
        SymmetricEigenvalues(copy, e);
        p1 = e[2];
        p2 = e[1];
        p3 = e[0];
        return;
    }
    double s[3];
    zqderived::DeviatorRoots(j2, inv.d, 4.188790205, 2.094395102, s);
    // The roots belong to the deviator, so the mean is added back.
    p1 = s[0] + m;
    p2 = s[1] + m;
    p3 = s[2] + m;
}
