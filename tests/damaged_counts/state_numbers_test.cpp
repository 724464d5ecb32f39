// Damage that takes states away never renumbers the states after it: on the family shapes our
// builders make (adaptive meshes in 4- and 8-byte words, three meshes with titles in the base and
// a later mesh continued in members of its own, a family of members, a state across two members),
// a member cut inside its first states, a later mesh's first member cut at every word of its
// control block and geometry, a 4 KiB page or a whole member of 0xFF, control word 39 set to 0, a
// later mesh's control words zeroed, and each time word set to an end word (infinity, 1e38, 1e20)
// or to a word that is no time (minus infinity, NaN) with the rest of its state after it (and, in
// 8-byte words, the exact double 1.0e20; an 8-byte word of the infinities' exponent is judged as
// the double it is, not read as the integer word the other reads take it for). A state
// whose time word the damage destroyed is refused at its own index and answers as its time the
// word its file stores there (NaN where the word cannot be read), and the states after it keep
// their numbers; where the family cannot tell how many states the damage took, it ends at the last
// state it can place.

#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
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

struct Damaged {
    std::string what;
    std::vector<zqtest::PlotMember> members;
    // The damage shows in the files (a member that ends inside a word, time words that are no
    // number): states are placed exactly. Otherwise only renumbering is judged.
    bool witnessed;
    // The time words the damage leaves where a state's time word was: a state answering another
    // time than its intact one answers one of these (a NaN stands for any NaN).
    std::vector<float> planted;
    // The intact index of the state whose time word was set, where one was.
    int plantedState = -1;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Values a writer writes into a time word only to end a member's states, and values it never
// writes there (no time at all): each set into a time word with the rest of its state after it is
// damage, in either precision.
const double kEndWords[] = {std::numeric_limits<double>::infinity(),
                            double(1.0e38f),
                            double(1.0e20f),
                            1.0e20,
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};

std::vector<Damaged> Recipes(const Shape& shape, const std::vector<zqtest::PlotMember>& intact) {
    std::vector<Damaged> out;
    const std::size_t wb = static_cast<std::size_t>(shape.spec.format.wordBytes);
    const std::vector<zqdmg::MemberStates> layout = zqdmg::Layout(shape, intact);
    for (std::size_t i = 0; i < intact.size(); ++i) {
        const std::vector<std::uint8_t>& bytes = intact[i].bytes;
        const std::string member = "member '" + intact[i].suffix + "'";
        const zqdmg::MemberStates& states = layout[i];
        const bool meshStart = states.startsMesh;
        const std::size_t first = meshStart ? states.firstTime : 0;
        const std::size_t state = states.stateBytes;
        const auto cut = [&](std::size_t at, bool witnessed) {
            if (at >= bytes.size()) return;
            Damaged d{member + " cut at " + std::to_string(at), intact, witnessed, {kNaN}};
            d.members[i].bytes.resize(at);
            out.push_back(std::move(d));
        };
        cut(first + 3, true);                        // inside the first time word
        cut(first + state / 2 / wb * wb + 1, true);  // inside a word of the first state
        cut(first + state + wb + wb / 2, true);      // inside a word of the second state
        // At a word boundary inside the first state: that state reads as running on into the next
        // member, as a family may be written. (A cut that takes whole states' worth of bytes, so
        // that the states after it line up again, cannot be told from a family written so.)
        cut(first + wb, false);
        cut(first + state / 3 / wb * wb, false);
        for (std::size_t page = 0; page < bytes.size(); page += 4096) {
            Damaged d{member + " 0xFF at " + std::to_string(page), intact, true, {kNaN}};
            std::fill(d.members[i].bytes.begin() + static_cast<std::ptrdiff_t>(page),
                      d.members[i].bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), page + 4096)),
                      0xff);
            out.push_back(std::move(d));
        }
        Damaged whole{member + " all 0xFF", intact, true, {kNaN}};
        std::fill(whole.members[i].bytes.begin(), whole.members[i].bytes.end(), 0xff);
        out.push_back(std::move(whole));
        if (meshStart) {
            Damaged d{member + " control word 39 set to 0", intact, false, {}};
            std::fill(d.members[i].bytes.begin() + 39 * wb, d.members[i].bytes.begin() + 40 * wb, 0);
            out.push_back(std::move(d));
        }
        // Each time word of the member set to an end word, with the rest of its state after it.
        for (int k = 0; k < states.count; ++k) {
            const std::size_t at = states.firstTime + static_cast<std::size_t>(k) * state;
            if (at + state > bytes.size()) break;
            for (double value : kEndWords) {
                // The exact 1.0e20 differs from the single-precision one only in 8-byte words.
                if (wb == 4 && value == 1.0e20) continue;
                Damaged d{member + " time word at " + std::to_string(at) + " set to " + std::to_string(value),
                          intact,
                          true,
                          {zqdmg::Narrowed(value, wb)},
                          states.firstState + k};
                zqdmg::PutWord(d.members[i].bytes, at, wb, value);
                out.push_back(std::move(d));
            }
        }
        if (meshStart && i > 0) {
            // A later mesh's member cut at every word of its control block and its geometry. (A
            // cut at its end leaves a member of geometry alone, and one after it a state running
            // on into the member after: both are families a writer may write.)
            for (std::size_t at = wb; at < first; at += wb) cut(at, true);
            Damaged zeros{member + " control words zeroed", intact, true, {}};
            std::fill(zeros.members[i].bytes.begin(),
                      zeros.members[i].bytes.begin() + std::min<std::size_t>(512, bytes.size()), 0);
            out.push_back(std::move(zeros));
        }
    }
    return out;
}

