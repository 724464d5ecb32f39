// The archive tree as written: patched control words, the state block of a geometry run,
// configuration overrides of flags and counts, deletion bits and family rollover.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <zqreader/zqda.h>
#include <zqreader/zqda_writer.h>

#include "v7zqdawriter_cxx/zqda_writer_imp.h"
#include "writer_harness.h"

namespace {

using zqtest::ConvertedFamily;
using zqtest::Exists;
using zqtest::ReadVar;

// Keeps one read-only handle open for a test's scope. A failed open leaves h negative, which the
// destructor checks before closing, so an early return from an ASSERT is covered too.
struct Archive {
    int h;
    explicit Archive(const std::string& path) : h(zqda_open(path.c_str(), ZQDA_READONLY)) {}
    ~Archive() {
        if (h >= 0) zqda_close(h);
    }
};

TEST(WriterLayout, RootAndControlWordsOfTheSelection) {
    ConvertedFamily f;
    f.Config(zqtest::AllOnConfig("", "all", "1,5"));  // part 1: solids, part 5: shells
    ASSERT_TRUE(f.Convert());
    Archive a(f.archivePath);
    ASSERT_GE(a.h, 0);
    const std::vector<char> filetype = ReadVar<char>(a.h, "/filetype", ZQDA_I1);
    ASSERT_EQ(filetype.size(), 20u);
    // Building the string from data() stops at the first zero byte, so the record's 20 bytes may
    // be padded after the name.
    EXPECT_EQ(std::string(filetype.data()), "v7plot");
    const std::vector<int> control = ReadVar<int>(a.h, "/control", ZQDA_I1);
    ASSERT_EQ(control.size(), 64u);
    // Each elemsnum array has one entry per selected part, in selection order: index 0 is part 1,
    // index 1 is part 5. A part with no elements of that type keeps its entry, as 0.
    const std::vector<int> solids = ReadVar<int>(a.h, "/solid/elemsnum", ZQDA_I4);
    const std::vector<int> shells = ReadVar<int>(a.h, "/shell/elemsnum", ZQDA_I4);
    ASSERT_EQ(solids.size(), 2u);
    ASSERT_EQ(shells.size(), 2u);
    EXPECT_EQ(control[16], f.spec.mesh.numNodes);
    EXPECT_EQ(control[23], solids[0] + solids[1]);
    EXPECT_EQ(control[28], 0);
    EXPECT_EQ(control[31], shells[0] + shells[1]);
    EXPECT_EQ(solids[1], 0);
    EXPECT_EQ(shells[0], 0);
    EXPECT_GT(solids[0], 0);
    EXPECT_GT(shells[1], 0);
    EXPECT_FALSE(Exists(a.h, "/beam/nums"));  // the model has beams, the selection none
    // The flags are written regardless of the part selection, so a beam flag exists even where no
    // beam records do.
    EXPECT_TRUE(Exists(a.h, "/flags/beam/beamaxialstress"));
    // connmat: part words renumbered to the position in the selection, ids follow connmat.
    const std::vector<int> conn = ReadVar<int>(a.h, "/shell/connmat", ZQDA_I4);
    ASSERT_EQ(conn.size(), 9u * static_cast<std::size_t>(shells[1]));
    // A shell takes nine words, the last being its part. Part 5 is second in the selection "1,5",
    // and positions count from 1, hence 2 rather than 5.
    for (int k = 0; k < shells[1]; ++k) EXPECT_EQ(conn[9 * static_cast<std::size_t>(k) + 8], 2);
    EXPECT_EQ(ReadVar<int>(a.h, "/shell/ids", ZQDA_I4).size(), static_cast<std::size_t>(shells[1]));
    EXPECT_EQ(ReadVar<char>(a.h, "/title", ZQDA_I1).size(), 80u);
}

TEST(WriterLayout, GeometryRunsGiveNewGeomsAndNewGeomState) {
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilyWithNextMesh([](zqtest::MeshModel& m) { m.numNodes = 24; }, 3);
    ConvertedFamily f(spec);
    f.Config(zqtest::AllOnConfig("", "1,3:5"));
    ASSERT_TRUE(f.Convert());
    Archive a(f.archivePath);
    // The selection "1,3:5" yields four states, numbered 0 to 3 in the archive. newgeoms is 1 only
    // at the state where the mesh changes, while newgeomstate stays 1 from there on.
    EXPECT_EQ(ReadVar<int>(a.h, "/state_block/newgeoms", ZQDA_I4), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(ReadVar<int>(a.h, "/state_block/newgeomstate", ZQDA_I4), (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(ReadVar<int>(a.h, "/state_data/1/nodes/nums", ZQDA_I4), std::vector<int>{24});
    EXPECT_TRUE(Exists(a.h, "/state_data/1/shell/elemsnum"));
    // Only the state that brings the new mesh carries mesh records; neither the state before it
    // nor the next one using the same mesh repeats them.
    EXPECT_FALSE(Exists(a.h, "/state_data/2/nodes/nums"));
    EXPECT_FALSE(Exists(a.h, "/state_data/0/nodes/nums"));
}

TEST(WriterLayout, SwitchedOffVariablesZeroTheirFlagsAndCounts) {
    ConvertedFamily f;
    f.Config(zqtest::AllOnConfig("", "all", "all", {"stress", "history var"}));
    ASSERT_TRUE(f.Convert());
    Archive a(f.archivePath);
    EXPECT_EQ(ReadVar<char>(a.h, "/flags/shell/shellstress", ZQDA_I1), std::vector<char>{0});
    EXPECT_EQ(ReadVar<char>(a.h, "/flags/solid/solidstress", ZQDA_I1), std::vector<char>{0});
    // Strain is not in the switched-off list, so its flag and its component array must survive;
    // this shows the override acts per variable.
    EXPECT_EQ(ReadVar<char>(a.h, "/flags/shell/shellstrain", ZQDA_I1), std::vector<char>{1});
    EXPECT_EQ(ReadVar<int>(a.h, "/shell/hisvarnums", ZQDA_I4), std::vector<int>{0});
    EXPECT_FALSE(Exists(a.h, "/state_data/0/shell/stress0/component"));
    EXPECT_TRUE(Exists(a.h, "/state_data/0/shell/strain0/component"));
}

TEST(WriterLayout, DeletionBitsFollowTheElementList) {
    zqtest::PlotFamilySpec spec = zqtest::WriterFamilySpec();
    // Must be set before StateWordCount is called, because the lambda below finds the deletion
    // words by counting back from the end of the state.
    spec.mesh.deletion = 2;
    // The deletion words close each state; every third element is deleted (0.0), one is NaN.
    const int64_t words = zqtest::StateWordCount(spec.mesh);
    const int elements = spec.mesh.numSolids + spec.mesh.numTshells + spec.mesh.numBeams + spec.mesh.numShells;
    spec.mesh.stateWord = [=](int state, int64_t word) -> float {
        // Index among the deletion words, negative for any word before them. With 1000 words and
        // 40 elements, word 960 gives 0 and word 999 gives 39. The NaN test comes before the
        // modulo, so the last element is NaN even when its index divides by 3.
        const int64_t e = word - (words - elements);
        if (e < 0) return zqtest::StateValue(0, state, word);
        if (e == elements - 1) return std::numeric_limits<float>::quiet_NaN();
        return e % 3 == 0 ? 0.0f : 1.0f;
    };
    ConvertedFamily f(spec);
    ASSERT_TRUE(f.Convert());
    V7P_Parameter second;
    second.ist = 1;
    ASSERT_TRUE(f.plot->GetDataBool(V7P_HAS_DELETION, second));
    Archive a(f.archivePath);
    const std::vector<char> bits = ReadVar<char>(a.h, "/state_data/1/deletion/shell", ZQDA_I1);
    // One bit per shell, rounded up to whole bytes: 10 shells need (10 + 7) / 8 = 2.
    ASSERT_EQ(bits.size(), static_cast<std::size_t>((f.spec.mesh.numShells + 7) / 8));
    // A bit per listed shell whose value is not 0.0 (NaN included), in list order.
    std::vector<float> values(static_cast<std::size_t>(f.spec.mesh.numShells));
    f.plot->GetData(V7P_SHELL_DELETION, reinterpret_cast<char*>(values.data()), second, false);
    std::vector<int> conn(9 * values.size());
    f.plot->GetData(V7P_SHELL_CONNECTIVITY_MAT, reinterpret_cast<char*>(conn.data()), second, false);
    std::vector<std::pair<int, int>> list;
    // Pairs the part word with the source index, so sorting groups shells by part and keeps source
    // order within each. Parts 5, 1, 5 become (1,1), (5,0), (5,2), the order the bits follow.
    for (std::size_t i = 0; i < values.size(); ++i) list.push_back({conn[9 * i + 8], static_cast<int>(i)});
    std::sort(list.begin(), list.end());
    for (std::size_t j = 0; j < list.size(); ++j) {
        const float v = values[static_cast<std::size_t>(list[j].second)];
        // Bits fill each byte from the lowest up: shell j = 10 is bit 2 of byte 1.
        EXPECT_EQ((bits[j / 8] >> (j % 8)) & 1, (v != 0.0f || std::isnan(v)) ? 1 : 0) << j;
    }
}

TEST(WriterLayout, ARolloverStartsEachStateInItsOwnMember) {
    ConvertedFamily f;
    const std::uint64_t saved = ZQDAv7WriterImp::RolloverBytes();
    // RolloverBytes returns a reference to a setting that outlives this test. It is restored
    // before the ASSERT, since a failing ASSERT returns at once and would leave the limit at 1 for
    // later tests.
    ZQDAv7WriterImp::RolloverBytes() = 1;
    const bool ok = f.Convert();
    ZQDAv7WriterImp::RolloverBytes() = saved;
    ASSERT_TRUE(ok);
    // The model and each of the four states: five members, read back as one archive.
    int members = 0;
    for (const auto& e : std::filesystem::directory_iterator(f.dir.path()))
        members += e.path().filename().string().rfind("model.zqda", 0) == 0 ? 1 : 0;
    EXPECT_EQ(members, 5);
    auto zq = f.Converted();
    V7P_Parameter last;
    // State 3 is the last of four and lies in the last member, so reading it needs the whole
    // family to be found from the base path.
    last.ist = 3;
    std::vector<V7P_Vector> coords(static_cast<std::size_t>(f.spec.mesh.numNodes));
    EXPECT_TRUE(zq->GetData(V7P_NODE_COORDINATES, reinterpret_cast<char*>(coords.data()), last, false));
    EXPECT_EQ(coords.back().components[0], f.plot->GetDataVectorArray(V7P_NODE_COORDINATES, last).back().components[0]);
}

// WriteItem is called directly, with no conversion run first, and answers false for a type it has
// no writer for.
TEST(WriterLayout, UnknownTypesWriteNothing) {
    ConvertedFamily f;
    ZQDAv7WriterImp imp(f.plot.get(), f.archivePath.c_str());
    // Derived values, the deletion words, and what the archive does not hold (particles, discrete
    // elements, rigid walls, double-precision node vectors): no record writer.
    for (V7P_DataType type : {V7P_SOLID_VON_MISES_STRESS, V7P_ALL_DELETION, V7P_HAS_DELETION, V7P_SPH_NODE_MAT,
                              V7P_NUM_DES_DATA, V7P_CPM_GEOM_DATA, V7P_RIGID_WALL_FORCE, V7P_NODE_COORDINATES_DOUBLE})
        EXPECT_FALSE(imp.WriteItem(type, V7P_Parameter())) << type;
}

}  // namespace
