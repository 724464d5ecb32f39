// The catalog's parameter-field column against behaviour: asked on families of every kind the
// builders make, an item's answer moves with the fields its row lists and with no other.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/acoustic_family_builder.h"
#include "fixtures/answer_probe.h"
#include "fixtures/element_family.h"
#include "fixtures/frequency_family.h"
#include "fixtures/interface_force_builder.h"
#include "fixtures/ispg_archive_builder.h"
#include "fixtures/multisolver_builder.h"
#include "fixtures/particle_sections_family.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"

namespace {

bool Same(const zqtest::Answer& a, const zqtest::Answer& b) {
    return a.ok == b.ok && a.bytes == b.bytes && a.message == b.message && a.code == b.code;
}

// A field and values that differ from every base below; a field the item reads changes the
// answer for at least one of them.
struct Probe {
    const char* name;
    std::vector<std::function<void(V7P_Parameter&)>> moves;
};

const std::vector<Probe>& Probes() {
    static const std::vector<Probe> probes = {
        {"ist",
         {[](V7P_Parameter& p) { p.ist = 1; }, [](V7P_Parameter& p) { p.ist = 3; },
          [](V7P_Parameter& p) { p.ist = -1; }}},
        {"ipt", {[](V7P_Parameter& p) { p.ipt = p.ipt == 0 ? 1 : 0; }, [](V7P_Parameter& p) { p.ipt = 1000; }}},
        {"ihv", {[](V7P_Parameter& p) { p.ihv = p.ihv == 0 ? 1 : 0; }, [](V7P_Parameter& p) { p.ihv = 1000; }}},
        {"i_rigid_wall",
         {[](V7P_Parameter& p) { p.i_rigid_wall = p.i_rigid_wall == 0 ? -1 : 0; },
          [](V7P_Parameter& p) { p.i_rigid_wall = 1000; }}},
        {"i_rigid_body",
         {[](V7P_Parameter& p) { p.i_rigid_body = p.i_rigid_body == 0 ? -1 : 0; },
          [](V7P_Parameter& p) { p.i_rigid_body = 1000; }}},
        {"ides", {[](V7P_Parameter& p) { p.ides = p.ides == 0 ? -1 : 0; }, [](V7P_Parameter& p) { p.ides = 1000; }}},
        {"isurface",
         {[](V7P_Parameter& p) { p.isurface = p.isurface == 0 ? -1 : 0; },
          [](V7P_Parameter& p) { p.isurface = 1000; }}},
        {"iuser",
         {[](V7P_Parameter& p) { p.iuser = p.iuser == 1 ? -1 : 1; }, [](V7P_Parameter& p) { p.iuser = 1000; }}},
        {"ifieldpoint",
         {[](V7P_Parameter& p) { p.ifieldpoint = p.ifieldpoint == 11 ? -1 : 11; },
          [](V7P_Parameter& p) { p.ifieldpoint = 1000; }}},
        {"id_fluid_group",
         {[](V7P_Parameter& p) { p.id_fluid_group = p.id_fluid_group == 0 ? -1 : 0; },
          [](V7P_Parameter& p) { p.id_fluid_group = 1000; }}},
        {"index_multisolver",
         {[](V7P_Parameter& p) { p.index_multisolver = p.index_multisolver == 0 ? -1 : 0; },
          [](V7P_Parameter& p) { p.index_multisolver = 1000; }}},
        {"id_var_multisolver",
         {[](V7P_Parameter& p) { p.id_var_multisolver = p.id_var_multisolver == 0 ? -1 : 0; },
          [](V7P_Parameter& p) { p.id_var_multisolver = 1000; }}},
        {"var_name", {[](V7P_Parameter& p) { p.var_name = "no_such_name"; }}},
        {"icomp", {[](V7P_Parameter& p) { p.icomp = 0; }, [](V7P_Parameter& p) { p.icomp = 1000; }}},
        {"index_var_inf",
         {[](V7P_Parameter& p) { p.index_var_inf = p.index_var_inf == 0 ? -1 : 0; },
          [](V7P_Parameter& p) { p.index_var_inf = 1000; }}},
        {"idmin", {[](V7P_Parameter& p) { p.idmin = 1; }, [](V7P_Parameter& p) { p.idmin = 1000; }}},
        {"idmax", {[](V7P_Parameter& p) { p.idmax = 2; }, [](V7P_Parameter& p) { p.idmax = 1000; }}},
    };
    return probes;
}

// Requests an item may need before it answers at all; the first that answers is the base.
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

struct Family {
    std::string label;
    std::unique_ptr<V7plotReader> reader;
    int states;
    bool adaptive;
    // The archive reader takes the state alone: it refuses (code 10) a request naming another field.
    bool stateOnly = false;
};

std::vector<Family> Families(const zqtest::TempDir& dir) {
    std::vector<Family> out;
    const auto sub = [&](const std::string& name) {
        std::filesystem::create_directories(dir.file(name));
        return dir.file(name);
    };
    const auto add = [&](const std::string& label, const std::string& base, int states, bool adaptive) {
        out.push_back({label, std::make_unique<V7plotReader>(base.c_str(), "v7plot"), states, adaptive});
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
    for (int fileType : {21, 22, 25}) {
        const std::string label = "frequency" + std::to_string(fileType);
        add(label, zqfix::WriteElementFamily(sub(label), zqfix::FrequencyFamily(fileType, fileType == 21)), 3, false);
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
    // Discrete-element sets, CPM particles, road surfaces and ALE fluid words.
    plot("particles", zqtest::ParticleSectionsFamily(), 3, false);
    // A domain of every kind the builder writes after the structure.
    zqtest::PlotFamilySpec multisolver;
    multisolver.trailer.present = true;
    multisolver.trailer.partTitles = {{1, "first"}, {2, "second"}};
    zqtest::AddMultisolver(multisolver.mesh, zqtest::SampleMultisolverModel());
    plot("multisolver", multisolver, 3, false);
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
        {"ispg", std::make_unique<V7plotReader>(dir.file("ispg").c_str(), "v7ispg"), ispg.states, false, true});
    return out;
}

std::set<std::string> Listed(const char* params) {
    std::istringstream words(params);
    std::set<std::string> out;
    for (std::string w; words >> w;) out.insert(w);
    return out;
}

TEST(CatalogParameters, AnswersMoveWithTheListedFieldsAlone) {
    zqtest::TempDir dir{"catalog-params"};
    const std::vector<Family> families = Families(dir);
    const std::vector<V7P_Parameter> bases = Bases();
    int answered = 0;
    for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
        const std::set<std::string> listed = Listed(zqreader::CatalogRow(t)->params);
        const bool adaptiveOnly = listed.count("ist(adaptive)") > 0;
        std::set<std::string> moved;
        for (const Family& f : families) {
            zqtest::Answer base;
            std::size_t pick = 0;
            for (; pick < bases.size(); ++pick)
                if ((base = zqtest::Ask(*f.reader, t, bases[pick], false)).ok) break;
            if (pick == bases.size()) {
                pick = 0;
                base = zqtest::Ask(*f.reader, t, bases[0], false);
            }
            if (base.ok) ++answered;
            std::set<std::string> movedHere;
            for (const Probe& probe : Probes()) {
                bool moves = false;
                const bool refusedOutright = f.stateOnly && probe.name != std::string("ist");
                for (const auto& move : probe.moves) {
                    V7P_Parameter p = bases[pick];
                    move(p);
                    const zqtest::Answer a = zqtest::Ask(*f.reader, t, p, false);
                    if (Same(a, base)) continue;
                    if (refusedOutright)
                        EXPECT_TRUE(!a.ok && a.code == 10)
                            << "type " << t << " on " << f.label << " with " << probe.name;
                    else
                        moves = true;
                }
                if (moves) movedHere.insert(probe.name);
                const bool expected =
                    listed.count(probe.name) > 0 || (probe.name == std::string("ist") && adaptiveOnly && f.adaptive);
                if (base.ok && !expected) {
                    EXPECT_FALSE(moves) << "type " << t << " on " << f.label << " reads " << probe.name
                                        << ", which its row does not list";
                }
            }
            moved.insert(movedHere.begin(), movedHere.end());
            // Where the state matters, one past the last is refused, not answered from another
            // state (a gate may answer for every state that the family has no such section).
            if (base.ok && movedHere.count("ist") && f.states > 0) {
                V7P_Parameter past = bases[pick];
                past.ist = f.states;
                const zqtest::Answer a = zqtest::Ask(*f.reader, t, past, false);
                EXPECT_FALSE(a.ok) << "type " << t << " on " << f.label << " answered ist " << f.states;
                EXPECT_EQ(a.code, f.stateOnly ? 10 : 3) << "type " << t << " on " << f.label << ": " << a.message
                                                        << " (answered " << a.bytes.size() << " bytes)";
            }
        }
        for (const std::string& field : listed) {
            const std::string name = field == "ist(adaptive)" ? "ist" : field;
            if (name == "?" || name == "ipart" || name == "ipart_user" || name == "ipart_set") continue;
            EXPECT_TRUE(moved.count(name)) << "type " << t << " lists " << field << " but no family shows it read";
        }
    }
    EXPECT_GT(answered, zqreader::kDataTypeCount / 2);
}

}  // namespace
