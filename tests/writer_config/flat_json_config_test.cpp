#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/writer_config.h>

#include "tests/writer_config/config_files.h"
#include "fixtures/failure.h"

using zqtest::Files;

namespace {

ZQDASimpleJsonWriterConfig Flat(const std::string& json) { return ZQDASimpleJsonWriterConfig(Files().Write(json)); }

// The zero-based states (or part identifiers) below `limit` that a configuration selects.
std::vector<int> Selected(const ZQDASimpleJsonWriterConfig& c, bool parts, int limit = 20) {
    std::vector<int> out;
    for (int i = -2; i < limit; ++i)
        if (parts ? c.GetPartConfig(i) : c.GetStateConfig(i)) out.push_back(i);
    return out;
}

}  // namespace

TEST(FlatJsonConfig, NoConfigurationWritesEverything) {
    for (const std::string& path : {std::string(), Files().Missing()}) {
        ZQDASimpleJsonWriterConfig c(path);
        EXPECT_TRUE(c.GetNoconfigFlag());
        EXPECT_TRUE(c.GetVarConfig("x", V7P_SHELL_STRESS, 0, 0));
        EXPECT_TRUE(c.GetVarConfig("x", V7P_SHELL_MAXINT, 0, 0));
        EXPECT_FALSE(c.GetVarCompressionFlag("x", V7P_SHELL_STRESS, 0));
        EXPECT_EQ(c.GetReductionThreshold(V7P_SHELL_STRESS), 0.0);
        EXPECT_TRUE(c.GetPartConfig(12345));
        EXPECT_TRUE(c.GetStateConfig(-7));
        EXPECT_TRUE(c.GetGlobalVarMode());
        EXPECT_TRUE(c.GetPartVarMode());
        EXPECT_EQ(c.GetThreshold(), 0.0f);
        std::vector<int> a{9}, b, t;
        EXPECT_FALSE(c.GetGroupedPartsByMat(a, b, t));
        EXPECT_EQ(a, std::vector<int>{9});
    }
    ZQDASimpleJsonWriterConfig byDefault;
    EXPECT_TRUE(byDefault.GetNoconfigFlag());
}

TEST(FlatJsonConfig, SyntaxErrorsPrintAndThrow) {
    for (const std::string& text : {std::string(), std::string("   \n"), std::string("{\"a\": }"),
                                    std::string(300, '[') + std::string(300, ']')}) {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { Flat(text); }, 10, "some error in config file;"))
            << text.substr(0, 20);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("some error in config file;\n", 0), 0u) << out;
        EXPECT_GT(out.size(), std::string("some error in config file;\n").size());
    }
    // Deep but within the limit still parses: what is refused is the form of its value.
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>(
        [] { Flat("{\"reduction\":" + std::string(200, '[') + std::string(200, ']') + "}"); }, 10,
        "value of \"reduction\" must be an object of variables in config file;"));
}

