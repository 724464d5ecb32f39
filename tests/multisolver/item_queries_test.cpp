// Item queries by domain in both precisions: the dispatch by item code, variable values of every
// state, the request checks with their texts, codes and order. One model as a 4-byte and as an
// 8-byte family; values carry a fraction a float cannot hold, so a double read shows whether it
// read the 8-byte words whole.

#include "fixtures/multisolver_builder.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/extract/multisolver_access.h"
#include "v7plotreader_cxx/extract/multisolver_items.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "fixtures/failure.h"

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace zqtest;

namespace {

constexpr double kFraction = 0.1;
constexpr int kStates = 3;

// The order of vars matters: a variable's position in it, not its code, is what MsValueD takes to
// compute the planted values.
MsDomainModel Domain(int type, int growth, std::vector<int32_t> vars, int flag = 0) {
    MsDomainModel d;
    d.type = type;
    d.growth = growth;
    d.vars = vars;
    d.solverFlag = flag;
    d.parts = 2;
    d.fraction = kFraction;
    // With growth 1 this gives 3, 4 and 5 elements in states 0, 1 and 2.
    if (type == 15) d.elements = 3;
    return d;
}

// Domain indices of the model.
enum { kType2, kType15, kType23, kType33, kType14, kType4, kDomains };

// Writes the model once per word size and opens the same file through two readers. single stays in
// single mode and answers 4-byte values. wide answers 8-byte values, but only while a
// DoubleModeScope on it is alive, so tests open that scope before they ask for sizes or data.
class MultisolverQueries : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        PlotFamilySpec spec;
        spec.format.wordBytes = GetParam();
        spec.mesh.numStates = kStates;
        // Must stay in the order of the enum above, since the tests use its constants as indices
        // into this list and as domain indices of the readers.
        ms.domains = {Domain(2, 0, {0, 1005, 2000, 3002}),
                      Domain(15, 1, {0, 1005}),
                      Domain(23, 0, {2000}),
                      Domain(33, 2, {1001, 3}),
                      Domain(14, 0, {0}, 0x11),
                      Domain(4, 0, {1})};
        AddMultisolver(spec.mesh, ms);
        const std::string path = dir.file("v7plot");
        WritePlotFamily(spec, path);
        single.reset(new V7plotReaderImpRaw(path, zqextract::PlotItems()));
        // A family of 8-byte words answers double through the double-precision reader; the core
        // also widens a family of 4-byte words read in double mode.
        if (GetParam() == 8)
            wide.reset(new V7plotReaderImpRawDouble(path, zqextract::PlotItems()));
        else
            wide.reset(new V7plotReaderImpRaw(path, zqextract::PlotItems()));
    }
    // What a double read of a written real answers: whole in 8-byte words, else rounded to float.
    double Wide(double v) const { return GetParam() == 8 ? v : static_cast<double>(static_cast<float>(v)); }

    // Reads one whole item into a buffer of exactly the size the reader reports, plus one guard
    // element. T has to fit the reader's current mode: 4 bytes in single mode, 8 in double mode,
    // and int32_t for counts in either. The position returned by the read goes to after when the
    // caller passes it.
    template <class T>
    std::vector<T> Item(V7plotReaderImpRaw& r, int item, int idx, int ist, int64_t* after = nullptr) {
        // The byte count follows the mode of the reader at this moment, so the size and the read
        // below must happen under the same mode.
        const int64_t bytes = GetMultisolverItemBytes(r, item, idx, ist);
        EXPECT_EQ(bytes % static_cast<int64_t>(sizeof(T)), 0);
        std::vector<T> v(static_cast<size_t>(bytes) / sizeof(T) + 1);
        const T guard = T(-7);
        v.back() = guard;
        // Position -1 makes the read start where the layout recorded the item, rather than at a
        // place given by the caller.
        const int64_t pos = GetMultisolverItem(r, item, v.data(), -1, ist, r.multisolver.domainsIds[idx], idx);
        EXPECT_EQ(v.back(), guard) << "item " << item << " overran its size";
        // Drops the guard, so callers see the item's own elements and can compare sizes directly.
        v.pop_back();
        if (after) *after = pos;
        return v;
    }

    // Declared before the readers and therefore destroyed after them, so the readers are gone
    // before the directory object is.
    TempDir dir;
    MultisolverModel ms;
    std::unique_ptr<V7plotReaderImpRaw> single, wide;
};

