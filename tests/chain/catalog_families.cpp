#include "catalog_families.h"

#include <filesystem>

#include "fixtures/acoustic_family_builder.h"
#include "fixtures/element_family.h"
#include "fixtures/frequency_family.h"
#include "fixtures/interface_force_builder.h"
#include "fixtures/ispg_archive_builder.h"
#include "fixtures/multisolver_builder.h"
#include "fixtures/particle_sections_family.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/sound_shapes.h"
#include "fixtures/user_ids.h"

namespace zqchaintest {

std::vector<V7P_Parameter> Bases() {
    std::vector<V7P_Parameter> b(8);
    b[1].ipt = 0;
    b[2].ipt = 0;
    b[2].ihv = 0;
    b[3].iuser = 1;
    b[4].ides = b[4].i_rigid_wall = b[4].i_rigid_body = b[4].isurface = 0;
    b[5].ifieldpoint = 11;
    b[5].id_fluid_group = b[5].index_var_inf = b[5].index_multisolver = b[5].id_var_multisolver = 0;
    b[6].ipart = 0;
    b[7].ipart_user = 1;
    // An element history by user id at an integration point.
    b.push_back(b[3]);
    b.back().ipt = 0;
    // The named lists of the particle family: a set's variable, then the particle lists.
    for (const char* name : {"Radius", "Vol", "X", "Pres"}) {
        b.push_back(b[4]);
        b.back().var_name = name;
    }
    // Items a multisolver domain of one kind alone answers: one request per domain of the family.
    for (int domain = 1; domain < 8; ++domain) {
        b.push_back(b[5]);
        b.back().index_multisolver = domain;
    }
    return b;
}

std::vector<Family> Families(const zqtest::TempDir& dir) {
    std::vector<Family> out;
    const auto sub = [&](const std::string& name) {
        std::filesystem::create_directories(dir.file(name));
        return dir.file(name);
    };
    const auto add = [&](const std::string& label, const std::string& base, int states, bool adaptive) {
        out.push_back({label, std::make_unique<V7plotReader>(base.c_str(), "v7plot"), states, adaptive, false, base});
    };
    const auto plot = [&](const std::string& label, const zqtest::PlotFamilySpec& spec, int states, bool adaptive) {
        zqtest::WritePlotFamily(spec, dir.file(label));
        add(label, dir.file(label), states, adaptive);
    };
    plot("plain", zqtest::PlotFamilySpec(), 3, false);
    zqtest::PlotFamilySpec rich;
    rich.trailer.present = true;
    rich.mesh.deletion = 2;
    rich.mesh.temperatureCode = 1;
    rich.mesh.accelerationFlag = 1;
    plot("rich", rich, 3, false);
    // Every kind the frequency and fatigue items read: complex and real kind 21, 22, 23, 24, 32
    // and 25; the second kind in 8-byte words too, and with states that hold coordinates alone
    // (no velocities, no accelerations).
    const auto element = [&](const std::string& label, zqfix::ElementFamilySpec spec) {
        add(label, zqfix::WriteElementFamily(sub(label), spec), spec.numStates, false);
    };
    for (int fileType : {21, 22, 23, 24, 32, 25})
        element("frequency" + std::to_string(fileType), zqfix::FrequencyFamily(fileType, false));
    element("frequency21-complex", zqfix::FrequencyFamily(21, true));
    {
        zqfix::ElementFamilySpec spec = zqfix::FrequencyFamily(22, false);
        spec.format.wordBytes = 8;
        element("frequency22-8", spec);
        spec.format.wordBytes = 4;
        spec.nodeFlags[1] = spec.nodeFlags[2] = 0;
        element("frequency22-coordinates", spec);
    }
    // The acoustic kinds that park their values in the node blocks and the eigenvector kind; the
    // pressure kind in 8-byte words too, and with states that lack the acceleration block.
    const auto acoustic = [&](const std::string& label, const zqfix::AcousticFamilySpec& spec) {
        add(label, zqfix::WriteAcousticFamily(dir.path(), label, spec), spec.numStates, false);
    };
    for (int fileType : {11, 26, 28, 29, 30}) {
        zqfix::AcousticFamilySpec spec;
        spec.fileType = fileType;
        acoustic("acoustic" + std::to_string(fileType), spec);
        if (fileType != 30) continue;
        spec.format.wordBytes = 8;
        acoustic("acoustic30-8", spec);
        spec.format.wordBytes = 4;
        spec.accelerations = false;
        acoustic("acoustic30-velocities", spec);
    }
    // Higher-order sections with SPH particles, in both word sizes.
    for (int bytes : {4, 8}) {
        zqfix::ElementFamilySpec spec = zqfix::HigherOrderSphFamily();
        spec.format.wordBytes = bytes;
        element("higher-order-sph-" + std::to_string(bytes), spec);
    }
    add("acc", zqfix::WriteAcousticFamily(dir.path(), "acc", zqfix::AccFamily({11, 12}, 4, 12)), 0, false);
    add("atv", zqfix::WriteAcousticFamily(dir.path(), "atv", zqfix::AtvFamily({11, 12})), 0, false);
    for (int fileType : {4, 8, 6}) {
        zqfix::InterfaceFamilySpec spec;
        spec.fileType = fileType;
        const std::string label = "interface" + std::to_string(fileType);
        add(label, zqfix::WriteInterfaceFamily(sub(label), spec), spec.numStates, false);
    }
    // Two meshes of different sizes: states 0-1 on the first, 2-4 on the second.
    zqtest::PlotFamilySpec adaptive;
    adaptive.mesh.numStates = 2;
    adaptive.adaptiveMeshes.push_back(adaptive.mesh);
    adaptive.adaptiveMeshes[0].numNodes = 24;
    adaptive.adaptiveMeshes[0].numShells = 9;
    adaptive.adaptiveMeshes[0].numSolids = 4;
    adaptive.adaptiveMeshes[0].numStates = 3;
    plot("adaptive", adaptive, 5, true);
    // Three meshes whose states hold accelerations, part titles in the trailer.
    plot("adaptive-acceleration-4", zqfix::AdaptiveAccelerationFamily(4), 9, true);
    plot("adaptive-acceleration-8", zqfix::AdaptiveAccelerationFamily(8), 9, true);
    // Bases smaller than 4 KiB, a state a member.
    plot("small-base", zqfix::SmallBaseFamily(false), 2, false);
    plot("small-base-adaptive", zqfix::SmallBaseFamily(true), 4, true);
    // Discrete-element sets, CPM particles, road surfaces and ALE fluid words.
    plot("particles", zqtest::ParticleSectionsFamily(), 3, false);
    // A domain of every kind the builder writes after the structure.
    zqtest::PlotFamilySpec multisolver;
    multisolver.trailer.present = true;
    multisolver.trailer.partTitles = {{1, "first"}, {2, "second"}};
    zqtest::AddMultisolver(multisolver.mesh, zqtest::SampleMultisolverModel());
    plot("multisolver", multisolver, 3, false);
    // Domains whose node ids are fewer than their node count, and a planted energy group count.
    zqtest::PlotFamilySpec shortLists;
    zqtest::AddMultisolver(shortLists.mesh, zqtest::ShortNodeListModel());
    plot("short-node-lists", shortLists, 3, false);
    // Discrete-element part variables in the geometry, one of which the lists leave out.
    zqtest::PlotFamilySpec desVars = zqtest::DesPartVariablesFamily();
    plot("des-part-variables", desVars, 3, false);
    // User ids (internal index + 1) and temperatures: the element and node histories.
    zqtest::PlotFamilySpec users = rich;
    users.mesh.shellIpt = 2;
    users.mesh.shellWords = 2 * 7 + 8 + 3 + 12;
    users.mesh.userNumbers = zqtest::SequentialUserIds(users.mesh);
    plot("users", users, 3, false);
    // A time-history family: states hold the ranged nodes and elements alone.
    zqtest::PlotFamilySpec history = users;
    history.trailer.present = false;
    history.mesh.nodeRanges = {{1, 2}};
    history.mesh.solidRanges = {{1, 2}};
    history.mesh.tshellRanges = {{1, 1}};
    history.mesh.beamRanges = {{1, 2}};
    history.mesh.shellRanges = {{1, 3}};
    plot("history", history, 3, false);
    // Element records with and without the surface strains and the plastic and thermal tensors,
    // with user ids for the histories; particles whose flag list stores strains without rates.
    const auto withIds = [&](const std::string& label, const zqfix::ElementFamilySpec& spec) {
        plot(label, zqfix::WithUserIds(spec), spec.numStates, false);
    };
    for (int bytes : {4, 8}) {
        zqfix::ElementFamilySpec spec = zqfix::TensorFamily(1100, 12);
        spec.format.wordBytes = bytes;
        withIds("tensors-" + std::to_string(bytes), spec);
    }
    withIds("no-thermal-strain", zqfix::TensorFamily(100, 12));
    withIds("no-strain-words", zqfix::TensorFamily(1000, 5));
    withIds("sph-no-strain-rate", zqfix::SphStrainFamily(6));
    // An interface-force database whose numbering lists two of its four segments.
    add("interface-listed", zqfix::WriteInterfaceFamily(sub("interface-listed"), zqfix::ListedSegmentsFamily(2)), 2,
        false);
    // Rigid bodies: node vectors for the active nodes and one motion record per body.
    zqtest::PlotFamilySpec rigid;
    rigid.mesh.numNodes = 6;
    rigid.mesh.rigidBodies = {zqtest::RigidBodyModel{7, {2, 4}}};
    rigid.mesh.activeNodes = {1, 3, 5, 6};
    rigid.mesh.materialTypes = {1, 20};
    plot("rigid", rigid, 3, false);
    // Two states, the second with results the first lacks.
    zqtest::IspgArchiveSpec ispg;
    ispg.states = 2;
    ispg.extraResultsInLastState = true;
    ispg.elements = 6;
    ispg.nodes = 5;
    ispg.parts = 2;
    zqtest::WriteIspgArchive(dir.file("ispg"), ispg);
    out.push_back(
        {"ispg", std::make_unique<V7plotReader>(dir.file("ispg").c_str(), "v7ispg"), ispg.states, false, true, ""});
    return out;
}

}  // namespace zqchaintest