TEST(FlatJsonConfig, StateRanges) {
    struct Row {
        std::string stateOn;
        std::vector<int> selected;
        std::string error;
    } rows[] = {
        {"1:3", {0, 1, 2}, ""},
        {"1-3", {0, 1}, ""},
        {"2", {1}, ""},
        {"1:10:4", {0, 4, 8}, ""},
        {"1,,3", {-1, 0, 2}, ""},  // the empty item reads as 0 and appends -1
        {"-2", {-1, 0}, ""},       // the dash form with an empty A
        {" 1 :\\t3 , 5 ", {0, 1, 2, 4}, ""},  // blanks and a tab (escaped in the JSON text) around numbers
        {"4-4", {}, ""},
        {"all", {-2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, ""},
        {"0:3", {}, "A:B, A should be bigger than 0, B should be bigger than A."},
        {"3:2", {}, "A:B, A should be bigger than 0, B should be bigger than A."},
        {"1:3:0", {}, "A:B:C, A C should be bigger than 0, B should be bigger than A."},
        {"5-", {}, "format should be: A-B, A B should be Number."},
        {"3-1", {}, "A-B: B should be bigger than A."},
        {"1:3,0:1,5-", {}, "A:B, A should be bigger than 0, B should be bigger than A."},
    };
    for (const Row& row : rows) {
        if (!row.error.empty()) {
            // Refused when the configuration is read, naming the key and the list after the
            // format's own text.
            EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>(
                [&] { Flat("{\"state_on\": \"" + row.stateOn + "\"}"); }, 10,
                row.error + " (\"state_on\": \"" + row.stateOn + "\")"))
                << row.stateOn;
            continue;
        }
        ZQDASimpleJsonWriterConfig c = Flat("{\"state_on\": \"" + row.stateOn + "\"}");
        EXPECT_EQ(Selected(c, false), row.selected) << row.stateOn;
    }
    // A list left out selects every state, as no configuration does.
    EXPECT_EQ(Selected(Flat("{}"), false), Selected(Flat("{\"state_on\": \"all\"}"), false));
}

// A list read loosely would write what nobody asked for ("1e3" as state 1, "1.5" as state 1, an
// "x" dropped) or nothing at all: a text or number that is no range list is refused when the
// configuration is read, by its key and its value as written.
TEST(FlatJsonConfig, ValuesThatAreNoRangeListAreRefusedWhenRead) {
    const struct {
        const char* key;
        std::string value;  // as the document writes it
        std::string shown;  // as the refusal shows it
    } refused[] = {
        {"state_on", "1e3", "\"1e3\""},
        {"state_on", "1.5", "\"1.5\""},
        {"state_on", "\"1:3,x\"", "\"1:3,x\""},
        {"part_on", "\"101,y\"", "\"101,y\""},
        {"state_on", "\"abc\"", "\"abc\""},
        {"state_on", "\"2:\"", "\"2:\""},
        {"part_on", "\"abc\"", "\"abc\""},
        {"part_on", "1.01e2", "\"1.01e2\""},
        {"state_on", "\"ALL\"", "\"ALL\""},
        {"state_on", "\"1:2:3:4\"", "\"1:2:3:4\""},
        {"state_on", "\"+3\"", "\"+3\""},
        {"state_on", "\"1 2\"", "\"1 2\""},
        {"part_on", "\"1e-3\"", "\"1e-3\""},
        {"part_on", "\"2-x\"", "\"2-x\""},
        {"state_on", "\"1\\u00002\"", "\"1\\u00002\""},
        {"state_on", "\"[{\\\"\\\\\"", "\"[{\\\"\\\\\""},
    };
    for (const auto& c : refused) {
        const std::string json = std::string("{\"") + c.key + "\": " + c.value + "}";
        EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>(
            [&] { Flat(json); }, 10,
            std::string("value of \"") + c.key +
                "\" must be \"all\" or a range list of whole numbers (A, A:B, A:B:C, A-B, separated by commas), not " +
                c.shown + " in config file;"))
            << json;
    }
    // Lists that select no state of a family are lists all the same: the writer, which knows the
    // family, says that they select none of it.
    for (const char* json : {R"({"state_on": 0})", R"({"state_on": -1})", R"({"state_on": ""})", R"({"part_on": 0})"})
        EXPECT_NO_THROW(Flat(json)) << json;
    EXPECT_EQ(Selected(Flat(R"({"state_on": -1})"), false), std::vector<int>{-1});  // "-B" with B = 1
    EXPECT_EQ(Selected(Flat(R"({"state_on": 3})"), false), std::vector<int>{2});
}

