// Sound shapes the front once refused or answered with nothing: each request, asked through the
// front class in the room its length states, fills exactly that room with the planted values (4-
// and 8-byte words, and want-double); what the file does not hold has length 0.

#include <gtest/gtest.h>

#include <zqreader/v7plotreader.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/acoustic_family_builder.h"
#include "fixtures/damage_recipes.h"
#include "fixtures/element_family.h"
#include "fixtures/frequency_family.h"
#include "fixtures/request_params.h"
#include "fixtures/sound_shapes.h"
#include "fixtures/temp_dir.h"

namespace {

using zqtest::At;

// The answer of one request in the room its length states, as values of T; the request fails the
// test unless it answers true and fills exactly that room.
template <class T>
std::vector<T> Filled(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p, bool wantDouble = false) {
    // The same wantDouble goes into sizing the room and into asking, since it changes the bytes a
    // value takes: six pressure levels need 24 bytes plain and 48 as doubles.
    const std::size_t room = zqtest::StatedRoom(r, type, p, wantDouble);
    const zqtest::RoomAnswer got = zqtest::AskInRoom(r, type, p, room, wantDouble);
    EXPECT_EQ(got.outcome, 1) << "type " << type << ": " << got.text;
    // An empty text means JudgeRoom found no fault. Both checks are EXPECTs, so after a failure
    // the values are still handed back and the caller's comparison reports too.
    EXPECT_EQ(zqtest::JudgeRoom(got, 0), "") << "type " << type;
    // T has to be the width the request answers in, because nothing here converts. If 48 bytes of
    // doubles were read as float, this would give 12 values instead of 6, and the size check in
    // ExpectValues would stop there.
    std::vector<T> out(room / sizeof(T));
    // An empty vector may give a null pointer, which memcpy must not be handed even for zero
    // bytes.
    if (!out.empty()) std::memcpy(out.data(), got.answer.data(), out.size() * sizeof(T));
    return out;
}

// A request the file holds nothing for: length 0, true, nothing written.
void ExpectNothing(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p) {
    EXPECT_EQ(r.GetDataLength(type, p), 0) << "type " << type;
    // Asking in a room of 0 bytes has to succeed: outcome 1 tells an empty answer from a refusal,
    // which would also leave the buffer untouched.
    const zqtest::RoomAnswer got = zqtest::AskInRoom(r, type, p, 0);
    EXPECT_EQ(got.outcome, 1) << "type " << type << ": " << got.text;
    EXPECT_TRUE(got.untouched) << "type " << type;
}

// Checks `got` against planted(i) for every value, as doubles.
template <class T, class Planted>
void ExpectValues(const std::vector<T>& got, std::size_t n, Planted planted, const std::string& what) {
    // The fatal check keeps the loop from reading past a short answer. It leaves only this helper,
    // so the calling test goes on with its next request.
    ASSERT_EQ(got.size(), n) << what;
    // The comparison is exact, with no tolerance. Widening a float to double loses nothing, so one
    // planted function serves both float and double answers as long as its values fit a float
    // exactly.
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(double(got[i]), double(planted(i))) << what << " value " << i;
}

// Runs the whole model, a single node and a range over each state, in both word sizes, then
// repeats the request on a family that lacks the block the level is read from.
TEST(SoundShapes, AcousticPressureLevelAnswersEveryStateAndRange) {
    for (int bytes : {4, 8}) {
        SCOPED_TRACE(bytes);
        zqtest::TempDir dir{"sound-shapes"};
        zqfix::AcousticFamilySpec spec;
        spec.fileType = 30;
        spec.numNodes = 6;
        spec.format.wordBytes = bytes;
        V7plotReader r(zqfix::WriteAcousticFamily(dir.path(), "acp", spec).c_str(), "v7plot");
        for (int ist = 0; ist < spec.numStates; ++ist) {
            // planted(first) builds the expectation for an answer that starts at node `first`. The
            // inner lambda copies what it uses, because `first` is gone once the outer one
            // returns. For example, planted(1)(2) is the value of node 3.
            const auto planted = [&](int first) {
                return [=](std::size_t i) {
                    return zqfix::AcousticNodeValue(ist, zqfix::kAccelerationBlock, first + int(i), 0);
                };
            };
            // The length counts values, one a node, and not bytes; it stays 6 for both word sizes.
            EXPECT_EQ(r.GetDataLength(V7P_ACP_SOUND_PRESSURE_LEVEL_dB, At(ist)), 6);
            // Without want-double the front answers 4-byte values whatever the family's words.
            ExpectValues(Filled<float>(r, V7P_ACP_SOUND_PRESSURE_LEVEL_dB, At(ist)), 6, planted(0), "whole");
            ExpectValues(Filled<double>(r, V7P_ACP_SOUND_PRESSURE_LEVEL_dB, At(ist), true), 6, planted(0), "double");
            // One node, and a range.
            for (const auto& range : {std::pair<int, int>{3, 3}, std::pair<int, int>{1, 4}}) {
                // Both ends of the range are included and count from 0, so {1, 4} asks nodes 1, 2,
                // 3 and 4 and expects 4 values, while {3, 3} expects one.
                const V7P_Parameter p = At(ist).Ids(range.first, range.second);
                const std::size_t n = static_cast<std::size_t>(range.second - range.first + 1);
                EXPECT_EQ(r.GetDataLength(V7P_ACP_SOUND_PRESSURE_LEVEL_dB, p), static_cast<long long>(n));
                ExpectValues(Filled<double>(r, V7P_ACP_SOUND_PRESSURE_LEVEL_dB, p, true), n, planted(range.first),
                             "range");
            }
        }
        // The velocity-block quantities of the same kind.
        ExpectValues(Filled<double>(r, V7P_ACP_ACOUSTIC_INTENSITY, At(1), true), 6,
                     [](std::size_t i) { return zqfix::AcousticNodeValue(1, zqfix::kVelocityBlock, int(i), 2); },
                     "intensity");
    }
    // A family whose states hold no acceleration block holds no sound pressure level.
    zqtest::TempDir dir{"sound-shapes"};
    zqfix::AcousticFamilySpec spec;
    spec.fileType = 30;
    spec.accelerations = false;
    V7plotReader r(zqfix::WriteAcousticFamily(dir.path(), "acp", spec).c_str(), "v7plot");
    ExpectNothing(r, V7P_ACP_SOUND_PRESSURE_LEVEL_dB, At(1));
    // Narrowing the request to one node must not turn the empty answer into a refusal or a value.
    ExpectNothing(r, V7P_ACP_SOUND_PRESSURE_LEVEL_dB, At(1).Ids(2, 2));
}

// Node word w (1-based, after the time word) of state ist of the frequency families below.
float FrequencyWord(int ist, std::int64_t w) { return float(1000 * ist + w); }

// Asks the velocities in three ways that must agree: the _DOUBLE type, the plain type with
// want-double, and the plain type as floats.
TEST(SoundShapes, FrequencyNodeVelocitiesOfEveryKind) {
    constexpr int kNodes = 4;
    for (int bytes : {4, 8})
        for (int fileType : {21, 22, 23, 24, 32}) {
            SCOPED_TRACE(std::to_string(fileType) + ", " + std::to_string(bytes) + "-byte words");
            zqtest::TempDir dir{"sound-shapes"};
            zqfix::ElementFamilySpec spec = zqfix::FrequencyFamily(fileType, false);
            spec.format.wordBytes = bytes;
            // Each planted value names its own place, so a wrong state or offset shows in the
            // failure text: word 13 of state 1 is 1013.
            spec.nodeWord = FrequencyWord;
            V7plotReader r(zqfix::WriteElementFamily(dir.path(), spec).c_str(), "v7plot");
            for (int ist = 0; ist < spec.numStates; ++ist) {
                // Kinds 24 and 32 answer their one state whatever the state asked.
                const int stored = fileType == 24 || fileType == 32 ? 0 : ist;
                // Coordinates take the first 3 * 4 = 12 node words, so velocities start at word
                // 13. For stored state 1 the twelve expected values run from 1013 to 1024.
                const auto velocity = [&](std::size_t i) { return FrequencyWord(stored, 1 + 3 * kNodes + std::int64_t(i)); };
                // Here the length counts nodes, not components: 4 nodes stand for 12 values, or 96
                // bytes as doubles.
                EXPECT_EQ(r.GetDataLength(V7P_FREQUENCY_NODE_VELOCITIES, At(ist)), kNodes);
                EXPECT_EQ(r.GetDataLength(V7P_FREQUENCY_NODE_VELOCITIES_DOUBLE, At(ist)), kNodes);
                ExpectValues(Filled<double>(r, V7P_FREQUENCY_NODE_VELOCITIES_DOUBLE, At(ist)), 3 * kNodes, velocity,
                             "_DOUBLE");
                ExpectValues(Filled<double>(r, V7P_FREQUENCY_NODE_VELOCITIES, At(ist), true), 3 * kNodes, velocity,
                             "want-double");
                ExpectValues(Filled<float>(r, V7P_FREQUENCY_NODE_VELOCITIES, At(ist)), 3 * kNodes, velocity, "plain");
            }
        }
    // States that hold coordinates alone hold no velocities and no accelerations.
    zqtest::TempDir dir{"sound-shapes"};
    zqfix::ElementFamilySpec spec = zqfix::FrequencyFamily(22, false);
    // With both flags cleared the states keep only their coordinates, so an answer to the requests
    // below could only come from words that belong to something else.
    spec.nodeFlags[1] = spec.nodeFlags[2] = 0;
    V7plotReader r(zqfix::WriteElementFamily(dir.path(), spec).c_str(), "v7plot");
    for (V7P_DataType t : {V7P_FREQUENCY_NODE_VELOCITIES, V7P_FREQUENCY_NODE_VELOCITIES_DOUBLE,
                           V7P_FREQUENCY_NODE_ACCELERATIONS, V7P_FREQUENCY_NODE_ACCELERATIONS_DOUBLE})
        ExpectNothing(r, t, At(1));
}

// Pressure and radius are neighbouring words of one element's record, so reading both catches a
// record layout that is off by a word.
TEST(SoundShapes, SphPressureBesideHigherOrderSections) {
    for (int bytes : {4, 8}) {
        SCOPED_TRACE(bytes);
        zqtest::TempDir dir{"sound-shapes"};
        zqfix::ElementFamilySpec spec = zqfix::HigherOrderSphFamily();
        spec.format.wordBytes = bytes;
        V7plotReader r(zqfix::WriteElementFamily(dir.path(), spec).c_str(), "v7plot");
        for (int ist = 0; ist < spec.numStates; ++ist) {
            // word(j) fixes the word within the record and leaves the element as the running
            // index, because each answer holds one value an element.
            const auto word = [ist](int j) { return [=](std::size_t e) { return zqfix::Planted(ist, zqfix::kSph, int(e), j); }; };
            EXPECT_EQ(r.GetDataLength(V7P_SPH_PRESSURE, At(ist)), 2);
            ExpectValues(Filled<double>(r, V7P_SPH_PRESSURE, At(ist), true), 2, word(2), "pressure");
            ExpectValues(Filled<double>(r, V7P_SPH_RADIUS, At(ist), true), 2, word(1), "radius");
            ExpectValues(Filled<float>(r, V7P_SPH_PRESSURE, At(ist)), 2, word(2), "pressure");
            // The flag list stores no stress: it holds nothing.
            ExpectNothing(r, V7P_SPH_STRESS, At(ist));
        }
    }
}

// The node count changes as the meshes change, so each state must be sized by its own mesh and not
// by the first one.
TEST(SoundShapes, AdaptiveMeshesAnswerAccelerationsAndPartNames) {
    // Indexed by the state's number over the whole family: states 0 to 2 have 10 nodes, 3 to 6
    // have 13, and 7 and 8 have 15.
    const int nodes[] = {10, 10, 10, 13, 13, 13, 13, 15, 15};
    const char* titles[] = {"SOLIDS", "THICK", "BEAMS", "SHELLS ONE", "SHELLS TWO"};
    for (int bytes : {4, 8}) {
        SCOPED_TRACE(bytes);
        zqtest::TempDir dir{"sound-shapes"};
        zqtest::WritePlotFamily(zqfix::AdaptiveAccelerationFamily(bytes), dir.file("adaptive"));
        V7plotReader r(dir.file("adaptive").c_str(), "v7plot");
        // Fatal, because the loop below indexes the nine entries of `nodes` by state.
        ASSERT_EQ(r.GetDataInt(V7P_NUM_STATES, V7P_Parameter()), 9);
        for (int ist = 0; ist < 9; ++ist) {
            const std::size_t n = static_cast<std::size_t>(nodes[ist]);
            // Splits the flat value index into node and component: i = 7 is component 1 of node 2.
            const auto acc = [ist](std::size_t i) { return zqfix::AdaptiveNodeValue(ist, 2, int(i / 3), int(i % 3)); };
            EXPECT_EQ(r.GetDataLength(V7P_NODE_ACCELERATIONS, At(ist)), nodes[ist]);
            ExpectValues(Filled<double>(r, V7P_NODE_ACCELERATIONS_DOUBLE, At(ist)), 3 * n, acc, "_DOUBLE");
            ExpectValues(Filled<double>(r, V7P_NODE_ACCELERATIONS, At(ist), true), 3 * n, acc, "want-double");
            ExpectValues(Filled<float>(r, V7P_NODE_ACCELERATIONS, At(ist)), 3 * n, acc, "plain");
        }
        for (int part = 0; part < 5; ++part) {
            // For a name the length is in characters, a fixed 80 whatever the title's own length.
            EXPECT_EQ(r.GetDataLength(V7P_PART_NAME, At(-1).Part(part)), 80);
            const std::vector<char> name = Filled<char>(r, V7P_PART_NAME, At(-1).Part(part));
            // Has to hold before the next line, which reads the title's length straight from the
            // answer's data.
            ASSERT_EQ(name.size(), 80u);
            // Only the leading characters are compared, 5 of the 80 for "BEAMS"; what fills the
            // rest is not checked here.
            EXPECT_EQ(std::string(name.data(), std::strlen(titles[part])), titles[part]);
        }
    }
    // A family without part titles holds no part names.
    zqtest::TempDir dir{"sound-shapes"};
    zqtest::PlotFamilySpec spec = zqfix::AdaptiveAccelerationFamily(4);
    spec.trailer.partTitles.clear();
    // Clearing the titles goes together with dropping the trailer, so the family is written with
    // no title section at all.
    spec.trailer.present = false;
    zqtest::WritePlotFamily(spec, dir.file("untitled"));
    V7plotReader r(dir.file("untitled").c_str(), "v7plot");
    ExpectNothing(r, V7P_PART_NAME, At(-1).Part(0));
}

// Covers a base file below 4 KiB, with and without a second mesh, and checks that states keep
// their order across the meshes.
TEST(SoundShapes, SmallBasesAnswerEveryState) {
    for (bool adaptive : {false, true}) {
        SCOPED_TRACE(adaptive ? "adaptive" : "plain");
        zqtest::TempDir dir{"sound-shapes"};
        const zqtest::PlotFamilySpec spec = zqfix::SmallBaseFamily(adaptive);
        // Built in memory only to measure the base; the files come from the same spec through
        // WritePlotFamily.
        const std::vector<zqtest::PlotMember> members = zqtest::BuildPlotFamily(spec);
        // Guards the test's own premise: if the fixture's base grew to 4 KiB, the rest would pass
        // without testing a small one.
        ASSERT_LT(members[0].bytes.size(), 4096u);
        zqtest::WritePlotFamily(spec, dir.file("small"));
        V7plotReader r(dir.file("small").c_str(), "v7plot");
        const int states = adaptive ? 4 : 2;
        ASSERT_EQ(r.GetDataInt(V7P_NUM_STATES, V7P_Parameter()), states);
        for (int ist = 0; ist < states; ++ist) {
            // Each mesh holds two states, and the local index starts again at the second: ist 3 is
            // state 1 of mesh 1, whose node count comes from adaptiveMeshes[0].
            const zqtest::MeshModel& m = ist < 2 ? spec.mesh : spec.adaptiveMeshes[0];
            const int mesh = ist < 2 ? 0 : 1;
            const int local = ist % 2;
            const std::size_t n = static_cast<std::size_t>(m.numNodes);
            // Coordinates follow the globals in each state.
            const auto coord = [&](std::size_t i) {
                return zqtest::StateValue(mesh, local, 1 + m.numGlobals + static_cast<std::int64_t>(i));
            };
            EXPECT_EQ(r.GetDataLength(V7P_NODE_COORDINATES, At(ist)), m.numNodes);
            ExpectValues(Filled<float>(r, V7P_NODE_COORDINATES, At(ist)), 3 * n, coord, "coordinates");
        }
        // The state times, each state at its own index.
        std::vector<float> times;
        // The planted times start again with the second mesh, so the adaptive family expects t0,
        // t1, t0, t1. Repeated times must not be merged or sorted away.
        for (int ist = 0; ist < states; ++ist) times.push_back(zqtest::StateTime(ist % 2));
        ExpectValues(Filled<float>(r, V7P_TIMES, V7P_Parameter()), static_cast<std::size_t>(states),
                     [&](std::size_t i) { return times[i]; }, "times");
    }
}

}  // namespace
