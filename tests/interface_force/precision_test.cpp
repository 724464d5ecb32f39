// Interface-force families through the front class: single answers, double answers widened from
// the chain's answer on a family of 4-byte words and read by the double-precision reader from a
// family of 8-byte words agree.
#include "interface_force/interface_test_support.h"
#include "fixtures/failure.h"

namespace zqtest {
namespace {

// Outcome of one request, kept as data so that two readers can be compared. `code` stays 0 when
// the request did not fail.
struct Answer {
    std::vector<unsigned char> bytes;
    std::string error;
    int code = 0;
};

Answer Ask(V7plotReader& r, int type, const V7P_Parameter& p, bool wantDouble) {
    Answer a;
    // A fixed size and fill let whole buffers be compared: two answers are equal only if they also
    // wrote the same number of bytes, barring written bytes that equal the fill. The size must
    // cover the largest answer asked for.
    a.bytes.assign(2048, 0xA5);
    if (const auto failure = zqtest::FailureOf([&] {
            r.GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(a.bytes.data()), p, wantDouble);
        })) {
        // A failure is recorded, not reported, because many requests in the sweep are meant to be
        // refused.
        a.error = failure->text;
        a.code = failure->code;
    }
    return a;
}

// Shared spec of 13-word records with user ids and midside nodes on the third segment. Only word
// size and byte order vary, so families built from it should give the same values.
zqfix::InterfaceFamilySpec FluidStructure(int bytes, bool big = false) {
    zqfix::InterfaceFamilySpec s;
    s.fileType = 8;
    s.words = 13;
    s.format.wordBytes = bytes;
    s.format.bigEndian = big;
    s.numbering = zqfix::Numbering::Header10;
    s.midsideSegments = {3};
    return s;
}

TEST(InterfaceHost, ReadsFluidStructurePressuresSingleAndDouble) {
    for (int bytes : {4, 8})
        for (bool big : {false, true}) {
            SCOPED_TRACE(std::to_string(bytes) + (big ? " big" : " little"));
            const zqfix::InterfaceFamilySpec s = FluidStructure(bytes, big);
            TempDir dir("interface_host");
            const std::string path = zqfix::WriteInterfaceFamily(dir.path(), s);
            V7plotReader host(path.c_str(), "v7plot");
            const V7P_Parameter p = At(1);
            // The length counts values, one per segment, and not bytes; the buffers below are
            // sized from that.
            EXPECT_EQ(host.GetDataLength(FSIFOR_NORMAL_INTERFACE_PRESSURE, p), 3);
            std::vector<float> single(3);
            ASSERT_TRUE(
                host.GetData(FSIFOR_NORMAL_INTERFACE_PRESSURE, reinterpret_cast<char*>(single.data()), p, false));
            EXPECT_EQ(single, PlantedWindow(s, 1, 0, 1));
            std::vector<double> wide(3);
            ASSERT_TRUE(host.GetData(FSIFOR_NORMAL_INTERFACE_PRESSURE, reinterpret_cast<char*>(wide.data()), p, true));
            // Compared with the single answer already checked against the planted words, so the
            // double answer is tied to them as well.
            EXPECT_EQ(wide, std::vector<double>(single.begin(), single.end()));
            std::vector<double> pressure(3);
            ASSERT_TRUE(host.GetData(INF_INTERFACE_PRESSURE, reinterpret_cast<char*>(pressure.data()), p, true));
            // The normal pressure of this view and the interface pressure are the same word, index
            // 0, of each record.
            EXPECT_EQ(pressure, wide);
            // Back to single answers after a double one.
            std::vector<float> again(3);
            ASSERT_TRUE(
                host.GetData(FSIFOR_NORMAL_INTERFACE_PRESSURE, reinterpret_cast<char*>(again.data()), p, false));
            // A double request must not leave the reader answering in 8-byte values, which would
            // also overrun this buffer of three floats.
            EXPECT_EQ(again, single);
        }
}

TEST(InterfaceHost, DoubleAnswersAgreeOnBothRoads) {
    TempDir dir("interface_roads");
    std::string paths[2];
    for (int i = 0; i < 2; ++i) {
        paths[i] = dir.file(i == 0 ? "narrow" : "wide");
        // The two families differ only in word size, so a difference between the answers comes
        // from the way they are read.
        zqtest::WritePlotFamily(zqfix::ToPlotFamily(FluidStructure(i == 0 ? 4 : 8)), paths[i]);
    }
    V7plotReader narrow(paths[0].c_str(), "v7plot");
    V7plotReader wide(paths[1].c_str(), "v7plot");
    // Walks every code from the first interface-force item to the last item of the second
    // fluid-structure view.
    for (int type = INF_NUM_STATES; type <= FSIFOR2_VZ_P; ++type)
        for (int ist : {1, -1}) {
            SCOPED_TRACE(std::to_string(type) + " ist " + std::to_string(ist));
            V7P_Parameter p = At(ist);
            // A valid variable index, so that items which need one are not refused merely for its
            // absence.
            p.index_var_inf = 1;
            const Answer a = Ask(narrow, type, p, true);
            const Answer b = Ask(wide, type, p, true);
            // Only the codes have to agree. The messages are printed for diagnosis but may differ
            // between the two roads.
            EXPECT_EQ(a.code, b.code) << a.error << " / " << b.error;
            // After a refusal the buffer contents are not compared, so what a failed request may
            // have written is left open.
            if (a.code == 0 && b.code == 0) {
                EXPECT_EQ(a.bytes, b.bytes);
            }
            // Agreement alone would also hold if both roads refused everything. These items must
            // really answer at state 1, which keeps the sweep from passing empty.
            const bool mustAnswer = type == INF_SEGMENT_STATE_DATA || type == INF_NODE_IDS || type == INF_SEGMENT_IDS ||
                                    type == INF_SEGMENT_CONNECTIVITY_MAT || type == FSIFOR_X_FORCE ||
                                    type == INF_TIMES || type == INF_NODE_VELOCITIES || type == INF_N3_INTERFACE_FORCE;
            if (mustAnswer && ist == 1) {
                EXPECT_EQ(a.code, 0) << a.error;
            }
            // Values without a double body are refused with code 2 on both roads.
            const bool noBody = (type >= INF_NUM_VAR && type <= INF_VAR_VALUE) || type >= BLSTFOR_NUM_STATES;
            if (noBody) {
                // Checking the narrow road is enough, since the codes of both were compared above.
                EXPECT_EQ(a.code, 2) << a.error;
            }
            // Every double answer is the widened single one.
            if (ist == 1 && a.code == 0 && type != INF_NUM_SEGMENT_STATE_DATA) {
                // The single answers of the two families are compared with each other: once a
                // double request has succeeded, the single one must succeed too and give the same
                // bytes from 4-byte and 8-byte words.
                const Answer single = Ask(narrow, type, p, false);
                ASSERT_EQ(single.code, 0) << single.error;
                const Answer wideSingle = Ask(wide, type, p, false);
                EXPECT_EQ(single.bytes, wideSingle.bytes);
            }
        }
}

TEST(InterfaceHost, DoubleBlockIsThePlantedWordsWidened) {
    const zqfix::InterfaceFamilySpec s = FluidStructure(8, true);
    TempDir dir("interface_block");
    const std::string path = zqfix::WriteInterfaceFamily(dir.path(), s);
    V7plotReader host(path.c_str(), "v7plot");
    std::int64_t n = 0;
    ASSERT_TRUE(host.GetData(INF_NUM_SEGMENT_STATE_DATA, reinterpret_cast<char*>(&n), At(1), true));
    // Three segments of 13 words each. The assertion stops the test before the fixed buffer of 39
    // doubles is filled by a block of another size.
    ASSERT_EQ(n, 39);
    std::vector<double> block(39);
    ASSERT_TRUE(host.GetData(INF_SEGMENT_STATE_DATA, reinterpret_cast<char*>(block.data()), At(1), true));
    // All 13 words from word 0, segment after segment, which is the order of the whole block.
    const std::vector<float> planted = PlantedWindow(s, 1, 0, 13);
    EXPECT_EQ(block, std::vector<double>(planted.begin(), planted.end()));
    // In a double request, ids and connectivity are 8-byte integers, not doubles, so the buffers
    // use `std::int64_t`.
    std::vector<std::int64_t> ids(3);
    ASSERT_TRUE(host.GetData(INF_SEGMENT_IDS, reinterpret_cast<char*>(ids.data()), V7P_Parameter(), true));
    EXPECT_EQ(ids, (std::vector<std::int64_t>{101, 102, 103}));
    std::vector<std::int64_t> conn(27);
    ASSERT_TRUE(
        host.GetData(INF_SEGMENT_CONNECTIVITY_MAT, reinterpret_cast<char*>(conn.data()), V7P_Parameter(), true));
    // Entry 22: the third segment starts at 18 and its midside nodes follow the four corners. This
    // is the segment the spec lists as 3, counted from 1.
    EXPECT_EQ(conn[2 * 9 + 4], zqfix::PlantedMidsideNode(2, 0));
    EXPECT_EQ(conn[8], zqfix::PlantedSegmentNode(5, 0, 4));
}

// The blast and second fluid-structure views forward their double node items to the
// interface-force ones: a getter of a smaller value type makes room for every 8-byte value.
TEST(InterfaceHost, TypedGettersHoldTheForwardedDoubleNodeRecords) {
    const zqfix::InterfaceFamilySpec s = FluidStructure(4);
    TempDir dir("interface_getters");
    const std::string path = zqfix::WriteInterfaceFamily(dir.path(), s);
    V7plotReader host(path.c_str(), "v7plot");
    // The interface-force item itself, read as one three-component record per node, is the
    // reference for the three views.
    const std::vector<V7P_VectorDouble> want = host.GetDataVectorDoubleArray(INF_NODE_COORDINATES_DOUBLE, At(1));
    ASSERT_FALSE(want.empty());
    for (int type :
         {FSIFOR_NODE_COORDINATES_DOUBLE, BLSTFOR_NODE_COORDINATES_DOUBLE, FSIFOR2_NODE_COORDINATES_DOUBLE}) {
        SCOPED_TRACE(type);
        const std::vector<double> got = host.GetDataDoubleArray(static_cast<V7P_DataType>(type), At(1));
        // The flat getter returns three doubles for each node record, so a size taken from the
        // record count alone would be a third of what is needed.
        ASSERT_EQ(got.size(), 3 * want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(got[3 * i + k], want[i].components[k]) << i;
    }
}

}  // namespace
}  // namespace zqtest
