/*
 * Checks the items that hand out stored words in bulk: the state data of each element class, the
 * deletion words, the control block and its extensions. State blocks are fetched as a count and
 * then as data of that size, and compared bit for bit with the words the fixture wrote. The
 * remaining tests cover id ranges, the messages and codes of refused requests, and families that
 * lack a block.
 */
#include "element_test_support.h"
#include "fixtures/request_params.h"
#include "fixtures/sound_shapes.h"

#include <cstring>

using namespace zqtest;

namespace {

// Every class with state words, per-solid thermal words, one rigid shell, deletion words and
// particles: the raw blocks of a state must rebuild it word for word.
zqfix::ElementFamilySpec FullModel() { return zqfix::EveryClassFamily(); }

// Comparing bit patterns is stricter than comparing floats, where 0 and -0 are equal and a NaN
// never equals itself.
std::vector<std::uint32_t> Bits(const std::vector<float>& v) {
    std::vector<std::uint32_t> out(v.size());
    std::memcpy(out.data(), v.data(), 4 * v.size());
    return out;
}

using zqtest::At;

}  // namespace

TEST(RawStateBlocks, BlocksRebuildTheStateAsWritten) {
    // 8-byte words come out as the 4-byte words of the same values.
    for (const zqtest::PlotWordFormat format :
         {zqtest::PlotWordFormat{4, false, false, false}, zqtest::PlotWordFormat{8, true, false, false}}) {
        SCOPED_TRACE(format.wordBytes);
        auto spec = FullModel();
        spec.format = format;
        Family f(spec);
        for (int ist = 0; ist < 2; ++ist) {
            std::vector<std::uint32_t> rebuilt;
            // The list follows the order of the blocks within a state, because the pieces are
            // simply appended and compared as one run. Reordering it breaks the comparison even if
            // each block is right.
            for (int pair : {V7P_NUM_SOLID_THERMAL_STATE_DATA, V7P_NUM_SOLID_STATE_DATA, V7P_NUM_TSHELL_STATE_DATA,
                             V7P_NUM_BEAM_STATE_DATA, V7P_NUM_SHELL_STATE_DATA}) {
                const auto n = f.Get<std::int64_t>(pair, At(ist), 1)[0];
                // Relies on each data item having the number right after its count item; a new
                // entry in the list must keep that pairing.
                const auto words = f.Get<std::uint32_t>(pair + 1, At(ist), static_cast<std::size_t>(n));
                rebuilt.insert(rebuilt.end(), words.begin(), words.end());
            }
            // One deletion word per element: 2 solids, 2 thick shells, 2 beams and 4 shells make
            // 10.
            const auto deletion = f.Get<std::uint32_t>(V7P_ALL_DELETION, At(ist), 10);
            rebuilt.insert(rebuilt.end(), deletion.begin(), deletion.end());
            const auto n = f.Get<std::int64_t>(V7P_NUM_SPH_STATE_DATA, At(ist), 1)[0];
            const auto sph = f.Get<std::uint32_t>(V7P_SPH_STATE_DATA, At(ist), static_cast<std::size_t>(n));
            rebuilt.insert(rebuilt.end(), sph.begin(), sph.end());
            EXPECT_EQ(rebuilt, Bits(zqfix::ElementStateWords(spec, ist))) << "state " << ist;
        }
        EXPECT_EQ(f.Int(V7P_NUM_GLOBAL_STATE_DATA, At(0)), 0);
    }
}

TEST(RawStateBlocks, IdRangesCountStoredRecordsOnly) {
    const auto spec = FullModel();
    Family f(spec);
    const auto all = Bits(zqfix::ElementStateWords(spec, 1));
    // Offsets into the state: 2 thermal words for each of 2 solids give 4, then solids (14), thick
    // shells (14) and beams (12) put the first shell word at 44.
    const std::size_t solids = 2 * 2, shells = solids + 2 * 7 + 2 * 7 + 2 * 6;  // first shell word
    // Solids 1..1: one record, from the second solid.
    EXPECT_EQ(f.Get<std::int64_t>(V7P_NUM_SOLID_STATE_DATA, At(1).Ids(0, 1), 1)[0], 14);
    const auto solid1 = f.Get<std::uint32_t>(V7P_SOLID_STATE_DATA, At(1).Ids(1, 1), 7);
    // The second solid's 7 words start at 4 + 7 = 11.
    EXPECT_EQ(solid1, std::vector<std::uint32_t>(all.begin() + solids + 7, all.begin() + solids + 14));
    // Shells 0..3 hold three records (shell 1 is rigid); shells 2..3 start at the second record.
    EXPECT_EQ(f.Get<std::int64_t>(V7P_NUM_SHELL_STATE_DATA, At(1).Ids(0, 3), 1)[0], 21);
    EXPECT_EQ(f.Get<std::int64_t>(V7P_NUM_SHELL_STATE_DATA, At(1), 1)[0], 21);
    const auto tail = f.Get<std::uint32_t>(V7P_SHELL_STATE_DATA, At(1).Ids(2, 3), 14);
    // Rigid shell 1 takes no space, so shell 2 starts one record in, at 44 + 7 = 51, and shells 2
    // and 3 fill 14 words.
    EXPECT_EQ(tail, std::vector<std::uint32_t>(all.begin() + shells + 7, all.begin() + shells + 21));
}

