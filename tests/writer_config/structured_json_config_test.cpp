/*
 * Checks how the structured JSON reader accepts or refuses a document and how it answers queries
 * about states, parts and variables. The reader refuses a document that lacks a section or a
 * variable row, so the helpers build a complete one from the library's own variable tables and
 * each test supplies just the entries it cares about. The text is written to a file, the reader's
 * constructor parses it, and the test then queries the resulting object. Malformed input therefore
 * shows up as an exception during construction, with code 10, and not in a later query.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/writer_config.h>

#include "tests/writer_config/config_files.h"
#include "v7zqdawriter_cxx/var_item_tables.h"
#include "fixtures/failure.h"

using zqtest::Files;

namespace {

// Every section with every variable present and unlisted, except the entries given.
std::string Sections(const std::string& shellEntries = "", const std::string& solidEntries = "") {
    // The given entries go in first and the table rows they name are left out, so no key appears
    // twice. The match is on the quoted name directly followed by a colon: an entry written with a
    // space before its colon would not be recognised and its row would be added again.
    auto section = [](const char* key, const std::vector<ConfigVarItem>& table, const std::string& given) {
        std::string s = std::string("\"") + key + "\": {" + given;
        bool first = given.empty();
        for (const ConfigVarItem& item : table) {
            if (given.find("\"" + item.name + "\":") != std::string::npos) continue;
            s += (first ? "" : ", ") + ("\"" + item.name + "\": \"\"");
            first = false;
        }
        return s + "}";
    };
    // Beam has to stay last: the missing-section test cuts the text at the start of the beam
    // section, which would also drop whatever followed it.
    return section("shell", shellVarItems, shellEntries) + ", " + section("solid", solidVarItems, solidEntries) + ", " +
           section("tshell", tshellVarItems, "") + ", " + section("beam", beamVarItems, "");
}

// Leaves out the "base" section altogether when it is empty, so the reader's own defaults can be
// tested. A refused document throws from this call, which is why the failure tests wrap it in a
// lambda.
std::unique_ptr<ZQDAWriterJsonConfig> Json(const std::string& base, const std::string& shell = "",
                                           const std::string& solid = "") {
    std::string doc = "{" + Sections(shell, solid);
    if (!base.empty()) doc += ", \"base\": {" + base + "}";
    return std::make_unique<ZQDAWriterJsonConfig>(Files().Write(doc + "}"));
}

// Asks for -1 to 11, 13 indices in all, so a result of 13 means that even the negative index was
// answered with true.
std::vector<int> States(const ZQDAWriterJsonConfig& c, bool parts = false) {
    std::vector<int> out;
    for (int i = -1; i < 12; ++i)
        if (parts ? c.GetPartConfig(i) : c.GetStateConfig(i)) out.push_back(i);
    return out;
}

}  // namespace

TEST(StructuredJsonConfig, OpenAndParseFailures) {
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([] { ZQDAWriterJsonConfig c; }, 10, "open config file error!"));
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([] { ZQDAWriterJsonConfig c(Files().Missing()); }, 10,
                                                       "open config file error!"));
    const std::string bad = Files().Write("{\n\"base\": }");
    // The file and the line.
    EXPECT_TRUE(zqtest::FailsContaining<ZQDAWriterException>([&] { ZQDAWriterJsonConfig c(bad); }, 10, bad));
    EXPECT_TRUE(zqtest::FailsContaining<ZQDAWriterException>([&] { ZQDAWriterJsonConfig c(bad); }, 10, "(2)"));
    // The brackets balance, so the depth of 1000 is what the parser objects to, not the syntax.
    const std::string deep = Files().Write(std::string(1000, '[') + std::string(1000, ']'));
    EXPECT_TRUE(
        zqtest::FailsContaining<ZQDAWriterException>([&] { ZQDAWriterJsonConfig c(deep); }, 10, "nesting too deep"));
    // A missing section or row: the missing path, code 10.
    const std::string noBeam = Files().Write("{" + Sections().substr(0, Sections().find(", \"beam\"")) + "}");
    EXPECT_TRUE(zqtest::FailsContaining<ZQDAWriterException>([&] { ZQDAWriterJsonConfig c(noBeam); }, 10, "beam"));
    std::string noMx = "{" + Sections() + "}";
    // The 10 characters are the whole row with its comma and space, which keeps the rest valid
    // JSON. The search needs that comma, so "mx" must not be the last row of its section.
    noMx.replace(noMx.find("\"mx\": \"\", "), 10, "");
    const std::string noMxPath = Files().Write(noMx);
    EXPECT_TRUE(zqtest::FailsContaining<ZQDAWriterException>([&] { ZQDAWriterJsonConfig c(noMxPath); }, 10, "mx"));
}

TEST(StructuredJsonConfig, BaseModesAndBooleans) {
    auto none = Json("");
    EXPECT_TRUE(none->GetGlobalVarMode());
    EXPECT_TRUE(none->GetPartVarMode());
    EXPECT_EQ(States(*none).size(), 13u);
    EXPECT_EQ(States(*none, true).size(), 13u);
    EXPECT_TRUE(Json("\"defaultmode\": \"yes\"")->GetStateConfig(3));
    // With only "defaultmode" given, the global and part variable modes follow it; the next case
    // shows that their own entries override it.
    auto zero = Json("\"defaultmode\": 0");
    EXPECT_FALSE(zero->GetStateConfig(3));
    EXPECT_FALSE(zero->GetGlobalVarMode());
    EXPECT_FALSE(zero->GetPartVarMode());
    auto mixed = Json("\"defaultmode\": \" false \", \"globalvarmode\": true, \"partvarmode\": \"1\"");
    EXPECT_TRUE(mixed->GetGlobalVarMode());
    EXPECT_TRUE(mixed->GetPartVarMode());
    EXPECT_FALSE(mixed->GetPartConfig(0));
}

TEST(StructuredJsonConfig, RangeLists) {
    // The upper bound is exclusive: "0-3,7" selects 0, 1, 2 and 7. An empty lower bound counts as
    // 0, an empty upper bound or a reversed range selects nothing, and empty items are skipped.
    // Spaces are accepted around the bounds of a range but not around a single number.
    struct Row {
        std::string text;
        std::vector<int> selected;
        bool error;
    } rows[] = {
        {"0-3,7", {0, 1, 2, 7}, false},
        {"3-1", {}, false},
        {"-2", {0, 1}, false},
        {"5-", {}, false},
        {"1,,2", {0, 1, 2}, false},
        {"1,2,", {1, 2}, false},
        {" 2 - 4", {2, 3}, false},
        {"1, 2", {}, true},
        {"x", {}, true},
        // A bound that is no number is refused, not read up to its first other character.
        {"2-5-9", {}, true},
        {"x-3", {}, true},
        {"1-2x", {}, true},
        {"1.5-3", {}, true},
        {"+1-3", {}, true},
        {"0-99999999999", {}, true},
        {"99999999999", {}, true},
    };
    for (const Row& row : rows) {
        const std::string base =
            "\"defaultmode\": false, \"staterange\": \"" + row.text + "\", \"partrange\": \"" + row.text + "\"";
        if (row.error) {
            EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { Json(base); }, 10, "state range format error;"))
                << row.text;
            continue;
        }
        // The default mode is off here, so the listed indices are the ones that answer true.
        auto c = Json(base);
        EXPECT_EQ(States(*c), row.selected) << row.text;
        EXPECT_EQ(States(*c, true), row.selected) << row.text;
    }
    // The default mode is on here, so listing reverses the answer to false. The end is exclusive,
    // so 2000000000 itself keeps the default.
    auto wide = Json("\"staterange\": \"0-2000000000\"");
    EXPECT_FALSE(wide->GetStateConfig(1999999999));
    EXPECT_TRUE(wide->GetStateConfig(2000000000));
}

TEST(StructuredJsonConfig, KindZeroRule) {
    // A listed variable answers the opposite of the default mode, so thickness is false here and
    // true below. An unlisted one, such as mx, is false under both modes. A non-empty object or
    // array counts as listed.
    auto defaultOn = Json("", "\"thickness\": {\"x\": 1}");
    EXPECT_FALSE(defaultOn->GetVarConfig("thickness", V7P_SHELL_THICKNESS, kGroupShell, 0));
    EXPECT_FALSE(defaultOn->GetVarConfig("mx", V7P_SHELL_MX, kGroupShell, 0));
    auto defaultOff = Json("\"defaultmode\": false", "\"thickness\": [1]");
    EXPECT_TRUE(defaultOff->GetVarConfig("thickness", V7P_SHELL_THICKNESS, kGroupShell, 0));
    EXPECT_FALSE(defaultOff->GetVarConfig("mx", V7P_SHELL_MX, kGroupShell, 0));
    // Group 4, a group outside 0 to 4 and another class's type answer the default mode.
    EXPECT_FALSE(defaultOff->GetVarConfig("velocity", V7P_NODE_VELOCITIES, kGroupNode, 0));
    EXPECT_FALSE(defaultOff->GetVarConfig("thickness", V7P_SHELL_THICKNESS, 9, 0));
    EXPECT_FALSE(defaultOff->GetVarConfig("stress", V7P_SOLID_STRESS, kGroupShell, 0));
    // The query above differs only in the default mode and gives false, so this answer is the
    // default itself and not the rule for unlisted variables.
    EXPECT_TRUE(defaultOn->GetVarConfig("stress", V7P_SOLID_STRESS, kGroupShell, 0));
}

TEST(StructuredJsonConfig, IntegrationPointsAndHistoryVariables) {
    auto c = Json("\"defaultmode\": false",
                  "\"stress\": {\"ipt\": \"1-3\"}, \"strain\": {\"other\": 1}, "
                  "\"history var\": {\"ipt\": \"2\", \"ihv\": \"4\"}",
                  "\"history var\": {\"ipt\": \"none\", \"ihv\": \"all\"}, \"stress\": {\"ipt\": \"all\"}");
    // The number after the name is the point, compared as written with the exclusive range: "1-3"
    // holds 1 and 2 but not 3.
    EXPECT_TRUE(c->GetVarConfig("stress1", V7P_SHELL_STRESS, kGroupShell, 0));
    EXPECT_TRUE(c->GetVarConfig("stress2", V7P_SHELL_STRESS, kGroupShell, 0));
    EXPECT_FALSE(c->GetVarConfig("stress3", V7P_SHELL_STRESS, kGroupShell, 0));
    EXPECT_FALSE(c->GetVarConfig("stress", V7P_SHELL_STRESS, kGroupShell, 0));   // empty suffix: point 0
    EXPECT_FALSE(c->GetVarConfig("strain1", V7P_SHELL_STRAIN, kGroupShell, 0));  // listed, no "ipt"
    // A history variable is selected when either number matches: point 2 here, variable 4 in the
    // next query, where the two markers also come in the other order. Point 1 with variable 1
    // matches neither.
    EXPECT_TRUE(c->GetVarConfig("history vaript2ihv9", V7P_SHELL_HISTORY_VAR, kGroupShell, 0));
    EXPECT_TRUE(c->GetVarConfig("history varihv4ipt7", V7P_SHELL_HISTORY_VAR, kGroupShell, 0));
    EXPECT_FALSE(c->GetVarConfig("history vaript1ihv1", V7P_SHELL_HISTORY_VAR, kGroupShell, 0));
    EXPECT_FALSE(c->GetVarConfig("history va", V7P_SHELL_HISTORY_VAR, kGroupShell, 0));
    // Solid: "none" on the points decides before "all" on the history variables.
    EXPECT_FALSE(c->GetVarConfig("history vaript2ihv4", V7P_SOLID_HISTORY_VAR, kGroupSolid, 0));
    EXPECT_TRUE(c->GetVarConfig("stress99", V7P_SOLID_STRESS, kGroupSolid, 0));
    // The keywords are case-sensitive: "All" is refused with the same error as a malformed range.
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([] { Json("", "\"stress\": {\"ipt\": \"All\"}"); }, 10,
                                                       "state range format error;"));
}
