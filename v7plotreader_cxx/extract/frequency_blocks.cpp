/*
 * Works out where one element class's records lie in a state and how each record is divided,
 * without picking out values. The frequency and fatigue items call it with a parameter copy whose
 * ist they have already checked, then use the result to place their window and read the block. The
 * division follows the state's own output flags and word counts.
 */
#include "v7plotreader_cxx/extract/frequency_support.h"

namespace zqextract {

FreqElements FrequencyElements(const ItemCall& c, ElementKind cls, const V7P_Parameter& p) {
    V7plotReaderImpRaw& r = c.reader;
    const StateRecord s = RawAccess::State(r, p.ist);
    FreqElements e;
    e.ist = p.ist;
    // Words per integration point: flags of 1 and 1 with 2 history words give 6 + 1 + 2 = 9.
    const long long shellGroup =
        6LL * s.shellOutputFlags[0] + s.shellOutputFlags[1] + static_cast<long long>(s.shellHistoryWords);
    switch (cls) {
    case kinds::Solid:
        e.elements = s.numSolids;
        e.width = s.solidWords;
        e.offset = s.solidOffset;
        e.solid.width = e.width;
        e.solid.points = RawAccess::SolidPoints(r);
        e.solid.stress = RawAccess::SolidStressFlag(r);
        e.solid.plastic = RawAccess::SolidPlasticStrainFlag(r);
        e.solid.history = s.solidHistoryWords;
        e.solid.t2 = RawAccess::SolidPlasticStrainWords(r);
        e.solid.t3 = RawAccess::SolidThermalStrainWords(r);
        e.group = e.solid.Group();
        e.caller = "ReadStateSolidStressData";
        e.array = "frequency domain state solid data";
        break;
    case kinds::Tshell:
        e.elements = s.numTshells;
        e.width = s.tshellWords;
        e.offset = s.tshellOffset;
        e.group = shellGroup;
        // Thick shells have three groups before the strains, whatever control word 36 says.
        e.strainFirst = 3 * shellGroup;
        e.caller = "ReadStateTShellStressData";
        e.array = "frequency domain state tshell data";
        break;
    case kinds::Beam:
        e.elements = s.numBeams;
        e.width = s.beamWords;
        e.offset = s.beamOffset;
        e.caller = "ReadStateBeamStressData";
        e.array = "frequency domain state beam data";
        break;
    case kinds::Shell: {
        e.elements = s.numShells;
        e.width = s.shellWords;
        e.offset = s.shellOffset;
        e.group = shellGroup;
        // With 3 points, a group of 7 and both flags 1, the strains start at word 21 + 8 + 3 = 32.
        e.strainFirst =
            ShellIntegrationPoints(r) * shellGroup + 8LL * s.shellOutputFlags[2] + 3LL * s.shellOutputFlags[3];
        e.caller = "ReadStateShellStressData";
        e.array = "frequency domain state shell data";
        e.skip = RigidShellSkips(ItemCall{r, c.type, c.buffer, p, c.request}, p.ist);
        break;
    }
    default: break;  // no other class is stored in these families
    }
    // Callers test for exactly zero elements.
    if (e.elements < 0) e.elements = 0;
    e.half = IsComplexV7ssd(r) ? e.width / 2 : e.width;
    return e;
}

}  // namespace zqextract
