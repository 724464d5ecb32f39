// Damage that takes states away never renumbers the states after it: on the family shapes our
// builders make (adaptive meshes in 4- and 8-byte words, three meshes with titles in the base and
// a later mesh continued in members of its own, a family of members, a state across two members),
// a member cut inside its first states, a later mesh's first member cut at every word of its
// control block and geometry, a 4 KiB page or a whole member of 0xFF, control word 39 set to 0, a
// later mesh's control words zeroed, and each time word set to an end word (infinity, 1e38, 1e20)
// with the rest of its state after it. A state whose time word the damage destroyed is refused at
// its own index and the states after it keep their numbers; where the family cannot tell how many
// states the damage took, it ends at the last state it can place.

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
#include "fixtures/sound_shapes.h"
#include "fixtures/temp_dir.h"

namespace {

struct Shape {
    std::string what;
    zqtest::PlotFamilySpec spec;
};

// The user numbers with the 16-word header, whose first word is negative: with control word 39 set
// to 0 it is read as the first state's time word, which is then no number.
std::vector<int32_t> LongHeaderUserNumbers(const zqtest::MeshModel& m) {
    std::vector<int32_t> w = zqtest::UserNumberSection(m);
    w[0] = -w[0];
    w.insert(w.begin() + 10, {w[1], w[1], w[1], 0, 0, 0});
    return w;
}

// Every state of a shape has a time and values of its own (the adaptive mesh's times follow on).
std::vector<Shape> Shapes() {
    std::vector<Shape> out;
    zqtest::MeshModel mesh;
    mesh.numNodes = 60;
    mesh.userNumbers = zqtest::UserNumberSection(mesh);
    for (int wordBytes : {4, 8}) {
        zqtest::PlotFamilySpec adaptive;
        adaptive.format.wordBytes = wordBytes;
        adaptive.mesh = mesh;
        adaptive.mesh.numStates = 4;
        adaptive.mesh.userNumbers = LongHeaderUserNumbers(adaptive.mesh);
        zqtest::MeshModel next = mesh;
        next.numNodes = 64;
        next.userNumbers = LongHeaderUserNumbers(next);
        next.numStates = 4;
        next.times = {10, 11, 12, 13};
        adaptive.adaptiveMeshes.push_back(next);
        out.push_back({"adaptive meshes, " + std::to_string(wordBytes) + "-byte words", adaptive});
    }
    zqtest::PlotFamilySpec members;
    members.mesh = mesh;
    members.mesh.numStates = 8;
    members.statesPerMember = 2;
    out.push_back({"two states a member", members});
    zqtest::PlotFamilySpec across;
    across.mesh = mesh;
    across.mesh.numStates = 5;
    across.straddleState = 1;
    across.mesh.userNumbers = LongHeaderUserNumbers(across.mesh);
    out.push_back({"a state across two members", across});
    for (int wordBytes : {4, 8})
        out.push_back({"three meshes, titles in the base, " + std::to_string(wordBytes) + "-byte words",
                       zqfix::AdaptiveAccelerationFamily(wordBytes)});
    zqtest::PlotFamilySpec continued = zqfix::AdaptiveAccelerationFamily(4);
    continued.adaptiveStatesPerMember = 2;
    out.push_back({"three meshes, the second continued in a member of its own", continued});
    continued.adaptiveStatesPerMember = 1;
    out.push_back({"three meshes, the second a state a member", continued});
    return out;
}

struct Damaged {
    std::string what;
    std::vector<zqtest::PlotMember> members;
    // The damage shows in the files (a member that ends inside a word, time words that are no
    // number): states are placed exactly. Otherwise only renumbering is judged.
    bool witnessed;
};

bool StartsMesh(const zqtest::PlotMember& m) {
    return m.suffix.empty() || (m.suffix.size() <= 3 && m.suffix[0] >= 'a' && m.suffix[0] <= 'z');
}

// A time word set to a value a writer writes only to end a member's states.
void PutEndWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t wb, float value) {
    if (wb == 4) {
        std::memcpy(&bytes[at], &value, 4);
    } else {
        const double wide = value;
        std::memcpy(&bytes[at], &wide, 8);
    }
}

const float kEndWords[] = {std::numeric_limits<float>::infinity(), 1.0e38f, 1.0e20f};

