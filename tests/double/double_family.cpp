/*
 * Describes the model families that the double-precision tests read and writes them to disk in a
 * chosen word size and byte layout. The particle description starts from the base one and adds DES
 * groups and a CPM section. Writing takes a description by value, sets its format fields, has the
 * builder make the family members and stores each under the base path plus its suffix. Exchanged
 * halves are not passed to the builder: the finished bytes are swapped just before they are
 * stored.
 */
#include "double_family.h"

#include <algorithm>
#include <cstring>

#include <zqreader/exceptions.h>

namespace zqdouble {

const std::vector<WideLayout>& WideLayouts() {
    // Tests pick rows by index, such as 0, 1, 3 and 5, so a new layout belongs at the end. The
    // static vector keeps the addresses of its rows valid for callers that pass them to
    // WriteFamily.
    static const std::vector<WideLayout> layouts = {
        {"ieee-le", false, false, false, false},       {"ieee-be", true, false, false, false},
        {"ieee-le-halves", false, true, false, false}, {"ieee-be-halves", true, true, false, false},
        {"cray-le", false, false, true, false},        {"cray-be", true, false, true, false},
        {"ints-as-floats", false, false, false, true},
    };
    return layouts;
}

zqtest::PlotFamilySpec BaseModel() {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = 3;
    spec.mesh.temperatureCode = 1;
    spec.mesh.accelerationFlag = 1;
    spec.mesh.deletion = 2;
    // A 10-word user-number header: nodes, solids, beams, shells, thick shells, then parts.
    {
        const zqtest::MeshModel& m = spec.mesh;
        const int ids = m.numNodes + m.numSolids + m.numBeams + m.numShells + m.numTshells;
        // The first five words are the one-based starts of the classes in the number list, running
        // sums of the counts; the last five are the counts themselves.
        spec.mesh.userNumbers = {1,
                                 1 + m.numNodes,
                                 1 + m.numNodes + m.numSolids,
                                 1 + m.numNodes + m.numSolids + m.numBeams,
                                 1 + m.numNodes + m.numSolids + m.numBeams + m.numShells,
                                 m.numNodes,
                                 m.numSolids,
                                 m.numBeams,
                                 m.numShells,
                                 m.numTshells};
        // Steps of 7 (1000, 1007, 1014 and so on) keep a user number from being mistaken for a
        // position.
        for (int i = 0; i < ids; ++i) spec.mesh.userNumbers.push_back(1000 + 7 * i);
    }
    spec.trailer.present = true;
    spec.trailer.partTitles = {{1, "FIRST PART"}, {2, "SECOND PART"}, {3, "THIRD"}};
    return spec;
}

// Two DES groups and a CPM section of two airbags (A = 2, B = 4, C = 3, D = 5).
zqtest::PlotFamilySpec ParticleModel() {
    constexpr int kA = 2, kB = 4, kC = 3, kD = 5, kAirbags = 2;
    zqtest::PlotFamilySpec spec = zqdouble::BaseModel();
    zqtest::ParticleSectionsModel& pm = spec.mesh.desCpm;
    pm.desKind = 1;
    // Group 0: 2 parts and 3 elements in the geometry and in a state; 2 part variables of one
    // word each, element records of 2 words; state records of 2 (part) and 3 (element) words.
    pm.desHeaders = {{2, 3, 2, 3, 2, 2, 2, 3}, {1, 1, 1, 2, 1, 1, 1, 2}};
    pm.desCodes = {{11, 12, 21, 22, 31, 32, 41, 42, 51}, {13, 23, 33, 43, 53}};
    // Two parts with 2 words each and three elements with 2 words each make 10 words, 7001 to
    // 7010.
    for (int i = 0; i < 2 * 2 + 3 * 2; ++i) pm.desGeometry.push_back(7001 + i);  // group 0
    for (int i = 0; i < 1 + 1; ++i) pm.desGeometry.push_back(7101 + i);          // group 1
    pm.cpmKind = 3;
    pm.cpmAirbags = kAirbags;
    pm.cpmHead = {kA, kB, kC, kD};
    pm.cpmGeomIds = {1, 2};
    pm.cpmParticleIds = {3, 4, 5, 6};
    pm.cpmAirbagIds = {7, 8, 9, 10, 11};
    for (int i = 0; i < kA * kAirbags; ++i) pm.cpmAssociation.push_back(-500 - i);
    return spec;
}

std::string WriteFamily(const zqtest::TempDir& dir, const std::string& name, zqtest::PlotFamilySpec spec, int wordBytes,
                        const WideLayout* layout) {
    spec.format.wordBytes = wordBytes;
    if (layout) {
        spec.format.bigEndian = layout->bigEndian;
        spec.format.cray = layout->cray;
        spec.format.intsAsFloats = layout->intsAsFloats;
    }
    const std::string base = dir.file(name);
    for (zqtest::PlotMember& m : zqtest::BuildPlotFamily(spec)) {
        // Bytes 0 to 3 trade places with 4 to 7, then 8 to 11 with 12 to 15. The bound i + 8
        // leaves a rest shorter than 8 bytes as it is.
        if (layout && layout->halvesExchanged)
            for (std::size_t i = 0; i + 8 <= m.bytes.size(); i += 8)
                std::swap_ranges(m.bytes.begin() + static_cast<long>(i), m.bytes.begin() + static_cast<long>(i + 4),
                                 m.bytes.begin() + static_cast<long>(i + 4));
        zqtest::WriteBytes(base + m.suffix, m.bytes);
    }
    return base;
}

}  // namespace zqdouble
