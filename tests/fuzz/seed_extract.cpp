// Writes the seed corpus of fuzz_extract: small families with the sections the items read.
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/acoustic_family_builder.h"
#include "fixtures/damaged_count_family.h"
#include "fixtures/multisolver_builder.h"
#include "fixtures/interface_force_builder.h"
#include "fixtures/particle_sections_family.h"
#include "fixtures/plot_family_builder.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string dir = argv[1];
    std::system(("mkdir -p '" + dir + "'").c_str());
    int n = 0;
    auto emit = [&](const zqtest::PlotFamilySpec& spec) {
        const auto members = zqtest::BuildPlotFamily(spec);
        zqtest::WriteBytes(dir + "/seed" + std::to_string(n++), members.front().bytes);
    };
    zqtest::PlotFamilySpec plain;
    plain.mesh.numStates = 2;
    emit(plain);
    zqtest::PlotFamilySpec wide = plain;
    wide.format.wordBytes = 8;
    wide.format.bigEndian = true;
    emit(wide);
    zqtest::PlotFamilySpec thermal = plain;
    thermal.mesh.temperatureCode = 3;
    thermal.mesh.controlOverrides[56] = 11;
    thermal.mesh.extraControlWords.assign(18, 0);
    thermal.mesh.extraControlWords[14] = 2;
    thermal.mesh.extraControlWords[15] = 1;
    emit(thermal);
    zqtest::PlotFamilySpec rigid = plain;
    rigid.mesh.accelerationFlag = 1;
    rigid.mesh.rigidBodies = {zqtest::RigidBodyModel{3, {2, 4, 6}}};
    rigid.mesh.activeNodes = {1, 3, 5, 7, 8, 9, 10, 11, 12};
    rigid.mesh.materialTypes = {1, 20};
    emit(rigid);
    zqtest::PlotFamilySpec ids = plain;
    ids.mesh.userNumbers = {-1000, 1012, 1014, 1016, 1019, 12, 2, 2, 3, 1, 1020, 1020, 0, 1, 1, 0};
    for (int i = 0; i < 25; ++i) ids.mesh.userNumbers.push_back(100 + i);
    ids.mesh.extraControlWords.assign(14, 0);
    ids.mesh.extraControlWords[13] = 1;
    ids.mesh.partTree = {1, 0, 1};
    for (int i = 0; i < 88; ++i) ids.mesh.partTree.push_back(i);
    emit(ids);
    // Acoustic kinds: field points by state, shell contributions with rigid shells, node slots.
    emit(zqfix::ToPlotFamily(zqfix::AtvFamily({101, 101, 12, 12})));
    zqfix::AcousticFamilySpec acc = zqfix::AccFamily({11, 12}, 4, 12);
    acc.rigidOddShells = true;
    emit(zqfix::ToPlotFamily(acc));
    zqfix::AcousticFamilySpec acs;
    acs.numStates = 2;
    emit(zqfix::ToPlotFamily(acs));
    zqtest::PlotFamilySpec multisolver = plain;
    zqtest::AddMultisolver(multisolver.mesh, zqtest::SampleMultisolverModel());
    emit(multisolver);
    // Interface-force families of each kind: general with midside records and a 16-word
    // numbering header, fluid-structure in 8-byte words with flags, blast with fringe labels.
    zqfix::InterfaceFamilySpec general;
    general.midsideSegments = {2};
    general.numbering = zqfix::Numbering::Header16;
    emit(zqfix::ToPlotFamily(general));
    zqfix::InterfaceFamilySpec fsi;
    fsi.fileType = 8;
    fsi.words = 13;
    fsi.format.wordBytes = 8;
    fsi.numbering = zqfix::Numbering::Header10;
    emit(zqfix::ToPlotFamily(fsi));
    zqfix::InterfaceFamilySpec flagged;
    flagged.flags[1] = flagged.flags[2] = 1;
    flagged.words = 15;
    flagged.format.intsAsFloats = true;
    emit(zqfix::ToPlotFamily(flagged));
    zqfix::InterfaceFamilySpec blast;
    blast.fileType = 6;
    blast.words = 7;
    blast.fringeLabels = {{1, "pressure"}, {2, "gap"}};
    blast.format.bigEndian = true;
    const auto blastMembers = zqtest::BuildPlotFamily(zqfix::ToPlotFamily(blast));
    // The base file holds the trailer; its states follow in the next member.
    std::vector<std::uint8_t> joined;
    for (const auto& m : blastMembers) joined.insert(joined.end(), m.bytes.begin(), m.bytes.end());
    zqtest::WriteBytes(dir + "/seed" + std::to_string(n++), joined);
    // DES, CPM (versions 3 and 4), road surfaces and ALE fluid words together.
    for (int version : {3, 4}) emit(zqtest::ParticleSectionsFamily(4, version));
    // One count control word damaged to hundreds of millions: nothing may be sized by it alone.
    for (int word : zqtest::DamagedCountWords()) emit(zqtest::DamagedCountFamily(word));
    return 0;
}
