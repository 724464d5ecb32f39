// Damage in what a part's own read meets is damage in the file: connectivity that names a node the
// mesh lacks (past its node count, node 0, -1), and a rigid-body section whose node lists do not
// map the mesh (a node out of it, one left without a value). Every item that meets it is refused
// with the reader's damage code (6 on a plot family, 10 on its archive) and the whole model's text
// for it, never with the parameter code, whole model, single part or part set, with want-double or
// without.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fixtures/failure.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"

namespace {

constexpr int kStates = 2;
constexpr int kDamagedPartId = 5;  // the part of the damaged shell

// Parts of one class each (1 solids, 2 a thick shell, 3 beams, 4 and 5 shells; the ids are the
// part numbers), `edit` damaging it.
zqtest::PlotFamilySpec Damaged(const std::function<void(zqtest::MeshModel&)>& edit) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = kStates;
    spec.mesh.partsRunOnAcrossClasses = true;
    spec.mesh.userNumbers = zqtest::SequentialUserIds(spec.mesh);
    edit(spec.mesh);
    return spec;
}

// The second shell (of part 5) names `node` as its third corner.
std::function<void(zqtest::MeshModel&)> ShellNaming(int32_t node) {
    return [node](zqtest::MeshModel& m) {
        m.elements.connectivityWord = [mesh = m, node](int cls, int elem, int k) -> int32_t {
            if (cls == 3 && elem == 1 && k == 2) return node;
            return zqtest::ConnectivityWord(mesh, cls, elem, k);
        };
    };
}

constexpr int kBodyPartId = 6;  // a rigid body's part of no element

// A third shell part (6) holds no element; a rigid body of that part moves the first node of the
// second shell (of part 5); every other node is stored (active), in ascending order; `damage` then
// edits the body's and the active nodes.
std::function<void(zqtest::MeshModel&)> RigidBody(
    const std::function<void(std::vector<int32_t>& body, std::vector<int32_t>& active)>& damage) {
    return [damage](zqtest::MeshModel& m) {
        m.numShellMats = 3;
        m.elements.connectivityWord = [mesh = m](int cls, int elem, int k) -> int32_t {
            if (cls == 3 && k == 4) return elem % 2 + 4;
            return zqtest::ConnectivityWord(mesh, cls, elem, k);
        };
        m.userNumbers = zqtest::SequentialUserIds(m);
        const int32_t moved = zqtest::ConnectivityWord(m, 3, 1, 0);
        zqtest::RigidBodyModel body{kBodyPartId, {moved}};
        for (int32_t n = 1; n <= m.numNodes; ++n)
            if (n != moved) m.activeNodes.push_back(n);
        damage(body.nodes, m.activeNodes);
        m.rigidBodies = {body};
        m.materialTypes.assign(6, 1);
        m.materialTypes[5] = 20;
    };
}

struct Form {
    const char* name;
    int ipart = -1;
    int ipartUser = -1;
    std::vector<int> set = {};
};

// Every way of asking that takes in the damaged shell.
const std::vector<Form> kForms = {{"the whole model"},         {"index 4", kDamagedPartId - 1},
                                  {"id 5", -1, kDamagedPartId}, {"set {5}", -1, -1, {kDamagedPartId}},
                                  {"set {4, 5}", -1, -1, {4, 5}}, {"set {1, 5}", -1, -1, {1, kDamagedPartId}}};

// Those, and every way of asking for the rigid body's part.
std::vector<Form> RigidForms() {
    std::vector<Form> forms = kForms;
    forms.push_back({"index 5", kBodyPartId - 1});
    forms.push_back({"id 6", -1, kBodyPartId});
    forms.push_back({"set {6}", -1, -1, {kBodyPartId}});
    forms.push_back({"set {5, 6}", -1, -1, {kDamagedPartId, kBodyPartId}});
    return forms;
}

std::optional<zqtest::Failure> Refusal(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p, bool wantDouble) {
    std::vector<char> out(1 << 17);
    return zqtest::FailureOf([&] { r.GetData(type, out.data(), p, wantDouble); });
}

struct Damage {
    const char* name;
    std::function<void(zqtest::MeshModel&)> edit;
    const char* text;                   // the whole model's refusal of it
    std::set<V7P_DataType> mustMeetIt;  // every form's request of these meets it
    bool wholeNodesMeetIt;              // the whole model's node items too (else a part's alone)
    std::vector<Form> forms = kForms;
};

