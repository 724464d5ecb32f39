// User ids from the arbitrary-numbering section: 10- and 16-word headers, 8-byte ids, lists
// shorter than the mesh, and the section as stored.
#include <climits>
#include <cstring>

#include "extract_test_util.h"
#include "fixtures/failure.h"

using namespace extract_test;

namespace {

// The default builder model: 12 nodes, 2 solids, 1 thick shell, 2 beams, 3 shells, 5 parts.
// Ids: node i -> 1000 + i, solid -> 2000 + i, beam -> 3000 + i, shell -> 4000 + i,
// thick shell -> 5000 + i, parts 61..65.
std::vector<std::int32_t> IdList(int shells = 3) {
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 12; ++i) ids.push_back(1000 + i);
    for (int i = 0; i < 2; ++i) ids.push_back(2000 + i);
    for (int i = 0; i < 2; ++i) ids.push_back(3000 + i);
    for (int i = 0; i < shells; ++i) ids.push_back(4000 + i);
    ids.push_back(5000);
    for (int i = 0; i < 5; ++i) ids.push_back(61 + i);
    return ids;
}

// A 10-word header (positions 1-based from word 0) or a 16-word header (word 0 negative).
std::vector<std::int32_t> Section(bool sixteen, int shells = 3, int extraMaterials = 0) {
    const std::int32_t base = sixteen ? -1000 : 1;
    const std::int32_t b = sixteen ? 1000 : 1;
    std::vector<std::int32_t> h = {base, b + 12, b + 14, b + 16, b + 16 + shells, 12, 2, 2, shells, 1};
    if (sixteen) {
        const std::int32_t parts = b + 17 + shells;
        h.insert(h.end(), {parts, parts, 0, 1, extraMaterials, 0});
    }
    const auto ids = IdList(shells);
    h.insert(h.end(), ids.begin(), ids.end());
    return h;
}

}  // namespace

TEST(UserIds, TenWordHeader) {
    for (bool intsAsFloats : {false, true}) {
        SCOPED_TRACE(intsAsFloats);
        zqtest::PlotFamilySpec spec;
        spec.format.intsAsFloats = intsAsFloats;
        spec.mesh.userNumbers = Section(false);
        Family f(spec);
        EXPECT_EQ(f.Flag(V7P_HAS_IDS), 1);
        EXPECT_EQ(f.Flag(V7P_HAS_NODE_IDS), 1);
        const auto nodes = f.Get<std::int32_t>(V7P_NODE_IDS, V7P_Parameter(), 12);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(nodes[i], 1000 + i);
        EXPECT_EQ(f.Get<std::int32_t>(V7P_SOLID_IDS, V7P_Parameter(), 2), (std::vector<std::int32_t>{2000, 2001}));
        EXPECT_EQ(f.Get<std::int32_t>(V7P_BEAM_IDS, V7P_Parameter(), 2), (std::vector<std::int32_t>{3000, 3001}));
        EXPECT_EQ(f.Get<std::int32_t>(V7P_SHELL_IDS, V7P_Parameter(), 3),
                  (std::vector<std::int32_t>{4000, 4001, 4002}));
        EXPECT_EQ(f.Get<std::int32_t>(V7P_TSHELL_IDS, V7P_Parameter(), 1), (std::vector<std::int32_t>{5000}));
        // A 10-word header lists no part ids: parts are numbered 1..NP.
        EXPECT_EQ(f.Get<std::int32_t>(V7P_PART_IDS, V7P_Parameter(), 5), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    }
}

TEST(UserIds, SixteenWordHeaderPartsAndPerPartCount) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.userNumbers = Section(true, 3, 2);
    spec.mesh.numGlobals = 6 + 7 * 7;  // 5 parts and 2 extra materials
    Family f(spec);
    EXPECT_EQ(f.Get<std::int32_t>(V7P_PART_IDS, V7P_Parameter(), 5), (std::vector<std::int32_t>{61, 62, 63, 64, 65}));
    EXPECT_EQ(f.Get<std::int32_t>(V7P_SHELL_IDS, V7P_Parameter(), 3), (std::vector<std::int32_t>{4000, 4001, 4002}));
    // Per-part values use T = 5 + 2 and find parts by user id.
    V7P_Parameter q = At(1);
    q.ipart_user = 63;
    EXPECT_EQ(f.Get<float>(V7P_PART_KINETIC_ENERGY, q, 1)[0], Word(1, 1 + 6 + 7 + 2));
    q.ipart_user = 777;
    EXPECT_TRUE(zqtest::FailsWith(Asking(f.reader(), V7P_PART_KINETIC_ENERGY, q), 3, "need ist, ipart or ipart_user!"));
    q.ipart_user = -1;
    q.ipart = 6;  // an extra material slot: inside the block
    EXPECT_EQ(f.Get<float>(V7P_PART_MASS, q, 1)[0], Word(1, 1 + 6 + 5 * 7 + 6));
}

