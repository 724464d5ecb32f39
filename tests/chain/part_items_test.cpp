// Element and node items of a part on builder families, asked through the front class: the strain
// tensors answer the part's records as every element item does, node temperatures without a layer
// follow one rule whatever names the nodes, and a part the state's mesh lacks is refused alike on
// every item that takes a part.

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/element_family.h"
#include "fixtures/failure.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"

namespace {

std::string Write(const zqtest::TempDir& dir, const std::string& name, const zqfix::ElementFamilySpec& spec) {
    zqtest::PlotFamilySpec plot = zqfix::ToPlotFamily(spec);
    plot.mesh.userNumbers = zqtest::SequentialUserIds(plot.mesh);  // part k has the id k
    const std::string base = dir.file(name);
    zqtest::WritePlotFamily(plot, base);
    return base;
}

std::vector<float> Floats(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p) {
    std::vector<float> out(static_cast<size_t>(r.GetDataLength(type, p)) * 6);
    EXPECT_TRUE(r.GetData(type, reinterpret_cast<char*>(out.data()), p, false));
    return out;
}

std::vector<float> Pick(const std::vector<float>& whole, const std::vector<int>& elements) {
    std::vector<float> out;
    for (int e : elements) out.insert(out.end(), whole.begin() + 6 * e, whole.begin() + 6 * (e + 1));
    return out;
}

struct StrainCase {
    V7P_DataType type;
    int ipt;
};

// Solids in parts 1 and 2 (solids 0 and 2, solid 1) with both strain tensors of two points; shells
// in parts 1 and 2 alternately with plastic strains of three surfaces and the thermal strain.
TEST(PartItems, StrainTensorsOfAPartAreItsRecords) {
    zqtest::TempDir dir{"part-strains"};
    zqfix::ElementFamilySpec solids;
    solids.numSolids = 3;
    solids.solidHistory = 19;
    solids.solidWords = 52;
    solids.word56 = 1100;
    solids.solidMats = {1, 2, 1};
    solids.numShells = 1;
    solids.shellWords = 7 + 12 + 24;
    solids.shellMats = {3};
    zqfix::ElementFamilySpec shells;
    shells.numShells = 4;
    shells.shellWords = 64;
    shells.shellPoints = 2;
    shells.shellHistory = 1;
    shells.shellFlags[0] = shells.shellFlags[1] = shells.shellFlags[2] = shells.shellFlags[3] = 1;
    shells.word56 = 1100;
    shells.shellMats = {1, 2, 1, 2};
    const struct {
        const char* name;
        zqfix::ElementFamilySpec spec;
        std::vector<StrainCase> items;
        std::vector<int> part1, part2;
    } families[] = {
        {"solids",
         solids,
         {{V7P_SOLID_PLASTIC_STRAIN, -1}, {V7P_SOLID_THERMAL_STRAIN, -1}},
         {0, 2},
         {1}},
        {"shells",
         shells,
         {{V7P_SHELL_PLASTIC_STRAIN, 0}, {V7P_SHELL_PLASTIC_STRAIN, 2}, {V7P_SHELL_THERMAL_STRAIN, -1}},
         {0, 2},
         {1, 3}},
    };
    for (const auto& f : families) {
        V7plotReader r(Write(dir, f.name, f.spec).c_str(), "v7plot");
        for (const StrainCase& c : f.items)
            for (int ist : {0, 1}) {
                V7P_Parameter whole;
                whole.ist = ist;
                whole.ipt = c.ipt;
                const std::vector<float> all = Floats(r, c.type, whole);
                ASSERT_EQ(all.size(), 6 * (f.part1.size() + f.part2.size())) << f.name;
                const std::string what = std::string(f.name) + " type " + std::to_string(c.type) + " ipt " +
                                         std::to_string(c.ipt) + " ist " + std::to_string(ist);
                V7P_Parameter byIndex = whole, byId = whole, bySet = whole;
                byIndex.ipart = 1;
                byId.ipart_user = 1;
                bySet.ipart_set = {2, 1};
                EXPECT_EQ(Floats(r, c.type, byIndex), Pick(all, f.part2)) << what;
                EXPECT_EQ(Floats(r, c.type, byId), Pick(all, f.part1)) << what;
                std::vector<int> set = f.part2;
                set.insert(set.end(), f.part1.begin(), f.part1.end());
                EXPECT_EQ(Floats(r, c.type, bySet), Pick(all, set)) << what;
            }
    }
}

// Parts of one class each: 1 solids, 2 a thick shell, 3 beams, 4 and 5 shells; the ids are the part
// numbers.
zqtest::PlotFamilySpec OneClassParts(int states) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.numStates = states;
    spec.mesh.partsRunOnAcrossClasses = true;
    spec.mesh.userNumbers = zqtest::SequentialUserIds(spec.mesh);
    return spec;
}

V7P_Parameter Asked(int ist, int ipt, int ipart, std::vector<int> set = {}) {
    V7P_Parameter p;
    p.ist = ist;
    p.ipt = ipt;
    p.ipart = ipart;
    p.ipart_set = std::move(set);
    return p;
}

