/*
 * Checks how ZQDAWriterConfig turns a settings text into on/off answers for states, parts,
 * variables and components. The Text helper writes a string to a file and builds a config from its
 * path, so parsing runs inside the constructor and a malformed line comes out of it as a
 * ZQDAWriterException with code 10. Accepted texts are then judged through the getters. A variable
 * query carries a name, a type, a group number and a component, where -1 asks for the variable as
 * a whole. Several tests start from default mode false, so that whatever a line switches on stands
 * out.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/writer_config.h>

#include "fixtures/writer_config_samples.h"
#include "fixtures/failure.h"
#include "tests/writer_config/config_files.h"

using zqtest::Files;

namespace {

// The config parses while it is being built, so a bad text throws out of this helper and no object
// is returned; the error rows below wrap the call in a lambda for that reason.
std::unique_ptr<ZQDAWriterConfig> Text(const std::string& text) {
    return std::make_unique<ZQDAWriterConfig>(Files().Write(text));
}

const char* const kSample = zqtest::kTextConfigSample;

// Holds the expected answers once for several spellings of the same settings. The loops step
// outside the listed indices on both sides: states 0 to 10 are on, so -1 and 11 to 13 must be off,
// and parts 0, 2, 3 and 5 must be off around 1 and 4.
void ExpectSampleAnswers(const ZQDAWriterConfig& c) {
    for (int s = -1; s < 14; ++s) EXPECT_EQ(c.GetStateConfig(s), s >= 0 && s <= 10) << s;
    for (int p = 0; p < 6; ++p) EXPECT_EQ(c.GetPartConfig(p), p == 1 || p == 4) << p;
    EXPECT_TRUE(c.GetVarConfig("stress", V7P_SHELL_STRESS, 2, -1));
    EXPECT_FALSE(c.GetVarConfig("stress", V7P_SOLID_STRESS, 1, -1));
    EXPECT_FALSE(c.GetVarConfig("thickness", V7P_SHELL_THICKNESS, 2, -1));
    // The sample's component list 1,1,0 is read by position: entries 0 and 1 are on and entry 2 is
    // off.
    EXPECT_TRUE(c.GetVarConfig("velocity", V7P_NODE_VELOCITIES, 4, 0));
    EXPECT_TRUE(c.GetVarConfig("velocity", V7P_NODE_VELOCITIES, 4, 1));
    EXPECT_FALSE(c.GetVarConfig("velocity", V7P_NODE_VELOCITIES, 4, 2));
    EXPECT_TRUE(c.GetGlobalVarMode());
    EXPECT_FALSE(c.GetPartVarMode());
}

}  // namespace

TEST(TextConfig, SampleFileEndToEnd) {
    ExpectSampleAnswers(*Text(kSample));
    // Line endings with carriage returns read the same.
    std::string crlf;
    // Each line feed grows to two characters and the rest is copied. Both arms are std::string
    // because the conditional needs one common type.
    for (const char* p = kSample; *p; ++p) crlf += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
    ExpectSampleAnswers(*Text(crlf));
    // Capitals anywhere work as lower case.
    ExpectSampleAnswers(
        *Text("DefaultMode FALSE\nStateStart\nRANGE 0-10\nstateEnd\npartstart\nSeparate: 1,4\n"
              "partend\nvarstart\nStress: SHELL, All: 1\nvelocity: node, component: 1,1,0\n"
              "varend\nglobalvar TRUE\npartvar False"));
}

TEST(TextConfig, DefaultsAndCalls) {
    // Neither text holds a setting, so each switch keeps its starting value, which is on, even for
    // a negative part or a state far beyond any real count.
    for (const std::string& text : {std::string(), std::string("! only a comment\n\n   \t\n")}) {
        auto c = Text(text);
        EXPECT_TRUE(c->GetPartConfig(-5));
        EXPECT_TRUE(c->GetStateConfig(123456));
        EXPECT_TRUE(c->GetGlobalVarMode());
        EXPECT_TRUE(c->GetPartVarMode());
        EXPECT_TRUE(c->GetVarConfig("mx", V7P_SHELL_MX, 2, -1));
    }
    ZQDAWriterConfig c;
    // Setting the same part again replaces its entry rather than adding to it: off, off, on ends
    // as on, so a later call decides.
    c.SetPartConfig(3, false);
    c.SetPartConfig(3, false);
    c.SetPartConfig(3, true);
    EXPECT_TRUE(c.GetPartConfig(3));
    // State 7 gets its own entry before the default changes. The default answers just for indices
    // without an entry, so 7 stays on while 8 turns off.
    c.SetStateConfig(7, true);
    c.SetDefaultMode(false);
    EXPECT_TRUE(c.GetStateConfig(7));
    EXPECT_FALSE(c.GetStateConfig(8));
    EXPECT_FALSE(c.GetVarConfig("mx", V7P_SHELL_MX, 2, -1));
    c.SetDefaultMode(false);
    EXPECT_FALSE(c.GetVarConfig("mx", V7P_SHELL_MX, 2, 0));
    // The name is right but the type belongs to beams, and group 2 is the shell group. The lookup
    // within a group goes by type, so it fails despite the familiar name.
    EXPECT_TRUE(
        zqtest::FailsWith<ZQDAWriterException>([&] { c.SetVarConfig("stress", V7P_BEAM_AXIAL_FORCE, 2, -1, true); }, 10,
                                               "stress do not exist in variable list"));
    // There are five groups, numbered 0 to 4, so -1 and 5 are the nearest values outside on either
    // side. Reading and writing refuse them alike.
    for (int group : {-1, 5})
        EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>(
            [&] { c.GetVarConfig("stress", V7P_SHELL_STRESS, group, -1); }, 10, "element group error;"));
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { c.SetVarConfig("stress", V7P_SHELL_STRESS, 5, -1, true); },
                                                       10, "element group error;"));
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { ZQDAWriterConfig missing(Files().Missing()); }, 10,
                                                       "open config file eorr;"));
}

// The rows fix the block rules: an end word needs its own block open, a start word may not repeat
// inside its block, and one block's end word cannot close another. A comment mark must be the
// first character of its line. Extra words after a start word are ignored, and a block may be
// opened again after it was closed. The offending line comes back in the message in lower case, as
// in "foo 1".
TEST(TextConfig, LinesAndBlocks) {
    struct Row {
        std::string lines;
        std::string error;
    } rows[] = {
        {"stateend", "stateend format error;"},
        {"varend", "varend format error;"},
        {"partend", "partend format error;"},
        {" !comment", "!comment format error;"},
        {"Foo 1", "foo 1 format error;"},
        {"statestart\nstatestart", "statestart format error;"},
        {"partstart\nvarend", "varend format error;"},
        {"varstart\ncoordinates: node, all: 1", "coordinates: node, all: 1 format error;"},
        {"statestart now\nseparate 1", ""},
        {"varstart\nstress: shell, all: 0\nvarend\nvarstart\nvarend", ""},
        {"statestart", ""},  // a file may end inside a block
    };
    // An empty error means the text has to parse without throwing; otherwise the code and the
    // message are both compared.
    for (const Row& row : rows) {
        if (row.error.empty())
            EXPECT_EQ(zqtest::FailureOf<ZQDAWriterException>([&] { Text(row.lines); }), std::nullopt) << row.lines;
        else
            EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { Text(row.lines); }, 10, row.error)) << row.lines;
    }

    // Names are matched whole before they are matched by prefix: "mxy" begins with "mx" yet
    // switches off just the variable mxy. "history variable" begins with "history var" and is kept
    // as a separate sub-variable of it, so "history var" itself stays on.
    auto c = Text("varstart\nmxy: shell, all: 0\nhistory variable: shell, all: 0\n");
    EXPECT_FALSE(c->GetVarConfig("mxy", V7P_SHELL_MXY, 2, -1));
    EXPECT_TRUE(c->GetVarConfig("mx", V7P_SHELL_MX, 2, -1));
    EXPECT_FALSE(c->GetVarConfig("history variable", V7P_SHELL_HISTORY_VAR, 2, -1));
    EXPECT_TRUE(c->GetVarConfig("history var", V7P_SHELL_HISTORY_VAR, 2, -1));
    // "separated 1,2" is handled by "separate" with the rest "d 1,2": "d 1" is no number.
    EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([] { Text("statestart\nseparated 1,2\n"); }, 10,
                                                       "State config error;"));
}

// An entry is the text between separators and may have at most nine characters, blanks included:
// ":123456789" leaves nine and passes, " 123456789" leaves ten and fails, as does the range entry
// "3-12345678". An empty number counts as 0, so "1,,2" gives 0, 1, 2 and "0-" gives the range 0 to
// 0, while "3-" becomes 3 to 0 and is refused as reversed.
TEST(TextConfig, Commands) {
    struct Row {
        std::string block, line;
        std::string error;
        std::vector<int> on;  // states or parts (by block) on, with default mode false
    } rows[] = {
        {"state", "separate 1, 3,5", "", {1, 3, 5}},
        {"state", "separate 1-5", "State config error;", {}},  // no longer read as 1
        {"state", "separate x", "State config error;", {}},
        {"part", "separate 1.5", "part config error;", {}},
        {"state", "separate 1e3", "State config error;", {}},
        {"state", "separate 1,,2", "", {0, 1, 2}},
        {"state", "separate:123456789", "", {}},
        {"state", "separate 123456789", "State config error;", {}},  // the blank counts
        {"state", "separate 1,1234567890", "State config error;", {}},
        {"part", "separate 1,1234567890", "part config error;", {}},
        {"state", "separate -3", "State config error;", {}},
        {"part", "separate 2, -1", "part config error;", {}},
        {"part", "range: 2-4, 7-7", "", {2, 3, 4, 7}},
        {"state", "range 5-2", "state range format error;", {}},
        {"part", "range 3", "part range format error;", {}},
        {"state", "range 0-", "", {0}},
        {"state", "range 3-", "state range format error;", {}},
        {"state", "range 1-2,3-12345678", "State config error;", {}},
        {"part", "range 1-2,3-12345678", "Part config error;", {}},
        {"part", "range 1-2,", "", {1, 2}},
        {"state", "range ,", "state range format error;", {}},
        {"state", "range 1-x", "state range format error;", {}},
        {"part", "range x-3", "part range format error;", {}},
        {"part", "range 1-2-3", "part range format error;", {}},
        {"state", "range  1 - 3 ", "", {1, 2, 3}},
    };
    for (const Row& row : rows) {
        // The block name is completed to "statestart" or "partstart". No end word follows, since a
        // file may stop inside a block.
        const std::string text = "defaultmode false\n" + row.block + "start\n" + row.line + "\n";
        if (!row.error.empty()) {
            EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { Text(text); }, 10, row.error)) << row.line;
            continue;
        }
        auto c = Text(text);
        std::vector<int> on;
        // The scan starts at -1 and runs past the listed indices to catch stray entries. State
        // 123456789 lies outside it, so that row expects an empty list and the value is checked
        // after the loop.
        for (int i = -1; i < 20; ++i)
            if (row.block == "state" ? c->GetStateConfig(i) : c->GetPartConfig(i)) on.push_back(i);
        EXPECT_EQ(on, row.on) << row.line;
    }
    auto big = Text("defaultmode false\nstatestart\nseparate:123456789\n");
    EXPECT_TRUE(big->GetStateConfig(123456789));
}

TEST(TextConfig, ModeLines) {
    // The mode word may be followed by a colon or just a blank.
    auto c = Text("globalvar: true\npartvar false\ndefaultmode = false\n");
    EXPECT_TRUE(c->GetGlobalVarMode());
    EXPECT_FALSE(c->GetPartVarMode());
    EXPECT_TRUE(c->GetStateConfig(0));  // "=" is the word read: nothing changes
    // A word that is neither true nor false leaves the mode as it was, so the earlier false
    // survives instead of falling back to the default true.
    auto g = Text("globalvar false\nglobalvar maybe\n");
    EXPECT_FALSE(g->GetGlobalVarMode());
    EXPECT_TRUE(g->GetPartVarMode());
}

TEST(TextConfig, VariableLines) {
    auto c = Text(
        "varstart\n"
        "thickness: shell, all: 1\n"
        "stress1: shell, component: 1,0,0,1,0,0\n"
        "temperature: node, all: 0\n"
        "velocity: node, component: 0,1,1\n"
        "history var: shell, all: 1\n"
        "stress: shell, all : 0\n"
        "acceleration: node, component: 1,0,\n");
    EXPECT_TRUE(c->GetVarConfig("thickness", V7P_SHELL_THICKNESS, 2, -1));
    // Components 0 and 3 are on, following the list 1,0,0,1,0,0. The list belongs to the
    // sub-variable "stress1" and does not touch "stress", which is asked about below.
    const bool stress1[] = {true, false, false, true, false, false};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(c->GetVarConfig("stress1", V7P_SHELL_STRESS, 2, k), stress1[k]) << k;
    EXPECT_TRUE(c->GetVarConfig("stress", V7P_SHELL_STRESS, 2, -1));  // "all " set nothing
    EXPECT_FALSE(c->GetVarConfig("temperature", V7P_NODE_TEMPERATURE, 4, -1));
    EXPECT_FALSE(c->GetVarConfig("velocity", V7P_NODE_VELOCITIES, 4, 0));
    EXPECT_TRUE(c->GetVarConfig("velocity", V7P_NODE_VELOCITIES, 4, 1));
    EXPECT_TRUE(c->GetVarConfig("velocity", V7P_NODE_VELOCITIES, 4, 2));
    EXPECT_TRUE(c->GetVarConfig("history var", V7P_SHELL_HISTORY_VAR, 2, -1));
    // The list "1,0," ends in a comma. Component 2 has no value of its own there and still reads
    // as off, although the default mode is on.
    EXPECT_TRUE(c->GetVarConfig("acceleration", V7P_NODE_ACCELERATIONS, 4, 0));
    EXPECT_FALSE(c->GetVarConfig("acceleration", V7P_NODE_ACCELERATIONS, 4, 1));
    EXPECT_FALSE(c->GetVarConfig("acceleration", V7P_NODE_ACCELERATIONS, 4, 2));

    // Blanks matter in these lines: "shell ," with a blank before the comma and a tab after the
    // colon are both refused. So are negative values, an unknown group word and a name of 66
    // characters. A well-formed line may still fail on its content, such as thickness for solids
    // or a fourth velocity component.
    struct Row {
        std::string line, error;
    } rows[] = {
        {"thickness: solid, all: 1", "Variable not found;"},
        {"stress: shell , all: 1", "Single variable format error;"},
        {"stress: shell, all: -1", "Single variable format error;"},
        {"stress: shell, component: 1,-1", "Single variable format error;"},
        {"stress: wing, all: 1", "Single variable format error;"},
        {"stress:\tshell, all: 1", "Single variable format error;"},
        {"velocity: node, component: 1,1,1,1", "velocity has only 3 components;"},
        {"history var: shell, component: 1,1", "history var just have 1 compoent (component 0);"},
        {"stress" + std::string(60, 'x') + ": shell, all: 1", "Single variable format error;"},
    };
    for (const Row& row : rows)
        EXPECT_TRUE(zqtest::FailsWith<ZQDAWriterException>([&] { Text("varstart\n" + row.line); }, 10, row.error))
            << row.line;

    // A component value over 49 characters is dropped with the rest of the list.
    auto longValue = Text("defaultmode false\nvarstart\nvelocity: node, component: 1," + std::string(60, '1') + ",1\n");
    EXPECT_TRUE(longValue->GetVarConfig("velocity", V7P_NODE_VELOCITIES, 4, 0));
    EXPECT_FALSE(longValue->GetVarConfig("velocity", V7P_NODE_VELOCITIES, 4, 1));
    EXPECT_FALSE(longValue->GetVarConfig("velocity", V7P_NODE_VELOCITIES, 4, 2));
}

TEST(TextConfig, LongLinesAndWideRanges) {
    // A 300-character line is read whole; the lines after it apply.
    auto c = Text("!" + std::string(299, 'x') + "\nglobalvar false\nstatestart\nseparate 2" + std::string(290, ',') +
                  "\nstateend\npartvar false\n");
    // Both modes start as true, so these false answers can come just from the lines that follow
    // the long ones.
    EXPECT_FALSE(c->GetGlobalVarMode());
    EXPECT_FALSE(c->GetPartVarMode());
    // Ten to the eight states in one entry.
    auto wide = Text("defaultmode false\nstatestart\nrange-99999999\nrange 5-5\nseparate 7\n");
    // "range-99999999" has no start number, which counts as 0, and its rest "-99999999" is exactly
    // nine characters. The range includes both ends, so 100000000 is the first state that is off.
    EXPECT_TRUE(wide->GetStateConfig(0));
    EXPECT_TRUE(wide->GetStateConfig(99999999));
    EXPECT_FALSE(wide->GetStateConfig(100000000));
    // Switching off one state inside the wide range must not disturb its neighbours 499 and 501.
    wide->SetStateConfig(500, false);
    EXPECT_FALSE(wide->GetStateConfig(500));
    EXPECT_TRUE(wide->GetStateConfig(499));
    EXPECT_TRUE(wide->GetStateConfig(501));
}

// The two files differ in the answers that are checked: state 11 and the part variable mode are
// off in the first and on in the second. Any parser state shared between the threads could
// therefore show up as a wrong answer.
TEST(TextConfig, TwoFilesOnTwoThreads) {
    const std::string a = Files().Write(kSample);
    const std::string b =
        Files().Write("defaultmode true\npartstart\nrange 0-3\npartend\nvarstart\nmx: shell, all: 0\nvarend\n");
    std::vector<std::thread> threads;
    // Each flag is written by one thread and read after the joins, so no lock is needed. The
    // lambdas hold references to the flags and paths, so the joins must come before this scope
    // ends.
    bool okA = true, okB = true;
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            ZQDAWriterConfig c(a);
            okA = okA && !c.GetStateConfig(11) && c.GetStateConfig(10) && c.GetPartConfig(4) && !c.GetPartVarMode();
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            ZQDAWriterConfig c(b);
            okB = okB && c.GetStateConfig(11) && !c.GetVarConfig("mx", V7P_SHELL_MX, 2, -1) && c.GetPartVarMode();
        }
    });
    for (auto& t : threads) t.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
}

TEST(TextConfig, LinesAcrossTheReadPieces) {
    // The file is read 64 KiB at a time: a line (CRLF ended, upper case) may start in one piece
    // and end in the next, or be the file's last line without a line feed.
    const std::size_t kPiece = 1 << 16;
    for (int shift = -4; shift <= 4; ++shift) {
        const std::string lines = "STATESTART\r\nSEPARATE 3,5\r\nRANGE 7-9\r\nSTATEEND\r\n";
        std::string text = "defaultmode false\n";
        const std::size_t pad = kPiece + static_cast<std::size_t>(shift) - text.size() - lines.size() / 2 - 2;
        text += "!" + std::string(pad, 'x') + "\n" + lines + "partstart\nseparate 6";
        auto c = Text(text);
        for (int s = 0; s < 12; ++s) EXPECT_EQ(c->GetStateConfig(s), s == 3 || s == 5 || (s >= 7 && s <= 9)) << shift;
        for (int p = 0; p < 8; ++p) EXPECT_EQ(c->GetPartConfig(p), p == 6) << shift;
    }
}
