// Every refusal that rests on the layout of a branch (an empty directory, states without
// "metadata" or an empty one, states not 1..their count, a first state without its axis) is asked
// of sound families of every kind the builders make: none of them is refused.

#include <gtest/gtest.h>

#include <functional>

#include "fixtures/binout_element_builder.h"
#include "fixtures/binout_typed_builder.h"
#include "tests/binout/binout_test_util.h"

using namespace zqtest;
using namespace binouttest;

namespace {

struct SoundFamily {
    const char* what;
    std::function<BinoutBuilder()> build;
    std::size_t maxSize = 0;  // > 0: members continue in "%NNN" files
};

BinoutBuilder Elements() {
    BinoutBuilder b;
    const std::vector<BinoutElement> els = {{4, 2, 3, 4, 2, 4}, {8, 3, 2, 1, 1, 2}};
    const std::vector<BinoutComponent> comps = {{"sig_xx", true}, {"lower_eps_xx", false}};
    for (int s = 1; s <= 3; ++s) {
        AddEloutState(b, "/elout/shell", s, els, comps, true, true);
        AddEloutState(b, "/elout/beam", s, els, comps, false, false);
        AddHistState(b, "/elout/shell_hist", s, els, 12);
        AddHistState(b, "/elout/solid_hist", s, els, 6);
        AddEloutdetState(b, "/eloutdet/shell", 1, s, els, true, true);
        AddEloutdetState(b, "/eloutdet/solid", 4, s, els, true, true);
    }
    return b;
}

// A branch whose states continue in the next member, beside branches of each state-name form.
BinoutBuilder SeveralMembers() {
    BinoutBuilder b;
    AddBinoutSampleBranches(b, 3);
    BinoutBranchSpec spec;
    spec.path = "/secforc";
    spec.states = 6;
    spec.continueAt = 4;
    AddBinoutBranch(b, spec);
    spec.path = "/matsum";
    spec.digits = 8;
    spec.continueAt = 0;
    AddBinoutBranch(b, spec);
    return b;
}

const SoundFamily kFamilies[] = {
    {"every sample layout",
     [] {
         BinoutBuilder b;
         AddBinoutSampleBranches(b, 3);
         return b;
     }},
    {"several members", SeveralMembers},
    {"several members with continuation files", SeveralMembers, 600},
    {"element branches", Elements},
    {"typed branches, frequency branches among them",
     [] {
         BinoutBuilder b;
         AddTypedBinoutBranches(b);
         return b;
     }},
};

// Visits every directory below the root (a few levels deep) and hands over its path.
void EveryDirectory(BinoutReader& r, const std::string& dir, int depth,
                    const std::function<void(const std::string&)>& visit) {
    if (!r.SetBranch(dir.c_str())) return;
    visit(dir);
    if (depth == 0) return;
    BinoutStringArray names;
    r.SetBranch(dir.c_str());
    r.GetBranch(names);
    std::vector<std::string> subs;
    for (unsigned long long i = 0; i < names.size() && i < 40; ++i)
        subs.push_back(dir == "/" ? "/" + std::string(names[i]) : dir + "/" + names[i]);
    for (const std::string& s : subs) EveryDirectory(r, s, depth - 1, visit);
}

}  // namespace

TEST(BinoutSoundFamilies, NoLayoutRefusalOnAnySoundFamily) {
    for (const SoundFamily& fam : kFamilies) {
        SCOPED_TRACE(fam.what);
        const BinoutBuilder b = fam.build();
        TempDir dir("binout_sound");
        std::vector<std::string> names;
        for (int m = 0; m < b.members(); ++m) names.push_back(m == 0 ? "binout" : "binout000" + std::to_string(m));
        const std::vector<std::string> members = b.Write(dir.path(), names, fam.maxSize);
        for (const std::string& m : members) EXPECT_TRUE(BinoutReader::IsValid(m.c_str())) << m;
        BinoutReader r(members.front().c_str());
        BinoutReaderImp& imp = BinoutTestAccess::Imp(r);
        std::size_t branches = 0, histories = 0;
        EveryDirectory(r, "/", 4, [&](const std::string& path) {
            EXPECT_FALSE(imp.BranchDamaged()) << path;
            // A branch: "metadata" beside its states. Its axis and ids are answered.
            if (!imp.m_archive.Query("metadata").IsDirectory()) return;
            ++branches;
            std::vector<double> x;
            EXPECT_TRUE(r.GetXArray(x)) << path;
            if (imp.HoldsState(imp.m_stateDigits, 1)) {
                EXPECT_FALSE(x.empty()) << path;
                BinoutStringArray components;
                std::vector<unsigned int> ids;
                // The lists whose answer rests on a selection (data sub) may be refused for that.
                if (imp.m_branch.find("abstat_c") == std::string::npos) {
                    EXPECT_TRUE(r.GetComponent(components)) << path;
                }
                if (r.GetId(ids) && !ids.empty()) {
                    EXPECT_TRUE(r.SetIdIndex(static_cast<unsigned int>(ids.size() - 1))) << path;
                    EXPECT_TRUE(r.SetId(ids.front())) << path;
                }
                // The plain branches of the builders: every component's history of the first id,
                // one value per state.
                if (path == "/nodout" || path == "/secforc" || path == "/matsum" || path == "/rcforc") {
                    for (unsigned long long c = 0; c < components.size(); ++c) {
                        std::vector<double> y;
                        ASSERT_TRUE(r.SetComponent(components[c])) << path;
                        EXPECT_TRUE(r.GetYArray(y)) << path << " " << components[c];
                        EXPECT_EQ(y.size(), x.size()) << path << " " << components[c];
                    }
                    ++histories;
                }
            }
        });
        EXPECT_GE(branches, 5u);
        if (std::string(fam.what).find("members") != std::string::npos) EXPECT_GE(histories, 3u);
    }
}