TEST(FlatJsonConfig, HugeRangesAreArithmetic) {
    ZQDASimpleJsonWriterConfig wide = Flat("{\"state_on\": \"1:2000000000\", \"part_on\": \"1:2147483647\"}");
    EXPECT_TRUE(wide.GetStateConfig(0));
    EXPECT_TRUE(wide.GetStateConfig(1999999999));
    EXPECT_FALSE(wide.GetStateConfig(2000000000));
    EXPECT_TRUE(wide.GetPartConfig(INT_MAX));
    EXPECT_FALSE(wide.GetPartConfig(0));
    ZQDASimpleJsonWriterConfig steps = Flat("{\"state_on\": \"1:2000000000:7, 5\", \"part_on\": \"-2147483647\"}");
    EXPECT_TRUE(steps.GetStateConfig(7 * 1000000));
    EXPECT_FALSE(steps.GetStateConfig(7 * 1000000 + 1));
    EXPECT_TRUE(steps.GetStateConfig(4));
    // "-B" is the dash form with A = 0: parts 0 to B - 1.
    EXPECT_TRUE(steps.GetPartConfig(0));
    EXPECT_TRUE(steps.GetPartConfig(INT_MAX - 1));
    EXPECT_FALSE(steps.GetPartConfig(INT_MAX));
    EXPECT_FALSE(steps.GetPartConfig(-1));
}

TEST(FlatJsonConfig, PartsAreComparedAsWritten) {
    EXPECT_EQ(Selected(Flat("{\"part_on\": \"7\"}"), true), std::vector<int>{7});
    EXPECT_EQ(Selected(Flat("{\"part_on\": \"10:12\"}"), true), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(Selected(Flat("{\"part_on\": 3}"), true), std::vector<int>{3});
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([] { Flat("{\"part_on\": \"3-1\"}"); }, 10,
                                                       "A-B: B should be bigger than A. (\"part_on\": \"3-1\")"));
}

TEST(FlatJsonConfig, VariableSwitches) {
    ZQDASimpleJsonWriterConfig c = Flat(R"({"elem_vars": {"stress": "All", "thickness": "none"}})");
    EXPECT_TRUE(c.GetVarConfig("", V7P_SOLID_STRESS, 0, 0));
    EXPECT_TRUE(c.GetVarConfig("ignored", V7P_SHELL_STRESS, 3, 9));
    EXPECT_TRUE(c.GetVarConfig("", V7P_TSHELL_STRESS, 0, 0));
    EXPECT_FALSE(c.GetVarConfig("", V7P_SHELL_THICKNESS, 0, 0));
    EXPECT_FALSE(c.GetVarConfig("", V7P_BEAM_AXIAL_FORCE, 0, 0));
    EXPECT_FALSE(c.GetVarConfig("", V7P_SHELL_MAXINT, 0, 0));  // no row
    // A section left out switches every variable of its kind on, as no configuration does.
    EXPECT_TRUE(c.GetVarConfig("", V7P_NODE_VELOCITIES, 0, 0));

    ZQDASimpleJsonWriterConfig text = Flat(R"({"elem_vars": {}, "node_vars": "novalue"})");
    EXPECT_FALSE(text.GetVarConfig("", V7P_SHELL_STRESS, 0, 0));
    EXPECT_TRUE(text.GetVarConfig("", V7P_NODE_VELOCITIES, 0, 0));
    EXPECT_TRUE(text.GetVarConfig("", V7P_NODE_TEMPERATURE, 0, 0));
}

TEST(FlatJsonConfig, CompressionFlags) {
    ZQDASimpleJsonWriterConfig c = Flat(R"({"elem_vars_compress": {"strain": "ON", "stress": "off"},
                                           "node_vars_compress": "novalue"})");
    EXPECT_TRUE(c.GetVarCompressionFlag("", V7P_SHELL_STRAIN, 0));
    EXPECT_TRUE(c.GetVarCompressionFlag("", V7P_SOLID_STRAIN, 0));
    EXPECT_FALSE(c.GetVarCompressionFlag("", V7P_SHELL_STRESS, 0));
    EXPECT_FALSE(c.GetVarCompressionFlag("", V7P_NODE_VELOCITIES, 0));
    EXPECT_FALSE(Flat("{}").GetVarCompressionFlag("", V7P_SHELL_STRAIN, 0));
}

