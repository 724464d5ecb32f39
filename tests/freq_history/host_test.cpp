// Through the front class: a complex frequency family's imaginary shell stresses and a
// time-history family's node history by user id, with want-double false and true.
#include <zqreader/v7plotreader.h>

#include "fixtures/user_ids.h"
#include "freq_test_support.h"

using namespace zqfreq;

namespace {

// Writes two families for each word size and reads them through V7plotReader, once as float and
// once as double. The first is a complex frequency family asked for the imaginary stresses of its
// shells, the second a time-history family asked for one node's coordinates over its states. Both
// use the same base name, so each gets a directory of its own.
TEST(FrequencyHost, ImaginaryShellStressesAndNodeHistoriesInBothWidths) {
    for (int bytes : {4, 8}) {
        zqfix::ElementFamilySpec spec = FrequencyModel(21, true);
        spec.format.wordBytes = bytes;
        zqtest::TempDir dir{"freq_host"};
        const std::string base = dir.path() + "/v7plot";
        zqtest::WritePlotFamily(zqfix::ToPlotFamily(spec), base);
        V7plotReader reader(base.c_str(), "v7plot");
        const auto f = Ask<float>(reader, V7P_FREQUENCY_SHELL_STRESS, At(1, 1).Option(2), 18);
        const auto d = Ask<double>(reader, V7P_FREQUENCY_SHELL_STRESS, At(1, 1).Option(2), 18);
        for (int e = 0; e < 3; ++e)
            for (int k = 0; k < 6; ++k) {
                // Option 2 at point 1 starts at word 33 + 7 = 40 of each shell's record, where 7
                // steps over point 0.
                EXPECT_EQ(f[6 * e + k], zqfix::Planted(1, zqfix::kShell, e, 33 + 7 + k)) << bytes;
                EXPECT_EQ(d[6 * e + k], double(zqfix::Planted(1, zqfix::kShell, e, 33 + 7 + k))) << bytes;
            }

        zqtest::PlotFamilySpec th;
        th.format.wordBytes = bytes;
        th.mesh.nodeRanges = {{4, 6}};
        th.mesh.stateWord = [](int s, std::int64_t w) { return float(s * 1000 + w); };
        th.mesh.userNumbers = zqtest::SequentialUserIds(th.mesh);
        zqtest::TempDir hdir{"freq_host_th"};
        zqtest::WritePlotFamily(th, hdir.path() + "/v7plot");
        V7plotReader history((hdir.path() + "/v7plot").c_str(), "v7plot");
        V7P_Parameter p;
        p.iuser = 5;  // plot position 1
        // The 9 values are 3 states of 3 coordinates; for state 2 and j = 1 the expected word is
        // 2000 + 1 + 42 + 6 + 1 = 2050.
        const auto hf = Ask<float>(history, V7T_NODE_COORDINATES_HISTORY, p, 9);
        const auto hd = Ask<double>(history, V7T_NODE_COORDINATES_HISTORY, p, 9);
        for (int s = 0; s < 3; ++s)
            for (int j = 0; j < 3; ++j) {
                // After the time word and the layout's 42 global words, node 4's record.
                EXPECT_EQ(hf[3 * s + j], float(s * 1000 + 1 + 42 + 6 + j)) << bytes;
                EXPECT_EQ(hd[3 * s + j], double(s * 1000 + 1 + 42 + 6 + j)) << bytes;
            }
    }
}

}  // namespace
