// Segment results of interface-force states: the output flags place each quantity, and a word
// the record does not hold is refused in the item's own words.
#include "interface_force/interface_test_support.h"
#include <functional>

#include "fixtures/acoustic_family_builder.h"
#include "fixtures/element_family.h"
#include "fixtures/failure.h"
#include "fixtures/frequency_family.h"
#include "fixtures/plot_family_builder.h"
#include "v7plotreader_cxx/core/datatype_names.h"

namespace zqtest {
namespace {

// Writes small plot families to temporary directories, opens them and checks what the reader gives
// for per-segment results. Answers are compared with windows of the planted segment words;
// refusals are compared by text and code. The codes seen here separate a bad index or state (3),
// an unusable layout (6) and a quantity that is not stored (8). The later tests turn to families
// without segments, where an interface-force database of the same word size shows which items a
// precision serves at all.
struct ErrorItem {
    int type;
    V7P_Parameter p;
    const char* message;
    int code;
};
using ErrorCaseList = std::vector<ErrorItem>;

// One record layout and where its groups must start. A group takes a fixed number of words:
// pressure 1, shears 3, forces 12 (four nodes of three components), gaps 5 (four contact gaps and
// the surface energy density).
struct LayoutCase {
    // All zeros stands for the full layout; otherwise a 1 marks a group as stored, in the order
    // pressure, shears, forces, gaps.
    int flags[4];
    int width;
    // First word of pressure, shears, forces, gaps (-1: the group's item refuses).
    int pressure, shears, forces, gaps;
};

// Starts follow from the sizes of the groups stored before. With {0, 1, 1, 0} the shears begin at
// 0 and the forces at 3, giving 3 + 12 = 15 words; with {1, 0, 0, 1} the gaps follow the pressure
// at 1, giving 1 + 5 = 6.
const LayoutCase kLayouts[] = {
    {{0, 0, 0, 0}, 21, 0, 1, 4, 16},
    {{0, 1, 1, 0}, 15, -1, 0, 3, -1},
    {{1, 0, 0, 1}, 6, 0, -1, -1, 1},
    {{0, 0, 0, 0}, 16, 0, 1, 4, -1},  // the full layout cut after the forces
};

// Indexed by group, so the order must match the starts array in the layout test. The surface
// energy density belongs to the gaps group but has a text of its own.
const char* const kMissing[] = {"no interface pressure in database!", "no shears in database!",
                                "no forces in database!", "No contact gap in database!"};

TEST(SegmentResults, LayoutsPlaceEveryQuantity) {
    for (const LayoutCase& L : kLayouts) {
        zqfix::InterfaceFamilySpec s;
        std::copy(L.flags, L.flags + 4, s.flags);
        s.words = L.width;
        InterfaceFamily f(s);
        const int starts[4] = {L.pressure, L.shears, L.forces, L.gaps};
        // The loop and the group tests below rely on these item numbers being consecutive and in
        // record order.
        for (int type = INF_INTERFACE_PRESSURE; type <= INF_SURFACE_ENERGY_DENSITY; ++type) {
            SCOPED_TRACE(std::to_string(type) + " width " + std::to_string(L.width));
            const int group = type == INF_INTERFACE_PRESSURE         ? 0
                              : type <= INF_S_INTERFACE_SHEAR_STRESS ? 1
                              : type <= INF_N4_INTERFACE_FORCE       ? 2
                                                                     : 3;
            // Offset of the item within its group. A force item spans three words, so the second
            // node's force has offset 3 and, in the full layout, covers words 4 + 3 = 7 to 9.
            const int member = type == INF_INTERFACE_PRESSURE         ? 0
                               : type <= INF_S_INTERFACE_SHEAR_STRESS ? type - INF_INTERFACE_SHEAR_STRESS
                               : type <= INF_N4_INTERFACE_FORCE       ? 3 * (type - INF_N1_INTERFACE_FORCE)
                                                                      : type - INF_N1_CONTACT_GAP;
            const int words = group == 2 ? 3 : 1;
            const std::string prefix = std::string(zqreader::DataTypeName(type)) + ": ";
            // A group the layout lacks must be refused with code 8, not answered from whatever
            // words lie at that place.
            if (starts[group] < 0) {
                f.ExpectError(type, At(1),
                              prefix + (type == INF_SURFACE_ENERGY_DENSITY ? "No surface energy density in database!"
                                                                           : kMissing[group]),
                              8);
                continue;
            }
            // The count covers three segments: 3 values for a scalar item, 9 for a nodal force.
            EXPECT_EQ(f.Get<float>(type, At(1), 3u * words), PlantedWindow(s, 1, starts[group] + member, words));
        }
    }
}

TEST(SegmentResults, EnergyOfMinusOneMeansNoEnergy) {
    zqfix::InterfaceFamilySpec s;
    // Only the first segment of state 1 gets the marker; the other segments and state 0 keep their
    // planted values.
    s.segmentWord = [](int ist, int seg, int word) {
        if (word == 20 && seg == 0 && ist == 1) return -1.0f;
        return zqfix::PlantedSegmentWord(ist, seg, word);
    };
    InterfaceFamily f(s);
    // One marked segment is enough to refuse the item for that state, with a text that differs
    // from the one for a layout without the word. State 0 still answers.
    f.ExpectError(INF_SURFACE_ENERGY_DENSITY, At(1), "INF_SURFACE_ENERGY_DENSITY: no surface energy density data", 8);
    EXPECT_EQ(f.Get<float>(INF_SURFACE_ENERGY_DENSITY, At(0), 3), PlantedWindow(s, 0, 20, 1));
}

TEST(SegmentResults, BlockSizeBlockAndVariableByIndex) {
    zqfix::InterfaceFamilySpec s;
    InterfaceFamily f(s);
    // Three segments of 21 words each make 63.
    EXPECT_EQ(f.Get<std::int64_t>(INF_NUM_SEGMENT_STATE_DATA, At(1), 1)[0], 63);
    EXPECT_EQ(f.Get<float>(INF_SEGMENT_STATE_DATA, At(1), 63), PlantedWindow(s, 1, 0, 21));
    // The variable index counts words of the segment record from 0, so in the full layout index 0
    // is the pressure and 20 the surface energy density.
    EXPECT_EQ(f.Get<float>(INF_VAR_VALUE, At(1).InterfaceVar(0), 3), f.Get<float>(INF_INTERFACE_PRESSURE, At(1), 3));
    EXPECT_EQ(f.Get<float>(INF_VAR_VALUE, At(0).InterfaceVar(20), 3), PlantedWindow(s, 0, 20, 1));
    // An index of -1 counts as not given, while 21 is one past the last word; both end in code 3
    // but with different texts.
    f.ExpectError(INF_VAR_VALUE, At(0).InterfaceVar(-1), " needs index_var_inf!", 3);
    f.ExpectError(INF_VAR_VALUE, At(0).InterfaceVar(21), " index_var_inf error!", 3);
}

TEST(SegmentResults, StateAndSegmentRefusals) {
    zqfix::InterfaceFamilySpec s;
    InterfaceFamily f(s);
    // Here too -1 means the state was not given, whereas -2 and 2 are out of range for a family of
    // two states. The block, its size and the variable by index are refused without the item's
    // name in front.
    const ErrorCaseList cases = {
        {INF_N2_INTERFACE_FORCE, At(-1), "INF_N2_INTERFACE_FORCE: needs ist!", 3},
        {INF_N2_INTERFACE_FORCE, At(2), "INF_N2_INTERFACE_FORCE: ist exceeds range!", 3},
        {INF_N2_INTERFACE_FORCE, At(-2), "INF_N2_INTERFACE_FORCE: ist exceeds range!", 3},
        {INF_SEGMENT_STATE_DATA, At(-1), "needs ist!", 3},
        {INF_NUM_SEGMENT_STATE_DATA, At(2), "ist exceeds range!", 3},
        {INF_VAR_VALUE, At(-1), "needs ist!", 3},
    };
    for (const auto& e : cases) f.ExpectError(e.type, e.p, e.message, e.code);

    // No segments: refused before the state index is looked at.
    zqfix::InterfaceFamilySpec none;
    none.numSegments = 0;
    InterfaceFamily g(none);
    g.ExpectError(INF_INTERFACE_PRESSURE, At(-1), "INF_INTERFACE_PRESSURE: no segment in database!", 8);
    g.ExpectError(INF_SEGMENT_STATE_DATA, At(7), "no segment in database!", 8);
    g.ExpectError(FSIFOR_X_FORCE, At(-1), "no segment in database!", 8);
}

// Families that are no interface-force databases hold no segments: their shells' words are no
// interface results, and every segment result is refused as not stored (code 8), in both word
// sizes and both precisions, whatever the shells' records hold.
TEST(SegmentResults, FamiliesWithoutSegmentsHoldNoResults) {
    // A kind of family without segments; write creates it in the given directory with the given
    // word size and returns the path to open.
    struct Shape {
        const char* what;
        std::function<std::string(const TempDir&, int bytes)> write;
    };
    // The returned function holds its own copy of the spec and copies it again on each call, so
    // setting the word size for one run does not carry over to the next.
    const auto element = [](zqfix::ElementFamilySpec spec) {
        return [spec](const TempDir& dir, int bytes) {
            zqfix::ElementFamilySpec s = spec;
            s.format.wordBytes = bytes;
            return zqfix::WriteElementFamily(dir.path(), s);
        };
    };
    zqfix::ElementFamilySpec ale;
    ale.numSolids = 2;
    ale.solidWords = 7;
    ale.numShells = 3;
    ale.shellWords = 21;  // the width of a full segment record
    ale.aleMaterials = {1};
    const Shape shapes[] = {
        {"ordinary",
         [](const TempDir& dir, int bytes) {
             zqtest::PlotFamilySpec spec;
             spec.format.wordBytes = bytes;
             zqtest::WritePlotFamily(spec, dir.file("plain"));
             return dir.file("plain");
         }},
        {"frequency", element(zqfix::FrequencyFamily(22, false))},
        {"acoustic",
         [](const TempDir& dir, int bytes) {
             zqfix::AcousticFamilySpec spec = zqfix::AccFamily({11, 12}, 4, 12);
             spec.format.wordBytes = bytes;
             return zqfix::WriteAcousticFamily(dir.path(), "acc", spec);
         }},
        {"fluid", element(ale)},
        {"adaptive",
         [](const TempDir& dir, int bytes) {
             zqtest::PlotFamilySpec spec;
             spec.format.wordBytes = bytes;
             // Set before the mesh is copied below, so that the adapted mesh has two states as
             // well and differs only in its shell count.
             spec.mesh.numStates = 2;
             spec.adaptiveMeshes.push_back(spec.mesh);
             spec.adaptiveMeshes[0].numShells = 9;
             zqtest::WritePlotFamily(spec, dir.file("adaptive"));
             return dir.file("adaptive");
         }},
    };
    std::vector<int> items;
    for (int t = INF_VAR_VALUE; t <= INF_SEGMENT_STATE_DATA; ++t) items.push_back(t);
    for (const auto& run : {std::pair<int, int>{FSIFOR_NORMAL_INTERFACE_PRESSURE, FSIFOR_Z_INTERFACE_VELOCITY},
                            {BLSTFOR_EFFECTIVE_PRESSURE, BLSTFOR_Z_VELOCITY_OF_BLAST_WIND},
                            {FSIFOR2_PRESSURE, FSIFOR2_VZ_P}})
        for (int t = run.first; t <= run.second; ++t) items.push_back(t);
    V7P_Parameter p = At(0);
    // A valid index and state, so a refusal cannot come from the parameters.
    p.index_var_inf = 0;
    // Refills the buffer before each request, so that a single written byte shows afterwards.
    const auto ask = [&](V7plotReader& r, int type, bool wantDouble, std::vector<unsigned char>& buffer) {
        buffer.assign(4096, 0xA5);
        return zqtest::FailureOf([&] {
            r.GetData(static_cast<V7P_DataType>(type), reinterpret_cast<char*>(buffer.data()), p, wantDouble);
        });
    };
    for (int bytes : {4, 8}) {
        // What a precision serves at all: the items an interface-force database answers in it.
        zqfix::InterfaceFamilySpec segments;
        segments.format.wordBytes = bytes;
        TempDir segmentsDir("segments_held");
        V7plotReader held(zqfix::WriteInterfaceFamily(segmentsDir.path(), segments).c_str(), "v7plot");
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(shape.what) + ", " + std::to_string(bytes) + "-byte words");
            // Declared before the reader, so the directory is removed only after the reader is
            // gone.
            TempDir dir("segments_absent");
            V7plotReader r(shape.write(dir, bytes).c_str(), "v7plot");
            r.SetMessageLevel(V7P_MESSAGE_NORMAL);
            // The family must have shells; otherwise the refusals would not show that shell words
            // are kept apart from segment results.
            ASSERT_GT(r.GetDataInt(V7P_NUM_SHELL, At(0)), 0);
            for (int type : items) {
                const std::string prefix = type >= INF_INTERFACE_PRESSURE && type <= INF_SURFACE_ENERGY_DENSITY
                                               ? std::string(zqreader::DataTypeName(type)) + ": "
                                               : std::string();
                for (bool wantDouble : {false, true}) {
                    std::vector<unsigned char> buffer;
                    // Code 2 from the interface-force database means this precision does not serve
                    // the item, so there is nothing to compare. Any other outcome there still
                    // leads to the check.
                    if (const auto served = ask(held, type, wantDouble, buffer); served && served->code == 2) continue;
                    const auto failure = ask(r, type, wantDouble, buffer);
                    ASSERT_TRUE(failure) << "item " << type << " answered";
                    EXPECT_EQ(failure->code, 8) << "item " << type << ": " << failure->text;
                    EXPECT_NE(failure->text.find(prefix + "no segment in database!"), std::string::npos)
                        << "item " << type << ": " << failure->text;
                    EXPECT_EQ(buffer, std::vector<unsigned char>(4096, 0xA5)) << "item " << type;
                }
            }
        }
    }
}

TEST(SegmentResults, DamagedLayoutsEndInACode) {
    // Flags announcing more words than the record holds.
    zqfix::InterfaceFamilySpec s;
    // Forces and gaps alone need 12 + 5 = 17 words, but the record has 10. Unlike the full layout
    // cut to 16 words, which still answers its first three groups, this one is refused with code
    // 6.
    s.flags[2] = 1;
    s.flags[3] = 1;
    s.words = 10;
    InterfaceFamily f(s);
    f.ExpectError(INF_N1_CONTACT_GAP, At(0), "Unrecognized file format!", 6);
    // The first node's force takes just three words, yet it is refused too: the layout is rejected
    // as a whole, not item by item.
    f.ExpectError(INF_N1_INTERFACE_FORCE, At(0), "Unrecognized file format!", 6);
}

}  // namespace
}  // namespace zqtest