TEST_P(MultisolverQueries, VariableValuesOfEveryStateInBothPrecisions) {
    ASSERT_EQ(single->getNumStates(), kStates);
    ASSERT_EQ(wide->getNumStates(), kStates);
    for (int idx = 0; idx < kDomains; ++idx) {
        const MsDomainModel& d = ms.domains[idx];
        for (int ist = 0; ist < kStates; ++ist) {
            for (size_t v = 0; v < d.vars.size(); ++v) {
                // The number of values, not of entities or bytes. Variable 1005 of the type 15
                // domain has three components on 5 nodes in state 1, which makes 15.
                const int64_t n = MsVarValues(d.vars[v], MsEntities(d, ist));
                ASSERT_EQ(GetVarValueCount(*single, ist, d.vars[v], idx), n) << idx << " " << ist;
                std::vector<float> f(static_cast<size_t>(n) + 1, -7.0f);
                EXPECT_EQ(GetVarValues(*single, f.data(), ist, d.vars[v], idx), 4 * n);
                EXPECT_EQ(f.back(), -7.0f);
                std::vector<double> w(static_cast<size_t>(n) + 1, -7.0);
                {
                    // The count is the same in both modes; what doubles is the byte total returned
                    // by GetVarValues, 8 * n against 4 * n. The scope closes with the braces, so
                    // wide is back in its former mode before the next round.
                    const DoubleModeScope mode(wide.get());
                    ASSERT_EQ(GetVarValueCount(*wide, ist, d.vars[v], idx), n);
                    EXPECT_EQ(GetVarValues(*wide, w.data(), ist, d.vars[v], idx), 8 * n);
                }
                EXPECT_EQ(w.back(), -7.0);
                for (int64_t j = 0; j < n; ++j) {
                    // v is the position of the variable in d.vars, and j runs over its components
                    // and entities as one flat index.
                    const double planted = MsValueD(d, idx, ist, static_cast<int>(v), j);
                    // The 8-byte to 4-byte word conversion may cut the last bit instead of rounding.
                    ASSERT_FLOAT_EQ(f[j], static_cast<float>(planted)) << idx << " " << ist << " " << v << " " << j;
                    // Exact on purpose: for 8-byte words, a value that passed through a float on
                    // its way would differ here. For 4-byte words Wide has already rounded the
                    // expectation.
                    ASSERT_EQ(w[j], Wide(planted)) << idx << " " << ist << " " << v << " " << j;
                }
            }
        }
    }
    // The quality index factor is listed but never stored: nothing is written.
    float untouched = -7.0f;
    EXPECT_EQ(GetVarValues(*single, &untouched, 1, 201, kType2), 0);
    EXPECT_EQ(untouched, -7.0f);
}