TEST(FlatJsonConfig, ThresholdsAndModes) {
    struct Row {
        std::string value;
        float expected;
    } rows[] = {{"1.5", 1.0f}, {"1e300", 1.0f}, {"0", 0.0f}, {"-0", 0.0f}, {"0.25", 0.25f}, {"\"0.5\"", 0.5f}};
    for (const Row& row : rows)
        EXPECT_EQ(Flat("{\"threshold\": " + row.value + "}").GetThreshold(), row.expected) << row.value;

    ZQDASimpleJsonWriterConfig r = Flat(R"({"reduction": {"strain": {"threshold": 0.25}, "stress": {"threshold": 3},
                                           "velocity": {}}})");
    for (V7P_DataType t : {V7P_SOLID_STRAIN, V7P_TSHELL_STRAIN, V7P_SHELL_STRAIN})
        EXPECT_EQ(r.GetReductionThreshold(t), 0.25);
    EXPECT_EQ(r.GetReductionThreshold(V7P_SHELL_STRESS), 3.0);
    EXPECT_EQ(r.GetReductionThreshold(V7P_SHELL_THICKNESS), 0.0);
    EXPECT_EQ(r.GetReductionThreshold(V7P_NODE_VELOCITIES), 0.0);
    EXPECT_EQ(Flat("{}").GetReductionThreshold(V7P_SHELL_STRAIN), 0.0);

    ZQDASimpleJsonWriterConfig m = Flat(R"({"global_vars": "ALL", "part_vars": "none"})");
    EXPECT_TRUE(m.GetGlobalVarMode());
    EXPECT_FALSE(m.GetPartVarMode());
    EXPECT_TRUE(Flat("{}").GetPartVarMode());
    EXPECT_FALSE(Flat("{}").GetNoconfigFlag());
}

TEST(FlatJsonConfig, PartGroups) {
    struct Row {
        std::string groups;
        bool answer;
        std::vector<int> parts, numParts, types;
        std::string error;
    } rows[] = {
        {R"({"parts": [1, 2, 3], "numParts": [2, 1], "partGroupTypes": [0, 4]})", true, {1, 2, 3}, {2, 1}, {0, 4}, ""},
        {R"({"parts": [1, 2, 3], "numParts": [2]})", false, {}, {}, {}, ""},
        {R"({"parts": [], "numParts": [], "partGroupTypes": []})", true, {}, {}, {}, ""},
        {R"({"parts": ["7", -2], "numParts": [1, 1], "partGroupTypes": []})", true, {7, -2}, {1, 1}, {}, ""},
        {R"({"parts": [1], "numParts": [2], "partGroupTypes": [0]})",
         false,
         {},
         {},
         {},
         "elem_vars_by_mats_compress error;"},
        {R"({"parts": [1, 2], "numParts": [3, -1], "partGroupTypes": [0]})",
         false,
         {},
         {},
         {},
         "elem_vars_by_mats_compress error;"},
    };
    for (const Row& row : rows) {
        ZQDASimpleJsonWriterConfig c = Flat("{\"elem_vars_by_mats_compress\": " + row.groups + "}");
        std::vector<int> parts, numParts, types;
        if (!row.error.empty()) {
            EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { c.GetGroupedPartsByMat(parts, numParts, types); },
                                                               10, row.error));
        } else {
            EXPECT_EQ(c.GetGroupedPartsByMat(parts, numParts, types), row.answer) << row.groups;
        }
        EXPECT_EQ(parts, row.parts) << row.groups;
        EXPECT_EQ(numParts, row.numParts) << row.groups;
        EXPECT_EQ(types, row.types) << row.groups;
    }
    std::vector<int> parts, numParts, types;
    EXPECT_FALSE(Flat("{}").GetGroupedPartsByMat(parts, numParts, types));
}