// Every item of the catalog, asked in every form at each state in both precisions: a refusal that
// tells the damage carries the damage code; the items that must meet it are refused so in every
// form (the node items of a part wherever the reader reads a part's own nodes, `partNodesRead`).
// `setsTaken`: whether the reader takes part sets.
void ExpectDamageCode(V7plotReader& r, const std::string& reader, const Damage& damage, int code,
                      const std::string& text, const std::set<V7P_DataType>& mustMeetIt, bool setsTaken,
                      bool partNodesRead, int& met) {
    for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
        const zqreader::DataTypeRow* row = zqreader::CatalogRow(t);
        if (row == nullptr || (row->cut != zqreader::Cut::Node && row->cut != zqreader::Cut::Element)) continue;
        const V7P_DataType type = static_cast<V7P_DataType>(t);
        for (int ist = 0; ist < kStates; ++ist)
            for (const Form& form : damage.forms)
                for (bool wantDouble : {false, true}) {
                    V7P_Parameter p;
                    p.ist = ist;
                    p.ipt = 0;
                    p.ipart = form.ipart;
                    p.ipart_user = form.ipartUser;
                    p.ipart_set = form.set;
                    const std::string what = reader + ", " + damage.name + ": type " + std::to_string(t) + " ist " +
                                             std::to_string(ist) + " " + form.name +
                                             (wantDouble ? ", want-double" : "");
                    const std::optional<zqtest::Failure> got = Refusal(r, type, p, wantDouble);
                    const bool tellsDamage = got && got->text.find(text) != std::string::npos;
                    if (tellsDamage) {
                        ++met;
                        EXPECT_EQ(got->code, code) << what << ": " << *got;
                    }
                    const bool whole = form.ipart < 0 && form.ipartUser < 0 && form.set.empty();
                    const bool nodeItem = row->cut == zqreader::Cut::Node;
                    const bool expected = mustMeetIt.count(type) != 0 && (setsTaken || form.set.empty()) &&
                                          (!nodeItem || (whole ? damage.wholeNodesMeetIt : partNodesRead));
                    if (expected) EXPECT_TRUE(tellsDamage) << what << (got ? ": " + got->text : ": answered");
                }
    }
}

// The node vectors a rigid body's motion completes, in both widths (the family stores no
// accelerations; the displacements are refused with want-double whatever the file holds), asked
// plain or with want-double.
const std::set<V7P_DataType> kMovedNodeItems = {V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES,
                                                V7P_NODE_COORDINATES_DOUBLE, V7P_NODE_VELOCITIES_DOUBLE};

const char* const kBeyond = "Connectivity names a node beyond the number of nodes!";
const char* const kOutOfRange = "Rigid body node number out of range!";
const char* const kNoValue = "Rigid body data leaves nodes without a value!";

const std::vector<Damage>& Damages() {
    static const std::vector<Damage> damages = [] {
        const std::set<V7P_DataType> measures = {V7P_SHELL_ELEMENT_CENTROID, V7P_SHELL_GREEN_STRAIN,
                                                 V7P_NODE_COORDINATES};
        using Lists = std::vector<int32_t>;
        std::vector<Damage> out = {
            {"a node past the mesh", ShellNaming(13), kBeyond, measures, false},
            {"node 0", ShellNaming(0), kBeyond, measures, false},
            {"node -1", ShellNaming(-1), kBeyond, measures, false},
            {"an active node 0", RigidBody([](Lists&, Lists& active) { active.back() = 0; }), kOutOfRange,
             kMovedNodeItems, true, RigidForms()},
            {"an active node -1", RigidBody([](Lists&, Lists& active) { active.front() = -1; }),
             kOutOfRange, kMovedNodeItems, true, RigidForms()},
            {"an active node past the mesh", RigidBody([](Lists&, Lists& active) { active.back() = 13; }),
             kOutOfRange, kMovedNodeItems, true, RigidForms()},
            {"an active node named twice, one left without a value",
             RigidBody([](Lists&, Lists& active) { active.back() = active.front(); }), kNoValue,
             kMovedNodeItems, true, RigidForms()},
            {"a body's node past the mesh", RigidBody([](Lists& body, Lists&) { body.push_back(13); }),
             kOutOfRange, kMovedNodeItems, true, RigidForms()},
        };
        return out;
    }();
    return damages;
}

TEST(ConnectivityDamage, RefusedWithTheDamageCodeOnThePlotFamily) {
    int met = 0;
    for (const Damage& damage : Damages()) {
        zqtest::TempDir dir{"connectivity-damage"};
        const std::string base = dir.file("family");
        const zqtest::PlotFamilySpec spec = Damaged(damage.edit);
        ASSERT_EQ(spec.mesh.numNodes + 1, 13);
        zqtest::WritePlotFamily(spec, base);
        V7plotReader r(base.c_str(), "v7plot");
        r.SetMessageLevel(V7P_MESSAGE_NORMAL);
        ExpectDamageCode(r, "plot", damage, 6, damage.text, damage.mustMeetIt, true, true, met);
    }
    EXPECT_GT(met, 100);
}

// The archive of the same family computes its centroids from the connectivity it stores: its
// damage code, for single parts as for the whole model (a part set it refuses whatever is asked).
// The writer converts no node past the mesh nor below 0; a slot of 0 it stores as it is.
TEST(ConnectivityDamage, RefusedWithTheDamageCodeOnTheArchive) {
    int met = 0;
    for (const Damage& damage : {Damages()[1]}) {
        zqtest::TempDir dir{"connectivity-damage-archive"};
        const std::string base = dir.file("family");
        zqtest::WritePlotFamily(Damaged(damage.edit), base);
        const std::string archive = dir.file("family.zqda");
        {
            V7plotReader plot(base.c_str(), "v7plot");
            ASSERT_TRUE(plot.WriteZqdaFile(archive.c_str(), ""));
        }
        V7plotReader r(archive.c_str(), "v7zqda");
        r.SetMessageLevel(V7P_MESSAGE_NORMAL);
        ExpectDamageCode(r, "archive", damage, 10, "names a node outside the model", {V7P_SHELL_ELEMENT_CENTROID},
                         false, false, met);
    }
    EXPECT_GT(met, 10);
}

}  // namespace
