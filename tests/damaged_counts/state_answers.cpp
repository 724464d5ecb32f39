#include "state_answers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fixtures/damage_recipes.h"
#include "fixtures/failure.h"
#include "fixtures/sound_shapes.h"

namespace zqdmg {

namespace {

// The user numbers with the 16-word header, whose first word is negative: with control word 39 set
// to 0 it is read as the first state's time word, which is then no number.
std::vector<int32_t> LongHeaderUserNumbers(const zqtest::MeshModel& m) {
    std::vector<int32_t> w = zqtest::UserNumberSection(m);
    w[0] = -w[0];
    w.insert(w.begin() + 10, {w[1], w[1], w[1], 0, 0, 0});
    return w;
}

zqtest::MeshModel SmallMesh() {
    zqtest::MeshModel mesh;
    mesh.numNodes = 60;
    mesh.userNumbers = zqtest::UserNumberSection(mesh);
    return mesh;
}

bool StartsMesh(const zqtest::PlotMember& m) {
    return m.suffix.empty() || (m.suffix.size() <= 3 && m.suffix[0] >= 'a' && m.suffix[0] <= 'z');
}

const V7P_DataType kProbes[] = {V7P_GLOBAL_KINETIC_ENERGY, V7P_NODE_COORDINATES, V7P_NODE_VELOCITIES};

}  // namespace

std::vector<Shape> Shapes() {
    std::vector<Shape> out;
    const zqtest::MeshModel mesh = SmallMesh();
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

Shape OneFile(int wordBytes) {
    zqtest::PlotFamilySpec spec;
    spec.format.wordBytes = wordBytes;
    spec.mesh = SmallMesh();
    spec.mesh.numStates = 4;
    return {"one file, " + std::to_string(wordBytes) + "-byte words", spec};
}

Shape AcrossMembers(int wordBytes, bool titles) {
    zqtest::PlotFamilySpec spec;
    spec.format.wordBytes = wordBytes;
    spec.mesh = SmallMesh();
    spec.mesh.numStates = 4;
    spec.trailer.present = titles;
    spec.trailer.hasHeaderTitle = titles;
    spec.trailer.headerTitle = "HEADER";
    spec.straddleState = titles ? 0 : 1;
    return {std::string(titles ? "state 0 from 01 into 02, titles in the base, " : "state 1 from the base into 01, ") +
                std::to_string(wordBytes) + "-byte words",
            spec};
}

std::vector<MemberStates> Layout(const Shape& shape, const std::vector<zqtest::PlotMember>& members) {
    std::vector<MemberStates> out;
    const std::size_t wb = static_cast<std::size_t>(shape.spec.format.wordBytes);
    std::size_t meshes = 0, carry = 0;
    int state = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        MemberStates m;
        m.startsMesh = StartsMesh(members[i]);
        if (m.startsMesh) ++meshes;
        const zqtest::MeshModel& mesh = meshes == 1 ? shape.spec.mesh : shape.spec.adaptiveMeshes.at(meshes - 2);
        m.stateBytes = static_cast<std::size_t>(zqtest::StateWordCount(mesh)) * wb;
        m.firstTime = m.startsMesh ? static_cast<std::size_t>(zqtest::GeometryWordCount(mesh)) * wb : carry;
        m.carriedIn = carry > 0;
        m.firstState = state;
        const std::size_t size = members[i].bytes.size();
        const bool holdsStates = !(i == 0 && shape.spec.trailer.present);
        if (holdsStates && size > m.firstTime)
            m.count = static_cast<int>((size - m.firstTime + m.stateBytes - 1) / m.stateBytes);
        const std::size_t end = m.firstTime + static_cast<std::size_t>(m.count) * m.stateBytes;
        carry = holdsStates && end > size ? end - size : 0;
        m.endsWhole = m.count > 0 && carry == 0;
        state += m.count;
        out.push_back(m);
    }
    return out;
}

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

bool RefusedAsDamaged(const StateAnswers& s) {
    return std::all_of(s.refusedWith.begin(), s.refusedWith.end(), [](int code) { return code == 6; });
}

void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t wordBytes, double value) {
    if (wordBytes == 4) {
        const float narrow = static_cast<float>(value);
        std::memcpy(&bytes[at], &narrow, 4);
    } else {
        std::memcpy(&bytes[at], &value, 8);
    }
}

float Narrowed(double value, std::size_t wordBytes) {
    float f = static_cast<float>(value);
    if (wordBytes == 8 && std::isfinite(value) && std::fabs(static_cast<double>(f)) > std::fabs(value))
        f = std::nextafter(f, 0.0f);
    return f;
}

bool SameTime(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace zqdmg
