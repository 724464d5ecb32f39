// Which shells have no state record is worked out once per mesh, and only where the family has a
// rigid material or a rigid body. The proof: once that is known, the shell connectivity is cut
// from the base member, and the states of the other members still answer.

#include <unistd.h>

#include <optional>

#include "element_test_support.h"
#include "v7plotreader_cxx/extract/element_support.h"

using namespace zqtest;
using zqfix::kShell;
using zqfix::Planted;

namespace {

struct RigidCase {
    const char* name;
    std::vector<std::int32_t> materialTypes;
    std::vector<std::int32_t> rigidBodyParts;
    bool askBeforeCut;  // a request made while the connectivity is still there
    std::vector<bool> rigid;
};

// Four shells of materials 1, 2, 3, 2; three states, one a member.
std::string WriteModel(const TempDir& dir, const RigidCase& c, int wordBytes) {
    zqfix::ElementFamilySpec s;
    s.format.wordBytes = wordBytes;
    s.numStates = 3;
    s.numShells = 4;
    s.shellWords = 7;
    s.shellMats = {1, 2, 3, 2};
    s.materialTypes = c.materialTypes;
    s.rigidBodyParts = c.rigidBodyParts;
    zqtest::PlotFamilySpec plot = zqfix::ToPlotFamily(s);
    plot.statesPerMember = 1;
    const std::string base = dir.file("cut.v7p");
    zqtest::WritePlotFamily(plot, base);
    return base;
}

template <class T>
void ExpectStress(V7plotReaderImpRaw& r, int ist, const RigidCase& c, const char* when) {
    std::vector<T> got(24 + 4, T(-1));
    V7P_Parameter p;
    p.ist = ist;
    p.ipt = 0;
    r.GetData(V7P_SHELL_STRESS, reinterpret_cast<char*>(got.data()), p, false);
    for (int e = 0; e < 4; ++e)
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(got[static_cast<std::size_t>(6 * e + k)], c.rigid[e] ? T(0) : T(Planted(ist, kShell, e, k)))
                << c.name << ", " << when << ", state " << ist << " shell " << e << " word " << k;
}

template <class Reader, class T>
void CutAndAsk(const RigidCase& c, int wordBytes) {
    TempDir dir{"rigid-skips"};
    const std::string base = WriteModel(dir, c, wordBytes);
    Reader reader(base, zqextract::PlotItems());
    std::optional<DoubleModeScope> mode;
    if (sizeof(T) == 8) mode.emplace(&reader);
    if (c.askBeforeCut) ExpectStress<T>(reader, 1, c, "before the cut");
    const std::int64_t cut = zqextract::ConnectivityStart(reader.stateRecords[0], zqextract::MeshBlock::Shells) + 4;
    ASSERT_EQ(truncate(base.c_str(), static_cast<off_t>(cut * (wordBytes / 4))), 0);
    for (int ist : {1, 2}) ExpectStress<T>(reader, ist, c, "after the cut");
}

const RigidCase kCases[] = {
    {"material types without a rigid one", {1, 1, 1}, {}, false, {false, false, false, false}},
    {"rigid material type", {1, 20, 1}, {}, true, {false, true, false, true}},
    {"rigid-body part", {}, {3}, true, {false, false, true, false}},
    {"both", {1, 20, 1}, {3}, true, {false, true, true, true}},
};

}  // namespace

TEST(RigidShellSkips, KeptPerMeshAndReadOnlyWhenARigidRuleExists) {
    for (const RigidCase& c : kCases) {
        CutAndAsk<V7plotReaderImpRaw, float>(c, 4);
        CutAndAsk<V7plotReaderImpRawDouble, double>(c, 8);
    }
}

TEST(RigidShellSkips, EachMeshOfAnAdaptiveFamilyHasItsOwn) {
    zqfix::ElementFamilySpec first;
    first.numStates = 2;
    first.numShells = 4;
    first.shellWords = 7;
    first.materialTypes = {1, 20, 1};
    first.shellMats = {1, 2, 3, 2};
    zqfix::ElementFamilySpec second = first;
    second.numStates = 2;
    second.shellMats = {2, 1, 1, 1};  // as many shells, other ones rigid
    first.adaptiveMeshes = {second};
    Family f(first);
    const bool rigidFirst[4] = {false, true, false, true};
    const bool rigidSecond[4] = {true, false, false, false};
    for (int ist : {0, 2, 1, 3, 2, 0}) {
        const bool* rigid = ist < 2 ? rigidFirst : rigidSecond;
        const auto got = f.Get<float>(V7P_SHELL_STRESS, At(ist, 0), 24);
        for (int e = 0; e < 4; ++e)
            EXPECT_EQ(got[static_cast<std::size_t>(6 * e)], rigid[e] ? 0.f : Planted(ist, kShell, e, 0))
                << "state " << ist << " shell " << e;
    }
}
