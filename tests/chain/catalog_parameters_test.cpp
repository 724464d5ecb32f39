// The catalog's parameter-field column against behaviour: asked on families of every kind the
// builders make, an item's answer moves with the fields its row lists and with no other.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/catalog_families.h"
#include "fixtures/answer_probe.h"
#include "fixtures/temp_dir.h"
#include "front_host/front_host_family.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"

namespace {

using zqchaintest::Bases;
using zqchaintest::Families;
using zqchaintest::Family;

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

// The flags a state's mesh decides that also read the state's own words or a count at the asked
// state (the fatigue flags read the state's output flags and class counts, the acceleration flag
// the shell-stress flag, which reads the state): a state past the last is refused by that read
// (code 3), where the other mesh flags, which read their mesh's control words and its counts at
// the mesh, answer as the first mesh.
bool ReadsTheStateItself(int type) {
    switch (type) {
    case V7P_FTG_HAS_SOLID_VARIABLES:
    case V7P_FTG_HAS_TSHELL_VARIABLES:
    case V7P_FTG_HAS_BEAM_VARIABLES:
    case V7P_FTG_HAS_SHELL_VARIABLES:
    case V7P_ACC_HAS_SHELL_VARIABLES: return true;
    default: return false;
    }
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
        // A flag its state's mesh decides answers a state outside the family as the first mesh.
        const bool meshFlag = listed.count("ist(mesh)") > 0;
        const bool adaptiveOnly = listed.count("ist(adaptive)") > 0 || meshFlag;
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
                if (meshFlag) {
                    V7P_Parameter first = bases[pick];
                    first.ist = 0;
                    if (ReadsTheStateItself(t)) {
                        EXPECT_FALSE(a.ok) << "type " << t << " on " << f.label << " answered ist " << f.states;
                        EXPECT_EQ(a.code, 3) << "type " << t << " on " << f.label << ": " << a.message;
                    } else {
                        EXPECT_TRUE(Same(a, zqtest::Ask(*f.reader, t, first, false)))
                            << "type " << t << " on " << f.label << " answered ist " << f.states << " not as the first mesh";
                    }
                    continue;
                }
                EXPECT_FALSE(a.ok) << "type " << t << " on " << f.label << " answered ist " << f.states;
                EXPECT_EQ(a.code, f.stateOnly ? 10 : 3) << "type " << t << " on " << f.label << ": " << a.message
                                                        << " (answered " << a.bytes.size() << " bytes)";
            }
        }
        for (const std::string& field : listed) {
            const std::string name = field == "ist(adaptive)" ? "ist" : field;
            // The flags a state's mesh decides move on families whose meshes differ in their classes
            // or words: the flag and conversion sweeps ask them at every state of such families.
            if (name == "ist(mesh)") continue;
            if (name == "?" || name == "ipart" || name == "ipart_user" || name == "ipart_set") continue;
            EXPECT_TRUE(moved.count(name)) << "type " << t << " lists " << field << " but no family shows it read";
        }
    }
    EXPECT_GT(answered, zqreader::kDataTypeCount / 2);
}


// A family of two meshes, the second without solids and beams: each mesh flag asked at states
// outside the family (one past the last, and -1) answers as the first mesh, which the flags of the
// solids and beams show apart from the last mesh. The export answers as the family (it keeps the
// first mesh's answer as the flag's whole copy). The archive refuses any request of a state past
// the states it stores (code 10, "do not exist the state"), a flag included, before it reads the
// flag: also right, since it answers by its states alone and that check is its first one.
TEST(CatalogParameters, AMeshFlagOutsideTheFamilyAnswersTheFirstMesh) {
    fronthost::ThreeReaders three(zqtest::WriterFamilyWithNextMesh([](zqtest::MeshModel& m) {
        m.numNodes = 24;
        m.numSolids = 0;
        m.numBeams = 0;
        zqtest::FitRecordWords(m);
    }));
    const int states = three.plot->GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    ASSERT_EQ(states, 4);
    // What the first mesh holds and the second lacks: solids and beams, with ids and results.
    const std::set<int> firstMeshOnly = {V7P_HAS_SOLID_IDS,
                                         V7P_HAS_SOLID_STRESS,
                                         V7P_HAS_SOLID_EFFECTIVE_PLASTIC_STRAIN,
                                         V7P_HAS_SOLID_STRAIN,
                                         V7P_HAS_BEAM_IDS,
                                         V7P_HAS_BEAM_AXIAL_FORCE,
                                         V7P_HAS_BEAM_TORSIONAL_RESULTANT};
    const auto at = [](int ist) {
        V7P_Parameter p;
        p.ist = ist;
        return p;
    };
    int meshFlags = 0;
    for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
        if (!zqreader::DecidedByStateMesh(t)) continue;
        ++meshFlags;
        const zqtest::Answer first = zqtest::Ask(*three.plot, t, at(0), false);
        const zqtest::Answer last = zqtest::Ask(*three.plot, t, at(states - 1), false);
        if (firstMeshOnly.count(t)) {
            ASSERT_TRUE(first.ok && last.ok) << "type " << t << ": " << first.message << last.message;
            EXPECT_EQ(first.bytes, std::vector<unsigned char>{1}) << "type " << t;
            EXPECT_TRUE(last.bytes.empty() || last.bytes == std::vector<unsigned char>{0}) << "type " << t;
        }
        for (int outside : {states, -1}) {
            const std::string what = "type " + std::to_string(t) + " at ist " + std::to_string(outside);
            EXPECT_TRUE(Same(zqtest::Ask(*three.plot, t, at(outside), false), first)) << what;
            EXPECT_TRUE(Same(zqtest::Ask(*three.hdf5, t, at(outside), false), zqtest::Ask(*three.hdf5, t, at(0), false)))
                << what << " on the export";
        }
        const zqtest::Answer archived = zqtest::Ask(*three.zqda, t, at(states), false);
        EXPECT_FALSE(archived.ok) << "type " << t;
        EXPECT_EQ(archived.code, 10) << "type " << t;
        EXPECT_EQ(archived.message, "do not exist the state, ist = " + std::to_string(states)) << "type " << t;
    }
    EXPECT_GT(meshFlags, 40);
}

}  // namespace
