// Element answers taken a run of records at a time (widened to 8 bytes, or reduced to von Mises
// and principal values while in cache) answer exactly as when the whole answer is read first.
// The model has more shells than one piece holds and rigid shells without a record; every state
// stores the same words, and state 1 is split across two members, so that it is read whole:
// each state must answer the same bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/v7plotreader.h>

#include "fixtures/element_family.h"
#include "fixtures/temp_dir.h"
#include "rigid_shell_family.h"

namespace {

// Several pieces of 37449 records of 7 words, and a widened answer of more than 8 MiB.
constexpr int kShells = 180000;
constexpr int kStates = 3;

std::string WriteModel(const zqtest::TempDir& dir) {
    return zqtest::WriteRigidShellFamily(dir, "runs.v7p", kShells, kStates, [](int, int, int e, int j) {
        return float((e * 7 + j * 13) % 101 - 50) * 0.75f + float(j);
    });
}

std::vector<char> Answer(V7plotReader& reader, int type, int ist, std::size_t bytes, bool wantDouble, int part = -1) {
    std::vector<char> out(bytes, '\x5a');
    V7P_Parameter p;
    p.ist = ist;
    p.ipt = 0;
    p.ipart = part;
    reader.GetData(static_cast<V7P_DataType>(type), out.data(), p, wantDouble);
    return out;
}

std::vector<char> Widened(const std::vector<char>& narrow) {
    std::vector<char> wide(2 * narrow.size());
    for (std::size_t i = 0; i < narrow.size() / 4; ++i) {
        float f;
        std::memcpy(&f, narrow.data() + 4 * i, 4);
        const double d = f;
        std::memcpy(wide.data() + 8 * i, &d, 8);
    }
    return wide;
}

TEST(PieceRuns, EveryStateAnswersTheSameBytesStreamedOrReadWhole) {
    zqtest::TempDir dir{"piece-runs"};
    const std::string base = WriteModel(dir);
    V7plotReader singles(base.c_str(), "v7plot");
    V7plotReader doubles(base.c_str(), "v7plot");
    const std::size_t tensors = std::size_t(24) * kShells;
    const std::vector<char> stress = Answer(singles, V7P_SHELL_STRESS, 0, tensors, false);
    // Rigid shells answer zeros, the others their stored words.
    EXPECT_EQ(std::vector<char>(stress.begin() + 24 * 3, stress.begin() + 24 * 4), std::vector<char>(24, 0));
    EXPECT_NE(std::vector<char>(stress.end() - 24, stress.end()), std::vector<char>(24, 0));
    for (int type : {V7P_SHELL_VON_MISES_STRESS, V7P_SHELL_SIGNED_VON_MISES_STRESS, V7P_SHELL_1ST_PRINCIPAL_STRESS,
                     V7P_SHELL_TRESCA_STRESS}) {
        const std::vector<char> first = Answer(singles, type, 0, std::size_t(4) * kShells + 4, false);
        EXPECT_EQ(first.back(), '\x5a') << type;
        for (int ist = 1; ist < kStates; ++ist)
            EXPECT_EQ(Answer(singles, type, ist, std::size_t(4) * kShells + 4, false), first) << type << " ist " << ist;
    }
    // The widening road, state after state on one reader: the whole answer of state 1 follows a
    // streamed one and precedes another.
    const std::vector<char> wide = Widened(stress);
    for (int ist = 0; ist < kStates; ++ist) {
        EXPECT_EQ(Answer(singles, V7P_SHELL_STRESS, ist, tensors, false), stress) << ist;
        EXPECT_EQ(Answer(doubles, V7P_SHELL_STRESS, ist, 2 * tensors, true), wide) << ist;
    }
    // A part's shells: the part filter's cut, widened.
    for (int ist = 0; ist < kStates; ++ist) {
        std::vector<char> part = Answer(singles, V7P_SHELL_STRESS, ist, tensors, false, 2);
        std::vector<char> partWide = Answer(doubles, V7P_SHELL_STRESS, ist, 2 * tensors, true, 2);
        const std::int64_t n = singles.GetDataLength(V7P_SHELL_STRESS, [&] {
            V7P_Parameter p;
            p.ist = ist;
            p.ipt = 0;
            p.ipart = 2;
            return p;
        }());
        ASSERT_GT(n, 0);
        part.resize(static_cast<std::size_t>(24 * n));
        partWide.resize(static_cast<std::size_t>(48 * n));
        EXPECT_EQ(partWide, Widened(part)) << ist;
    }
}

// Node coordinates asked with want-double of a 4-byte family: read a piece at a time and widened
// while in cache, or read whole where the state is split across two members (state 1), in both
// byte orders. Every state answers the planted words, widened; a family that stores displacements
// answers them added to the initial coordinates.
TEST(PieceRuns, NodeCoordinatesWidenedPieceByPieceAsReadWhole) {
    constexpr int kNodes = 50000;  // a block of several pieces
    for (bool bigEndian : {false, true})
        for (bool displacements : {false, true}) {
            SCOPED_TRACE(std::string(bigEndian ? "big-endian" : "little-endian") +
                         (displacements ? ", displacements stored" : ""));
            zqtest::TempDir dir{"piece-runs-nodes"};
            zqfix::ElementFamilySpec s;
            s.format.bigEndian = bigEndian;
            s.numStates = kStates;
            s.numNodes = kNodes;
            s.numShells = 1;
            s.shellWords = 7;
            s.nodeWord = [](int ist, std::int64_t w) { return float(w % 9973) * 0.25f - float(ist * 3000); };
            if (displacements) s.controlOverrides = {{20, 2}};
            zqtest::PlotFamilySpec plot = zqfix::ToPlotFamily(s);
            plot.statesPerMember = 1;
            plot.straddleState = 1;
            const std::string base = dir.file("nodes.v7p");
            zqtest::WritePlotFamily(plot, base);
            V7plotReader singles(base.c_str(), "v7plot");
            V7plotReader doubles(base.c_str(), "v7plot");
            const std::size_t bytes = std::size_t(12) * kNodes;
            // State after state on one reader: the whole answer of state 1 between streamed ones.
            for (int ist : {0, 1, 2, 0}) {
                const std::vector<char> narrow = Answer(singles, V7P_NODE_COORDINATES, ist, bytes, false);
                std::vector<float> stored(3 * std::size_t(kNodes));
                for (std::size_t w = 0; w < stored.size(); ++w)
                    stored[w] = float(std::int64_t(w + 1) % 9973) * 0.25f - float(ist * 3000);
                EXPECT_EQ(std::memcmp(narrow.data(), stored.data(), bytes) == 0, !displacements) << "ist " << ist;
                std::vector<char> wide = Answer(doubles, V7P_NODE_COORDINATES, ist, 2 * bytes + 8, true);
                EXPECT_EQ(std::string(wide.end() - 8, wide.end()), std::string(8, '\x5a')) << "ist " << ist;
                wide.resize(2 * bytes);
                EXPECT_EQ(wide, Widened(narrow)) << "ist " << ist;
            }
        }
}

}  // namespace
