// Time-history families: plot subsets and their user ids, repeated model items, node histories
// by user id, in both readers.
#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "fixtures/user_ids.h"
#include "freq_test_support.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "fixtures/request_params.h"

namespace {

float Word(int state, std::int64_t w) { return float(state * 10000 + w); }

// Words before the node records: the time word, then the layout's global block (the model's 41
// globals and one word more).
constexpr std::int64_t kLead = 1 + 41 + 1;

zqtest::PlotFamilySpec HistoryModel(int wordBytes) {
    zqtest::PlotFamilySpec p;
    p.format.wordBytes = wordBytes;
    p.mesh.numNodes = 12;
    p.mesh.nodeRanges = {{1, 3}, {10, 10}, {2, 2}, {7, 5}};  // node 2 twice, one reversed range
    p.mesh.shellRanges = {{2, 3}};
    p.mesh.numStates = 3;
    p.mesh.stateWord = Word;
    p.mesh.userNumbers = zqtest::SequentialUserIds(p.mesh);
    return p;
}

using Opened = zqfreq::Family;

using zqtest::At;

template <class I, class R>
void CheckFamily(Opened& f) {
    // (1,3) + (10,10) + (2,2) + (7,5): 5 members.
    EXPECT_EQ(f.Get<I>(V7T_NUM_NODES_PLOT, V7P_Parameter(), 1)[0], 5);
    EXPECT_EQ(f.Get<I>(V7T_NUM_SHELL_PLOT, V7P_Parameter(), 1)[0], 2);
    EXPECT_EQ(f.Get<I>(V7T_NUM_SOLID_PLOT, V7P_Parameter(), 1)[0], 0);
    const I n = f.Get<I>(V7P_NUM_NODES, V7P_Parameter(), 1)[0];
    const auto userIds = f.Get<I>(V7P_NODE_IDS, V7P_Parameter(), std::size_t(n));
    const auto plotted = f.Get<I>(V7T_NODE_IDS_PLOT, V7P_Parameter(), 5);
    const int internal[] = {1, 2, 3, 10, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(plotted[i], userIds[internal[i] - 1]) << i;
    // A caller's id sub-range does not narrow the lookup.
    V7P_Parameter ranged;
    ranged.idmin = 0;
    ranged.idmax = 0;
    EXPECT_EQ(f.Get<I>(V7T_NODE_IDS_PLOT, ranged, 5), plotted);

    // Node records of 6 words (coordinates, velocities) after the leading words; node 2 first at
    // plot position 1.
    const auto vel = f.Get<R>(V7T_NODE_VELOCITIES_HISTORY, At(0).User(int(userIds[1])), 9);
    const auto coords = f.Get<R>(V7T_NODE_COORDINATES_HISTORY, At(0).User(int(userIds[9])), 9);
    for (int s = 0; s < 3; ++s)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(double(vel[3 * s + j]), double(Word(s, kLead + 6 * 1 + 3 + j))) << s << " " << j;
            EXPECT_EQ(double(coords[3 * s + j]), double(Word(s, kLead + 6 * 3 + j))) << s << " " << j;
        }
    f.ExpectError(V7T_NODE_COORDINATES_HISTORY, At(0).User(-1), "needs iuser!", 3);
    f.ExpectError(V7T_NODE_COORDINATES_HISTORY, At(0).User(int(userIds[5])), "iuser exceeds range!", 3);
    f.ExpectError(V7T_NODE_TEMPERATURE_HISTORY, At(0).User(int(userIds[1])), "No temperature in database!", 8);
    // Repeated items answer what their plain items answer.
    EXPECT_EQ(f.Get<I>(V7T_NUM_STATES, V7P_Parameter(), 1), f.Get<I>(V7P_NUM_STATES, V7P_Parameter(), 1));
    EXPECT_EQ(f.Get<R>(V7T_TIMES, V7P_Parameter(), 3), f.Get<R>(V7P_TIMES, V7P_Parameter(), 3));
}

TEST(TimeHistory, SubsetsIdsAndNodeHistoriesInBothReaders) {
    Opened single(HistoryModel(4));
    CheckFamily<std::int32_t, float>(single);
    Opened wide(HistoryModel(8));
    CheckFamily<std::int64_t, double>(wide);
}

TEST(TimeHistory, AnOrdinaryFamilyHasEmptySubsets) {
    zqtest::PlotFamilySpec p;
    Opened f(p);
    EXPECT_EQ(f.Get<std::int32_t>(V7T_NUM_NODES_PLOT, V7P_Parameter(), 1)[0], 0);
    EXPECT_EQ(f.Get<std::int32_t>(V7T_NUM_BEAM_PLOT, V7P_Parameter(), 1)[0], 0);
    f.Get<std::int32_t>(V7T_NODE_IDS_PLOT, V7P_Parameter(), 0);
    f.ExpectError(V7T_NODE_VELOCITIES_HISTORY, At(0).User(1), "iuser exceeds range!", 3);
}

TEST(TimeHistory, TemperatureHistoryAnswersTheFirstTemperatureWord) {
    zqtest::PlotFamilySpec p = HistoryModel(4);
    p.mesh.temperatureCode = 1;
    Opened f(p);
    const auto ids = f.Get<std::int32_t>(V7P_NODE_IDS, V7P_Parameter(), 12);
    // Records of 7 words: the temperature, coordinates, velocities.
    const auto t = f.Get<float>(V7T_NODE_TEMPERATURE_HISTORY, At(0).User(ids[9]), 3);
    const auto v = f.Get<float>(V7T_NODE_VELOCITIES_HISTORY, At(0).User(ids[9]), 9);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(t[s], Word(s, kLead + 7 * 3));
        EXPECT_EQ(v[3 * s], Word(s, kLead + 7 * 3 + 4));
    }
}

}  // namespace