TEST_P(MultisolverQueries, DispatchByItemCode) {
    // The expected values are 64-bit so that one list serves both widths. An ist of -1 addresses
    // the geometry, other values a state.
    struct Row {
        int item, idx, ist;
        std::vector<int64_t> want;
    };
    const MsDomainModel& d33 = ms.domains[kType33];
    std::vector<int64_t> quads;  // type 33 in state 1: 4 elements over 6 nodes, 2 parts
    // Node numbers wrap around after 6 and part numbers alternate. Element 3 is therefore 4, 5, 6,
    // 1 with part 2.
    for (int e = 0; e < 4; ++e) {
        for (int k = 0; k < 4; ++k) quads.push_back((e + k) % 6 + 1);
        quads.push_back(e % 2 + 1);
    }
    std::vector<int64_t> nodeList;
    for (int i = 0; i < 4; ++i) nodeList.push_back(MsNodeListEntry(ms.domains[kType23], i));
    // The rows mix items kept once in the geometry with items kept per state. For the former, a
    // state index must lead to the same geometry record, as with the parts list of type 33 asked
    // in state 2.
    const std::vector<Row> rows = {
        {msitem::NUMBER_OF_NODES, kType15, 2, {6}},
        {msitem::NUMBER_OF_OUTPUT_VARS, kType15, 2, {2}},  // a geometry item asked in a state
        {msitem::NUMBER_OF_NODES, kType23, 1, {8}},        // the structure's nodes
        {msitem::SIZE_VARIABLE_COMPONENT, kType23, -1, {4}},
        {msitem::NODE_LIST, kType23, 2, nodeList},
        {msitem::NUMBER_OF_QUADRILATERAL_ELEMENTS, kType33, 1, {MsElements(d33, 1)}},
        {msitem::ELEMENT_CONNECTIVITY_QUAD, kType33, 1, quads},
        {msitem::USER_NODE_NUMBERS, kType33, 0, {1, 2, 3, 4}},
        {msitem::PARTS_LIST, kType33, 2, {1, 2, 101, 102}},
        {msitem::ARRAY_OF_OUTPUT_VARS, kType33, -1, {1001, 3}},
        {msitem::EDGE_DOMAIN_LIST, kType14, 0, {1, 2, 3}},
        {msitem::NUMBER_OF_EDGES_PER_DOMAIN, kType14, -1, {1, 2}},
        {msitem::ARRAY_ENERGY_GROUP_NODES, kType4, 1, {0, 1, 2}},
        {msitem::ARRAY_OF_OUTPUT_VARS_ENERGY, kType4, -1, {7}},
        {msitem::USER_ELEMENT_NUMBERS, kType2, 2, {2000, 2001}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "item " << row.item << " domain " << row.idx << " ist " << row.ist);
        // The end positions advance by delivered bytes, not stored ones. The 20 words of the
        // quadrilateral list put the end 80 bytes after the start in single mode and 160 in double
        // mode, so the starts can be compared only after subtracting these.
        int64_t endSingle = 0, endWide = 0;
        // Counts need a branch of their own because they keep their 4-byte width in double mode;
        // reading one as int64_t would fail the size check in Item.
        if (GetMSItemShape(row.item) == MsItemShape::Count) {
            const std::vector<int32_t> got = Item<int32_t>(*single, row.item, row.idx, row.ist, &endSingle);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], row.want[0]);
            // Counts stay one 4-byte integer in double mode.
            const DoubleModeScope mode(wide.get());
            EXPECT_EQ(Item<int32_t>(*wide, row.item, row.idx, row.ist, &endWide), got);
            EXPECT_EQ(endWide, endSingle);
            continue;
        }
        const std::vector<int32_t> got = Item<int32_t>(*single, row.item, row.idx, row.ist, &endSingle);
        EXPECT_EQ(std::vector<int64_t>(got.begin(), got.end()), row.want);
        std::vector<int64_t> got8;
        {
            // The scope must cover the size query as well as the read, both of which happen inside
            // Item.
            const DoubleModeScope mode(wide.get());
            got8 = Item<int64_t>(*wide, row.item, row.idx, row.ist, &endWide);
        }
        EXPECT_EQ(got8, row.want);
        // Both answer the recorded position plus the bytes they delivered.
        EXPECT_EQ(endSingle - 4 * static_cast<int64_t>(got.size()), endWide - 8 * static_cast<int64_t>(got8.size()));
    }
}