std::vector<Damaged> Recipes(const Shape& shape, const std::vector<zqtest::PlotMember>& intact) {
    std::vector<Damaged> out;
    const std::size_t wb = static_cast<std::size_t>(shape.spec.format.wordBytes);
    std::size_t meshes = 0;
    for (std::size_t i = 0; i < intact.size(); ++i) {
        const std::vector<std::uint8_t>& bytes = intact[i].bytes;
        const std::string member = "member '" + intact[i].suffix + "'";
        const bool meshStart = StartsMesh(intact[i]);
        const zqtest::MeshModel& mesh = meshStart && meshes > 0 ? shape.spec.adaptiveMeshes.at(meshes - 1)
                                        : meshes > 1            ? shape.spec.adaptiveMeshes.at(meshes - 2)
                                                                : shape.spec.mesh;
        if (meshStart) ++meshes;
        const std::size_t first = meshStart ? static_cast<std::size_t>(zqtest::GeometryWordCount(mesh)) * wb : 0;
        const std::size_t state = static_cast<std::size_t>(zqtest::StateWordCount(mesh)) * wb;
        // The member's states: after the geometry, after the rest of a state begun in the member
        // before, or none where the base holds titles after its geometry.
        std::size_t firstTime = first;
        if (i == 1 && shape.spec.straddleState >= 0) firstTime = state - state / 2 / wb * wb;
        const bool holdsStates = !(i == 0 && shape.spec.trailer.present);
        const auto cut = [&](std::size_t at, bool witnessed) {
            if (at >= bytes.size()) return;
            Damaged d{member + " cut at " + std::to_string(at), intact, witnessed};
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
            Damaged d{member + " 0xFF at " + std::to_string(page), intact, true};
            std::fill(d.members[i].bytes.begin() + static_cast<std::ptrdiff_t>(page),
                      d.members[i].bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), page + 4096)),
                      0xff);
            out.push_back(std::move(d));
        }
        Damaged whole{member + " all 0xFF", intact, true};
        std::fill(whole.members[i].bytes.begin(), whole.members[i].bytes.end(), 0xff);
        out.push_back(std::move(whole));
        if (meshStart) {
            Damaged d{member + " control word 39 set to 0", intact, false};
            std::fill(d.members[i].bytes.begin() + 39 * wb, d.members[i].bytes.begin() + 40 * wb, 0);
            out.push_back(std::move(d));
        }
        // Each time word of the member set to an end word, with the rest of its state after it.
        for (std::size_t at = firstTime; holdsStates && at + state <= bytes.size(); at += state)
            for (float value : kEndWords) {
                // An 8-byte word of the infinity's exponent reads as an integer word, not as a time.
                if (wb == 8 && std::isinf(value)) continue;
                Damaged d{member + " time word at " + std::to_string(at) + " set to " + std::to_string(value), intact,
                          true};
                PutEndWord(d.members[i].bytes, at, wb, value);
                out.push_back(std::move(d));
            }
        if (meshStart && i > 0) {
            // A later mesh's member cut at every word of its control block and its geometry. (A
            // cut at its end leaves a member of geometry alone, and one after it a state running
            // on into the member after: both are families a writer may write.)
            for (std::size_t at = wb; at < first; at += wb) cut(at, true);
            Damaged zeros{member + " control words zeroed", intact, true};
            std::fill(zeros.members[i].bytes.begin(), zeros.members[i].bytes.begin() + std::min<std::size_t>(512, bytes.size()),
                      0);
            out.push_back(std::move(zeros));
        }
    }
    return out;
}

// A state's time and what it answers: the first global, the node coordinates and velocities
// (empty where refused, with the refusal's code).
struct StateAnswers {
    float time = 0;
    std::vector<std::vector<float>> values;
    std::vector<int> refusedWith;
};

const V7P_DataType kProbes[] = {V7P_GLOBAL_KINETIC_ENERGY, V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES};

std::vector<StateAnswers> Answers(V7plotReader& r) {
    const int n = zqtest::StatesOf(r);
    std::vector<float> times(static_cast<std::size_t>(std::max(n, 1)));
    r.GetData(V7P_TIMES, reinterpret_cast<char*>(times.data()), V7P_Parameter(), false);
    std::vector<StateAnswers> out(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        out[k].time = times[k];
        for (V7P_DataType t : kProbes) {
            std::vector<float> v(64 * 3, 0.0f);
            V7P_Parameter p;
            p.ist = k;
            bool ok = false;
            const auto refused =
                zqtest::FailureOf([&] { ok = r.GetData(t, reinterpret_cast<char*>(v.data()), p, false); });
            if (refused || !ok) v.clear();
            out[k].values.push_back(v);
            out[k].refusedWith.push_back(refused ? refused->code : 0);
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

std::string Judge(const std::vector<StateAnswers>& intact, const std::vector<StateAnswers>& got, bool witnessed) {
    if (got.size() > intact.size()) return std::to_string(got.size()) + " states, more than the intact family";
    for (std::size_t k = 0; k < got.size(); ++k) {
        const std::string at = "ist " + std::to_string(k) + ": ";
        for (std::size_t j = 0; j < intact.size(); ++j) {
            if (j == k) continue;
            if (got[k].time == intact[j].time) return at + "the time of state " + std::to_string(j);
            if (!got[k].values[1].empty() && got[k].values == intact[j].values)
                return at + "the data of state " + std::to_string(j);
        }
        if (!witnessed) continue;
        if (got[k].time != intact[k].time) {
            // Its time word destroyed: the state keeps its place and is refused as damaged.
            for (std::size_t p = 0; p < got[k].values.size(); ++p)
                if (got[k].refusedWith[p] != 6)
                    return at + "time " + std::to_string(got[k].time) + " for " + std::to_string(intact[k].time) +
                           ", not refused as damaged";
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
    for (const Shape& shape : Shapes()) {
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
            intact = Answers(reader);
        }
        ASSERT_GE(intact.size(), 5u);
        for (const Damaged& d : Recipes(shape, intactMembers)) {
            write(d.members);
            if (const std::unique_ptr<V7plotReader> reader = zqtest::OpenedCopy(base)) {
                const std::string fault = Judge(intact, Answers(*reader), d.witnessed);
                EXPECT_EQ(fault, "") << d.what;
            }
        }
        write(intactMembers);
    }
}
