// Element-output histories through the public reader.

#include <gtest/gtest.h>

#include "fixtures/binout_element_builder.h"
#include "tests/binout/binout_test_util.h"

using namespace zqtest;
using namespace binouttest;

namespace {

// Builds the expected history: one planted value for each state from `from` to `to`, both
// included. Point and layer count from 0 here while Read takes them from 1, so point 3, layer 2 of
// element 7 is asked for as Read(..., 7, 3, 2) and expected as Series(1, 4, 7, 2, 1, 0).
std::vector<double> Series(int from, int to, long long id, int point, int layer, int component) {
    std::vector<double> v;
    for (int s = from; s <= to; ++s) v.push_back(ElementPlanted(s, id, point, layer, component));
    return v;
}

// Asks for one history and returns what GetYArray left in y, which may be empty. The answer goes
// to `ok` and is not checked here, so a caller that expects a refusal has to pass `ok` and look at
// it; the directory check at the end runs for refusals too.
std::vector<double> Read(OpenFamily& f, const char* branch, const char* component, unsigned id, unsigned ipt = 1,
                         unsigned npl = 1, bool* ok = nullptr) {
    std::vector<double> y;
    EXPECT_TRUE(f.r().SetBranch(branch));
    BinoutStringArray names;
    f.r().GetComponent(names);  // sets the element kind, as a host does
    EXPECT_TRUE(f.r().SetComponent(component));
    // The id is written straight to the field, so one that the first state does not hold, such as
    // 99 below, reaches GetYArray as it is.
    f.imp().m_id = id;
    f.r().SetIpt(ipt);
    f.r().SetNpl(npl);
    const bool answer = f.r().GetYArray(y);
    if (ok) *ok = answer;
    EXPECT_EQ(f.pwd(), std::string(branch));
    return y;
}

}  // namespace

TEST(BinoutElementHistories, ShellLayersDifferPerElementAndStateLists) {
    BinoutBuilder b;
    const std::vector<BinoutComponent> comps = {{"sig_xx", true}, {"lower_eps_xx", false}};
    for (int s = 1; s <= 4; ++s) {
        std::vector<BinoutElement> els = {{5, 2, 3}, {7, 3, 2}, {9, 1, 1}};
        if (s >= 3) std::swap(els[0], els[2]);  // the element list changes order between states
        AddEloutState(b, "/elout/shell", s, els, comps, true, false);
    }
    OpenFamily f(b);
    EXPECT_EQ(Read(f, "/elout/shell", "sig_xx", 7, 3, 2), Series(1, 4, 7, 2, 1, 0));
    EXPECT_EQ(Read(f, "/elout/shell", "lower_eps_xx", 5), Series(1, 4, 5, 0, 0, 1));
    // After a read the index is the id's place in the last state: element 5 comes first in states
    // 1 and 2 but third once the list is swapped, hence 2.
    EXPECT_EQ(f.imp().m_idIndex, 2u);
    // A point or layer past the element's own counts: no value, never the neighbour's.
    EXPECT_TRUE(Read(f, "/elout/shell", "sig_xx", 9, 2, 1).empty());
    EXPECT_TRUE(Read(f, "/elout/shell", "sig_xx", 7, 1, 3).empty());
    // An element missing from the first state ends the history there with true.
    bool ok = false;
    EXPECT_TRUE(Read(f, "/elout/shell", "sig_xx", 99, 1, 1, &ok).empty());
    EXPECT_TRUE(ok);
}

TEST(BinoutElementHistories, ShellWithoutLayersBeamAndSolid) {
    BinoutBuilder b;
    for (int s = 1; s <= 3; ++s) {
        AddEloutState(b, "/elout/shell", s, {{1, 2}, {2, 3}}, {{"sig_xx", true}, {"eps_xx", false}, {"thick", false}},
                      false, false);
        AddEloutState(b, "/elout/beam", s, {{3, 4}, {4, 2}}, {{"axial", false}, {"sigma_11", true}}, false, false);
    }
    for (int s = 1; s <= 3; ++s) {
        std::vector<long long> ids = {11, 12};
        // State 2 leaves out element 11, so element 12 moves up to position 0. A reader that kept
        // the position of state 1 would return the value of element 12 here.
        if (s == 2) ids = {12};
        b.Ints("/elout/solid/" + BinoutStateName(6, s) + "/ids", ids);
        // These states are written without the element builder, so the metadata directory that a
        // branch has beside its states is added by hand, once.
        if (s == 1) b.Ints("/elout/solid/metadata/title", {0});
        b.Reals("/elout/solid/" + BinoutStateName(6, s) + "/time", {BinoutPlantedTime(s)});
        std::vector<double> v;
        for (long long id : ids) v.push_back(ElementPlanted(s, id, 0, 0, 0));
        b.Reals("/elout/solid/" + BinoutStateName(6, s) + "/sig_xx", v);
    }
    OpenFamily f(b);
    // Without layers the point alone selects the value: ipt 2 is point 1 in the planted numbering.
    EXPECT_EQ(Read(f, "/elout/shell", "sig_xx", 2, 2), Series(1, 3, 2, 1, 0, 0));
    EXPECT_EQ(Read(f, "/elout/shell", "eps_xx", 2), Series(1, 3, 2, 0, 0, 1));
    EXPECT_EQ(Read(f, "/elout/shell", "thick", 2), Series(1, 3, 1, 0, 0, 2));  // position 0
    EXPECT_EQ(Read(f, "/elout/beam", "sigma_11", 4, 2), Series(1, 3, 4, 1, 0, 1));
    EXPECT_EQ(Read(f, "/elout/beam", "axial", 4), Series(1, 3, 4, 0, 0, 0));
    EXPECT_TRUE(Read(f, "/elout/beam", "sigma_11", 4, 3).empty());
    // The gap in state 2 is filled with 0.0, so values and states stay aligned.
    EXPECT_EQ(Read(f, "/elout/solid", "sig_xx", 11),
              (std::vector<double>{ElementPlanted(1, 11, 0, 0, 0), 0.0, ElementPlanted(3, 11, 0, 0, 0)}));
}

