// Damaged and unusual interface-force families: lying counts and widths end in a code, never in
// a read outside the family; adaptive families take the mesh of the requested state.
#include "interface_force/interface_test_support.h"
#include "fixtures/failure.h"

#include <algorithm>

namespace zqtest {
namespace {

std::int64_t CountOf(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p) {
    std::int64_t n = 0;
    zqtest::FailureOf([&] { r.GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(&n), p, false); });
    return n;
}

// Every segment and model item asked of a family, into a buffer a host sizes from the counts the
// family declares; each answers or fails with a code.
void AskEverything(V7plotReaderImpRaw& r) {
    for (int ist : {-1, 0, 1}) {
        V7P_Parameter p = At(ist);
        p.index_var_inf = 2;
        std::int64_t most = 64;
        for (int type : {INF_NUM_NODES, INF_NUM_SEGMENTS, V7P_NUM_SHELL})
            most = std::max(most, 36 * std::int64_t(std::int32_t(CountOf(r, type, p))));
        most = std::max(most, 4 * CountOf(r, INF_NUM_SEGMENT_STATE_DATA, p));
        if (most > (1 << 26)) continue;
        std::vector<unsigned char> buf(static_cast<std::size_t>(most), 0);
        for (int type = INF_NUM_STATES; type <= FSIFOR2_VZ_P; ++type) {
            if (const auto failure = zqtest::FailureOf(
                    [&] { r.GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(buf.data()), p, false); }))
                EXPECT_GT(failure->code, 0) << type;
        }
    }
}

TEST(DamagedInterfaceFamilies, LyingWordsEndInACode) {
    struct Damage {
        const char* what;
        std::vector<std::pair<int, std::int32_t>> overrides;
        int type;
        int code;  // expected code of `type` at state 0 (0: any)
    };
    const Damage cases[] = {
        {"record width beyond the family", {{33, 1 << 24}}, INF_SEGMENT_STATE_DATA, 0},
        {"negative record width", {{33, -(1 << 24)}}, INF_INTERFACE_PRESSURE, 0},
        {"flags announce more than the record", {{60, 1}, {62, 1}, {63, 1}, {33, 12}}, INF_N1_CONTACT_GAP, 6},
        {"more segments than stored", {{31, 1 << 16}}, INF_SEGMENT_STATE_DATA, 0},
        {"more nodes than stored", {{16, 1 << 16}}, INF_NODE_INITIAL_COORDINATES, 0},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.what);
        zqfix::InterfaceFamilySpec s;
        s.controlOverrides = d.overrides;
        TempDir dir("interface_damaged");
        const std::string path = zqfix::WriteInterfaceFamily(dir.path(), s);
        std::unique_ptr<V7plotReaderImpRaw> r;
        if (const auto refusal =
                zqtest::FailureOf([&] { r = std::make_unique<V7plotReaderImpRaw>(path, zqextract::PlotItems()); })) {
            EXPECT_GT(refusal->code, 0);
            continue;  // refused when opened
        }
        if (d.code != 0) {
            ExpectItemError(*r, d.type, At(0), "Unrecognized file format!", d.code, true);
        }
        AskEverything(*r);
    }
}

TEST(DamagedInterfaceFamilies, LyingFringeLabelRecordIsRefusedWhenOpened) {
    zqfix::InterfaceFamilySpec s;
    s.fringeLabels = {{1, "pressure"}};
    s.fringeLabelLength = 1 << 20;  // each label far longer than the file
    TempDir dir("interface_labels");
    zqtest::PlotFamilySpec f = zqfix::ToPlotFamily(s);
    f.trailer.fringeLabels[0].second = "short";
    f.trailer.fringeLabelLength = 1;
    // Build with an honest record, then make its length word lie.
    auto members = zqtest::BuildPlotFamily(f);
    std::vector<std::uint8_t>& base = members.front().bytes;
    // The record: code, count, length, type, 8 characters; the length word is 16 bytes before the end.
    const std::size_t at = base.size() - 16;
    const std::int32_t lie = 1 << 20;
    std::memcpy(&base[at], &lie, 4);
    const std::string path = dir.file("labels");
    zqtest::WriteBytes(path, base);
    for (std::size_t i = 1; i < members.size(); ++i) zqtest::WriteBytes(path + members[i].suffix, members[i].bytes);
    const auto refusal = zqtest::FailureOf([&] {
        V7plotReaderImpRaw r(path, zqextract::PlotItems());
        AskEverything(r);
    });
    EXPECT_TRUE(refusal && refusal->code > 0)
        << "a lying label record was accepted: " << testing::PrintToString(refusal);
}

TEST(AdaptiveInterfaceFamily, EachStateTakesItsOwnMesh) {
    for (int bytes : {4, 8}) {
        SCOPED_TRACE(bytes);
        zqfix::InterfaceFamilySpec s;
        s.format.wordBytes = bytes;
        zqtest::PlotFamilySpec f = zqfix::ToPlotFamily(s);
        zqfix::InterfaceFamilySpec later = s;
        later.numSegments = 4;
        later.numNodes = 6;
        f.adaptiveMeshes.push_back(zqfix::ToPlotFamily(later).mesh);
        TempDir dir("interface_adaptive");
        const std::string path = dir.file("adaptive");
        zqtest::WritePlotFamily(f, path);
        V7plotReaderImpRaw r(path, zqextract::PlotItems());
        ASSERT_EQ(GetItem<std::int32_t>(r, INF_NUM_STATES, V7P_Parameter(), 1)[0], 4);
        EXPECT_EQ(GetItem<std::int32_t>(r, INF_NUM_SEGMENTS, At(1), 1)[0], 3);
        EXPECT_EQ(GetItem<std::int32_t>(r, INF_NUM_SEGMENTS, At(2), 1)[0], 4);
        EXPECT_EQ(GetItem<std::int32_t>(r, INF_NUM_NODES, At(3), 1)[0], 6);
        EXPECT_EQ(GetItem<std::int32_t>(r, INF_SEGMENT_IDS, At(3), 4), (std::vector<std::int32_t>{1, 2, 3, 4}));
        ExpectItemError(r, INF_NUM_NODES, At(-1), "Adaptive model needs ist!", 3, true);
        ExpectItemError(r, INF_SEGMENT_CONNECTIVITY_MAT, At(-1), "Adaptive model needs ist!", 3, true);
        ExpectItemError(r, INF_NUM_SEGMENTS, At(4), "ist exceeds range!", 3, true);
        if (bytes == 8) {
            V7plotReaderImpRawDouble d(path, zqextract::PlotItems());
            // The double-precision reader: -1 is refused by the segment count asked first (code 3),
            // any other negative state by the connectivity itself (code 2).
            ExpectItemError(d, INF_SEGMENT_CONNECTIVITY_MAT, At(-1), "Adaptive model needs ist!", 3, true);
            ExpectItemError(d, INF_SEGMENT_CONNECTIVITY_MAT, At(-2), "Adaptive model needs ist!", 2, true);
            EXPECT_EQ(GetItem<std::int64_t>(d, INF_NUM_SEGMENTS, At(2), 1)[0], 4);
        }
    }
}

}  // namespace
}  // namespace zqtest
