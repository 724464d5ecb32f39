// Where a member's states end, on the family shapes our builders make (4- and 8-byte words, one
// file and several members, several meshes): an end word ends its member as the format says (the
// marker whatever follows it, a time of 1.0e20 or more where only zeros follow it, each judged in
// the word's own precision), and what was cut or emptied is refused or ends the family, never
// answered with another state's bytes.

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fixtures/damage_recipes.h"
#include "fixtures/failure.h"
#include "fixtures/plot_family_builder.h"
#include "fixtures/temp_dir.h"
#include "state_answers.h"

namespace {

using zqdmg::Shape;
using zqdmg::StateAnswers;

constexpr double kMarker = -999999.0;

// The shapes of the sweeps: every shape of the state-number sweep and a family of one file.
std::vector<Shape> AllShapes() {
    std::vector<Shape> out = zqdmg::Shapes();
    for (int wordBytes : {4, 8}) out.push_back(zqdmg::OneFile(wordBytes));
    return out;
}

// A family built once, written into a folder, rewritten with each damaged copy.
class Written {
public:
    explicit Written(const Shape& shape)
        : shape_(shape), intact_(zqtest::BuildPlotFamily(shape.spec)), layout_(zqdmg::Layout(shape, intact_)) {
        Write(intact_);
        V7plotReader reader(base_.c_str(), "v7plot");
        answers_ = zqdmg::Answers(reader);
    }
    const std::vector<zqtest::PlotMember>& Intact() const { return intact_; }
    const std::vector<zqdmg::MemberStates>& Layout() const { return layout_; }
    const std::vector<StateAnswers>& Answers() const { return answers_; }
    std::size_t WordBytes() const { return static_cast<std::size_t>(shape_.spec.format.wordBytes); }

    // The family with `members` in place of the intact ones; no reader where the open refuses
    // (its failure then in `refused`).
    std::unique_ptr<V7plotReader> Open(const std::vector<zqtest::PlotMember>& members,
                                       std::optional<zqtest::Failure>* refused = nullptr) {
        Write(members);
        std::unique_ptr<V7plotReader> reader;
        const auto failure =
            zqtest::FailureOf([&] { reader = std::make_unique<V7plotReader>(base_.c_str(), "v7plot"); });
        if (refused) *refused = failure;
        return reader;
    }

    // Removes the member of `suffix` (the next Open writes the members it is given).
    void Remove(const std::string& suffix) const { std::remove((base_ + suffix).c_str()); }

private:
    void Write(const std::vector<zqtest::PlotMember>& members) const {
        for (const zqtest::PlotMember& m : members) zqtest::WriteBytes(base_ + m.suffix, m.bytes);
    }

    Shape shape_;
    zqtest::TempDir dir_{"member_ends"};
    std::string base_ = dir_.file("v7plot");
    std::vector<zqtest::PlotMember> intact_;
    std::vector<zqdmg::MemberStates> layout_;
    std::vector<StateAnswers> answers_;
};

// The family answers exactly the intact states `kept`, in order, each with its own time and data.
std::string ExactlyStates(const std::vector<StateAnswers>& intact, const std::vector<StateAnswers>& got,
                          const std::vector<int>& kept) {
    if (got.size() != kept.size()) return std::to_string(got.size()) + " states for " + std::to_string(kept.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        const StateAnswers& want = intact.at(static_cast<std::size_t>(kept[k]));
        if (got[k].time != want.time || got[k].values != want.values)
            return "ist " + std::to_string(k) + " (time " + std::to_string(got[k].time) + ") is not intact state " +
                   std::to_string(kept[k]);
    }
    return "";
}

std::vector<int> Range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i) out.push_back(i);
    return out;
}

std::vector<int> AllBut(int count, int left) {
    std::vector<int> out = Range(0, count);
    out.erase(out.begin() + left);
    return out;
}

// Appends the word of `value` at the end of `bytes`, then `after`.
std::vector<std::uint8_t> Appended(std::vector<std::uint8_t> bytes, std::size_t wb, double value,
                                   const std::vector<std::uint8_t>& after) {
    const std::size_t at = bytes.size();
    bytes.resize(at + wb);
    zqdmg::PutWord(bytes, at, wb, value);
    bytes.insert(bytes.end(), after.begin(), after.end());
    return bytes;
}

}  // namespace