TEST(BinoutElementHistories, ShellOptionsCarryThePosition) {
    BinoutBuilder b;
    for (int s = 1; s <= 3; ++s) {
        AddEloutState(b, "/elout/shell", s, {{1, 2, 2, 4}, {2, 2, 3, 4}}, {{"sig_xx", true}}, true, true);
        // Option 1 in state 1 (one value per point), then 3: the position of state 1 carries on.
        BinoutElement a{1, 2, 2, 1}, c{2, 2, 3, s == 1 ? 1 : 3};
        // Element 1 keeps option 1 in all states, so only the option of element 2 tells the layout
        // of state 1 from the later ones.
        AddEloutState(b, "/elout/thickshell", s, {a, c}, {{"sig_xx", true}, {"upper_eps_xx", false}}, true, true);
    }
    OpenFamily f(b);
    // Point 2 and layer 3 are the last of element 2's 2 points and 3 layers, so the read has to
    // pass over all of element 1 and over its own first point.
    EXPECT_EQ(Read(f, "/elout/shell", "sig_xx", 2, 2, 3), Series(1, 3, 2, 1, 2, 0));
    EXPECT_EQ(Read(f, "/elout/thickshell", "sig_xx", 2, 2), Series(1, 3, 2, 1, 0, 0));
    EXPECT_EQ(Read(f, "/elout/thickshell", "upper_eps_xx", 2), Series(1, 3, 2, 0, 0, 1));
}

// A count list shorter than the state's ids: the history is refused whole.
TEST(BinoutElementHistories, ShortCountListIsRefused) {
    BinoutBuilder b;
    AddEloutState(b, "/elout/beam", 1, {{1, 1}, {2, 1}}, {{"axial", false}}, false, false);
    b.Ints("/elout/beam/d000002/ids", {1, 2});
    // Two ids but one count: the count of element 2, at position 1, is not there. State 1 alone
    // could give a value, yet the call returns false with an empty y and not a one-value history.
    b.Ints("/elout/beam/d000002/nip", {1});
    b.Reals("/elout/beam/d000002/axial", {1, 2});
    OpenFamily f(b);
    bool ok = true;
    EXPECT_TRUE(Read(f, "/elout/beam", "axial", 2, 1, 1, &ok).empty());
    EXPECT_FALSE(ok);
}

TEST(BinoutElementHistories, HistBranches) {
    BinoutBuilder b;
    for (int s = 1; s <= 7; ++s) {
        std::vector<BinoutElement> shells = {{1, 2}, {3, 3}};
        // Points and history variables differ between the shells, so offsets have to be summed
        // element by element; a stride taken from the first shell would land on another value.
        shells[0].nhv = 2;
        shells[1].nhv = 4;
        // Element 6 is listed last and only up to state 5, so its disappearance leaves the
        // positions of the other shells as they were.
        if (s <= 5) shells.push_back({6, 1, 1, 4, 3});
        AddHistState(b, "/elout/shell_hist", s, shells, 12);
        std::vector<BinoutElement> beams = {{1, 0}, {2, 1}};
        AddHistState(b, "/elout/beam_hist", s, beams, 6);
    }
    OpenFamily f(b);
    EXPECT_EQ(Read(f, "/elout/shell_hist", "sig_yy", 3, 3), Series(1, 7, 3, 2, 0, 2));
    EXPECT_EQ(Read(f, "/elout/shell_hist", "history3", 3, 2), Series(1, 7, 3, 1, 0, 3));
    // The last of the 12 values per shell, hence component 11.
    EXPECT_EQ(Read(f, "/elout/shell_hist", "upper_eps_zx", 3), Series(1, 7, 3, 0, 0, 11));
    // The element vanishes after state 5: five values and true; the next call works.
    bool ok = false;
    EXPECT_EQ(Read(f, "/elout/shell_hist", "effsg", 6, 1, 1, &ok), Series(1, 5, 6, 0, 0, 7));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Read(f, "/elout/shell_hist", "history2", 6), Series(1, 5, 6, 0, 0, 2));
    // Beam resultants with 6 values per element; an element with no points has no stresses.
    EXPECT_EQ(Read(f, "/elout/beam_hist", "torsion", 2), Series(1, 7, 2, 0, 0, 5));
    EXPECT_TRUE(Read(f, "/elout/beam_hist", "sig_xx", 1).empty());
    EXPECT_EQ(Read(f, "/elout/beam_hist", "sig_xx", 2), Series(1, 7, 2, 0, 0, 1));
}