// Values the damage wrote 0xFF over read as NaN; every other value is the intact one.
bool IntactOrDamaged(const std::vector<float>& got, const std::vector<float>& intact) {
    if (got.size() != intact.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (!(got[i] == intact[i] || std::isnan(got[i]))) return false;
    return true;
}

bool Planted(float time, const std::vector<float>& planted) {
    return std::any_of(planted.begin(), planted.end(), [&](float p) { return zqdmg::SameTime(time, p); });
}

// A damaged state answers its time word as its file stores it: one of the recipe's planted words.
std::string Judge(const std::vector<StateAnswers>& intact, const std::vector<StateAnswers>& got, const Damaged& d) {
    if (got.size() > intact.size()) return std::to_string(got.size()) + " states, more than the intact family";
    if (d.plantedState >= 0 && got.size() > static_cast<std::size_t>(d.plantedState)) {
        const StateAnswers& s = got[static_cast<std::size_t>(d.plantedState)];
        if (!zqdmg::SameTime(s.time, d.planted.at(0)) || !zqdmg::RefusedAsDamaged(s))
            return "ist " + std::to_string(d.plantedState) + ": time " + std::to_string(s.time) +
                   ", not the end word its file stores, refused as damaged";
    }
    for (std::size_t k = 0; k < got.size(); ++k) {
        const std::string at = "ist " + std::to_string(k) + ": ";
        for (std::size_t j = 0; j < intact.size(); ++j) {
            if (j == k) continue;
            if (got[k].time == intact[j].time) return at + "the time of state " + std::to_string(j);
            if (!got[k].values[1].empty() && got[k].values == intact[j].values)
                return at + "the data of state " + std::to_string(j);
        }
        if (!d.witnessed) continue;
        if (!zqdmg::SameTime(got[k].time, intact[k].time)) {
            // Its time word destroyed: the state keeps its place, is refused as damaged and
            // answers the word as stored.
            if (!zqdmg::RefusedAsDamaged(got[k]))
                return at + "time " + std::to_string(got[k].time) + " for " + std::to_string(intact[k].time) +
                       ", not refused as damaged";
            if (!Planted(got[k].time, d.planted))
                return at + "time " + std::to_string(got[k].time) + " for " + std::to_string(intact[k].time) +
                       ", not the word its file stores";
            continue;
        }
        for (std::size_t p = 0; p < got[k].values.size(); ++p)
            if (!got[k].values[p].empty() && !IntactOrDamaged(got[k].values[p], intact[k].values[p]))
                return at + "other data";
    }
    return "";
}

}  // namespace

TEST(DamagedStateNumbers, DamageNeverRenumbersStates) {
    for (const Shape& shape : zqdmg::Shapes()) {
        SCOPED_TRACE(shape.what);
        zqtest::TempDir dir("state_numbers");
        const std::string base = dir.file("v7plot");
        const std::vector<zqtest::PlotMember> intactMembers = zqtest::BuildPlotFamily(shape.spec);
        const auto write = [&](const std::vector<zqtest::PlotMember>& members) {
            for (const zqtest::PlotMember& m : members) zqtest::WriteBytes(base + m.suffix, m.bytes);
        };
        write(intactMembers);
        std::vector<StateAnswers> intact;
        {
            V7plotReader reader(base.c_str(), "v7plot");
            intact = zqdmg::Answers(reader);
        }
        ASSERT_GE(intact.size(), 5u);
        for (const Damaged& d : Recipes(shape, intactMembers)) {
            write(d.members);
            if (const std::unique_ptr<V7plotReader> reader = zqtest::OpenedCopy(base)) {
                const std::string fault = Judge(intact, zqdmg::Answers(*reader), d);
                EXPECT_EQ(fault, "") << d.what;
            }
        }
        write(intactMembers);
    }
}
