// Through the front class: element histories of a time-history family by user id with want-double
// false and true, and the von Mises stress of their records.
#include <zqreader/v7plotreader.h>

#include <cmath>

#include "freq_test_support.h"
#include "history_planting.h"

using zqfreq::Ask;
using zqtest::At;
using zqhist::Planted;

namespace {

// Writes a time-history family into a temporary directory and opens it through V7plotReader, so
// the tests see what a host program sees. The directory is declared before the reader, so the
// reader is destroyed first. One test compares histories picked by user id with the planted words
// in both precisions, and the other replaces some planted stresses with simple load cases whose
// von Mises value is known.
struct HostFamily {
    zqtest::TempDir dir{"history_host"};
    std::unique_ptr<V7plotReader> reader;
    explicit HostFamily(const zqtest::PlotFamilySpec& spec) {
        const std::string base = dir.path() + "/v7plot";
        zqtest::WritePlotFamily(spec, base);
        reader = std::make_unique<V7plotReader>(base.c_str(), "v7plot");
    }
};

TEST(HistoryHost, ElementHistoriesWithWantDoubleFalseAndTrue) {
    for (int bytes : {4, 8}) {
        HostFamily f(zqhist::ElementHistoryModel(bytes));
        // User id 4000 is shell 1, which the plot ranges put second, at position 1. The 18 values
        // are 3 states of 6 components, state by state.
        const auto sf = Ask<float>(*f.reader, V7T_SHELL_STRESS_HISTORY, At(0, 1).User(4000), 18);
        const auto sd = Ask<double>(*f.reader, V7T_SHELL_STRESS_HISTORY, At(0, 1).User(4000), 18);
        const auto bf = Ask<float>(*f.reader, V7T_BEAM_AXIAL_STRESS_HISTORY, At(0, 1).User(3001), 3);
        const auto bd = Ask<double>(*f.reader, V7T_BEAM_AXIAL_STRESS_HISTORY, At(0, 1).User(3001), 3);
        const auto ef = Ask<float>(*f.reader, V7T_SOLID_STRAIN_HISTORY, At(0).User(2002), 18);
        const auto ed = Ask<double>(*f.reader, V7T_SOLID_STRAIN_HISTORY, At(0).User(2002), 18);
        for (int s = 0; s < 3; ++s) {
            for (int j = 0; j < 6; ++j) {
                // Both offsets are 7 for different reasons: the shell skips point 0, the solid
                // skips six stresses and the plastic strain.
                const float shell = Planted(s, zqhist::kShell, 1, 7 + j), solid = Planted(s, zqhist::kSolid, 1, 7 + j);
                EXPECT_EQ(sf[6 * s + j], shell) << bytes;
                EXPECT_EQ(sd[6 * s + j], double(shell)) << bytes;
                EXPECT_EQ(ef[6 * s + j], solid) << bytes;
                EXPECT_EQ(ed[6 * s + j], double(solid)) << bytes;
            }
            // Word 11 is 6 leading words plus the 5 of point 0, so it is the first word of point
            // 1.
            EXPECT_EQ(bf[s], Planted(s, zqhist::kBeam, 1, 11)) << bytes;
            EXPECT_EQ(bd[s], double(bf[s])) << bytes;
        }
    }
}

TEST(HistoryHost, VonMisesOfStressHistories) {
    for (int bytes : {4, 8}) {
        zqtest::PlotFamilySpec p = zqhist::ElementHistoryModel(bytes);
        // Solid 3 (plot position 1) uniaxial 100 (s + 1); shell 3 (plot position 0) point 0 in shear
        // 50 (s + 1) in xy.
        const auto planted = p.mesh.stateWord;
        // Works on a copy of the old function, since calling p.mesh.stateWord from inside its
        // replacement would recurse. The planted value is taken apart to find its owner: 210100 is
        // state 2, class 1, position 1, word 0, and becomes 300.
        p.mesh.stateWord = [planted](int s, std::int64_t w) {
            const float v = planted(s, w);
            const long x = static_cast<long>(v) % 100000;
            const long cls = x / 10000, q = x % 10000 / 100, word = x % 100;
            if (cls == zqhist::kSolid && q == 1 && word < 6) return word == 0 ? 100.0f * (s + 1) : 0.0f;
            if (cls == zqhist::kShell && q == 0 && word < 6) return word == 3 ? 50.0f * (s + 1) : 0.0f;
            return v;
        };
        HostFamily f(p);
        const auto solid = Ask<float>(*f.reader, V7T_SOLID_VON_MISES_STRESS_HISTORY, At(0).User(2002), 3);
        const auto shell = Ask<float>(*f.reader, V7T_SHELL_VON_MISES_STRESS_HISTORY, At(0, 0).User(4002), 3);
        for (int s = 0; s < 3; ++s) {
            EXPECT_NEAR(solid[s], 100.0 * (s + 1), 1e-3 * (s + 1)) << bytes;
            // Pure shear t gives a von Mises stress of sqrt(3) t, about 86.6 in state 0.
            EXPECT_NEAR(shell[s], std::sqrt(3.0) * 50.0 * (s + 1), 1e-3 * (s + 1)) << bytes;
        }
        // The lookup's refusals reach the host.
        std::vector<float> buf(8);
        // Id 2000 is solid 1, which the model has but the plotted range 2 to 3 leaves out.
        EXPECT_THROW(f.reader->GetData(V7T_SOLID_VON_MISES_STRESS_HISTORY, reinterpret_cast<char*>(buf.data()),
                                       At(0).User(2000), false),
                     V7plotException);
    }
}

}  // namespace
