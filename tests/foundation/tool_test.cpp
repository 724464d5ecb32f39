/*
 * Checks the questions V7plotReaderTool answers about a data type: its element kind, its base
 * type, its name and how many records it has. The first three come from the tool's own tables and
 * need no reader. GetDataLength is different: for a sized type it asks the reader set by SetReader
 * for a count type, using the caller's parameter, and works the length out from that. The
 * ToolLength tests plant those counts in a ScriptedReader and inspect which requests arrived.
 */
#include <gtest/gtest.h>
#include <zqreader/zqreader.h>

#include "fixtures/scripted_reader.h"
#include "fixtures/failure.h"

#include <map>
#include <string>

using zqtest::BytesOf;
using zqtest::ScriptedReader;

// The kinds are 1 node, 2 beam, 3 shell, 4 tshell, 5 solid and 6 sph, with 0 for a type that
// belongs to no element class.
TEST(Tool, ElementKindFromTheClassWord) {
    const V7plotReaderTool tool;
    struct Case {
        V7P_DataType type;
        int kind;
    } const cases[] = {
        {V7P_SOLID_STRESS_HISTORY, 5},
        {V7P_TSHELL_STRESS, 4},
        {V7P_SHELL_STRESS, 3},
        {V7P_BEAM_AXIAL_FORCE, 2},
        {V7P_NODE_COORDINATES, 1},
        {INF_NODE_COORDINATES, 1},
        {INF_NODE_IDS, 1},
        {V7P_SPH_STRAIN_RATE, 6},
        {V7P_GLOBAL_KINETIC_ENERGY, 0},
        {INF_NUM_NODES, 0},
        {V7P_NUM_STATES, 0},
        {V7P_MS_DOMAIN_NAME, 0},
        // The six count types answer fixed kinds although their class word is NUM.
        {V7P_NUM_NODES, 1},
        {V7P_NUM_BEAM, 2},
        {V7P_NUM_SHELL, 3},
        {V7P_NUM_TSHELL, 4},
        {V7P_NUM_SOLID, 5},
        {V7P_NUM_SPH, 6},
        // Values without a table name have no class word.
        {V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA, 0},
        {V7P_ISPG_NODE_COORD, 0},
        {V7P_SHELL_UNDEFINED, 0},
        {V7P_SPH_STATE_DATA, 0},
        // The word after the prefix, compared whole, whatever the prefix.
        {V7T_SOLID_STRESS_HISTORY, 5},
        {FSIFOR2_NODE_IDS, 1},
        {BLSTFOR_NODE_COORDINATES_DOUBLE, 1},
        {V7P_SPH_NODE_MAT, 6},
        {V7P_SOLID20_CONNECTIVITY_EXTRA, 0},
        {V7P_HAS_SOLID_STRESS, 0},
        {V7P_IS_SHELL, 0},
        {V7P_NUM_SOLID_PART, 0},
        {V7T_NUM_SOLID, 0},
        {V7P_FREQUENCY_SOLID_STRESS, 0},
        {V7P_FTG_SHELL_EXPECTED_FATIGUE_LIFE, 0},
        {V7P_2D_ALE_HAS_DENSITY, 0},
        {static_cast<V7P_DataType>(-1), 0},
        {static_cast<V7P_DataType>(929), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(tool.GetElementType(c.type), c.kind) << c.type;
}

TEST(Tool, BaseTypeOfEveryHistoryAndRefusals) {
    const V7plotReaderTool tool;
    EXPECT_EQ(tool.GetBaseType(V7P_SOLID_STRESS_HISTORY), V7P_SOLID_STRESS);
    EXPECT_EQ(tool.GetBaseType(V7P_NODE_COORDINATES_DOUBLE_HISTORY), V7P_NODE_COORDINATES_DOUBLE);
    EXPECT_EQ(tool.GetBaseType(V7P_GLOBAL_KINETIC_ENERGY_HISTORY), V7P_GLOBAL_KINETIC_ENERGY);
    EXPECT_EQ(tool.GetBaseType(V7P_SPH_STRAIN_RATE_HISTORY), V7P_SPH_STRAIN_RATE);
    // Walks the enum by number, so each value between these two ends must be a history type whose
    // base has a name; a type inserted into this range has to keep to that.
    for (int v = V7P_GLOBAL_KINETIC_ENERGY_HISTORY; v <= V7P_SPH_STRAIN_RATE_HISTORY; ++v) {
        const auto type = static_cast<V7P_DataType>(v);
        EXPECT_EQ(tool.GetTypeName(tool.GetBaseType(type)) + "_HISTORY", tool.GetTypeName(type));
    }
    // Both are refused because the cut name, V7P_NODE or V7T_SOLID_STRESS, is not in the table.
    // Ending in _HISTORY is therefore neither needed nor enough.
    for (V7P_DataType type : {V7P_NODE_COORDINATES, V7T_SOLID_STRESS_HISTORY}) {
        EXPECT_TRUE(zqtest::FailsWith([&] { tool.GetBaseType(type); }, 2, "NO " + tool.GetTypeName(type) + "!"))
            << "no refusal for " << type;
    }
}

// The name without its last "_" part, wherever it names a value of the table, history or not.
TEST(Tool, BaseTypeOfOddNames) {
    const V7plotReaderTool tool;
    struct Case {
        V7P_DataType type, base;
    } const cases[] = {
        {V7P_NODE_COORDINATES_HISTORY, V7P_NODE_COORDINATES},
        {V7P_NODE_COORDINATES_DOUBLE, V7P_NODE_COORDINATES},
        {V7T_NODE_IDS_PLOT, V7T_NODE_IDS},
        {V7P_NEW_GEOM_STATE, V7P_NEW_GEOM},
        {V7P_NUM_SPH_VARS, V7P_NUM_SPH},
        {V7P_HAS_EIGV_AC, V7P_HAS_EIGV},
        {V7P_SOLID_HISTORY_VAR_NUM, V7P_SOLID_HISTORY_VAR},
    };
    for (const Case& c : cases) EXPECT_EQ(tool.GetBaseType(c.type), c.base) << c.type;
    // Refused: a cut name no value has, and values without a table name (whose cut name may
    // name a value) or outside the table, which say so with an empty name.
    struct Refusal {
        V7P_DataType type;
        const char* message;
    } const refusals[] = {
        {V7P_SHELL_ELEMENT_DEPENDENT_VAR_1, "NO V7P_SHELL_ELEMENT_DEPENDENT_VAR_1!"},
        {V7P_ACS_HAS_SOUND_PRESSURE_LEVEL_dB, "NO V7P_ACS_HAS_SOUND_PRESSURE_LEVEL_dB!"},
        {V7P_CODE_RELEASE, "NO V7P_CODE_RELEASE!"},
        {V7P_MS_ELEMENT_CONNECTIVITY_TETRA, "NO !"},
        {V7P_NUM_CPM_VAR_IN_STATE_GEOM, "NO !"},
        {static_cast<V7P_DataType>(-1), "NO !"},
        {static_cast<V7P_DataType>(929), "NO !"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_TRUE(zqtest::FailsWith([&] { tool.GetBaseType(r.type); }, 2, r.message)) << "no refusal for " << r.type;
    }
}

// Element kinds and base types are kept per type beside its name, and are what the name reads:
// the word after the prefix (the six count types aside), the name without its last "_" part.
TEST(Tool, KindAndBaseOfEveryTypeAreWhatItsNameReads) {
    const V7plotReaderTool tool;
    const auto& names = tool.GetTypeNames();
    std::map<std::string, int> byName;
    // Turns the table round, from name to number, so that a cut name can be looked up as a type.
    for (const auto& entry : names) byName.emplace(entry.second, entry.first);
    const std::map<V7P_DataType, int> fixed = {{V7P_NUM_NODES, 1}, {V7P_NUM_BEAM, 2},   {V7P_NUM_SHELL, 3},
                                               {V7P_NUM_TSHELL, 4}, {V7P_NUM_SOLID, 5}, {V7P_NUM_SPH, 6}};
    const char* const words[] = {"NODE", "BEAM", "SHELL", "TSHELL", "SOLID", "SPH"};
    auto kindOfName = [&](V7P_DataType type, const std::string& name) {
        // The count types must be settled first: their class word is NUM, which would read as 0
        // below.
        if (fixed.count(type)) return fixed.at(type);
        const std::size_t first = name.find('_');
        if (first == std::string::npos) return 0;
        // For V7P_SHELL_STRESS the underscores are at 3 and 9, so this takes 9 - 3 - 1 = 5
        // characters from 4: SHELL. With no second underscore the count becomes huge and substr
        // stops at the end of the name, so V7P_TIMES gives TIMES.
        const std::string word = name.substr(first + 1, name.find('_', first + 1) - first - 1);
        // The order of words fixes the kinds, as index k stands for kind k + 1. Whole words are
        // compared, so SOLID20 does not match SOLID.
        for (int k = 0; k < 6; ++k)
            if (word == words[k]) return k + 1;
        return 0;
    };
    // Runs past both ends of the table on purpose: a number without a name must give kind 0 and be
    // refused with an empty name.
    for (int v = -2; v < 932; ++v) {
        const auto type = static_cast<V7P_DataType>(v);
        const auto named = names.find(v);
        const std::string name = named == names.end() ? "" : named->second;
        EXPECT_EQ(tool.GetElementType(type), kindOfName(type, name)) << v << " " << name;
        const std::size_t last = name.rfind('_');
        // V7P_NUM_SPH_VARS is cut at its last underscore to V7P_NUM_SPH, which has a number. An
        // empty name has no underscore and goes straight to the refusal branch.
        const auto base = last == std::string::npos ? byName.end() : byName.find(name.substr(0, last));
        if (base != byName.end()) {
            EXPECT_EQ(tool.GetBaseType(type), base->second) << v << " " << name;
        } else {
            EXPECT_TRUE(zqtest::FailsWith([&] { tool.GetBaseType(type); }, 2, "NO " + name + "!"))
                << "no refusal for " << v << " " << name;
        }
    }
}

TEST(Tool, NameTableHoldsOnlyNamedValues) {
    const V7plotReaderTool tool;
    EXPECT_EQ(tool.GetTypeNames().size(), 829u);
    EXPECT_EQ(tool.GetTypeNames().at(228), "V7P_NODE_COORDINATES");
    EXPECT_EQ(tool.GetTypeNames().count(407), 0u);
    // An enum value with no table entry gives an empty name, not an exception.
    EXPECT_EQ(tool.GetTypeName(V7P_HAS_V7ISPG), "");
}

// The tool is given the address of a reader it does not own. Members are destroyed in reverse
// order, so reader must stay declared before tool to outlive it.
class ToolLength : public ::testing::Test {
protected:
    void SetUp() override { tool.SetReader(&reader); }
    // Plants a 4-byte count, replacing an earlier one for the same type.
    void Count(V7P_DataType type, int n) { reader.answers[type] = {true, BytesOf<int>({n})}; }

    ScriptedReader reader;
    V7plotReaderTool tool;
    V7P_Parameter param;
};

// Only one count is planted for each case, so a type that asks for a different count gets 0 and
// fails.
TEST_F(ToolLength, EachTypeAsksItsCountType) {
    struct Case {
        V7P_DataType type;
        V7P_DataType countType;
    } const cases[] = {
        {V7P_TIMES, V7P_NUM_STATES},
        {V7P_SHELL_STRESS_HISTORY, V7P_NUM_STATES},
        {V7P_PART_IDS, V7P_NUM_PARTS},
        {V7P_NODE_VELOCITIES, V7P_NUM_NODES},
        {V7P_NODE_UNDEFINED, V7P_NUM_NODES},
        {V7P_SOLID_STRESS, V7P_NUM_SOLID},
        {V7P_SOLID_DELETION, V7P_NUM_SOLID},
        {V7P_TSHELL_CONNECTIVITY_MAT, V7P_NUM_TSHELL},
        {V7P_BEAM_CONNECTIVITY_THIRD_MAT, V7P_NUM_BEAM},
        {V7P_SHELL_STRESS, V7P_NUM_SHELL},
        {V7P_SPH_NODE_MAT, V7P_NUM_SPH},
        {V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA, V7P_NUM_DES_ELEM_IN_GEOM},
        {V7P_NUM_SEGMENTS_OF_SURFACE_IN_RIGID_ROAD_SURFACE, V7P_CODE_RELEASE},  // one surface's count: not sized
        {V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE, V7P_NUM_SEGMENTS_OF_SURFACE_IN_RIGID_ROAD_SURFACE},
        {V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION, V7P_NUM_RIGID_BODY_IN_RIGID_BODY_MOTION},
        {V7P_MS_SHELL_CONNECTIVITY_MAT_IN_STATE, V7P_MS_DOMAIN_NUM_ELEM_IN_STATE},
        {V7P_MS_PARTS_LIST, V7P_MS_NUMBER_OF_PARTS},
        {INF_SEGMENT_CONNECTIVITY_MAT, INF_NUM_SEGMENTS},
        {FSIFOR2_NUM_STATES, V7P_CODE_RELEASE},  // a count type itself: not sized
        {V7T_SOLID_STRESS_HISTORY, V7T_NUM_STATES},
        {INF_FRINGE_LABEL_TYPE_LIST, INF_NUM_FRINGE_LABEL},
    };
    for (const Case& c : cases) {
        // Without this a count left by an earlier case could hide a request for the wrong type.
        reader.answers.clear();
        reader.calls.clear();
        Count(c.countType, 17);
        // The parts list holds two entries per part, so 17 parts give 34. V7P_CODE_RELEASE in the
        // countType column only marks a type that is not sized, for which 0 is expected.
        const long long expected = c.type == V7P_MS_PARTS_LIST ? 34 : c.countType == V7P_CODE_RELEASE ? 0 : 17;
        EXPECT_EQ(tool.GetDataLength(c.type, param), expected) << tool.GetTypeName(c.type);
        if (expected != 0) {
            // Must be an ASSERT: with no request recorded, reading calls[0] would be undefined.
            ASSERT_EQ(reader.calls.size(), 1u);
            EXPECT_EQ(reader.calls[0].type, c.countType);
        }
    }
}

TEST_F(ToolLength, FixedAndUnsizedTypesAskNothing) {
    // A planted count makes no difference here, as the final check demands that the reader was
    // never asked.
    Count(V7P_NUM_SOLID, 5);
    // The texts, the release text included: it writes 80 characters as the title does.
    for (V7P_DataType type :
         {V7P_CODE_RELEASE, V7P_TITLE, V7P_PART_NAME, V7P_MS_DOMAIN_NAME, V7P_MS_VAR_NAME, V7T_PART_NAME})
        EXPECT_EQ(tool.GetDataLength(type, param), 80);
    // Count types, single values, the gaps between the rows of a count type, the ISPG values.
    for (int v : {213, 235, 237, 258, 259, 260, 902, 903, 928, -1, 929, 5000})
        EXPECT_EQ(tool.GetDataLength(static_cast<V7P_DataType>(v), param), 0) << v;
    EXPECT_TRUE(reader.calls.empty());
}

TEST_F(ToolLength, CombinedCounts) {
    Count(V7P_NUM_SOLID, 10);
    Count(V7P_NUM_TSHELL, 0);
    Count(V7P_NUM_SHELL, 20);
    Count(V7P_NUM_BEAM, 5);
    // Sums the four element classes: 10 + 0 + 20 + 5 = 35. A class with no elements adds nothing.
    EXPECT_EQ(tool.GetDataLength(V7P_ALL_DELETION, param), 35);
    Count(V7P_MS_NUMBER_OF_PARTS, 7);
    EXPECT_EQ(tool.GetDataLength(V7P_MS_PARTS_LIST, param), 14);
    Count(V7P_MS_NUM_TRIA, 3);
    Count(V7P_MS_NUM_QUAD, 4);
    // Shells are triangles and quads together: 3 + 4 = 7.
    EXPECT_EQ(tool.GetDataLength(V7P_MS_ELEMENT_CONNECTIVITY_SHELL, param), 7);
    // A product that does not fit 32 bits keeps its value.
    Count(INF_NUM_FRINGE_LABEL, 70000);
    Count(INF_NUM_FRINGE_LABEL_8CHARACTERS, 70000);
    // 70000 * 70000 is above 4294967295, the largest unsigned 32-bit number, so the factors have
    // to be widened before they are multiplied.
    EXPECT_EQ(tool.GetDataLength(INF_FRINGE_LABEL_LIST, param), 4900000000LL);
}

TEST_F(ToolLength, CountComesFromTheCallersParameterAndMayBeEightBytes) {
    param.ist = 6;
    param.ipart_set = {3, 4};
    // The same count type is planted with 4 bytes in other tests and 8 here, and nothing tells the
    // tool which it gets. Its room must therefore be 8 bytes and zeroed beforehand, or a short
    // count would pick up stray upper bytes.
    reader.answers[V7P_NUM_NODES] = {true, BytesOf<long long>({5000000000LL})};
    EXPECT_EQ(tool.GetDataLength(V7P_NODE_COORDINATES, param), 5000000000LL);
    // One request is enough, and it must carry the caller's state and part set, since the count
    // can depend on them.
    ASSERT_EQ(reader.calls.size(), 1u);
    EXPECT_EQ(reader.calls[0].param.ist, 6);
    EXPECT_EQ(reader.calls[0].param.ipart_set, param.ipart_set);
    // A count the reader does not write is 0.
    EXPECT_EQ(tool.GetDataLength(V7P_SOLID_STRESS, param), 0);
}

// The code and text of a reader's exception must reach the caller as thrown, neither wrapped nor
// turned into a length of 0.
TEST_F(ToolLength, ReaderFailuresPassUnchanged) {
    reader.fail = [](V7P_DataType) { throw V7plotException("Adaptive model needs ist!", 3); };
    EXPECT_TRUE(
        zqtest::FailsWith([&] { tool.GetDataLength(V7P_SOLID_STRESS, param); }, 3, "Adaptive model needs ist!"));
    // With no reader set, a text still has its fixed length of 80, while a type that needs a count
    // throws.
    V7plotReaderTool alone;
    EXPECT_EQ(alone.GetDataLength(V7P_TITLE, param), 80);
    EXPECT_THROW(alone.GetDataLength(V7P_SOLID_STRESS, param), V7plotException);
}
