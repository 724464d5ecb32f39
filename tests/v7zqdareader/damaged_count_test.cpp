// Count words of a small archive damaged where they lie: the count itself is refused (code 10,
// naming the item, buffer untouched), every typed getter sized by it answers the intact bytes or
// refuses, and no request allocates anywhere near what the count claims.

#include "fixtures/damaged_count_table.h"
#include "tests/v7zqdareader/archive_harness.h"
#include "fixtures/request_params.h"

using namespace zqdareadertest;

namespace {

// Positive in a 32-bit int, so the rows using it meet the upper bound of a count and not the check
// for negative ones. At four bytes an entry it would ask for 2,147,483,732 bytes, already past the
// largest signed 32-bit value.
constexpr long long kHuge = 0x20000015;
using zqtest::AnswerBytes;
using zqtest::CountAsk;
using zqtest::CountRow;

using zqtest::At;

// Typed getters that size their room from the archive's counts, and the reader's own items that
// make room from them (internal ids, centroids, deletion flags).
const std::vector<CountAsk>& Asks() {
    using R = V7plotReader;
    // Worked out before the list because the "shell internal id" entry needs it. That lambda
    // captures by copy: the list is static and outlives this call, so a reference to the local
    // would dangle on later uses.
    const int shellId = zqtest::ArchiveElementId(0, zqtest::kArchiveShell, 1);
    // Each entry turns its answer into bytes, with single numbers wrapped in a one-element vector,
    // so that scalars, records and vectors share one answer type. Shell items are asked at state 0
    // and at state 3 because the two read different geometries: state 3 takes its shell count from
    // /state_data/2/, which one of the rows damages on its own.
    static const std::vector<CountAsk> asks{
        {"NUM_SHELL", [](R& r) { return AnswerBytes(std::vector<int>{r.GetDataInt(V7P_NUM_SHELL, At(0))}); }},
        {"NUM_SHELL state 3", [](R& r) { return AnswerBytes(std::vector<int>{r.GetDataInt(V7P_NUM_SHELL, At(3))}); }},
        {"shells", [](R& r) { return AnswerBytes(r.GetDataShellArray(At(0))); }},
        {"shells state 3", [](R& r) { return AnswerBytes(r.GetDataShellArray(At(3))); }},
        {"shell ids", [](R& r) { return AnswerBytes(r.GetDataIntArray(V7P_SHELL_IDS, At(0))); }},
        {"shell thickness", [](R& r) { return AnswerBytes(r.GetDataFloatArray(V7P_SHELL_THICKNESS, At(1))); }},
        {"shell thickness state 3", [](R& r) { return AnswerBytes(r.GetDataFloatArray(V7P_SHELL_THICKNESS, At(3))); }},
        {"shell internal id",
         [=](R& r) { return AnswerBytes(std::vector<int>{r.GetDataInt(V7P_SHELL_INTERNAL_ID, At(0).User(shellId))}); }},
        {"shell centroids", [](R& r) { return AnswerBytes(r.GetDataVectorArray(V7P_SHELL_ELEMENT_CENTROID, At(1))); }},
        {"shell deletion", [](R& r) { return AnswerBytes(r.GetDataFloatArray(V7P_SHELL_DELETION, At(1))); }},
        {"NUM_SOLID", [](R& r) { return AnswerBytes(std::vector<int>{r.GetDataInt(V7P_NUM_SOLID, At(0))}); }},
        {"solids", [](R& r) { return AnswerBytes(r.GetDataSolidArray(At(0))); }},
        {"solid stress", [](R& r) { return AnswerBytes(r.GetDataTensorArray(V7P_SOLID_STRESS, At(1, 0))); }},
        {"NUM_NODES", [](R& r) { return AnswerBytes(std::vector<int>{r.GetDataInt(V7P_NUM_NODES, At(1))}); }},
        {"node ids", [](R& r) { return AnswerBytes(r.GetDataIntArray(V7P_NODE_IDS, At(1))); }},
        {"node coordinates", [](R& r) { return AnswerBytes(r.GetDataVectorArray(V7P_NODE_COORDINATES, At(1))); }},
        {"node internal id",
         [](R& r) {
             // The id comes from the same fixture function that numbers the archive's nodes, so
             // the lookup is for a node the model has.
             return AnswerBytes(
                 std::vector<int>{r.GetDataInt(V7P_NODE_INTERNAL_ID, At(0).User(zqtest::ArchiveNodeId(0, 2)))});
         }},
        {"NUM_STATES", [](R& r) { return AnswerBytes(std::vector<int>{r.GetDataInt(V7P_NUM_STATES, At(0))}); }},
        {"times", [](R& r) { return AnswerBytes(r.GetDataFloatArray(V7P_TIMES, At(0))); }},
        {"NUM_PARTS", [](R& r) { return AnswerBytes(std::vector<int>{r.GetDataInt(V7P_NUM_PARTS, At(0))}); }},
        {"part ids", [](R& r) { return AnswerBytes(r.GetDataIntArray(V7P_PART_IDS, At(0))); }},
        {"part internal id",
         [](R& r) { return AnswerBytes(std::vector<int>{r.GetDataInt(V7P_PART_INTERNAL_ID, At(0).User(22))}); }},
    };
    return asks;
}

// A row gives its name, the count item to damage, the value put there, a second item to remove
// (nullptr for none), the request that must be refused with its parameter, and the text expected
// in the refusal. That text names both the count and the item that bounds it, so a change to the
// reader's wording or to its choice of bounding item has to be followed here.
const std::vector<CountRow>& Rows() {
    // The shell rows cover three ways to be wrong: far too large, too large by exactly one, and
    // negative. The row with one too many pins the comparison itself, since a bound that is only
    // roughly right would let it pass.
    static const std::vector<CountRow> rows{
        {"shell count huge", "/shell/nums", kHuge, nullptr, V7P_NUM_SHELL, At(0),
         "damaged archive: \"nums\" in /shell/ counts more than \"connmat\" holds;"},
        {"shell count one more than the shells", "/shell/nums", zqtest::ArchiveElements(0, zqtest::kArchiveShell) + 1,
         nullptr, V7P_NUM_SHELL, At(0), "damaged archive: \"nums\" in /shell/ counts more than \"connmat\" holds;"},
        {"shell count negative", "/shell/nums", -5, nullptr, V7P_NUM_SHELL, At(0),
         "damaged archive: \"nums\" in /shell/ is negative;"},
        {"shell count of a later geometry huge", "/state_data/2/shell/nums", kHuge, nullptr, V7P_NUM_SHELL, At(3),
         "damaged archive: \"nums\" in /state_data/2/shell/ counts more than \"connmat\" holds;"},
        {"solid count huge", "/solid/nums", kHuge, nullptr, V7P_NUM_SOLID, At(0),
         "damaged archive: \"nums\" in /solid/ counts more than \"connmat\" holds;"},
        {"node count huge", "/nodes/nums", kHuge, nullptr, V7P_NUM_NODES, At(1),
         "damaged archive: \"nums\" in /nodes/ counts more than \"ids\" holds;"},
        {"state count huge", "/state_block/statenums", kHuge, nullptr, V7P_NUM_STATES, At(0),
         "damaged archive: \"statenums\" in /state_block/ counts more than \"times\" holds;"},
        {"part count huge", "/part/nums", kHuge, nullptr, V7P_NUM_PARTS, At(0),
         "damaged archive: \"nums\" in /part/ counts more than \"ids\" holds;"},
        // Nothing left that counts the parts: the archive's bytes bound the count.
        {"part count huge, part ids gone", "/part/nums", kHuge, "/part/ids", V7P_NUM_PARTS, At(0),
         "damaged archive: \"nums\" in /part/ counts more than the archive's "},
    };
    return rows;
}

}  // namespace

