// A family with every DES, CPM, road-surface and ALE section, cut after each of its words: every
// item of those sections answers (never more bytes than on the whole family) or refuses with a
// coded exception, in both precisions, under the sanitizers.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/answer_probe.h"
#include "fixtures/particle_sections_family.h"
#include "fixtures/temp_dir.h"
#include "fixtures/request_params.h"
#include "fixtures/failure.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

namespace {

std::vector<int> SectionTypes() {
    std::vector<int> types;
    for (int t = V7P_HAS_ALE; t <= V7P_2D_ALE_HAS_SPECIES_MASS; ++t) types.push_back(t);
    for (int t = V7P_HAS_DES_DATA; t <= V7P_RGSURF_STATE_DATA; ++t) types.push_back(t);
    for (int t = V7P_ALE_NUM_FLUID_GROUP; t <= V7P_2D_ALE_SPECIES_MASS; ++t) types.push_back(t);
    for (int t = V7P_NUM_DES_EXTENDED_CONTROL; t <= V7P_CPM_STATE_GEOM_ALL_DATA; ++t) types.push_back(t);
    return types;
}

V7P_Parameter Request(int type, int ist) {
    return zqtest::At(ist, 0).Des(0).Surface(1).FluidGroup(2).Name(type == V7P_DES_DATA_IN_STATE ? "Radius"
                                                                   : type == V7P_CPM_GEOM_DATA   ? "Vol"
                                                                   : type == V7P_CPM_STATE_DATA  ? "Y"
                                                                                                 : "Pres");
}

// The word indices to cut at: the header words after the control block (ALE ids, DES and CPM
// headers), the geometry after the connectivity (DES geometry, particle association, road
// section) and, in the last state, the solid block and everything from the DES block on.
std::vector<std::int64_t> SectionWords(const std::string& base, std::int64_t words) {
    V7plotReaderImpRaw raw(base, zqextract::PlotItems());
    const StateRecord first = raw.stateRecords[0];
    const StateRecord last = raw.stateRecords[raw.stateRecords.size() - 1];
    const auto& w = raw.controlBlock;
    const std::int64_t connectivityEnd = first.geomDataStart / 4 + 3LL * w[cw::NUM_NODES] + 9LL * w[cw::NUM_SOLIDS] +
                                         9LL * w[cw::NUM_TSHELLS] + 6LL * w[cw::NUM_BEAMS] + 5LL * w[cw::NUM_SHELLS];
    const std::int64_t state = last.stateStart / 4;
    std::vector<std::int64_t> cuts;
    auto range = [&](std::int64_t from, std::int64_t to) {
        for (std::int64_t c = from; c < to && c < words; ++c) cuts.push_back(c);
    };
    range(64, first.geomDataStart / 4);
    range(connectivityEnd, first.stateStart / 4);
    range(state + last.solidOffset, state + last.solidOffset + 2LL * last.solidWords);
    range(state + last.desOffset, words);
    return cuts;
}

TEST(ParticlesTruncated, CutsAtEveryWordGiveAnswersOrCodes) {
    zqtest::TempDir dir{"particles-cut"};
    const std::string base = dir.file("c.v7p");
    const std::vector<int> types = SectionTypes();
    // Single precision on the 4-byte family, double precision on the 8-byte one (one road per
    // reader: a switch of road rebuilds the chain).
    for (int bytes : {4, 8}) {
        SCOPED_TRACE(bytes);
        const bool wantDouble = bytes == 8;
        const std::vector<zqtest::PlotMember> members = zqtest::BuildPlotFamily(zqtest::ParticleSectionsFamily(bytes));
        ASSERT_EQ(members.size(), 1u);
        const std::vector<std::uint8_t>& whole = members[0].bytes;
        const std::int64_t words = static_cast<std::int64_t>(whole.size()) / bytes;
        // What the whole family writes for each request: a cut file never writes more.
        std::map<std::pair<int, int>, std::size_t> room;
        int answered = 0;
        zqtest::WriteBytes(base, whole);
        const std::vector<std::int64_t> cuts = SectionWords(base, words);
        {
            V7plotReader reader(base.c_str(), "v7plot");
            for (int type : types)
                for (int ist : {0, 2}) {
                    const zqtest::Answer a = zqtest::Ask(reader, type, Request(type, ist), wantDouble);
                    room[{type, ist}] = a.bytes.size();
                    answered += a.ok;
                }
        }
        EXPECT_GT(answered, static_cast<int>(types.size()));
        EXPECT_GT(cuts.size(), 100u);
        for (std::int64_t cut : cuts) {
            zqtest::WriteBytes(base, std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut * bytes));
            if (const auto refusal = zqtest::FailureOf([&] {
                    V7plotReader reader(base.c_str(), "v7plot");
                    for (int type : types)
                        for (int ist : {0, 2}) {
                            const zqtest::Answer a = zqtest::Ask(reader, type, Request(type, ist), wantDouble);
                            if (a.ok)
                                EXPECT_LE(a.bytes.size(), (room[{type, ist}])) << cut << " " << type;
                            else
                                EXPECT_GT(a.code, 0) << cut << " " << type << " " << a.message;
                        }
                }))
                EXPECT_GT(refusal->code, 0) << cut;
        }
    }
}

}  // namespace
