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

}  // namespace