TEST(FlatJsonConfig, CopyKeepsTheAnswers) {
    ZQDASimpleJsonWriterConfig c = Flat(R"({"state_on": "2", "elem_vars": {"stress": "all"}})");
    ZQDASimpleJsonWriterConfig copy(c);
    EXPECT_TRUE(copy.GetStateConfig(1));
    EXPECT_FALSE(copy.GetStateConfig(0));
    EXPECT_TRUE(copy.GetVarConfig("", V7P_SHELL_STRESS, 0, 0));
}

// Each key left out answers as the configuration that is not there: an empty object, or one that
// names only the states, converts what an empty configuration path converts.
TEST(FlatJsonConfig, LeftOutKeysAnswerAsNoConfiguration) {
    const ZQDASimpleJsonWriterConfig none("");
    for (const std::string& json : {std::string("{}"), std::string(R"({"state_on": "1:2"})"),
                                    std::string(R"({"node_vars": {"velocity": "all"}})")}) {
        SCOPED_TRACE(json);
        const ZQDASimpleJsonWriterConfig c = Flat(json);
        EXPECT_EQ(Selected(c, true), Selected(none, true));
        for (V7P_DataType t : {V7P_SHELL_STRESS, V7P_SOLID_STRAIN, V7P_BEAM_AXIAL_FORCE, V7P_SHELL_THICKNESS})
            EXPECT_EQ(c.GetVarConfig("", t, 0, 0), none.GetVarConfig("", t, 0, 0)) << t;
        for (V7P_DataType t : {V7P_SHELL_STRESS, V7P_NODE_VELOCITIES})
            EXPECT_EQ(c.GetVarCompressionFlag("", t, 0), none.GetVarCompressionFlag("", t, 0)) << t;
        EXPECT_EQ(c.GetGlobalVarMode(), none.GetGlobalVarMode());
        EXPECT_EQ(c.GetPartVarMode(), none.GetPartVarMode());
        EXPECT_EQ(c.GetThreshold(), none.GetThreshold());
    }
    EXPECT_EQ(Selected(Flat("{}"), false), Selected(none, false));
    EXPECT_EQ(Selected(Flat(R"({"state_on": "1:2"})"), false), (std::vector<int>{0, 1}));
    // A section that is there still lists what it switches on.
    EXPECT_FALSE(Flat(R"({"node_vars": {"velocity": "all"}})").GetVarConfig("", V7P_NODE_ACCELERATIONS, 0, 0));
}