// Three temperature layers: `ipt` picks one for the whole model, a part of any class and a part
// set alike, and without one each is refused as the whole model is.
TEST(PartItems, NodeTemperaturesOfThreeLayersTakeTheLayerWhateverNamesTheNodes) {
    zqtest::TempDir dir{"part-temperatures"};
    zqtest::PlotFamilySpec spec = OneClassParts(2);
    spec.mesh.temperatureCode = 3;
    const std::string base = dir.file("thermal");
    zqtest::WritePlotFamily(spec, base);
    V7plotReader r(base.c_str(), "v7plot");
    r.SetMessageLevel(V7P_MESSAGE_NORMAL);
    const std::vector<V7P_Parameter> asked = {Asked(1, -1, -1), Asked(1, -1, 0), Asked(1, -1, 3),
                                              Asked(1, -1, -1, {1}), Asked(1, -1, -1, {1, 4})};
    for (V7P_DataType type : {V7P_NODE_TEMPERATURE, V7P_NODE_TEMPERATURE_DOUBLE}) {
        const size_t bytes = type == V7P_NODE_TEMPERATURE ? 4 : 8;
        for (size_t k = 0; k < asked.size(); ++k) {
            std::vector<char> out(4096);
            EXPECT_TRUE(zqtest::FailsContaining([&] { r.GetData(type, out.data(), asked[k], false); }, 3,
                                                "ipt exceeds range!"))
                << type << " request " << k;
            for (int ipt : {0, 2}) {
                V7P_Parameter p = asked[k];
                p.ipt = ipt;
                V7P_Parameter whole = Asked(1, ipt, -1);
                std::vector<char> all(static_cast<size_t>(r.GetDataLength(type, whole)) * bytes);
                ASSERT_TRUE(r.GetData(type, all.data(), whole, false));
                std::vector<int> ids(static_cast<size_t>(r.GetDataLength(V7P_NODE_IDS, p)));
                r.GetData(V7P_NODE_IDS, reinterpret_cast<char*>(ids.data()), p, false);
                std::vector<char> want;
                for (int id : ids) want.insert(want.end(), all.begin() + (id - 1) * bytes, all.begin() + id * bytes);
                std::vector<char> got(static_cast<size_t>(r.GetDataLength(type, p)) * bytes);
                ASSERT_TRUE(r.GetData(type, got.data(), p, false));
                EXPECT_EQ(got, want) << type << " request " << k << " ipt " << ipt;
            }
        }
    }
}

// An adaptive family whose second mesh has no beams: a part that mesh lacks, and a part of another
// class than the item's, are refused on every item that takes a part, the items the family does
// not store (accelerations, deletion words) as those it does, and the length as the data.
TEST(PartItems, APartTheMeshLacksIsRefusedOnEveryItem) {
    zqtest::TempDir dir{"part-absent"};
    zqtest::PlotFamilySpec spec = OneClassParts(2);
    zqtest::MeshModel noBeams = spec.mesh;
    noBeams.numBeams = 0;
    noBeams.userNumbers = zqtest::SequentialUserIds(noBeams);
    spec.adaptiveMeshes.push_back(noBeams);
    const std::string base = dir.file("absent");
    zqtest::WritePlotFamily(spec, base);
    V7plotReader r(base.c_str(), "v7plot");
    const struct {
        V7P_Parameter param;
        std::vector<V7P_DataType> types;
    } cases[] = {
        // The beams' part at a state of the mesh without beams: every node item and beam item.
        {Asked(2, -1, 2),
         {V7P_NODE_ACCELERATIONS, V7P_NODE_IDS, V7P_NODE_COORDINATES, V7P_BEAM_DELETION, V7P_BEAM_IDS}},
        // The solids' part on the items of the other classes.
        {Asked(0, -1, 0), {V7P_SHELL_DELETION, V7P_BEAM_DELETION, V7P_TSHELL_DELETION, V7P_SHELL_IDS}},
        // A part past the parts.
        {Asked(0, -1, 7), {V7P_NODE_ACCELERATIONS, V7P_NODE_IDS, V7P_SOLID_DELETION, V7P_SOLID_IDS}},
    };
    for (const auto& c : cases)
        for (V7P_DataType type : c.types) {
            std::vector<char> out(4096);
            const std::string what = "type " + std::to_string(type) + " ist " + std::to_string(c.param.ist) +
                                     " ipart " + std::to_string(c.param.ipart);
            EXPECT_TRUE(zqtest::FailsWith([&] { r.GetData(type, out.data(), c.param, false); }, 2)) << what;
            EXPECT_TRUE(zqtest::FailsWith([&] { r.GetDataLength(type, c.param); }, 2)) << what;
        }
    // The same part where the mesh holds it: the items the family does not store answer nothing.
    for (V7P_DataType type : {V7P_NODE_ACCELERATIONS, V7P_BEAM_DELETION}) {
        std::vector<char> out(4096);
        EXPECT_EQ(r.GetDataLength(type, Asked(0, -1, 2)), 0) << type;
        EXPECT_TRUE(r.GetData(type, out.data(), Asked(0, -1, 2), false)) << type;
    }
}

}  // namespace