// After the last state of each member that ends whole: the marker or an end time (1.0e20, in
// 8-byte words the exact double, or infinity) followed by a state of zeros or a page of zeros, or
// alone at the member's end; the marker followed by stale bytes (a copy of the member's last
// state); and the member's last state replaced by the end word and zeros to the member's end. The
// member ends at the end word: every state before it is answered, and the states of the members
// after it follow. An end time followed by half a state of other bytes ends nothing: that state
// was cut short. Nor does one followed by a few zero words, less than a state, where the next
// member continues its mesh: the state it heads runs on there (a state whose rest the next member
// holds, its time word overwritten and its member's rest zeroed), and the family ends after the
// member's states.
TEST(MemberEnds, EndWordFollowedByZerosOrByAnythingAfterTheMarkerEndsItsMember) {
    for (const Shape& shape : AllShapes()) {
        SCOPED_TRACE(shape.what);
        Written family(shape);
        const std::vector<StateAnswers>& intact = family.Answers();
        const int n = static_cast<int>(intact.size());
        ASSERT_GE(n, 4);
        const std::size_t wb = family.WordBytes();
        for (std::size_t i = 0; i < family.Intact().size(); ++i) {
            const zqdmg::MemberStates& states = family.Layout()[i];
            if (!states.endsWhole) continue;
            const std::vector<std::uint8_t>& bytes = family.Intact()[i].bytes;
            const std::size_t last = states.firstTime + static_cast<std::size_t>(states.count - 1) * states.stateBytes;
            const int lastState = states.firstState + states.count - 1;
            const std::vector<std::uint8_t> stale(bytes.begin() + static_cast<std::ptrdiff_t>(last), bytes.end());
            const bool meshContinues = i + 1 < family.Intact().size() && !family.Layout()[i + 1].startsMesh;
            for (double word : {kMarker, 1.0e20, std::numeric_limits<double>::infinity()}) {
                struct Recipe {
                    std::string what;
                    std::vector<std::uint8_t> bytes;
                    std::vector<int> kept;
                };
                std::vector<Recipe> recipes = {
                    {"a state of zeros after it",
                     Appended(bytes, wb, word, std::vector<std::uint8_t>(states.stateBytes)), Range(0, n)},
                    {"a page of zeros after it", Appended(bytes, wb, word, std::vector<std::uint8_t>(8192)),
                     Range(0, n)},
                    {"alone at the member's end", Appended(bytes, wb, word, {}), Range(0, n)},
                    {"a few zero words after it", Appended(bytes, wb, word, std::vector<std::uint8_t>(4 * wb)),
                     word == kMarker || !meshContinues ? Range(0, n) : Range(0, lastState + 1)},
                };
                if (word == kMarker)
                    recipes.push_back({"a stale state after it", Appended(bytes, wb, word, stale), Range(0, n)});
                // An end time followed by other bytes, less than a state: a state cut short, whose
                // rest is not in the next member. The family ends after the member's states.
                if (word != kMarker)
                    recipes.push_back(
                        {"half a stale state after it",
                         Appended(bytes, wb, word,
                                  std::vector<std::uint8_t>(stale.begin(), stale.begin() + stale.size() / 2)),
                         Range(0, lastState + 1)});
                std::vector<std::uint8_t> over = bytes;
                std::fill(over.begin() + static_cast<std::ptrdiff_t>(last), over.end(), 0);
                zqdmg::PutWord(over, last, wb, word);
                recipes.push_back({"over the last state, zeros to the member's end", over, AllBut(n, lastState)});
                for (const Recipe& recipe : recipes) {
                    const std::string what = "member '" + family.Intact()[i].suffix + "', end word " +
                                             std::to_string(word) + ", " + recipe.what;
                    std::vector<zqtest::PlotMember> members = family.Intact();
                    members[i].bytes = recipe.bytes;
                    const std::unique_ptr<V7plotReader> reader = family.Open(members);
                    ASSERT_TRUE(reader) << what << ": refused at open";
                    EXPECT_EQ(ExactlyStates(intact, zqdmg::Answers(*reader), recipe.kept), "") << what;
                }
            }
        }
        family.Open(family.Intact());
    }
}

// A family of one file cut at every word of its control block and geometry, and inside a word
// there: its geometry is not whole, and the family is refused at open as a damaged file (code 6),
// as a base cut inside its geometry is where members follow it.
TEST(MemberEnds, OneFileCutInsideItsGeometryIsRefusedAtOpen) {
    for (int wordBytes : {4, 8}) {
        const Shape shape = zqdmg::OneFile(wordBytes);
        SCOPED_TRACE(shape.what);
        Written family(shape);
        ASSERT_EQ(family.Intact().size(), 1u);
        const std::size_t wb = family.WordBytes();
        const std::size_t geometry = family.Layout()[0].firstTime;
        for (std::size_t at = wb; at < geometry; at += wb / 2) {
            std::vector<zqtest::PlotMember> members = family.Intact();
            members[0].bytes.resize(at);
            std::optional<zqtest::Failure> refused;
            const std::unique_ptr<V7plotReader> reader = family.Open(members, &refused);
            EXPECT_FALSE(reader) << "cut at " << at << ": opened with " << zqtest::StatesOf(*reader) << " states";
            if (refused) EXPECT_EQ(refused->code, 6) << "cut at " << at << ": " << *refused;
        }
        family.Open(family.Intact());
    }
}