// A key written twice, a key the flat form does not know, and a number past the int range are
// refused by the key's name (code 10): neither the first of two values, nor everything, nor a
// number taken as the largest passes silently.
TEST(FlatJsonConfig, RepeatedUnknownAndOutOfRangeKeysAreRefusedByName) {
    const struct {
        const char* json;
        const char* text;
    } repeated[] = {
        {R"({"state_on": "1", "state_on": "2"})", "duplicate key \"state_on\" in config file;"},
        {R"({"elem_vars": {"stress": "all", "stress": "none"}})", "duplicate key \"elem_vars.stress\" in config file;"},
    };
    for (const auto& c : repeated)
        EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { Flat(c.json); }, 10, c.text)) << c.json;
    // A key of no meaning here (a typo, another dialect's) would leave every key out, and so
    // convert everything: refused by its name.
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([] { Flat(R"({"stat_on": "1:2"})"); }, 10,
                                                       "unknown key \"stat_on\" in config file;"));
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>(
        [] { Flat(R"({"base": {"staterange": "0-3"}, "shell": {}})"); }, 10, "unknown key \"base\" in config file;"));
    // Arrays hold values without keys: not repeats.
    EXPECT_NO_THROW(Flat(R"({"elem_vars_by_mats_compress": {"parts": [1, 1], "numParts": [2], "partGroupTypes": [0]}})"));

    const struct {
        const char* json;
        bool parts;
        const char* text;
    } outOfRange[] = {
        {R"({"state_on": "1:99999999999999999999"})", false, "state_on: 99999999999999999999 is out of range;"},
        {R"({"part_on": "1:99999999999"})", true, "part_on: 99999999999 is out of range;"},
        {R"({"part_on": "2147483648"})", true, "part_on: 2147483648 is out of range;"},
        {R"({"state_on": "1-99999999999"})", false, "state_on: 99999999999 is out of range;"},
        {R"({"state_on": "1:9:99999999999"})", false, "state_on: 99999999999 is out of range;"},
    };
    for (const auto& c : outOfRange)
        EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { Flat(c.json); }, 10, c.text)) << c.json;
    // A key holding a NUL byte (or another control byte) is shown whole, the byte escaped: the
    // refusal's text is not cut at it.
    const struct {
        const char* json;
        const char* text;
    } controls[] = {
        {R"({"state\u0000_on": 1})", "unknown key \"state\\u0000_on\" in config file;"},
        {R"({"elem_vars": {"str\u0000ess": "all"}})", "unknown key \"elem_vars.str\\u0000ess\" in config file;"},
        {R"({"a\tb\"c\\": 1})", "unknown key \"a\\u0009b\\\"c\\\\\" in config file;"},
        {R"({"elem_vars": {"stress": "all", "stress": "none"}, "x\u0000": 1})", "unknown key \"x\\u0000\" in config file;"},
        {R"({"node_vars": {"velocity": "al\u0000l"}})", "value of \"node_vars.velocity\" must be \"all\" or \"none\" in config file;"},
    };
    for (const auto& c : controls)
        EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { Flat(c.json); }, 10, c.text)) << c.json;
    // The ends of the int range are numbers like any other.
    EXPECT_TRUE(Flat(R"({"part_on": "2147483647"})").GetPartConfig(INT_MAX));
}