TEST(RawStateBlocks, Refusals) {
    Family f(FullModel());
    struct Case {
        int type;
        V7P_Parameter p;
        const char* message;
    } cases[] = {
        {V7P_NUM_SOLID_STATE_DATA, At(0).Ids(0, 0), "idmax must be greater than 0"},
        {V7P_SOLID_STATE_DATA, At(0).Ids(5, -1), "idmax must be greater than or equal to 0"},
        {V7P_SHELL_STATE_DATA, At(0).Ids(-1, 2), "idmin must be greater than or equal to 0"},
        {V7P_BEAM_STATE_DATA, At(0).Ids(1, 0), "idmax must be greater than or equal to idmin"},
        {V7P_SPH_STATE_DATA, At(0).Ids(0, 2), "idmax exceeds range"},
        {V7P_NUM_TSHELL_STATE_DATA, At(-1), "V7P_NUM_TSHELL_STATE_DATA needs ist, ipt!"},
        {V7P_SHELL_STATE_DATA, At(2), "V7P_SHELL_STATE_DATA: ist exceeds range!"},
        {V7P_NUM_SPH_STATE_DATA, At(-1), "V7P_NUM_SPH_STATE_DATA need ist!"},
        {V7P_GLOBAL_STATE_DATA, At(-1), "needs ist!"},
    };
    // Bad ranges and bad states share code 3. A count item refuses idmax 0, while a data item
    // accepts it and refuses only negative values.
    for (const auto& c : cases) f.ExpectError(c.type, c.p, c.message, 3);

    auto noBeamWords = FullModel();
    noBeamWords.beamWords = 0;
    Family b(noBeamWords);
    // The range 0 to 0 would be refused for its idmax on a count item, so this also pins that
    // missing data is reported first, with code 8.
    b.ExpectError(V7P_NUM_BEAM_STATE_DATA, At(0).Ids(0, 0), "no beam state data in database!", 8);
    b.ExpectError(V7P_BEAM_STATE_DATA, At(0), "no beam state data in database!", 8);
}

TEST(RawHeaderBlocks, StoredWordsAndMaterialTypes) {
    auto spec = FullModel();
    spec.numShells8 = 1;  // control word 31 stored negative
    spec.extraWords = std::vector<std::int32_t>(12, 0);
    spec.extraWords[10] = 1;
    spec.higherOrderVersion = 3;
    spec.higherOrderParts = {7, 1, 2, 3, 4, 0, 0, 0, 0, 9, 10};
    Family f(spec);
    const auto control = f.Get<std::int32_t>(V7P_CONTROL, V7P_Parameter(), 64);
    // The raw control block keeps the negative sign that marks the 8-node shells, whereas the
    // shell count below answers the plain 4.
    EXPECT_EQ(control[31], -4);
    EXPECT_EQ(f.Int(V7P_NUM_SHELL), 4);
    EXPECT_EQ(f.Int(V7P_NUM_EXTRA_CONTROL), 12);
    EXPECT_EQ(f.Get<std::int32_t>(V7P_EXTRA_CONTROL, V7P_Parameter(), 12), spec.extraWords);
    EXPECT_EQ(f.Int(V7P_HIGHER_ORDER_ELEMENT_PART_VERSION), 3);
    EXPECT_EQ(f.Int(V7P_NUM_HIGHER_ORDER_ELEMENT_PART), 1);
    EXPECT_EQ(f.Get<std::int32_t>(V7P_HIGHER_ORDER_ELEMENT_PART_DATA, V7P_Parameter(), 11), spec.higherOrderParts);
    EXPECT_EQ(f.Int(V7P_NUM_MATERIAL_TYPE), 2);
    EXPECT_EQ(f.Get<std::int32_t>(V7P_MATERIAL_TYPE, V7P_Parameter(), 2), spec.materialTypes);
    EXPECT_EQ(f.Flag(V7P_HAS_PROPERTY), 0);

    zqfix::ElementFamilySpec bare;
    bare.numSolids = 1;
    bare.solidWords = 7;
    Family b(bare);
    // Absent blocks differ by item: the extra control and material type counts answer 0, but the
    // higher order count is an error.
    EXPECT_EQ(b.Int(V7P_NUM_EXTRA_CONTROL), 0);
    b.ExpectError(V7P_EXTRA_CONTROL, V7P_Parameter(), "No extra control in database!", 8);
    b.ExpectError(V7P_NUM_HIGHER_ORDER_ELEMENT_PART, V7P_Parameter(),
                  "No higher order element part information in database!", 8);
    EXPECT_EQ(b.Int(V7P_NUM_MATERIAL_TYPE), 0);
    // Asking for the material types of a family without them succeeds with no values, unlike the
    // extra control words, which are refused.
    EXPECT_TRUE(b.Get<std::int32_t>(V7P_MATERIAL_TYPE, V7P_Parameter(), 0).empty());
}
