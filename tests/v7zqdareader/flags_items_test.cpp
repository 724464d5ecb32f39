// Hand-made "flags" items: a slice table with an empty pair, and an element mask with unmarked
// elements; restricted reads follow them, whole-model reads ignore them.

#include "tests/v7zqdareader/archive_harness.h"

using namespace zqdareadertest;
using zqtest::ItemOverride;
using zqtest::kArchiveShell;
using zqtest::kArchiveSolid;
using zqtest::Planted;

// The table holds an offset and a count for each part, so {0, 2, 2, 0} stores shells 0 and 1 for
// part 0 and nothing for part 1.
TEST(ZqdaFlagsItems, SliceTableWithAnEmptyPair) {
    zqtest::ConvertedArchiveSpec spec;
    spec.withFlags = true;
    // Shells {2, 3, 0}: part 0 at offset 0, part 1's pair has count 0.
    spec.overrides["/state_data/1/shell/thickness/|flags"] = ItemOverride::Ints({0, 2, 2, 0});
    Archive a(spec);
    auto planted = [](int e) { return Planted(1, kArchiveShell, 30, e, 0, 0); };
    EXPECT_EQ(a.Get<float>(V7P_SHELL_THICKNESS, At(1, -1).Part(0), 2), (std::vector<float>{planted(0), planted(1)}));
    // Part 1 has three shells but no stored values. The fill of -1 differs from the expected 0,
    // which shows that the read itself writes the zeros.
    EXPECT_EQ(a.Get<float>(V7P_SHELL_THICKNESS, At(1, -1).Part(1), 3, -1.0f), std::vector<float>(3, 0.0f));
    V7P_Parameter comp = At(1);
    comp.icomp = 0;
    // Asking for one component counts as a restricted read even without a part, so shells 2 to 4
    // come back as 0.
    EXPECT_EQ(a.Get<float>(V7P_SHELL_THICKNESS, comp, 5), (std::vector<float>{planted(0), planted(1), 0, 0, 0}));
    // The whole model reads the stored values.
    EXPECT_EQ(a.Get<float>(V7P_SHELL_THICKNESS, At(1), 5)[4], planted(4));
}

TEST(ZqdaFlagsItems, ElementMaskWithUnmarkedElements) {
    zqtest::ConvertedArchiveSpec spec;
    spec.reduced = false;
    spec.withFlags = true;
    const std::vector<std::int8_t> mask{1, 0, 1, 1, 0, 1, 1};  // solids {3, 0, 4}; K = 5
    std::vector<float> values;
    // Values are stored component by component for marked elements only, 6 * 5 = 30 in all.
    // Element 3 is the third marked one, so its component 4 sits at 4 * 5 + 2 = 22.
    for (int c = 0; c < 6; ++c)
        for (int e = 0; e < 7; ++e)
            if (mask[e]) values.push_back(Planted(2, kArchiveSolid, 0, e, 0, c));
    spec.overrides["/state_data/2/solid/stress0/|flags"] = ItemOverride::Bytes(mask);
    spec.overrides["/state_data/2/solid/stress0/|values"] = ItemOverride::Floats(values);
    Archive a(spec);
    auto expected = [&](int e, int c) { return mask[e] ? Planted(2, kArchiveSolid, 0, e, 0, c) : 0.0f; };
    // Part 2 is solids 3 to 6. The answer runs element by element, unlike the stored order, and
    // unmarked solid 4 gives six zeros in its place.
    const std::vector<float> part2 = a.Get<float>(V7P_SOLID_STRESS, At(2, 0).Part(2), 4 * 6);
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(part2[6 * i + c], expected(3 + i, c)) << i << "," << c;
    V7P_Parameter comp = At(2, 0);
    comp.icomp = 4;
    const std::vector<float> zz = a.Get<float>(V7P_SOLID_STRESS, comp, 7);
    for (int e = 0; e < 7; ++e) EXPECT_EQ(zz[e], expected(e, 4)) << e;
    comp.ipart = 0;
    const std::vector<float> part0 = a.Get<float>(V7P_SOLID_STRESS, comp, 3);
    for (int e = 0; e < 3; ++e) EXPECT_EQ(part0[e], expected(e, 4)) << e;
    // Too few values for the marked elements: refused.
    zqtest::ConvertedArchiveSpec bad = spec;
    // Leaves 29 values where the mask needs 30. The request below wants component 4 of part 0,
    // stored at 20 and 21, so it is refused although its own values are present.
    values.pop_back();
    bad.overrides["/state_data/2/solid/stress0/|values"] = ItemOverride::Floats(values);
    Archive damaged(bad);
    float buf[64];
    EXPECT_TRUE((zqtest::FailsWith<V7plotException, ZQDAWriterException>(
        [&] { damaged.reader->GetData(V7P_SOLID_STRESS, reinterpret_cast<char*>(buf), comp, false); }, 10)));
}