// The lambda writes the converted archive with its default settings, and the damage comes from the
// rows. A new getter that sizes its room from a count belongs in Asks(), and a new count item in
// Rows().
TEST(ZqdaDamagedCount, EachCountIsRefusedAndNoRoomIsMadeForIt) {
    zqtest::CheckCountTable(
        "v7zqda", "model.out", [](const std::string& path) { zqtest::WriteConvertedArchive(path); }, Asks(), Rows());
}
// The counts of sound archives of every layout the builder writes answer the model's numbers, and
// so does an archive that lacks what counts a count (the bound is then the archive's bytes).
TEST(ZqdaDamagedCount, SoundCountsAnswerTheModel) {
    // The first spec keeps the defaults and each of the other four changes one setting, so the
    // settings are tried one at a time and not in combination.
    std::vector<zqtest::ConvertedArchiveSpec> specs(5);
    specs[1].reduced = false;
    specs[2].withFlags = true;
    // A small member size spreads the archive over several family members, so counts must also be
    // found when the data does not sit in one file.
    specs[3].maxMemberSize = 4096;
    // The key is the directory, a bar, then the item name. Without the part ids there is nothing
    // to compare the part count with, yet the count is sound and must still be answered, not
    // refused.
    specs[4].overrides["/part/|ids"] = zqtest::ItemOverride::Skip();
    for (const zqtest::ConvertedArchiveSpec& spec : specs) {
        Archive a(spec);
        EXPECT_EQ(a.Int(V7P_NUM_STATES, At(0)), zqtest::ArchiveStates(spec));
        // The expected number comes from the fixture's own list, so it also holds for the spec
        // whose archive has no part ids.
        EXPECT_EQ(a.Int(V7P_NUM_PARTS, At(0)), static_cast<int>(zqtest::ArchivePartIds().size()));
        for (int ist = 0; ist < zqtest::ArchiveStates(spec); ++ist) {
            // Counts belong to a geometry, not to a state, and a state may use the geometry of an
            // earlier one. The expected numbers are therefore looked up by the entry of geomStates
            // and the reader is asked by state.
            const int geom = spec.geomStates[static_cast<std::size_t>(ist)];
            EXPECT_EQ(a.Int(V7P_NUM_NODES, At(ist)), zqtest::ArchiveNodes(geom)) << ist;
            EXPECT_EQ(a.Int(V7P_NUM_SHELL, At(ist)), zqtest::ArchiveElements(geom, zqtest::kArchiveShell)) << ist;
            EXPECT_EQ(a.Int(V7P_NUM_SOLID, At(ist)), zqtest::ArchiveElements(geom, zqtest::kArchiveSolid)) << ist;
            // Beams and thick shells have no row in the damage table above, so this loop is where
            // their counts are checked in these two tests.
            EXPECT_EQ(a.Int(V7P_NUM_BEAM, At(ist)), zqtest::ArchiveElements(geom, zqtest::kArchiveBeam)) << ist;
            EXPECT_EQ(a.Int(V7P_NUM_TSHELL, At(ist)), zqtest::ArchiveElements(geom, zqtest::kArchiveTshell)) << ist;
        }
    }
}
