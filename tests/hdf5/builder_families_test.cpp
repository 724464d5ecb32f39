// Families of every kind the builders make (adaptive meshes of differing counts, without ids, 4-
// and 8-byte words, both byte orders) export, and the export answers every item the plot reader
// answers, byte for byte, at every state, integration point and history variable of that state;
// what the plot reader does not answer the export answers as not held, never as damage.
#include "hdf5_test_util.h"

#include <functional>
#include <string>
#include <vector>

#include "fixtures/acoustic_family_builder.h"
#include "fixtures/element_family.h"
#include "fixtures/frequency_family.h"
#include "fixtures/interface_force_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/sound_shapes.h"
#include "fixtures/temp_dir.h"
#include "hdf5_samples.h"

namespace {

// Runs an export round trip over a table of generated families. Each row pairs a label with a
// callable that writes one family into a given directory and returns its base path, so rows from
// different builders look the same to the test. Many rows only adjust a default plot spec through
// Plot; the others call their own writer directly. The test opens each family with one reader,
// exports it through that reader, and compares its answers with those of the reader on the export.
// Building the table writes no files: they appear when a row's callable runs.
struct Family {
    const char* what;
    std::function<std::string(const std::string& dir)> write;  // answers the base path
};

// Wraps an edit of a spec as a writer for the table. The returned lambda holds its own copy of
// `shape`, since the argument is gone by the time the test calls it. Each call starts from a fresh
// default spec, so no row sees another row's settings.
std::function<std::string(const std::string&)> Plot(std::function<void(zqtest::PlotFamilySpec&)> shape) {
    return [shape](const std::string& dir) {
        zqtest::PlotFamilySpec spec;
        shape(spec);
        const std::string base = dir + "/family_v7plot";
        zqtest::WritePlotFamily(spec, base);
        return base;
    };
}

// Shell and thick-shell history variables per mesh (control word 35), records fitted.
void HistoryVars(zqtest::MeshModel& m, int n) {
    m.controlOverrides[35] = n;
    // The fit comes after the override, so that the record lengths match the new count and not the
    // earlier one.
    zqtest::FitRecordWords(m);
}

// An adaptive family: the first mesh as given, then one mesh per entry of `histories` (its
// history-variable count), each with two more nodes and two states.
void Adaptive(zqtest::PlotFamilySpec& s, int first, std::vector<int> histories) {
    // The first mesh must be finished before the loop: every later mesh is copied from it and
    // takes over its two states and its other settings.
    HistoryVars(s.mesh, first);
    s.mesh.numStates = 2;
    int nodes = s.mesh.numNodes;
    for (int h : histories) {
        zqtest::MeshModel next = s.mesh;
        // Each mesh is copied from the first, not from the one before, so the running count is
        // what makes the nodes grow. From 12 nodes, histories {2, 1} give meshes of 14 and 16
        // nodes.
        nodes += 2;
        next.numNodes = nodes;
        HistoryVars(next, h);
        s.adaptiveMeshes.push_back(next);
    }
}

const std::vector<Family>& Families() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Family> families = {
        {"the builder's default (no ids)", Plot([](zqtest::PlotFamilySpec&) {})},
        {"ids, three points", Plot([](zqtest::PlotFamilySpec& s) { s = hdf5_test::FamilyWithIds(); })},
        {"8-byte words", Plot([](zqtest::PlotFamilySpec& s) { s.format.wordBytes = 8; })},
        {"8-byte words, big-endian, with ids",
         Plot([](zqtest::PlotFamilySpec& s) {
             // This assignment replaces the whole spec, so the word size and byte order have to be
             // set after it; set before, they would be lost.
             s = hdf5_test::FamilyWithIds();
             s.format.wordBytes = 8;
             s.format.bigEndian = true;
         })},
        {"history variables", Plot([](zqtest::PlotFamilySpec& s) { HistoryVars(s.mesh, 2); })},
        {"adaptive, the third mesh with fewer history variables",
         Plot([](zqtest::PlotFamilySpec& s) { Adaptive(s, 2, {2, 1}); })},
        {"adaptive, the second mesh with more history variables",
         Plot([](zqtest::PlotFamilySpec& s) { Adaptive(s, 2, {3, 2}); })},
        {"adaptive, 8-byte, history variables only in the second mesh",
         Plot([](zqtest::PlotFamilySpec& s) {
             s.format.wordBytes = 8;
             Adaptive(s, 0, {2});
         })},
        {"adaptive with ids",
         Plot([](zqtest::PlotFamilySpec& s) {
             s = hdf5_test::FamilyWithIds();
             s.mesh.numStates = 2;
             // An unchanged copy: both meshes have the same counts, ids and two states, so here
             // only the change of mesh itself is tried.
             zqtest::MeshModel next = s.mesh;
             s.adaptiveMeshes.push_back(next);
         })},
        {"adaptive, ids in the first mesh only",
         Plot([](zqtest::PlotFamilySpec& s) {
             s = hdf5_test::FamilyWithIds();
             s.mesh.numStates = 2;
             zqtest::MeshModel next = s.mesh;
             next.userNumbers.clear();
             s.adaptiveMeshes.push_back(next);
         })},
        {"adaptive, ids in the second mesh only",
         Plot([](zqtest::PlotFamilySpec& s) {
             s = hdf5_test::FamilyWithIds();
             s.mesh.numStates = 2;
             // The copy is taken before the first mesh loses its numbers; taken after, neither
             // mesh would have ids.
             zqtest::MeshModel next = s.mesh;
             s.mesh.userNumbers.clear();
             s.adaptiveMeshes.push_back(next);
         })},
        {"a complex frequency family",
         [](const std::string& dir) { return zqfix::WriteElementFamily(dir, zqfix::FrequencyFamily(21, true)); }},
        {"deletion per node, temperatures, integers stored as floats",
         Plot([](zqtest::PlotFamilySpec& s) {
             s.mesh.deletion = 1;
             s.mesh.temperatureCode = 1;
             s.format.intsAsFloats = true;
         })},
        {"deletion per element, shell resultants off",
         Plot([](zqtest::PlotFamilySpec& s) {
             s.mesh.deletion = 2;
             s.mesh.controlOverrides[45] = 0;
             zqtest::FitRecordWords(s.mesh);
         })},
        {"time-history id ranges",
         Plot([](zqtest::PlotFamilySpec& s) {
             s.mesh.nodeRanges = {{1, 3}, {10, 10}};
             s.mesh.shellRanges = {{2, 3}};
         })},
        {"rigid bodies",
         Plot([](zqtest::PlotFamilySpec& s) {
             s.mesh.accelerationFlag = 1;
             s.mesh.rigidBodies = {zqtest::RigidBodyModel{2, {2, 4}}};
             // Nodes 1 to 12 without 2 and 4, the two nodes listed in the rigid body above. The
             // two lists share no node and together cover the default mesh's 12, so a change to
             // one needs the matching change to the other.
             s.mesh.activeNodes = {1, 3, 5, 6, 7, 8, 9, 10, 11, 12};
             s.mesh.materialTypes = {1, 20};
         })},
        {"several members with a trailer",
         Plot([](zqtest::PlotFamilySpec& s) {
             s = hdf5_test::FamilyWithIds();
             s.statesPerMember = 1;
             s.trailer.present = true;
             s.trailer.partTitles = {{1, "ONE"}, {2, "TWO"}};
         })},
        {"an interface-force family",
         [](const std::string& dir) { return zqfix::WriteInterfaceFamily(dir, zqfix::InterfaceFamilySpec()); }},
        {"an acoustic family",
         [](const std::string& dir) { return zqfix::WriteAcousticFamily(dir, "acs", zqfix::AcousticFamilySpec()); }},
        {"an acoustic pressure family without accelerations",
         [](const std::string& dir) {
             zqfix::AcousticFamilySpec spec;
             spec.fileType = 30;
             spec.accelerations = false;
             return zqfix::WriteAcousticFamily(dir, "acp", spec);
         }},
        {"a frequency family of the second kind, 8-byte words",
         [](const std::string& dir) {
             zqfix::ElementFamilySpec spec = zqfix::FrequencyFamily(22, false);
             spec.format.wordBytes = 8;
             return zqfix::WriteElementFamily(dir, spec);
         }},
        {"three meshes with accelerations and part titles",
         Plot([](zqtest::PlotFamilySpec& s) { s = zqfix::AdaptiveAccelerationFamily(4); })},
        {"three meshes with accelerations, 8-byte words",
         Plot([](zqtest::PlotFamilySpec& s) { s = zqfix::AdaptiveAccelerationFamily(8); })},
        {"a base smaller than 4 KiB, adaptive",
         Plot([](zqtest::PlotFamilySpec& s) { s = zqfix::SmallBaseFamily(true); })},
        {"an 8-node shell, ten-node solids and particles",
         [](const std::string& dir) {
             zqfix::ElementFamilySpec spec = zqfix::HigherOrderSphFamily();
             spec.tenNode = true;
             return zqfix::WriteElementFamily(dir, spec);
         }},
        {"an eigenvector family of nodes alone, without parts",
         [](const std::string& dir) {
             zqfix::AcousticFamilySpec spec;
             spec.fileType = 11;
             spec.noParts = true;
             return zqfix::WriteAcousticFamily(dir, "modes", spec);
         }},
        {"adaptive, the second mesh without solids or beams",
         Plot([](zqtest::PlotFamilySpec& s) {
             s.mesh.numStates = 2;
             zqtest::MeshModel next = s.mesh;
             next.numNodes += 2;
             next.numSolids = next.numBeams = 0;
             // The copy still carries the record lengths of a mesh with solids and beams, so it is
             // fitted again once their counts are 0.
             zqtest::FitRecordWords(next);
             s.adaptiveMeshes.push_back(next);
         })},
    };
    return families;
}

TEST(BuilderFamilies, EveryFamilyExportsAndReadsBackEveryItemThePlotReaderAnswers) {
    for (const Family& family : Families()) {
        SCOPED_TRACE(family.what);
        // Declared before both readers and so destroyed after them: the directory outlasts every
        // reader that has files open in it.
        zqtest::TempDir dir("hdf5_families");
        const std::string base = family.write(dir.path());
        V7plotReader direct(base.c_str(), "v7plot");
        std::string why;
        const auto exported = hdf5_test::ExportAndOpen(direct, dir.file("export.h5"), &why);
        // A failed export ends the whole test here, leaving later families untried, because the
        // comparison below dereferences the pointer.
        ASSERT_TRUE(exported) << why;
        hdf5_test::ReadBack how;
        how.pointsFromCounts = true;
        const hdf5_test::ReadBackTally o = hdf5_test::CompareReadBack(direct, *exported, how);
        // Guards against an empty pass: a comparison that found almost nothing to compare would
        // otherwise report no mismatch. Being an EXPECT, it lets the remaining families run.
        EXPECT_GT(o.compared, 50);
    }
}

}  // namespace
