// Writes the seed corpus of fuzz_history: frequency-domain (real and complex), fatigue and
// time-history families in 4- and 8-byte words, sound and damaged (range counts, record widths
// and point counts that lie about the states).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures/frequency_family.h"
#include "fixtures/plot_family_builder.h"

namespace {

zqtest::PlotFamilySpec History() {
    zqtest::PlotFamilySpec p;
    zqtest::MeshModel& m = p.mesh;
    m.numSolids = 4;
    m.solidWords = 13;
    m.numShells = 3;
    m.shellIpt = 2;
    m.shellWords = 37;
    m.beamWords = 16;
    m.nodeRanges = {{1, 2}, {4, 4}};
    m.solidRanges = {{2, 3}};
    m.shellRanges = {{3, 3}, {1, 1}};
    m.beamRanges = {{1, 2}};
    m.numStates = 2;
    m.userNumbers = zqtest::UserNumberSection(m);
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string dir = argv[1];
    std::system(("mkdir -p '" + dir + "'").c_str());
    int n = 0;
    auto emit = [&](const zqtest::PlotFamilySpec& spec) {
        for (int bytes : {4, 8}) {
            zqtest::PlotFamilySpec s = spec;
            s.format.wordBytes = bytes;
            const auto members = zqtest::BuildPlotFamily(s);
            zqtest::WriteBytes(dir + "/seed" + std::to_string(n++), members.front().bytes);
        }
    };
    emit(zqfix::ToPlotFamily(zqfix::FrequencyFamily(21, true)));
    emit(zqfix::ToPlotFamily(zqfix::FrequencyFamily(22, false)));
    emit(zqfix::ToPlotFamily(zqfix::FrequencyFamily(25, false)));
    // Every seed stays below the fuzzer's default input length (1 MiB), so that runs feed it whole:
    // wide beam records that the states hold, and a header whose beam records the states cannot hold.
    zqfix::ElementFamilySpec wideBeams = zqfix::FrequencyFamily(21, false);
    wideBeams.beamWords = 1 << 14;
    emit(zqfix::ToPlotFamily(wideBeams));
    zqtest::PlotFamilySpec lyingBeams = zqfix::ToPlotFamily(zqfix::FrequencyFamily(21, false));
    lyingBeams.mesh.controlOverrides[30] = 1 << 20;
    emit(lyingBeams);

    emit(History());
    zqtest::PlotFamilySpec lyingCounts = History();
    lyingCounts.mesh.controlOverrides[60] = 7;  // more solid ranges than the header holds
    lyingCounts.mesh.controlOverrides[59] = 1900;
    emit(lyingCounts);
    zqtest::PlotFamilySpec reversed = History();
    reversed.mesh.solidRanges = {{3, 2}, {-5, 1}};
    reversed.mesh.shellRanges = {{1, 9}};
    emit(reversed);
    zqtest::PlotFamilySpec widths = History();
    widths.mesh.controlOverrides[33] = 3;  // shell records shorter than their points
    widths.mesh.controlOverrides[27] = -40;
    widths.mesh.controlOverrides[36] = 4000;  // points past every record
    emit(widths);
    zqtest::PlotFamilySpec noStress = History();
    noStress.mesh.controlOverrides[43] = -1;
    noStress.mesh.temperatureCode = 3;
    emit(noStress);
    return 0;
}