// A state running on from one member into the next, its time word set to an end time (+inf, 1e38
// or 1e20, in either precision): the rest of the state follows the word, so the word ends nothing.
// The family ends before that state, or the state keeps its index, answers its time word as stored
// and is refused as damaged; no state is read from the next member's start. With the rest of its
// member zeroed after the word, the state's rest is still the next member's start: the family
// ends before that state.
TEST(MemberEnds, StateAcrossMembersWithAnEndTimeIsNeverReadFromTheNextMember) {
    for (int wordBytes : {4, 8})
        for (bool titles : {false, true}) {
            const Shape shape = zqdmg::AcrossMembers(wordBytes, titles);
            SCOPED_TRACE(shape.what);
            Written family(shape);
            const std::vector<StateAnswers>& intact = family.Answers();
            const int n = static_cast<int>(intact.size());
            const std::size_t wb = family.WordBytes();
            ASSERT_EQ(n, 4);
            std::size_t i = 0;
            while (i + 1 < family.Layout().size() && !family.Layout()[i + 1].carriedIn) ++i;
            ASSERT_LT(i + 1, family.Layout().size());
            const zqdmg::MemberStates& states = family.Layout()[i];
            const std::size_t at = states.firstTime + static_cast<std::size_t>(states.count - 1) * states.stateBytes;
            const int across = states.firstState + states.count - 1;
            for (double word : {std::numeric_limits<double>::infinity(), 1.0e38, 1.0e20}) {
                const std::string what =
                    "time word of state " + std::to_string(across) + " set to " + std::to_string(word);
                std::vector<zqtest::PlotMember> members = family.Intact();
                zqdmg::PutWord(members[i].bytes, at, wb, word);
                {
                    std::vector<zqtest::PlotMember> zeroed = members;
                    std::fill(zeroed[i].bytes.begin() + static_cast<std::ptrdiff_t>(at + wb), zeroed[i].bytes.end(), 0);
                    const std::unique_ptr<V7plotReader> reader = family.Open(zeroed);
                    ASSERT_TRUE(reader) << what << ", the rest of its member zeroed: refused at open";
                    EXPECT_EQ(ExactlyStates(intact, zqdmg::Answers(*reader), Range(0, across)), "")
                        << what << ", the rest of its member zeroed";
                }
                const std::unique_ptr<V7plotReader> reader = family.Open(members);
                ASSERT_TRUE(reader) << what << ": refused at open";
                const std::vector<StateAnswers> got = zqdmg::Answers(*reader);
                if (got.size() <= static_cast<std::size_t>(across)) {
                    EXPECT_EQ(ExactlyStates(intact, got, Range(0, across)), "") << what;
                    continue;
                }
                const StateAnswers& damaged = got[static_cast<std::size_t>(across)];
                EXPECT_TRUE(zqdmg::SameTime(damaged.time, zqdmg::Narrowed(word, wb)) &&
                            zqdmg::RefusedAsDamaged(damaged))
                    << what << ": state kept with time " << damaged.time << ", not refused as damaged";
                std::vector<StateAnswers> others = got;
                others.erase(others.begin() + across);
                EXPECT_EQ(ExactlyStates(intact, others, AllBut(n, across)), "") << what;
            }
            family.Open(family.Intact());
        }
}