TEST_P(MultisolverQueries, RealsInBothPrecisions) {
    const MsDomainModel& d = ms.domains[kType15];
    const std::vector<float> xyz = Item<float>(*single, msitem::NODAL_COORDINATES, kType15, 2);
    std::vector<double> xyz8;
    {
        const DoubleModeScope mode(wide.get());
        xyz8 = Item<double>(*wide, msitem::NODAL_COORDINATES, kType15, 2);
    }
    ASSERT_EQ(static_cast<int64_t>(xyz.size()), 3 * MsNodes(d, 2));
    ASSERT_EQ(xyz8.size(), xyz.size());
    for (size_t i = 0; i < xyz.size(); ++i) {
        // Coordinates lie node by node with three axes each, so value 7 is axis 1 of node 2.
        const double planted = MsCoord(d, kType15, 2, static_cast<int64_t>(i / 3), static_cast<int>(i % 3));
        EXPECT_FLOAT_EQ(xyz[i], static_cast<float>(planted));
        EXPECT_EQ(xyz8[i], Wide(planted));
    }
    // The radiation mesh header: 3 integers, 6 reals (0..5), 1 integer.
    std::vector<double> header;
    {
        const DoubleModeScope mode(wide.get());
        header = Item<double>(*wide, msitem::RADIATION_MESH_HEADER, kType4, -1);
    }
    // In double mode the integers are widened too, which gives ten slots of 8 bytes.
    ASSERT_EQ(header.size(), 10u);
    int64_t first, last;
    // The integer slots hold int64 bit patterns inside a double buffer. Copying the bytes recovers
    // them, whereas a cast would convert the number those bits form as a double.
    std::memcpy(&first, &header[0], 8);
    std::memcpy(&last, &header[9], 8);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 1);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(header[3 + k], k);
}

TEST_P(MultisolverQueries, CodesWithoutCaseLeaveTheBuffer) {
    // Codes without a case, zero and a negative one included, are no error: the position passed in
    // comes back unchanged and the size is 0. A caller that sizes its buffer first then allocates
    // nothing for them.
    for (int item : {0, 14, 15, 20, 101, 103, -4}) {
        int32_t buf[4] = {-7, -7, -7, -7};
        EXPECT_EQ(GetMultisolverItem(*single, item, buf, 1234, 0, 17, kType15), 1234) << item;
        EXPECT_EQ(buf[0], -7) << item;
        EXPECT_EQ(GetMultisolverItemBytes(*single, item, kType15, 0), 0) << item;
    }
}

TEST_P(MultisolverQueries, ChecksAndRefusals) {
    V7plotReaderImpRaw& r = *single;
    // Sets the three fields the checks look at and leaves the others as V7P_Parameter constructs
    // them.
    auto P = [](int index, int var, int ist) {
        V7P_Parameter p;
        p.index_multisolver = index;
        p.id_var_multisolver = var;
        p.ist = ist;
        return p;
    };
    // The call is stored and run later in the loop, so the reader and the sink it captures by
    // reference have to outlive the table.
    struct Row {
        const char* name;
        std::function<void()> call;
        const char* message;
        int code;
    };
    int32_t sink[256];
    // The limits are probed at the first refused value: -1 stands for a field not given, kDomains
    // and kStates are one past the last index. Code 3 goes with a missing or out-of-range request,
    // code 8 with something the domain does not store.
    const std::vector<Row> rows = {
        {"IndexMissing", [&] { CheckIndexMultisolver(r, P(-1, 0, 0)); }, "V7P_MS_DOMAIN_ID needs index_multisolver!",
         3},
        {"IndexAtCount", [&] { CheckIndexMultisolver(r, P(kDomains, 0, 0)); },
         "index_multisolver exceeds the number of domains!", 3},
        {"VarMissing", [&] { CheckIdVarMultisolver(P(0, -1, 0)); }, "V7P_MS_DOMAIN_ID needs id_var_multisolver!", 3},
        {"IstMissing", [&] { CheckMultisolverIst(r, P(0, 0, -1)); }, "V7P_MS_DOMAIN_ID needs ist!", 3},
        {"IstAtCount", [&] { CheckMultisolverIst(r, P(0, 0, kStates)); }, "ist execced the number of states!", 3},
        {"CountNotListed", [&] { zqextract::ms::ItemInt(r, msitem::NUMBER_OF_NODES_SURFACE, kType14, 0); },
         "item do not exist for this domain!", 8},
        {"CountStateBeyond", [&] { GetMultisolverItemCount(r, msitem::NUMBER_OF_NODES, kType15, kStates); },
         "ist exceeds range!", 3},
        {"VarNotOutput", [&] { GetVarValues(r, sink, 0, 1005, kType23); },
         "id_var_multisolver is not stored for this domain!", 8},
        {"VarStateBeyond", [&] { GetVarValues(r, sink, kStates, 0, kType2); }, "ist exceeds range!", 3},
        {"VarDomainBeyond", [&] { GetVarValues(r, sink, 0, 0, kDomains); },
         "index_multisolver exceeds the number of domains!", 3},
        // A state item asked of the geometry has no record there.
        {"StateItemInGeometry", [&] { GetMultisolverItemCount(r, msitem::NUMBER_OF_NODES, kType15, -1); },
         "NUMBER_OF_NODES is not stored for this domain!", 8},
    };
    // Both the code and the full text are compared, so rewording a message, even correcting its
    // spelling, fails the row.
    for (const Row& row : rows) {
        EXPECT_TRUE(zqtest::FailsWith([&] { row.call(); }, row.code, row.message)) << row.name;
    }
    // The checks answer what they checked; the variable code has no upper bound.
    EXPECT_EQ(CheckIndexMultisolver(r, P(kDomains - 1, 0, 0)), kDomains - 1);
    // 99999 passes here although no domain lists it; whether a domain stores a variable is decided
    // later, when its values are read.
    EXPECT_EQ(CheckIdVarMultisolver(P(0, 99999, 0)), 99999);
    EXPECT_EQ(CheckMultisolverIst(r, P(0, 0, kStates - 1)), kStates - 1);
    // Availability queries answer what the domain stores.
    EXPECT_EQ(zqextract::ms::ItemInt(r, msitem::NUMBER_OF_NODES, kType15, 2), 6);
    EXPECT_EQ(zqextract::ms::ItemInt(r, msitem::NUMBER_OF_PARTS, kType33, 2), 2);
    // The list holds two words for each part. Two parts make four words, 1, 2, 101, 102, or 16
    // bytes, and index 2 is where the second half begins.
    EXPECT_EQ(GetMultisolverItemBytes(r, msitem::PARTS_LIST, kType2, 1), 16);
    GetMultisolverItem(r, msitem::PARTS_LIST, sink, -1, 1, r.multisolver.domainsIds[kType2], kType2);
    EXPECT_EQ(sink[2], 101);
}