TEST(BinoutElementHistories, DetailedOutput) {
    BinoutBuilder b;
    // The last field is the number of nodal points, 4 for element 4 and 2 for element 8.
    std::vector<BinoutElement> els = {{4, 2, 3, 4, 0, 4}, {8, 3, 2, 4, 0, 2}};
    for (int s = 1; s <= 3; ++s) {
        AddEloutdetState(b, "/eloutdet/shell", 1, s, els, true, true);
        AddEloutdetState(b, "/eloutdet/thickshell", 2, s, els, true, true);
        AddEloutdetState(b, "/eloutdet/solid", 4, s, els, true, true);
    }
    for (const char* br : {"/eloutdet/shell", "/eloutdet/thickshell", "/eloutdet/solid"}) {
        // With both flags on, a state holds integration point values and nodal values, so the
        // offset of an element has to count both kinds.
        b.Ints(std::string(br) + "/metadata/intsts", {1});
        b.Ints(std::string(br) + "/metadata/nodsts", {1});
    }
    OpenFamily f(b);
    EXPECT_EQ(Read(f, "/eloutdet/shell", "sig_xx", 8, 3, 2), Series(1, 3, 8, 2, 1, 0));
    EXPECT_EQ(Read(f, "/eloutdet/thickshell", "sig_xx", 8, 2, 2), Series(1, 3, 8, 1, 1, 0));
    EXPECT_EQ(Read(f, "/eloutdet/solid", "sig_xx", 8, 3), Series(1, 3, 8, 2, 0, 0));
    // Nodal points: the selection of the nqt entry, on the element's own nodal values.
    std::vector<double> y;
    ASSERT_TRUE(f.r().SetBranch("/eloutdet/thickshell"));
    ASSERT_TRUE(f.r().SetComponent("sig_xx"));
    // From here the selection is written to the fields after SetBranch, because entering a branch
    // starts it from its own selection.
    f.imp().m_id = 8;
    f.imp().m_elemKind = 2;
    f.imp().m_dataSub = 2;
    // Counted from 0. A thick shell has eight nodal points whatever its count field says, so 5 is
    // valid for element 8 although that field is 2.
    f.imp().m_nqtIndex = 5;
    ASSERT_TRUE(f.r().GetYArray(y));
    // Nodal values are planted as layer 9 and component 50 plus the nodal index, so index 5 is
    // expected as 55.
    EXPECT_EQ(y, Series(1, 3, 8, 0, 9, 55));
    ASSERT_TRUE(f.r().SetBranch("/eloutdet/solid"));
    ASSERT_TRUE(f.r().SetComponent("sig_xx"));
    f.imp().m_id = 8;
    f.imp().m_dataSub = 2;
    f.imp().m_elemKind = 4;
    f.imp().m_nqtIndex = 1;
    ASSERT_TRUE(f.r().GetYArray(y));
    EXPECT_EQ(y, Series(1, 3, 8, 0, 9, 51));
    f.imp().m_nqtIndex = 2;  // element 8 has two nodal points
    // A nodal point past the element's count is answered with true and an empty y, which also
    // shows that the values of the previous read are cleared.
    ASSERT_TRUE(f.r().GetYArray(y));
    EXPECT_TRUE(y.empty());
    ASSERT_TRUE(f.r().SetBranch("/eloutdet/shell"));
    ASSERT_TRUE(f.r().SetComponent("sig_xx"));
    f.imp().m_dataSub = 2;
    f.imp().m_elemKind = 1;
    // Shell nodal values belong to an integration point, so the point counts here: point 1 of
    // element 4, then nodal point 3, the last of its four.
    f.imp().m_iptIndex = 1;
    f.imp().m_nqtIndex = 3;
    f.imp().m_id = 4;
    ASSERT_TRUE(f.r().GetYArray(y));
    EXPECT_EQ(y, Series(1, 3, 4, 1, 9, 53));
}
