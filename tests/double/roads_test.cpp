// The two double-precision roads agree: every value both answer, asked of an 8-byte family
// (the double-precision reader) and of the same model's 4-byte family (the widened chain
// answer), gives the same bytes, in every stored 8-byte layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>

#include "double_family.h"
#include "fixtures/element_family.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/extract/item_table.h"

namespace {

using zqdouble::Answer;
using zqdouble::Ask;

// Parameter sets the sweep asks every value with (no part selection: the chain would cut
// element answers to the part, the double-precision reader does not).
std::vector<V7P_Parameter> Sweep() {
    std::vector<V7P_Parameter> out;
    V7P_Parameter p;
    p.ist = 1;
    p.ipt = 0;
    p.ihv = 0;
    out.push_back(p);
    p.ist = 2;
    p.ipt = 1;
    out.push_back(p);
    return out;
}

// Values whose whole answer the raw blocks hand out as stored: in a layout other than plain
// IEEE they keep the stored words, so they are compared only there.
bool StoredWords(int type) { return (type >= 859 && type <= 872 && type % 2 == 0) || type == 894 || type == 896; }

// The node motion items of the interface-force family and its views.
bool InterfaceNodeMotion(int type) {
    for (int first :
         {INF_NODE_COORDINATES, FSIFOR_NODE_COORDINATES, BLSTFOR_NODE_COORDINATES, FSIFOR2_NODE_COORDINATES})
        if (type >= first && type < first + 6) return true;
    return false;
}

struct Span {
    int first, last;
};

template <std::size_t N>
bool In(int type, const Span (&spans)[N]) {
    for (const Span& s : spans)
        if (type >= s.first && type <= s.last) return true;
    return false;
}

// Where the two roads may refuse differently, each with its reason. Every other refusal is the
// same on both roads: both refuse, with the same code. The texts are not compared: at the default
// message level the chain's failures reach the host as their code alone.

// What the double-precision reader has no body for and the chain's derived-results layer
// computes: class flags, internal ids, part counts, von Mises, principal and Tresca values,
// centroids, strain measures and the time histories.
const Span kDerivedOnTheChain[] = {{180, 184}, {209, 209}, {235, 235}, {237, 237}, {241, 246}, {249, 254}, {259, 259},
                                   {261, 261}, {266, 269}, {271, 271}, {275, 280}, {283, 288}, {291, 291}, {293, 297},
                                   {299, 299}, {316, 316}, {318, 318}, {320, 320}, {324, 329}, {332, 337}, {354, 354},
                                   {356, 360}, {368, 368}, {381, 392}, {516, 581}, {798, 798}, {814, 814}, {823, 823}};

// The widening's error row; and 502, a stored list no count sizes, refused rather than widened
// into no room.
const Span kWideningRefuses[] = {{5, 5},     {31, 32},   {186, 190}, {218, 218}, {227, 227}, {229, 229},
                                 {314, 314}, {459, 459}, {502, 502}, {577, 581}, {596, 600}, {638, 685},
                                 {719, 719}, {725, 725}, {731, 731}, {737, 737}, {856, 856}};

enum class Difference { DerivedOnTheChain, WideningRefuses, None };

const char* const kWhy[] = {
    "the double-precision reader has no body for what the chain's derived-results layer computes",
    "the widening refuses the types of its error row",
};

std::string Outcome(const Answer& a) {
    return a.ok ? "answers" : "refuses (code " + std::to_string(a.code) + ", " + a.message + ")";
}

// The difference that covers the two answers, or None.
Difference DifferenceOf(int type, const Answer& wide, const Answer& narrow) {
    if (In(type, kDerivedOnTheChain) && !wide.ok && wide.code == 2 && wide.message == "Type error!")
        return Difference::DerivedOnTheChain;
    if (In(type, kWideningRefuses) && !narrow.ok && narrow.code == 2 && narrow.message == "DataType error")
        return Difference::WideningRefuses;
    return Difference::None;
}

// Values every family of the model must answer on both roads.
const std::set<int> kMustAnswer = {V7P_TITLE,
                                   V7P_NUM_STATES,
                                   V7P_TIMES,
                                   V7P_NUM_PARTS,
                                   V7P_PART_IDS,
                                   V7P_NODE_IDS,
                                   V7P_SHELL_IDS,
                                   V7P_PART_NAME_STRUCT,
                                   V7P_NUM_NODES,
                                   V7P_NODE_INITIAL_COORDINATES,
                                   V7P_NODE_COORDINATES,
                                   V7P_NODE_VELOCITIES,
                                   V7P_NODE_ACCELERATIONS,
                                   V7P_NODE_TEMPERATURE,
                                   V7P_NUM_SOLID,
                                   V7P_SOLID_CONNECTIVITY_MAT,
                                   V7P_SOLID_STRESS,
                                   V7P_NUM_TSHELL,
                                   V7P_TSHELL_CONNECTIVITY_MAT,
                                   V7P_TSHELL_STRESS,
                                   V7P_NUM_BEAM,
                                   V7P_BEAM_CONNECTIVITY_THIRD_MAT,
                                   V7P_BEAM_AXIAL_FORCE,
                                   V7P_NUM_SHELL,
                                   V7P_SHELL_CONNECTIVITY_MAT,
                                   V7P_SHELL_STRESS,
                                   V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN,
                                   V7P_ALL_DELETION,
                                   V7P_SHELL_DELETION,
                                   V7P_GLOBAL_KINETIC_ENERGY,
                                   V7P_GLOBAL_VELOCITY,
                                   V7P_CONTROL,
                                   V7P_NUM_GLOBAL_STATE_DATA,
                                   V7P_GLOBAL_STATE_DATA,
                                   V7P_NUM_SHELL_STATE_DATA,
                                   V7P_SHELL_STATE_DATA};

struct Sweeper {
    Sweeper() = default;
    zqtest::TempDir dir{"double-roads"};
    // The listed differences the sweeps met.
    std::set<Difference> differences;