INSTANTIATE_TEST_SUITE_P(WordBytes, MultisolverQueries, ::testing::Values(4, 8));

}  // namespace

namespace {

// Item sizes in both precisions, and an item of no records: its recorded position and nothing read.
TEST(MultisolverItemSizes, RecordsTimesWordsTimesWidth) {
    // Stored and delivered width are varied independently. The expected sizes depend on w alone,
    // so a size computed from the stored word would fail in the mixed pairs.
    for (int wordBytes : {4, 8}) {
        TempDir dir;
        PlotFamilySpec spec;
        spec.format.wordBytes = wordBytes;
        spec.mesh.numStates = 1;
        // 100 nodes give 300 coordinate words and 4 parts give 8 list words. At w = 8 that is 2400
        // and 64 bytes.
        MsDomainModel flat = Domain(2, 0, {0});
        flat.nodes = 100;
        flat.parts = 4;
        MsDomainModel adaptive = Domain(15, 0, {0});
        MultisolverModel ms{{flat, adaptive}};
        AddMultisolver(spec.mesh, ms);
        WritePlotFamily(spec, dir.file("v7plot"));
        std::unique_ptr<V7plotReaderImpRaw> r(wordBytes == 8 ? new V7plotReaderImpRawDouble(dir.file("v7plot"), zqextract::PlotItems())
                                                             : new V7plotReaderImpRaw(dir.file("v7plot"), zqextract::PlotItems()));
        for (int w : {4, 8}) {
            // Held by pointer because double mode is wanted in one of the two rounds. It ends with
            // the round, before the reader it refers to is destroyed.
            std::unique_ptr<DoubleModeScope> mode(w == 8 ? new DoubleModeScope(r.get()) : nullptr);
            EXPECT_EQ(GetMultisolverItemBytes(*r, msitem::NODAL_COORDINATES, 0, -1), 300 * w) << wordBytes;
            EXPECT_EQ(GetMultisolverItemBytes(*r, msitem::PARTS_LIST, 0, 0), 8 * w) << wordBytes;
            // A single hexahedron: eight nodes and a part number, nine words. The node count after
            // it stays at 4 bytes for both values of w.
            EXPECT_EQ(GetMultisolverItemBytes(*r, msitem::ELEMENT_CONNECTIVITY_HEXA, 1, 0), 9 * w) << wordBytes;
            EXPECT_EQ(GetMultisolverItemBytes(*r, msitem::NUMBER_OF_NODES, 1, 0), 4) << wordBytes;
            // No pyramids: nothing read, the recorded position answered.
            EXPECT_EQ(GetMultisolverItemBytes(*r, msitem::ELEMENT_CONNECTIVITY_PYRAM, 1, 0), 0);
            int32_t untouched = -7;
            // Indexed by state first and domain second. The at() call needs an entry for the item,
            // so the layout must record a position even when there are no records.
            const int64_t at =
                r->multisolver.domainsStatesOffset[0][1].itemOffset.at(msitem::ELEMENT_CONNECTIVITY_PYRAM).offset;
            EXPECT_EQ(GetMultisolverItem(*r, msitem::ELEMENT_CONNECTIVITY_PYRAM, &untouched, -1, 0, 15, 1), at);
            EXPECT_EQ(untouched, -7);
        }
    }
}

}  // namespace