// Inside a section too, a key the form does not know and a value not of its key's form are
// refused by the key's path: a misspelt variable would otherwise switch every variable of its
// section off, and a value of the wrong form answer as the key left out.
TEST(FlatJsonConfig, SectionKeysAndValuesOfTheWrongFormAreRefusedByPath) {
    const std::string number = "must be a number, 0 or more,";
    const std::string varSection = "must be an object of variables or \"novalue\"";
    const struct {
        std::string json, text;
    } refused[] = {
        {R"({"elem_vars": {"stres": "all"}})", "unknown key \"elem_vars.stres\""},
        {R"({"elem_vars": {"velocity": "all"}})", "unknown key \"elem_vars.velocity\""},
        {R"({"node_vars": {"stress": "all"}})", "unknown key \"node_vars.stress\""},
        {R"({"elem_vars_compress": {"stres": "on"}})", "unknown key \"elem_vars_compress.stres\""},
        {R"({"reduction": {"stres": {"threshold": 0.5}}})", "unknown key \"reduction.stres\""},
        {R"({"reduction": {"stress": {"treshold": 0.5}}})", "unknown key \"reduction.stress.treshold\""},
        {R"({"elem_vars_by_mats_compress": {"part": [1]}})", "unknown key \"elem_vars_by_mats_compress.part\""},
        {R"({"elem_vars": {"stress": "al"}})", "value of \"elem_vars.stress\" must be \"all\" or \"none\""},
        {R"({"elem_vars": {"stress": true}})", "value of \"elem_vars.stress\" must be \"all\" or \"none\""},
        {R"({"node_vars": {"velocity": {}}})", "value of \"node_vars.velocity\" must be \"all\" or \"none\""},
        {R"({"elem_vars_compress": {"stress": "all"}})",
         "value of \"elem_vars_compress.stress\" must be \"on\", \"off\" or \"none\""},
        {R"({"elem_vars": "all"})", "value of \"elem_vars\" " + varSection},
        {R"({"elem_vars": ["stress"]})", "value of \"elem_vars\" " + varSection},
        {R"({"node_vars": []})", "value of \"node_vars\" " + varSection},
        {R"({"node_vars_compress": null})", "value of \"node_vars_compress\" " + varSection},
        {R"({"part_vars": "nne"})", "value of \"part_vars\" must be \"all\" or \"none\""},
        {R"({"global_vars": 1})", "value of \"global_vars\" must be \"all\" or \"none\""},
        {R"({"threshold": "x"})", "value of \"threshold\" " + number},
        {R"({"threshold": 1e999})", "value of \"threshold\" " + number},
        {R"({"threshold": -1})", "value of \"threshold\" " + number},
        {R"({"threshold": -0.2})", "value of \"threshold\" " + number},
        {R"({"threshold": null})", "value of \"threshold\" " + number},
        {R"({"threshold": []})", "value of \"threshold\" " + number},
        {R"({"threshold": {}})", "value of \"threshold\" " + number},
        {R"({"threshold": true})", "value of \"threshold\" " + number},
        {R"({"threshold": "0x1p-1"})", "value of \"threshold\" " + number},
        {R"({"threshold": " 0.5"})", "value of \"threshold\" " + number},
        {R"({"reduction": {"stress": {"threshold": -1}}})", "value of \"reduction.stress.threshold\" " + number},
        {R"({"reduction": {"strain": {"threshold": 1e999}}})", "value of \"reduction.strain.threshold\" " + number},
        {R"({"reduction": {"strain": {"threshold": null}}})", "value of \"reduction.strain.threshold\" " + number},
        {R"({"reduction": {"stress": 0.5}})", "value of \"reduction.stress\" must be an object with \"threshold\""},
        {R"({"reduction": []})", "value of \"reduction\" must be an object of variables"},
        {R"({"state_on": []})", "value of \"state_on\" must be a text or a number"},
        {R"({"state_on": null})", "value of \"state_on\" must be a text or a number"},
        {R"({"part_on": {"from": 1}})", "value of \"part_on\" must be a text or a number"},
        {R"({"elem_vars_by_mats_compress": []})",
         "value of \"elem_vars_by_mats_compress\" must be an object of \"parts\", \"numParts\" and \"partGroupTypes\""},
        {R"({"elem_vars_by_mats_compress": {"parts": 5}})",
         "value of \"elem_vars_by_mats_compress.parts\" must be an array of whole numbers"},
        {R"({"elem_vars_by_mats_compress": {"numParts": [2, "x"]}})",
         "value of \"elem_vars_by_mats_compress.numParts\" must be an array of whole numbers"},
        {R"({"elem_vars_by_mats_compress": {"parts": [1.5]}})",
         "value of \"elem_vars_by_mats_compress.parts\" must be an array of whole numbers"},
        {R"({"elem_vars_by_mats_compress": {"partGroupTypes": [99999999999]}})",
         "value of \"elem_vars_by_mats_compress.partGroupTypes\" must be an array of whole numbers"},
    };
    for (const auto& c : refused)
        EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { Flat(c.json); }, 10, c.text + " in config file;"))
            << c.json;
    // A document that is no object names no key at all.
    for (const char* json : {R"("state_on")", "5", "[{\"state_on\": \"1\"}]"})
        EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { Flat(json); }, 10, "config file holds no JSON object;"))
            << json;

    // Escapes are legal wherever a text is, in keys and values alike: each decodes to the text it
    // stands for, and neither they, a byte-order mark nor blank lines shift what a value is taken for.
    const ZQDASimpleJsonWriterConfig escaped = Flat(
        "\xEF\xBB\xBF\r\n\r\n{\"st\\u0061te_on\": \"\\u0032:\\u0034\",\r\n\n"
        " \"elem_vars\": {\"str\\u0065ss\": \"\\u0041ll\", \"strain\": \"n\\u006fne\"},\n"
        " \"node_vars\": \"n\\u006fvalue\", \"thresh\\u006fld\": \"0\\u002e5\", \"part_on\": \"\\u0037\"}");
    EXPECT_EQ(Selected(escaped, false), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Selected(escaped, true), std::vector<int>{7});
    EXPECT_TRUE(escaped.GetVarConfig("", V7P_SHELL_STRESS, 0, 0));
    EXPECT_FALSE(escaped.GetVarConfig("", V7P_SHELL_STRAIN, 0, 0));
    EXPECT_TRUE(escaped.GetVarConfig("", V7P_NODE_VELOCITIES, 0, 0));
    EXPECT_EQ(escaped.GetThreshold(), 0.5f);
    // Brackets, quotes and escaped quotes and backslashes are legal in no value of this form, but
    // the reader takes such a text whole: one in the first value, which is judged after every
    // other (a range list, when the lists are read), leaves each value after it of its own kind,
    // every section passing its form's check, and is then refused with exactly the text it
    // decodes to.
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>(
        [] {
            Flat(R"({"part_on": "]}[{\"\\,\u0041\"", "elem_vars": {"stress": "all"}, "node_vars": {},)"
                 R"( "elem_vars_compress": "novalue", "reduction": {"velocity": {"threshold": 0.5}}, "threshold": 1,)"
                 R"( "global_vars": "all", "elem_vars_by_mats_compress": {"parts": [1], "numParts": []}})");
        },
        10,
        "value of \"part_on\" must be \"all\" or a range list of whole numbers (A, A:B, A:B:C, A-B, separated by "
        "commas), not \"]}[{\\\"\\\\,A\\\"\" in config file;"));
    // And a value after such a text that is not of its key's form is refused as that form.
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>(
        [] { Flat(R"({"part_on": "]}\"", "elem_vars": []})"); }, 10,
        "value of \"elem_vars\" must be an object of variables or \"novalue\" in config file;"));

    // Every form the keys take is still read, in any letter case where the words are compared so.
    const ZQDASimpleJsonWriterConfig c = Flat(R"({"elem_vars": {"stress": "ALL", "strain": "None"},
        "node_vars": {}, "elem_vars_compress": {"stress": "On", "strain": "OFF", "thickness": "none"},
        "node_vars_compress": "novalue", "reduction": {"velocity": {"threshold": "0.5"}, "strain": {}},
        "threshold": "1", "global_vars": "NONE", "part_vars": "All", "state_on": 2, "part_on": "1:3",
        "elem_vars_by_mats_compress": {"parts": [], "numParts": [], "partGroupTypes": ["-1"]}})");
    EXPECT_TRUE(c.GetVarConfig("", V7P_SHELL_STRESS, 0, 0));
    EXPECT_FALSE(c.GetVarConfig("", V7P_SHELL_STRAIN, 0, 0));
    EXPECT_FALSE(c.GetVarConfig("", V7P_NODE_VELOCITIES, 0, 0));
    EXPECT_TRUE(c.GetVarCompressionFlag("", V7P_SOLID_STRESS, 0));
    EXPECT_FALSE(c.GetVarCompressionFlag("", V7P_SOLID_STRAIN, 0));
    EXPECT_EQ(c.GetReductionThreshold(V7P_NODE_VELOCITIES), 0.5);
    EXPECT_EQ(c.GetReductionThreshold(V7P_SHELL_STRAIN), 0.0);
    EXPECT_EQ(c.GetThreshold(), 1.0f);
    EXPECT_FALSE(c.GetGlobalVarMode());
    EXPECT_TRUE(c.GetPartVarMode());
    EXPECT_EQ(Selected(c, false), std::vector<int>{1});
    EXPECT_EQ(Selected(c, true), (std::vector<int>{1, 2, 3}));
    std::vector<int> parts, numParts, types;
    EXPECT_TRUE(c.GetGroupedPartsByMat(parts, numParts, types));
    EXPECT_EQ(types, std::vector<int>{-1});
}
