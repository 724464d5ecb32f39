#include "element_test_support.h"
#include "fixtures/failure.h"
#include "fixtures/plot_family_builder.h"

#include <zqreader/v7plotreader.h>

#include <cmath>
#include <limits>

#include <unistd.h>

using namespace zqtest;

namespace {

// Two solids, one thick shell, three shells (one rigid) and two beams; the deletion word of
// element e in state ist is planted as 100 * ist + e + 1, except where a test says otherwise.
zqfix::ElementFamilySpec DeletionModel(int layout, std::function<float(int, int)> word = nullptr) {
    zqfix::ElementFamilySpec s;
    s.numStates = 2;
    s.numSolids = 2;
    s.solidWords = 7;
    s.numTshells = 1;
    s.tshellWords = 7;
    s.numShells = 3;
    s.shellWords = 7;
    s.materialTypes = {1, 20};
    s.shellMats = {1, 2, 1};
    s.numBeams = 2;
    s.beamWords = 6;
    s.deletion = layout;
    s.deletionWord = word ? word : [](int ist, int e) { return float(100 * ist + e + 1); };
    return s;
}

}  // namespace

TEST(DeletionItems, ClassSlicesOfTheBlock) {
    Family f(DeletionModel(2));
    struct Case {
        int type, first, count;
    } cases[] = {
        {V7P_ALL_DELETION, 0, 8},    {V7P_SOLID_DELETION, 0, 2},
        {V7P_TSHELL_DELETION, 2, 1}, {V7P_SHELL_DELETION, 3, 3},  // the rigid shell has a word too
        {V7P_BEAM_DELETION, 6, 2},
    };
    for (const auto& c : cases) {
        const auto got = f.Get<float>(c.type, At(1), static_cast<std::size_t>(c.count));
        for (int k = 0; k < c.count; ++k) EXPECT_EQ(got[k], float(100 + c.first + k + 1)) << "item " << c.type;
    }
    EXPECT_EQ(f.Flag(V7P_HAS_DELETION, At(0)), 0);
}

TEST(DeletionItems, ZeroWordsMarkDeletion) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float word;  // the word of element 4 in state 1
        int deleted;
    } cases[] = {{"zero", 0.0f, 1}, {"negative zero", -0.0f, 1}, {"NaN", nan, 0}, {"one", 1.0f, 0}};
    for (const auto& c : cases) {
        Family f(DeletionModel(2, [&](int ist, int e) { return ist == 1 && e == 4 ? c.word : 1.0f; }));
        EXPECT_EQ(f.Flag(V7P_HAS_DELETION, At(1)), c.deleted) << c.what;
        EXPECT_EQ(f.Flag(V7P_HAS_DELETION, At(0)), 0) << c.what;
    }
}

TEST(DeletionItems, OtherLayoutsAnswerNothing) {
    for (int layout : {0, 1}) {
        Family f(DeletionModel(layout));
        EXPECT_EQ(f.Flag(V7P_HAS_DELETION, At(0)), 0);
        // The sentinels of the buffer stay: nothing is written.
        const auto got = f.Get<std::uint32_t>(V7P_ALL_DELETION, At(0), 0);
        EXPECT_TRUE(got.empty());
    }
}

// A time-history family's states hold the plotted records alone: no deletion words, whatever
// control word 36 says, so no element reads as deleted and nothing is read past the state.
TEST(DeletionItems, TimeHistoryFamiliesHoldNoDeletionWords) {
    for (int bytes : {4, 8}) {
        SCOPED_TRACE(bytes);
        zqtest::PlotFamilySpec spec;
        spec.format.wordBytes = bytes;
        spec.mesh.deletion = 2;
        spec.mesh.nodeRanges = {{1, 2}};
        spec.mesh.solidRanges = {{1, 2}};
        spec.mesh.shellRanges = {{1, 3}};
        zqtest::TempDir dir("deletion_history");
        zqtest::WritePlotFamily(spec, dir.file("history"));
        V7plotReader r(dir.file("history").c_str(), "v7plot");
        for (int ist = 0; ist < spec.mesh.numStates; ++ist) {
            for (bool wantDouble : {false, true}) {
                char held = 1;
                ASSERT_TRUE(r.GetData(V7P_HAS_DELETION, &held, At(ist), wantDouble));
                EXPECT_EQ(held, 0) << ist;
            }
            for (int type = V7P_ALL_DELETION; type <= V7P_BEAM_DELETION; ++type) {
                EXPECT_EQ(r.GetDataLength(static_cast<V7P_DataType>(type), At(ist)), 0) << type;
                std::vector<unsigned char> buffer(64, 0xA5);
                EXPECT_TRUE(r.GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(buffer.data()), At(ist),
                                      false));
                EXPECT_EQ(buffer, std::vector<unsigned char>(64, 0xA5)) << type;
            }
        }
    }
}

TEST(DeletionItems, StateIndexRefusals) {
    Family f(DeletionModel(2));
    f.ExpectError(V7P_HAS_DELETION, At(-1), "V7P_HAS_DELETION needs ist!", 3);
    f.ExpectError(V7P_ALL_DELETION, At(2), "V7P_ALL_DELETION: ist exceeds range!", 3);
    f.ExpectError(V7P_BEAM_DELETION, At(-1),
                  "V7P_SOLID_DELETION, V7P_TSHELL_DELETION, V7P_BEAM_DELETION, V7P_SHELL_DELETION need ist!", 3);
    f.ExpectError(V7P_SHELL_DELETION, At(-3),
                  "V7P_SOLID_DELETION, V7P_TSHELL_DELETION, V7P_BEAM_DELETION, V7P_SHELL_DELETION: ist exceeds range!",
                  3);
}

TEST(DeletionItems, ATruncatedBlockIsAnErrorNotADeletion) {
    auto spec = DeletionModel(2);
    spec.numStates = 1;
    Family f(spec);
    // Cut the file inside the deletion words of the only state.
    const std::string path = f.dir.file("v7plot");
    FILE* fp = std::fopen(path.c_str(), "rb+");
    ASSERT_NE(fp, nullptr);
    std::fseek(fp, 0, SEEK_END);
    const long size = std::ftell(fp);
    std::fclose(fp);
    ASSERT_EQ(truncate(path.c_str(), size - 4 * 3), 0);
    char flag = 7;
    EXPECT_TRUE(zqtest::FailsWith([&] { f.reader->GetData(V7P_HAS_DELETION, &flag, At(0), false); }, 4))
        << "a short deletion block, flag " << int(flag);
}