namespace {

// Stored byte orders and Cray words reach double mode as machine int64 and double.
TEST(MultisolverWordLayouts, DoubleModeDeliversMachineWords) {
    // roundsToFloat says which values to expect from a double read. It does not follow from the
    // word size: the Cray row has 8-byte words and still yields values rounded to float.
    struct Layout {
        const char* name;
        PlotWordFormat format;
        bool roundsToFloat;
    };
    const Layout layouts[] = {
        {"BigEndian8", {8, true, false, false}, false},
        {"Cray8", {8, false, true, false}, true},
        {"BigEndian4", {4, true, false, false}, true},
    };
    for (const Layout& l : layouts) {
        TempDir dir;
        PlotFamilySpec spec;
        spec.format = l.format;
        spec.mesh.numStates = 2;
        const MsDomainModel d = Domain(15, 1, {1005});
        AddMultisolver(spec.mesh, MultisolverModel{{d}});
        WritePlotFamily(spec, dir.file("v7plot"));
        std::unique_ptr<V7plotReaderImpRaw> r(l.format.wordBytes == 8 ? new V7plotReaderImpRawDouble(dir.file("v7plot"), zqextract::PlotItems())
                                                                      : new V7plotReaderImpRaw(dir.file("v7plot"), zqextract::PlotItems()));
        ASSERT_EQ(r->getNumStates(), 2) << l.name;
        const DoubleModeScope mode(r.get());
        auto planted = [&](double v) { return l.roundsToFloat ? double(float(v)) : v; };
        // Divided by 8 because double mode is active and delivers each word as int64, even for the
        // layout with 4-byte words.
        std::vector<int64_t> tet(
            static_cast<size_t>(GetMultisolverItemBytes(*r, msitem::ELEMENT_CONNECTIVITY_TETRA, 0, 1) / 8));
        GetMultisolverItem(*r, msitem::ELEMENT_CONNECTIVITY_TETRA, tet.data(), -1, 1, 15, 0);
        ASSERT_EQ(tet.size(), 3u * 5) << l.name;  // 3 tetrahedra over 5 nodes, 2 parts
        // Index 5 is the first node of the second tetrahedron, (1 + 0) % 5 + 1 = 2, and index 9
        // its part, 1 % 2 + 1 = 2.
        EXPECT_EQ(tet[5], 2) << l.name;
        EXPECT_EQ(tet[9], 2) << l.name;
        std::vector<double> xyz(static_cast<size_t>(GetMultisolverItemBytes(*r, msitem::NODAL_COORDINATES, 0, 1) / 8));
        GetMultisolverItem(*r, msitem::NODAL_COORDINATES, xyz.data(), -1, 1, 15, 0);
        ASSERT_EQ(xyz.size(), 15u) << l.name;
        // Index 7 is 2 * 3 + 1, hence node 2 and axis 1 of state 1.
        EXPECT_EQ(xyz[7], planted(MsCoord(d, 0, 1, 2, 1))) << l.name;
        std::vector<double> v(static_cast<size_t>(GetVarValueCount(*r, 1, 1005, 0)));
        GetVarValues(*r, v.data(), 1, 1005, 0);
        ASSERT_EQ(v.size(), 15u) << l.name;
        // The last of the 15 values; a stride or start that is off shows most readily at the end.
        EXPECT_EQ(v[14], planted(MsValueD(d, 0, 1, 0, 14))) << l.name;
    }
}

}  // namespace

