#pragma once
// The principal values of a symmetric tensor (xx, yy, zz, xy, yz, zx) in closed form, from the
// invariants of its deviator. Each caller keeps its own angle constants, its own precision of the
// deviator and its own way below the threshold where the closed form fails, so that every value it
// answered stays the same bit for bit.

#include <cmath>

namespace zqderived {

// The deviator (sx, sy, sz, xy, yz, zx): its second invariant and its determinant, negated.
struct DeviatorInvariants {
    double j2;
    double d;
};

inline DeviatorInvariants InvariantsOf(double sx, double sy, double sz, double xy, double yz, double zx) {
    return {xy * xy + yz * yz + zx * zx - sx * sy - sy * sz - sx * sz,
            sx * yz * yz + sy * zx * zx + sz * xy * xy - sx * sy * sz - 2 * xy * yz * zx};
}

// A strain tensor's deviator (its diagonal less the mean, kept to float as the strain measures
// keep it) into s, and the deviator's invariants; the mean is returned in mean.
inline DeviatorInvariants StrainDeviator(const float t[6], float s[3], double& mean) {
    mean = (double(t[0]) + t[1] + t[2]) / 3.0;
    for (int i = 0; i < 3; ++i) s[i] = static_cast<float>(t[i] - mean);
    return InvariantsOf(s[0], s[1], s[2], t[3], t[4], t[5]);
}

// The equivalent strain of a deviator's second invariant.
inline float EquivalentStrain(double j2) { return static_cast<float>(std::sqrt(4 * std::fabs(j2) / 3)); }

// Largest, middle and smallest roots of a deviator with j2 > 0; `middle` and `smallest` are the
// angles the caller adds for the second and third root.
inline void DeviatorRoots(double j2, double d, double middle, double smallest, double s[3]) {
    double c = -std::sqrt(27 / j2) * d * 0.5 / j2;
    if (std::fabs(c) > 1) c = c > 0 ? 1 : -1;
    const double theta = std::acos(c) / 3;
    const double r = 2 * std::sqrt(j2 / 3);
    s[0] = r * std::cos(theta);
    s[1] = r * std::cos(theta + middle);
    s[2] = r * std::cos(theta + smallest);
}

}  // namespace zqderived