TEST(UserIds, ShortListsAndBadPositionsAreClamped) {
    zqtest::PlotFamilySpec spec;
    std::vector<std::int32_t> s = Section(false, 2);  // two shell ids for three shells
    s[5] = 40;                                        // more node ids than the list holds
    s[2] = 900;                                       // beam ids past the end of the list
    spec.mesh.userNumbers = s;
    Family f(spec);
    const auto shells = f.Get<std::int32_t>(V7P_SHELL_IDS, V7P_Parameter(), 3, -5);
    EXPECT_EQ(shells, (std::vector<std::int32_t>{4000, 4001, -5}));
    const auto nodes = f.Get<std::int32_t>(V7P_NODE_IDS, V7P_Parameter(), 12, -5);
    EXPECT_EQ(nodes[11], 1011);  // the mesh's 12 nodes, not 40
    EXPECT_EQ(f.Get<std::int32_t>(V7P_BEAM_IDS, V7P_Parameter(), 2, -5), (std::vector<std::int32_t>{-5, -5}));
}

TEST(UserIds, EightByteIds) {
    for (int layout : {0, 2}) {
        zqtest::PlotFamilySpec spec;
        spec.format.wordBytes = layout == 2 ? 8 : 4;
        spec.mesh.fileType = 1001;
        std::vector<std::int32_t> s = Section(false);
        const std::vector<std::int32_t> ids(s.begin() + 10, s.end());
        s.resize(10);
        // 8-byte ids: in 4-byte words the value, then the high half; an 8-byte word holds a whole id.
        for (std::int32_t id : ids) {
            s.push_back(id);
            if (layout == 0) s.push_back(0);
        }
        spec.mesh.userNumbers = s;
        Family f(spec);
        const auto nodes = f.Get<std::int32_t>(V7P_NODE_IDS, V7P_Parameter(), 12);
        EXPECT_EQ(nodes[0], 1000) << layout;
        EXPECT_EQ(nodes[11], 1011) << layout;
    }
}

TEST(UserNumbers, SectionAsStored) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.userNumbers = Section(true);
    Family f(spec);
    const std::int64_t words = static_cast<std::int64_t>(spec.mesh.userNumbers.size());
    std::int64_t bytes = 0;
    f.reader().GetData(V7P_NUM_USER_NUMBER_ALL_DATA, reinterpret_cast<char*>(&bytes), V7P_Parameter(), false);
    EXPECT_EQ(bytes, 4 * words);
    const auto all = f.Get<std::int32_t>(V7P_USER_NUMBER_ALL_DATA, V7P_Parameter(), static_cast<std::size_t>(words));
    EXPECT_EQ(all, spec.mesh.userNumbers);  // h0 keeps its sign, positions are not rebased
    EXPECT_EQ(f.Int(V7P_NUM_USER_NUMBER_CONTROL), 16);
    const auto header = f.Get<std::int32_t>(V7P_USER_NUMBER_CONTROL, V7P_Parameter(), 16);
    EXPECT_EQ(header, std::vector<std::int32_t>(spec.mesh.userNumbers.begin(), spec.mesh.userNumbers.begin() + 16));
}

TEST(UserIds, NodeIdsHonourTheNodeRange) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.userNumbers = Section(false);
    Family f(spec);
    EXPECT_EQ(f.Get<std::int32_t>(V7P_NODE_IDS, At(0).Ids(3, 5), 4, -5),
              (std::vector<std::int32_t>{1003, 1004, 1005, -5}));
    EXPECT_TRUE(zqtest::FailsWith(Asking(f.reader(), V7P_NODE_IDS, At(0).Ids(3, 12)), 3, "idmax exceeds range"));
}

// A damaged control block whose part words add up past an int: the part count and the part ids
// it sizes are refused instead of answering a negative count and writing past any host's buffer.
TEST(UserIds, PartCountPastAnIntIsRefused) {
    zqtest::PlotFamilySpec spec;
    spec.mesh.userNumbers = Section(false);
    spec.mesh.controlOverrides[41] = INT32_MAX;
    Family f(spec);
    for (int type : {V7P_NUM_PARTS, V7P_PART_IDS}) {
        std::vector<char> buf(64);
        EXPECT_TRUE(zqtest::FailsWith(
            [&] { f.reader().GetData(static_cast<V7P_DataType>(type), buf.data(), V7P_Parameter(), false); }, 6))
            << type << " answered";
    }
}
