// The million-shell model both the part-cost bench and the kept-memory program ask: a ring of
// `columns` nodes around, `rows` rings, each shell joining two neighbouring rings and the last row
// closing onto the first, so that the shells are of a sound shape and the strains take their usual
// way. Part p holds rows [p * rows / parts, (p + 1) * rows / parts).
#pragma once

#include <cmath>
#include <cstdint>

#include "fixtures/plot_family_builder.h"

namespace zqbench {

inline void ShellCylinder(zqtest::MeshModel& m, int columns, int rows, int parts) {
    m.numNodes = columns * rows;
    m.numShells = columns * rows;
    m.numShellMats = parts;
    m.numSolids = m.numSolidMats = m.numTshells = m.numTshellMats = m.numBeams = m.numBeamMats = 0;
    const int C = columns, R = rows, rowsPerPart = rows / parts;
    m.elements.connectivityWord = [C, R, rowsPerPart](int cls, int e, int k) -> int32_t {
        const int row = e / C, col = e % C;
        if (cls != 3) return 1;
        if (k == 4) return row / rowsPerPart + 1;
        const int r = k >= 2 ? (row + 1) % R : row;
        const int c = k == 1 || k == 2 ? (col + 1) % C : col;
        return r * C + c + 1;
    };
    m.initialCoord = [C](int node, int comp) -> float {
        const double angle = 2 * M_PI * (node % C) / C;
        if (comp == 0) return static_cast<float>(100 * std::cos(angle));
        if (comp == 1) return static_cast<float>(100 * std::sin(angle));
        return static_cast<float>(node / C);
    };
}

}  // namespace zqbench