namespace {

// States in members of their own: values and state items come from each state's member.
TEST(MultisolverMembers, OneStateEachMember) {
    for (int wordBytes : {4, 8}) {
        TempDir dir;
        PlotFamilySpec spec;
        spec.format.wordBytes = wordBytes;
        spec.mesh.numStates = 3;
        spec.statesPerMember = 1;
        const MsDomainModel d = Domain(33, 1, {1001});
        AddMultisolver(spec.mesh, MultisolverModel{{d}});
        WritePlotFamily(spec, dir.file("v7plot"));
        std::unique_ptr<V7plotReaderImpRaw> r(wordBytes == 8 ? new V7plotReaderImpRawDouble(dir.file("v7plot"), zqextract::PlotItems())
                                                             : new V7plotReaderImpRaw(dir.file("v7plot"), zqextract::PlotItems()));
        ASSERT_EQ(r->getNumStates(), 3) << wordBytes;
        // Covers the rest of the round, so values and integers arrive as 8-byte words from the
        // 4-byte family too.
        const DoubleModeScope mode(r.get());
        for (int ist = 0; ist < 3; ++ist) {
            // Sized anew in each state, since the domain grows and its node count differs from one
            // state to the next.
            std::vector<double> v(static_cast<size_t>(GetVarValueCount(*r, ist, 1001, 0)));
            ASSERT_EQ(static_cast<int64_t>(v.size()), 3 * MsNodes(d, ist));
            GetVarValues(*r, v.data(), ist, 1001, 0);
            // The planted value depends on the state, so reading a neighbouring member gives a
            // different number, and the last index also catches a read that ends early.
            const double want = MsValueD(d, 0, ist, 0, static_cast<int64_t>(v.size()) - 1);
            EXPECT_EQ(v.back(), wordBytes == 8 ? want : double(float(want))) << wordBytes << " " << ist;
            std::vector<int64_t> ids(
                static_cast<size_t>(GetMultisolverItemBytes(*r, msitem::USER_NODE_NUMBERS, 0, ist) / 8));
            GetMultisolverItem(*r, msitem::USER_NODE_NUMBERS, ids.data(), -1, ist, 33, 0);
            ASSERT_EQ(static_cast<int64_t>(ids.size()), MsNodes(d, ist));
            // User node numbers run from 1 without gaps, which makes the last one equal to the
            // node count of that state.
            EXPECT_EQ(ids.back(), MsNodes(d, ist)) << wordBytes << " " << ist;
        }
    }
}

}  // namespace

namespace {

// With flatTetra set, the fourth node repeats the third: the first record is 1, 2, 3, 3 with part
// 1. Two tetrahedra remain of the three elements, the other being a hexahedron.
TEST(MultisolverBuilder, FlatTetrahedraRepeatTheirThirdNode) {
    TempDir dir;
    PlotFamilySpec spec;
    spec.mesh.numStates = 1;
    MsDomainModel d = Domain(15, 0, {0});
    d.flatTetra = true;
    AddMultisolver(spec.mesh, MultisolverModel{{d}});
    WritePlotFamily(spec, dir.file("v7plot"));
    V7plotReaderImpRaw r(dir.file("v7plot"), zqextract::PlotItems());
    std::vector<int32_t> tet(
        static_cast<size_t>(GetMultisolverItemBytes(r, msitem::ELEMENT_CONNECTIVITY_TETRA, 0, 0) / 4));
    GetMultisolverItem(r, msitem::ELEMENT_CONNECTIVITY_TETRA, tet.data(), -1, 0, 15, 0);
    ASSERT_EQ(tet.size(), 2u * 5);
    EXPECT_EQ((std::vector<int32_t>(tet.begin(), tet.begin() + 5)), (std::vector<int32_t>{1, 2, 3, 3, 1}));
}

}  // namespace