    // Compares every value of 0..901 over the sweep; answers how many answers were compared.
    int Compare(const zqtest::PlotFamilySpec& spec, const zqdouble::WideLayout& layout, bool baseModel = true) {
        const std::string wideBase = zqdouble::WriteFamily(dir, std::string(layout.name) + ".v7p", spec, 8, &layout);
        // The 4-byte twin stores integers the same way.
        zqtest::PlotFamilySpec narrowSpec = spec;
        narrowSpec.format.intsAsFloats = layout.intsAsFloats;
        const std::string narrowBase =
            zqdouble::WriteFamily(dir, std::string(layout.name) + "-narrow.v7p", narrowSpec, 4);
        V7plotReader narrow(narrowBase.c_str(), "v7plot");
        V7plotReader wide(wideBase.c_str(), "v7plot");
        const bool plainIeee = !layout.cray && !layout.intsAsFloats && !layout.halvesExchanged;
        int compared = 0;
        std::set<int> answered;
        for (const V7P_Parameter& p : Sweep()) {
            for (int type = 0; type <= 901; ++type) {
                if (StoredWords(type) && !plainIeee) continue;
                // The reader core decodes trailer texts of exchanged halves as stored.
                if (layout.halvesExchanged && (type == V7P_TITLE || type == V7P_CONTROL ||
                                               type == V7P_PART_NAME_STRUCT || type == V7T_PART_NAME_STRUCT))
                    continue;
                // The part tree's words as stored: a model without one has a real word there.
                if (type == V7P_PART_TREE_VARS_LIST || type == V7P_PART_TREE_DATA) continue;
                const Answer doubleReader = Ask(wide, type, p, true);
                Answer widened = Ask(narrow, type, p, true);
                if (!doubleReader.ok || !widened.ok) {
                    if (doubleReader.ok != widened.ok || doubleReader.code != widened.code) {
                        const Difference d = DifferenceOf(type, doubleReader, widened);
                        EXPECT_TRUE(d != Difference::None)
                            << layout.name << " type " << type << " ist " << p.ist << ": the 8-byte family "
                            << Outcome(doubleReader) << ", the 4-byte family " << Outcome(widened);
                        differences.insert(d);
                    }
                    continue;
                }
                // Where the family stores nothing the reader writes nothing; the widening writes the
                // zeros of its zero-filled temporary.
                // The interface-force node motion writes the stored (active) nodes only; the widening
                // zero-fills the records of the others.
                if (InterfaceNodeMotion(type) && doubleReader.bytes.size() < widened.bytes.size() &&
                    std::count(widened.bytes.begin() + static_cast<long>(doubleReader.bytes.size()),
                               widened.bytes.end(),
                               0) == static_cast<long>(widened.bytes.size() - doubleReader.bytes.size()))
                    widened.bytes.resize(doubleReader.bytes.size());
                if (doubleReader.bytes.empty())
                    EXPECT_EQ(std::count(widened.bytes.begin(), widened.bytes.end(), 0),
                              static_cast<long>(widened.bytes.size()))
                        << layout.name << " type " << type << " ist " << p.ist;
                else
                    EXPECT_EQ(doubleReader.bytes, widened.bytes) << layout.name << " type " << type << " ist " << p.ist;
                answered.insert(type);
                ++compared;
            }
        }
        for (int t : baseModel ? kMustAnswer : std::set<int>())
            if ((plainIeee || !StoredWords(t)) &&
                !(layout.halvesExchanged && (t == V7P_TITLE || t == V7P_PART_NAME_STRUCT || t == V7P_CONTROL))) {
                EXPECT_TRUE(answered.count(t)) << layout.name << " did not answer " << t;
            }
        return compared;
    }
};

// Shells of a rigid material and of a rigid-body part, history words, two points, every
// per-shell word; ten-node solids, an 8-node shell, 20- and 27-node records; particles with every
// flag; element deletion.
zqtest::PlotFamilySpec ElementVariant() {
    zqfix::ElementFamilySpec s;
    s.numStates = 3;
    s.numShells = 5;
    s.shellWords = 64;
    s.shellPoints = 2;
    s.shellHistory = 1;
    s.shellFlags[0] = s.shellFlags[1] = s.shellFlags[2] = s.shellFlags[3] = 1;
    s.word56 = 1100;
    s.materialTypes = {1, 20, 1, 1};
    s.shellMats = {1, 2, 1, 7, 4};
    s.rigidBodyParts = {4};
    s.numSolids = 3;
    s.solidHistory = 19;
    s.solidWords = 52;
    s.tenNode = true;
    s.numShells8 = 1;
    s.extraWords = {2, 0, 1, 0};
    s.numBeams = 2;
    s.beamWords = 6;
    s.numSph = 2;
    s.sphFlags = {10, 1, 1, 6, 1, 1, 1, 1, 12, 1};
    s.deletion = 2;
    return zqfix::ToPlotFamily(s);
}

// Two bodies of rigid nodes completed from motion records whose products are exact: a shift, a
// spin about z and a quarter turn; 16-word user numbering with an extra material.
zqtest::PlotFamilySpec RigidBodyVariant() {
    zqtest::PlotFamilySpec spec;
    zqtest::MeshModel& m = spec.mesh;
    m.numNodes = 8;
    m.numStates = 3;
    m.numSolids = m.numTshells = m.numBeams = 0;
    m.numShells = 2;
    m.velocityFlag = m.accelerationFlag = 1;
    m.rigidBodies = {zqtest::RigidBodyModel{2, {2, 4}}, zqtest::RigidBodyModel{1, {7}}};
    m.activeNodes = {1, 3, 5, 6, 8};
    m.materialTypes = {1, 20};
    const std::int64_t total = zqtest::StateWordCount(m);
    const int w = zqtest::RigidBodyMotionWords(m);
    m.stateWord = [total, w](int state, std::int64_t word) {
        if (word >= total - 2 * w) {
            const std::int64_t k = (word - (total - 2 * w)) % w;
            float v[24] = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
            if (state == 1) v[0] = 2, v[1] = 3, v[2] = 4, v[17] = 1;
            if (state == 2) v[3] = 0, v[4] = 1, v[6] = -1, v[7] = 0;
            return v[k];
        }
        return zqtest::StateValue(0, state, word);
    };
    return spec;
}

// The particle model with integer words where the CPM records keep them (the first word of
// each group record, the first three of each particle record), as a family would store them.
zqtest::PlotFamilySpec ParticleVariant() {
    zqtest::PlotFamilySpec spec = zqdouble::ParticleModel();
    // Type code 1 marks the integer column of a group record for the widening road.
    spec.mesh.desCpm.cpmAirbagIds[0] = 1;
    zqtest::TempDir dir{"double-particle-offsets"};
    const std::string base = zqdouble::WriteFamily(dir, "o.v7p", spec, 4);
    std::int64_t geometry = 0;
    {
        V7plotReaderImpRaw raw(base, zqextract::PlotItems());
        geometry = raw.stateRecords[1].particleOffset;
    }
    const std::int64_t groups = 2, groupWords = 5, particles = 3, particleWords = 4;
    const std::int64_t first = geometry + groups * groupWords;
    spec.mesh.stateIntWord = [=](int, std::int64_t w) {
        if (w >= geometry && w < first) return (w - geometry) % groupWords == 0;
        return w >= first && w < first + particles * particleWords && (w - first) % particleWords < 3;
    };
    return spec;
}

TEST(DoubleRoads, ModelVariantsAgreeInPlainAndSwappedWords) {
    for (const zqtest::PlotFamilySpec& spec : {ElementVariant(), RigidBodyVariant(), ParticleVariant()}) {
        Sweeper s;
        for (int layout : {0, 1, 3}) EXPECT_GT(s.Compare(spec, zqdouble::WideLayouts()[layout], false), 50);
    }
}

TEST(DoubleRoads, EveryValueBothRoadsAnswerIsEqualInEveryLayout) {
    const zqtest::PlotFamilySpec spec = zqdouble::BaseModel();
    Sweeper s;
    for (const auto& layout : zqdouble::WideLayouts()) EXPECT_GT(s.Compare(spec, layout), 100) << layout.name;
    // A listed difference that no request shows any more is stale.
    for (int d = 0; d < static_cast<int>(Difference::None); ++d)
        EXPECT_TRUE(s.differences.count(static_cast<Difference>(d))) << "not met: " << kWhy[d];
}

}  // namespace
