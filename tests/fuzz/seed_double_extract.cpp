// Writes the seed corpus of fuzz_double_extract: small 8-byte families in several layouts with
// the sections the double-precision items read.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures/acoustic_family_builder.h"
#include "fixtures/damaged_count_family.h"
#include "fixtures/multisolver_builder.h"
#include "fixtures/interface_force_builder.h"
#include "fixtures/particle_sections_family.h"
#include "fixtures/plot_family_builder.h"

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    const std::string dir = argv[1];
    // Unlike a plain mkdir call, this also creates missing parent folders and accepts an existing
    // one.
    std::system(("mkdir -p '" + dir + "'").c_str());
    int n = 0;
    // Takes the spec by value, so forcing 8-byte words leaves the caller's spec alone. Only the
    // first member of the built family is written, since a seed is a single file. Names follow
    // call order: plain is seed0, the acoustic pair seed6 and seed7, and the damaged counts start
    // at seed13. A new call in the middle renumbers all later seeds.
    auto emit = [&](zqtest::PlotFamilySpec spec) {
        spec.format.wordBytes = 8;
        const auto members = zqtest::BuildPlotFamily(spec);
        zqtest::WriteBytes(dir + "/seed" + std::to_string(n++), members.front().bytes);
    };
    // The base that the swapped, cray, rigid, ids, particles and multisolver specs copy; a change
    // here reaches all of them.
    zqtest::PlotFamilySpec plain;
    plain.mesh.numStates = 2;
    plain.mesh.temperatureCode = 1;
    plain.mesh.deletion = 2;
    emit(plain);
    zqtest::PlotFamilySpec swapped = plain;
    swapped.format.bigEndian = true;
    emit(swapped);
    zqtest::PlotFamilySpec cray = plain;
    cray.format.cray = true;
    emit(cray);
    zqtest::PlotFamilySpec rigid = plain;
    rigid.mesh.accelerationFlag = 1;
    rigid.mesh.rigidBodies = {zqtest::RigidBodyModel{2, {2, 4, 6}}};
    // Lists nodes 1 to 12 without 2, 4 and 6, the nodes given to the rigid body above. The two
    // lists should be changed together.
    rigid.mesh.activeNodes = {1, 3, 5, 7, 8, 9, 10, 11, 12};
    rigid.mesh.materialTypes = {1, 20};
    emit(rigid);
    zqtest::PlotFamilySpec ids = plain;
    ids.format.intsAsFloats = true;
    ids.mesh.userNumbers = {-1000, 1012, 1014, 1016, 1019, 12, 2, 2, 3, 1, 1020, 1020, 0, 1, 1, 0};
    // Adds 100 to 124 behind the 16 leading numbers, 41 entries in total.
    for (int i = 0; i < 25; ++i) ids.mesh.userNumbers.push_back(100 + i);
    emit(ids);
    zqtest::PlotFamilySpec particles = plain;
    // A reference into `particles`, not a copy, so the assignments below change the spec that is
    // emitted.
    zqtest::ParticleSectionsModel& pm = particles.mesh.desCpm;
    pm.desKind = 1;
    pm.desHeaders = {{1, 2, 1, 2, 1, 1, 1, 2}};
    pm.desCodes = {{11, 21, 31, 41, 51}};
    pm.desGeometry = {1, 2, 3};
    pm.cpmKind = 3;
    pm.cpmAirbags = 1;
    pm.cpmHead = {1, 3, 2, 2};
    pm.cpmGeomIds = {1};
    pm.cpmParticleIds = {2, 3, 4};
    pm.cpmAirbagIds = {5, 6};
    pm.cpmAssociation = {9};
    emit(particles);
    // Acoustic kinds: field points by state, shell contributions with rigid shells.
    emit(zqfix::ToPlotFamily(zqfix::AtvFamily({101, 101, 12, 12})));
    zqfix::AcousticFamilySpec acc = zqfix::AccFamily({11, 12}, 4, 12);
    acc.rigidOddShells = true;
    acc.format.bigEndian = true;
    emit(zqfix::ToPlotFamily(acc));
    zqtest::PlotFamilySpec multisolver = plain;
    // Adds the sample model to the mesh of this copy, so `plain` stays as it was.
    zqtest::AddMultisolver(multisolver.mesh, zqtest::SampleMultisolverModel());
    emit(multisolver);
    // Interface-force families: fluid-structure with a numbering section and midside records,
    // general with output flags and swapped bytes.
    zqfix::InterfaceFamilySpec fsi;
    fsi.fileType = 8;
    fsi.words = 13;
    fsi.numbering = zqfix::Numbering::Header16;
    fsi.midsideSegments = {1};
    emit(zqfix::ToPlotFamily(fsi));
    zqfix::InterfaceFamilySpec flagged;
    // Sets the first and fourth flags and leaves those between at their defaults.
    flagged.flags[0] = flagged.flags[3] = 1;
    flagged.words = 6;
    flagged.format.bigEndian = true;
    zqtest::PlotFamilySpec swappedFlags = zqfix::ToPlotFamily(flagged);
    // Set on the converted spec as well as on its source, so the emitted family is big-endian
    // whatever the conversion does with the format.
    swappedFlags.format.bigEndian = true;
    emit(swappedFlags);
    for (int version : {3, 4}) emit(zqtest::ParticleSectionsFamily(8, version));
    // One seed per word the fixture returns, so the size of the corpus follows that list.
    for (int word : zqtest::DamagedCountWords()) emit(zqtest::DamagedCountFamily(word, 8));
    return 0;
}
