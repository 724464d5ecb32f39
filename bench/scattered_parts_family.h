#pragma once
// A family of every element class whose parts take each shape a host meets: per class four parts,
// the first half of the class in one run, the rest shared by two parts that take turns every five
// elements (thousands of runs each, interleaved), and the last element alone. 300,000 nodes,
// 30,000 solids, 15,000 thick shells, 30,000 beams and 90,000 shells (a hundredth in smoke runs).
// Each class lies on nodes of its own; the shells make an open cylinder, so that their strains take their
// usual way.

#include <algorithm>
#include <cmath>
#include <string>

#include "bench_common.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"

struct ScatteredPartsFamily {
    static int Scale() { return Smoke() ? 100 : 1; }
    // The shapes, as the 0-based offset of the part within its class's four.
    enum Shape { kOneRun = 0, kScattered = 1, kOneElement = 3 };
    static constexpr int kRunLength = 5;

    zqtest::TempDir dir{"bench_scattered_parts"};
    std::string plot = dir.file("scattered.v7p");
    int solids, tshells, beams, shells;
    int columns;  // nodes around a ring of the shells' cylinder
    int solidNodes = 4 * solids + 4, tshellNodes = 4 * tshells + 4, beamNodes = beams + 1,
        shellNodes = shells + columns;
    int nodes = solidNodes + tshellNodes + beamNodes + shellNodes;
    int ist = 1;

    // The 1-based part of element e of a class of n elements whose parts start after `before`.
    static int PartOf(int e, int n, int before) {
        if (e == n - 1) return before + 4;
        if (e < n / 2) return before + 1;
        return before + 2 + ((e - n / 2) / kRunLength) % 2;
    }
    // The 0-based part index of a shape of class `cls` (0 solid, 1 thick shell, 2 beam, 3 shell).
    static int PartIndex(int cls, Shape shape) { return 4 * cls + shape; }
    // Nodes around a ring of the shells' cylinder for `shells` shells: at most `most` and a divisor
    // of the shells, so that the last row of rings is whole (its shells name no node past the mesh).
    static int RingColumns(int shells, int most) {
        for (int c = std::min(most, shells); c > 1; --c)
            if (shells % c == 0) return c;
        return 1;
    }
    // The runs of the scattered part of a class of n elements.
    static int ScatteredRuns(int n) { return (n - n / 2 + 2 * kRunLength - 1) / (2 * kRunLength); }

    ScatteredPartsFamily()
        : ScatteredPartsFamily(30000 / Scale(), 15000 / Scale(), 30000 / Scale(), 90000 / Scale(),
                               Smoke() ? 30 : 300) {}

    // Elements of each class, and nodes around a ring of the shells' cylinder.
    ScatteredPartsFamily(int solidCount, int tshellCount, int beamCount, int shellCount, int ringColumns)
        : solids(solidCount), tshells(tshellCount), beams(beamCount), shells(shellCount), columns(ringColumns) {
        zqtest::PlotFamilySpec spec;
        zqtest::MeshModel& m = spec.mesh;
        m.numNodes = nodes;
        m.numSolids = solids;
        m.numTshells = tshells;
        m.numBeams = beams;
        m.numShells = shells;
        m.numSolidMats = m.numTshellMats = m.numBeamMats = m.numShellMats = 4;
        m.numStates = 2;
        zqtest::FitRecordWords(m, true);
        m.userNumbers = zqtest::SequentialUserIds(m);
        const int S = solids, T = tshells, B = beams, H = shells, C = columns;
        const int t0 = solidNodes, b0 = t0 + tshellNodes, h0 = b0 + beamNodes;
        m.elements.connectivityWord = [=](int cls, int e, int k) -> int32_t {
            switch (cls) {
            case 0:  // a chain of bricks, each sharing a face of four nodes with the next
                return k == 8 ? PartOf(e, S, 0) : 4 * e + k + 1;
            case 1:
                return k == 8 ? PartOf(e, T, 4) : t0 + 4 * e + k + 1;
            case 2:
                if (k == 5) return PartOf(e, B, 8);
                return k < 2 ? b0 + e + k + 1 : (k == 2 ? b0 + e + 1 : 0);
            default: {
                if (k == 4) return PartOf(e, H, 12);
                // Rows of rings, the last row closed by a ring of its own (not by the first): a
                // part's nodes lie close to its elements.
                const int row = e / C, col = e % C;
                const int r = k >= 2 ? row + 1 : row;
                const int c = k == 1 || k == 2 ? (col + 1) % C : col;
                return h0 + r * C + c + 1;
            }
            }
        };
        m.initialCoord = [=](int node, int comp) -> float {
            if (node < h0) return static_cast<float>((node * 7 + comp * 3) % 101);
            const int at = node - h0;
            const double angle = 2 * M_PI * (at % C) / C;
            if (comp == 0) return static_cast<float>(100 * std::cos(angle));
            if (comp == 1) return static_cast<float>(100 * std::sin(angle));
            return static_cast<float>(at / C);
        };
        zqtest::WritePlotFamily(spec, plot);
    }
};
