// The multisolver layout walk over builder families: state count, times and every planted
// variable value read back at the positions the walk recorded.

#include "fixtures/multisolver_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace zqtest;

namespace {

struct LayoutCase {
    const char* name = "";
    std::vector<MsDomainModel> domains;
    int states = 3;
    std::vector<float> times;  // empty: the builder's
    int expectStates = 3;
    bool trailer = false;
    int64_t truncate = 0;
    // Where a family of 8-byte words reads otherwise: its state count and times.
    int expectStates8 = -1;
    std::vector<float> times8;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

MsDomainModel Domain(int type, int growth = 0, int flag = 0, std::vector<int32_t> vars = {0, 1005}) {
    MsDomainModel d;
    d.type = type;
    d.growth = growth;
    d.solverFlag = flag;
    d.vars = vars;
    if (type == 15) d.elements = 3;
    return d;
}

// A family of `states` states with these domains that reads back as `expectStates`; every other
// field as declared.
LayoutCase Case(const char* name, std::vector<MsDomainModel> domains, int states, int expectStates) {
    LayoutCase c;
    c.name = name;
    c.domains = std::move(domains);
    c.states = states;
    c.expectStates = expectStates;
    return c;
}

std::vector<LayoutCase> Cases() {
    const float inf = std::numeric_limits<float>::infinity();
    LayoutCase trailer = Case("TrailerAfterDomains", {Domain(2), Domain(15, 1)}, 3, 3);
    trailer.trailer = true;
    // In 8-byte words the reduction keeps an infinite time's low half, 0: the scan does not end
    // there and the state reads as of time 0, where 4-byte words end the family. What the
    // reader does today, not what the family means.
    LayoutCase infinite = Case("InfiniteTime", {Domain(2)}, 3, 1);
    infinite.times = {0.25f, inf, 0.75f};
    infinite.expectStates8 = 3;
    infinite.times8 = {0.25f, 0.0f, 0.75f};
    LayoutCase truncated = Case("TruncatedLastState", {Domain(15, 1)}, 3, 2);
    truncated.truncate = 4;
    return {
        Case("NoDomain", {}, 3, 3),
        Case("Type2", {Domain(2, 0, 0, {0, 1005, 2000, 3002})}, 3, 3),
        Case("Type15WithSurface", {Domain(15, 1), Domain(16, 1)}, 3, 3),
        Case("Type14EdgeGroup", {Domain(14, 0, 0x11)}, 3, 3),
        Case("Type14FlagAlone", {Domain(14, 0, 0x10)}, 3, 3),
        Case("Type4", {Domain(4)}, 2, 2),
        Case("Type17", {Domain(17, 2)}, 3, 3),
        Case("CodeListedTwice", {Domain(2, 0, 0, {0, 1005, 0})}, 2, 2),
        Case("Mixed", {Domain(2), Domain(15, 2), Domain(16, 1), Domain(4)}, 3, 3),
        trailer,
        infinite,
        truncated,
    };
}

class MultisolverLayoutTest : public ::testing::TestWithParam<std::tuple<LayoutCase, int>> {};

TEST_P(MultisolverLayoutTest, ValuesReadBackPlanted) {
    LayoutCase c = std::get<0>(GetParam());
    const std::vector<float> planted = c.times;
    if (std::get<1>(GetParam()) == 8 && c.expectStates8 >= 0) {
        c.expectStates = c.expectStates8;
        c.times = c.times8;
    }
    TempDir dir;
    PlotFamilySpec spec;
    spec.format.wordBytes = std::get<1>(GetParam());
    spec.mesh.numStates = c.states;
    spec.mesh.times = planted;
    spec.truncateLastBytes = c.truncate;
    if (c.trailer) {
        spec.trailer.present = true;
        spec.trailer.partTitles = {{1, "DOMAIN PART"}};
    }
    MultisolverModel ms;
    ms.domains = c.domains;
    AddMultisolver(spec.mesh, ms);
    WritePlotFamily(spec, dir.file("v7plot"));

    V7plotReaderImpRaw r(dir.file("v7plot"), zqextract::PlotItems());
    ASSERT_EQ(r.getNumStates(), c.expectStates);
    const MultisolverLayout& L = r.multisolver;
    ASSERT_EQ(L.domainsIds.size(), c.domains.size());
    ASSERT_EQ(L.domainsStatesOffset.size(), static_cast<size_t>(c.expectStates));
    if (c.trailer) {
        ASSERT_EQ(r.numPartTitles, 1);
    }
    for (int s = 0; s < c.expectStates; ++s) {
        EXPECT_EQ(r.stateRecords.entry(s).time, c.times.empty() ? StateTime(s) : c.times[s]);
        for (size_t d = 0; d < c.domains.size(); ++d) {
            const MsDomainModel& dm = c.domains[d];
            EXPECT_EQ(L.domainsIds[d], dm.type);
            const auto& vo = L.domainsStatesOffset[s][d].varOffset;
            for (size_t v = 0; v < dm.vars.size(); ++v) {
                // A code listed twice keeps its first position.
                size_t first = 0;
                while (dm.vars[first] != dm.vars[v]) ++first;
                if (first != v) continue;
                ASSERT_TRUE(vo.count(dm.vars[v])) << c.name << " state " << s << " var " << v;
                const int64_t n = MsVarValues(dm.vars[v], MsEntities(dm, s));
                std::vector<float> got(static_cast<size_t>(n));
                const int fd = r.MySpecialSeek(s, vo.at(dm.vars[v]), "test");
                ASSERT_EQ(r.MySpecialRead(s, fd, got.data(), 4 * n, "test"), 4 * n);
                for (int64_t j = 0; j < n; ++j)
                    ASSERT_EQ(got[j], MsValue(static_cast<int>(d), s, static_cast<int>(v), j))
                        << c.name << " state " << s << " domain " << d << " var " << v << " value " << j;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, MultisolverLayoutTest,
                         ::testing::Combine(::testing::ValuesIn(Cases()), ::testing::Values(4, 8)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_w" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