// Each member emptied (0 bytes) or deleted while the others stay: no writer leaves an empty
// member, nor a gap in the names it numbers (v7plot, v7plot01, v7plot02, ...; a later mesh's
// members aa, aa01, ... after those of the mesh before it, ab after aa). What the member held is
// not known, and the family ends before it: the states wholly before it are answered, none after.
// A deleted member is told by the gap only where a member named after it remains: a mesh's last
// member deleted while a later mesh follows reads as that mesh written with fewer states (as a
// cut that takes exactly its last whole states does), unless a state ran on into it. An emptied
// base leaves no family: refused at open as a damaged file.
TEST(MemberEnds, EmptiedOrMissingMemberEndsTheFamilyBeforeIt) {
    std::vector<Shape> shapes = AllShapes();
    for (int wordBytes : {4, 8})
        for (bool titles : {false, true}) shapes.push_back(zqdmg::AcrossMembers(wordBytes, titles));
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        Written family(shape);
        const std::vector<StateAnswers>& intact = family.Answers();
        const int n = static_cast<int>(intact.size());
        {
            std::vector<zqtest::PlotMember> members = family.Intact();
            members[0].bytes.clear();
            std::optional<zqtest::Failure> refused;
            EXPECT_FALSE(family.Open(members, &refused)) << "base emptied: opened";
            EXPECT_TRUE(refused && refused->code == 6) << "base emptied: not refused as damaged";
        }
        const std::vector<zqdmg::MemberStates>& layout = family.Layout();
        for (std::size_t i = 1; i < family.Intact().size(); ++i) {
            const zqdmg::MemberStates& states = layout[i];
            const int before = states.firstState - (states.carriedIn ? 1 : 0);
            for (bool deleted : {false, true}) {
                std::vector<zqtest::PlotMember> members = family.Intact();
                const std::string what = "member '" + members[i].suffix + (deleted ? "' deleted" : "' emptied");
                if (deleted)
                    members.erase(members.begin() + static_cast<std::ptrdiff_t>(i));
                else
                    members[i].bytes.clear();
                std::vector<int> kept = Range(0, before);
                const bool lastOfMesh = i + 1 < layout.size() && layout[i + 1].startsMesh;
                if (deleted && lastOfMesh && !states.startsMesh && !states.carriedIn) {
                    kept = Range(0, states.firstState);
                    for (int k = states.firstState + states.count; k < n; ++k) kept.push_back(k);
                }
                if (deleted) family.Remove(family.Intact()[i].suffix);
                const std::unique_ptr<V7plotReader> reader = family.Open(members);
                ASSERT_TRUE(reader) << what << ": refused at open";
                EXPECT_EQ(ExactlyStates(intact, zqdmg::Answers(*reader), kept), "") << what;
            }
        }
        family.Open(family.Intact());
    }
}

// A time word is judged in its own precision. In 8-byte words the exact 1.0e20 (9.9999994e19 once
// narrowed, as every time is answered) is an end time, as 1.0e20 is in 4-byte words; the double
// just below it is a time. An IEEE word of the infinities' exponent is the infinity or NaN it
// stores, as in 4-byte words (the reads of other words take such a word for an integer word).
// Set in place into the time word of a state that has states after it in its member, a word that
// is no time (an end time followed by the state's data, minus infinity, NaN) leaves that state
// refused at its index, answering the word as stored; the others answer as intact.
TEST(MemberEnds, TimeWordIsJudgedInItsOwnPrecision) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        int wordBytes;
        double word;
        bool damaged;
    } rows[] = {
        {8, 1.0e20, true},
        {8, std::nextafter(1.0e20, 0.0), false},
        {8, inf, true},
        {8, -inf, true},
        {8, std::numeric_limits<double>::quiet_NaN(), true},
        {4, 1.0e20, true},
        {4, inf, true},
        {4, -inf, true},
        {4, std::numeric_limits<double>::quiet_NaN(), true},
    };
    for (int wordBytes : {4, 8}) {
        Written family(zqdmg::OneFile(wordBytes));
        const std::vector<StateAnswers>& intact = family.Answers();
        const zqdmg::MemberStates& states = family.Layout()[0];
        const std::size_t at = states.firstTime + states.stateBytes;  // state 1 of 4
        for (const auto& row : rows) {
            if (row.wordBytes != wordBytes) continue;
            SCOPED_TRACE(std::to_string(wordBytes) + "-byte time word of state 1 set to " + std::to_string(row.word));
            std::vector<zqtest::PlotMember> members = family.Intact();
            zqdmg::PutWord(members[0].bytes, at, family.WordBytes(), row.word);
            const std::unique_ptr<V7plotReader> reader = family.Open(members);
            ASSERT_TRUE(reader);
            const std::vector<StateAnswers> got = zqdmg::Answers(*reader);
            ASSERT_EQ(got.size(), intact.size());
            EXPECT_TRUE(zqdmg::SameTime(got[1].time, zqdmg::Narrowed(row.word, family.WordBytes()))) << got[1].time;
            if (wordBytes == 8 && std::isfinite(row.word)) EXPECT_EQ(got[1].time, 9.9999994e19f);
            if (row.damaged)
                EXPECT_TRUE(zqdmg::RefusedAsDamaged(got[1]));
            else
                EXPECT_EQ(got[1].values, intact[1].values);
            for (std::size_t k : {0u, 2u, 3u}) {
                EXPECT_EQ(got[k].time, intact[k].time) << k;
                EXPECT_EQ(got[k].values, intact[k].values) << k;
            }
        }
        family.Open(family.Intact());
    }
}
