#pragma once
// The family the HDF5 benchmarks export and read: nodes, solids and shells only, 10 states (a
// hundredth of the size and 2 states in smoke runs).

#include "bench_common.h"
#include "fixtures/plot_family_builder.h"

inline zqtest::PlotFamilySpec SolidShellFamily(int nodes, int elementsPerClass) {
    zqtest::PlotFamilySpec spec;
    const int scale = Smoke() ? 1 : 100;
    spec.mesh.numNodes = nodes * scale;
    spec.mesh.numSolids = elementsPerClass * scale;
    spec.mesh.numShells = elementsPerClass * scale;
    spec.mesh.numBeams = 0;
    spec.mesh.numTshells = 0;
    spec.mesh.numStates = Smoke() ? 2 : 10;
    return spec;
}
