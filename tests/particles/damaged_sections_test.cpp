// Hostile words anywhere in the descriptor and geometry words of a family with every particle,
// road and ALE section: each item answers or refuses with a code, never reads out of bounds.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/particle_sections_family.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/failure.h"

namespace {

TEST(ParticlesDamaged, HostileWordsInTheGeometryGiveCodesNotCrashes) {
    zqtest::TempDir dir{"particles-damaged"};
    const zqtest::PlotFamilySpec spec = zqtest::ParticleSectionsFamily();
    const std::vector<zqtest::PlotMember> members = zqtest::BuildPlotFamily(spec);
    const std::int64_t words = zqtest::GeometryWordCount(spec.mesh);
    const std::string base = dir.file("d.v7p");
    std::vector<int> types;
    // The three ranges rely on the item types being consecutive numbers, so a new item inside a
    // range is tried without a change here.
    for (int t = V7P_HAS_DES_DATA; t <= V7P_RGSURF_STATE_DATA; ++t) types.push_back(t);
    for (int t = V7P_ALE_NUM_FLUID_GROUP; t <= V7P_2D_ALE_SPECIES_MASS; ++t) types.push_back(t);
    for (int t = V7P_NUM_DES_EXTENDED_CONTROL; t <= V7P_CPM_STATE_GEOM_ALL_DATA; ++t) types.push_back(t);
    std::vector<char> buffer(1 << 16);
    // Damages one word at a time and leaves the first 64 words as built. One value is negative;
    // four times the other is 4294967292, which no longer fits a signed 32-bit int.
    for (std::int64_t w = 64; w < words; ++w)
        for (std::int32_t hostile : {-7, 0x3fffffff}) {
            // Starts again from the undamaged members, so hostile words never pile up and a
            // failure points to a single word.
            std::vector<zqtest::PlotMember> copy = members;
            std::memcpy(&copy[0].bytes[static_cast<std::size_t>(4 * w)], &hostile, 4);
            for (const zqtest::PlotMember& m : copy) zqtest::WriteBytes(base + m.suffix, m.bytes);
            // The outer catch takes a family refused at opening, where no item is asked; the inner
            // one takes a single refused item, after which the loop goes on. Either refusal must
            // carry a code above 0.
            if (const auto refusal = zqtest::FailureOf([&] {
                    V7plotReader reader(base.c_str(), "v7plot");
                    for (int type : types) {
                        V7P_Parameter p;
                        p.ist = 1;
                        p.ipt = 0;
                        p.isurface = 1;
                        p.id_fluid_group = 1;
                        p.var_name = "p";
                        if (const auto failure = zqtest::FailureOf(
                                [&] { reader.GetData(static_cast<V7P_DataType>(type), buffer.data(), p, false); }))
                            EXPECT_GT(failure->code, 0) << w << " " << type;
                    }
                }))
                EXPECT_GT(refusal->code, 0) << w;
        }
}

TEST(ParticlesDamaged, DesElementTotalsPastAnIntAreRefusedWhenOpened) {
    zqtest::TempDir dir{"particles-des-total"};
    // Two groups whose element counts (header word 1) add up past an int, either way.
    for (const auto& counts : {std::pair<std::int32_t, std::int32_t>{INT32_MAX, 1}, {INT32_MIN, -1}}) {
        zqtest::PlotFamilySpec spec = zqtest::ParticleSectionsFamily();
        zqtest::ParticleSectionsModel& pm = spec.mesh.desCpm;
        // Headers, codes and names grow together, so the second group is described in full and
        // only the counts set below are out of range.
        pm.desHeaders.push_back(pm.desHeaders[0]);
        pm.desCodes.push_back(pm.desCodes[0]);
        pm.desNames.push_back(pm.desNames[0]);
        pm.desHeaders[0][1] = counts.first;
        pm.desHeaders[1][1] = counts.second;
        const std::string base = dir.file("t.v7p");
        for (const zqtest::PlotMember& m : zqtest::BuildPlotFamily(spec)) zqtest::WriteBytes(base + m.suffix, m.bytes);
        // The sums are 2147483648 and -2147483649, each one step outside an int, and the
        // constructor alone has to refuse them with code 6.
        EXPECT_TRUE(zqtest::FailsWith([&] { V7plotReader reader(base.c_str(), "v7plot"); }, 6))
            << "opened with groups of " << counts.first << " and " << counts.second << " elements";
    }
}

}  // namespace
