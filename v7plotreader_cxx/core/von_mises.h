#pragma once
// The von Mises value of a stress or strain tensor (xx, yy, zz, xy, yz, zx), for every reader and
// writer that needs one. The deviator is taken in the tensor's own precision, the second invariant
// in `Invariant` (the frequency results take it in double); the order of operations is fixed, so
// that a reduced archive and a vector form of it (derived/tensor_measures.cpp) give the same
// value bit for bit.

#include <cmath>

namespace zqreader {

template <class T, class Invariant = T>
T VonMises(const T* x) {
    const T p = -(x[0] + x[1] + x[2]) / T(3);
    const T sx = x[0] + p, sy = x[1] + p, sz = x[2] + p;
    const Invariant j = Invariant(x[3]) * x[3] + Invariant(x[4]) * x[4] + Invariant(x[5]) * x[5] - Invariant(sx) * sy -
                        Invariant(sy) * sz - Invariant(sx) * sz;
    return static_cast<T>(std::sqrt(Invariant(3) * std::fabs(j)));
}

}  // namespace zqreader
