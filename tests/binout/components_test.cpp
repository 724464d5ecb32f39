// Component lists per branch and the packed-column lookup.

#include <gtest/gtest.h>

#include "binout/component_names.h"
#include "tests/binout/binout_test_util.h"

using namespace zqtest;
using namespace binouttest;

namespace {

using Names = std::vector<std::string>;

// Joins the parts in the order given and keeps duplicates. Order counts, because the tests compare
// whole lists with EXPECT_EQ.
Names Concat(std::initializer_list<Names> parts) {
    Names out;
    for (const Names& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Expected lists built here come from the zqbinout tables themselves, so a comparison with them
// checks which table was used and how many of its first names were taken, not how the names are
// spelled.
Names FirstOf(const zqbinout::NameTable& t, std::size_t k) {
    Names out;
    zqbinout::AppendNames(t, k, out);
    return out;
}

// Each name becomes a real dataset holding the single value 1, since the listings depend on names
// and not on values. A name may contain a slash: "bag_data/p" puts the dataset one directory below
// the state.
void State(BinoutBuilder& b, const std::string& dir, std::initializer_list<const char*> names) {
    for (const char* n : names) b.Reals(dir + "/" + n, {1});
}

// Each state mixes names the listing must give with names it must leave out, often written out of
// alphabetical order so that sorting shows. Of the seven entries of "/nodout", for example, only
// "a_disp" and "x_force" are expected, in that order although "x_force" is written first.
BinoutBuilder ComponentFixture() {
    BinoutBuilder b;
    State(b, "/nodout/d000001", {"time", "cycle", "ids", "x_force", "bag_data/p", "brngid", "a_disp"});
    b.Ints("/nodout/metadata/ids", {1});
    // State numbers have eight digits here and six in "/nodout", so finding the state must not
    // depend on one width.
    State(b, "/demflow/d00000001", {"time", "resultant"});
    b.Ints("/demflow/metadata/x", {1});
    State(b, "/elout/shell/d000001", {"time", "ids", "nip", "iop", "npl", "sig_xx", "eps_xx"});
    State(b, "/eloutdet/shell/d000001", {"time", "nqt", "locats", "iop", "npl", "sig_xx"});
    // "iop" stands in both "/eloutdet" branches because the expected lists differ: it is left out
    // for shell and listed for solid.
    State(b, "/eloutdet/solid/d000001", {"time", "nqt", "iop", "sig_xx"});
    State(b, "/glstat/d000001", {"time", "cycle", "ts_eltype", "kinetic_energy", "nzc"});
    State(b, "/swforc/d000001", {"time", "emom", "axial"});
    State(b, "/demtrh/d000001", {"time", "fiop", "mass"});
    State(b, "/traleh/d000001", {"time", "iop", "hv01"});
    State(b, "/pllyout/d000001", {"time", "beam1", "beam2", "cycle", "slip"});
    State(b, "/dbfsi/d000001", {"time", "flux", "id", "pleak", "mout"});
    // The expected list is "volume", "a_p", "b_p": the state's own names come first and those of
    // "bag_data" follow, each group sorted by itself. One sort over both would put "a_p" ahead of
    // "volume".
    State(b, "/abstat_pbm/d000001", {"time", "ids", "volume", "bag_data/b_p", "bag_data/a_p"});
    State(b, "/tprint/d000001", {"sumc", "avtmpc", "temperature", "sume"});
    // Three groups in one state, each with one name that must not be listed ("x", "y", "z"). The
    // id name picks the group: "ids" the state itself, "pid" "bag_data", "chamber_uid"
    // "chamber_data". "volume" occurs in two of them, so a mix-up of groups would show.
    State(b, "/pg_stat/d000001",
          {"volume", "reaction", "x", "bag_data/pres+", "bag_data/y", "chamber_data/transE", "chamber_data/volume",
           "chamber_data/z"});
    State(b, "/abstat_cpm/d000001", {"time", "volume", "bag_data/nt_species", "bag_data/mass", "chamber_data/cvol"});
    State(b, "/abstat_cpg/d00000001/bag00000001", {"part_mass", "volume", "part_area"});
    State(b, "/abstat_cpg6/d000001/bag000001", {"part_mass", "volume"});
    // Every branch holds "metadata", and every state its time.
    for (const char* branch :
         {"/elout/shell", "/eloutdet/shell", "/eloutdet/solid", "/glstat", "/swforc", "/demtrh", "/traleh", "/pllyout",
          "/dbfsi", "/abstat_pbm", "/tprint", "/pg_stat", "/abstat_cpm", "/abstat_cpg", "/abstat_cpg6"})
        b.Ints(std::string(branch) + "/metadata/title", {0});
    // These four states were written above without "time"; the other states already have it in
    // their own name lists and must not get it twice.
    for (const char* state : {"/tprint/d000001", "/pg_stat/d000001", "/abstat_cpg/d00000001", "/abstat_cpg6/d000001"})
        State(b, state, {"time"});
    return b;
}

}  // namespace

TEST(BinoutComponents, ListingsPerBranch) {
    OpenFamily f(ComponentFixture());
    // `answer` is the expected return value, and `appended` tells whether entries already in the
    // caller's list stay in front. "/glstat" must give "old", "kinetic_energy", "nzc", while
    // "/nodout" drops "old". The rows with dataSub 3 expect false and no names with `appended`
    // set, which means the list is left as it was.
    struct Case {
        const char* branch;
        int dataSub;
        const char* idName;
        bool answer;
        Names names;
        bool appended;
    } cases[] = {
        {"/nodout", 0, "ids", true, {"a_disp", "x_force"}, false},
        {"/demflow", 0, "ids", true, {"resultant"}, false},
        {"/elout/shell", 0, "ids", true, {"eps_xx", "sig_xx"}, false},
        {"/eloutdet/shell", 0, "ids", true, {"sig_xx"}, true},
        {"/eloutdet/solid", 0, "ids", true, {"iop", "sig_xx"}, true},
        {"/glstat", 0, "ids", true, {"kinetic_energy", "nzc"}, true},
        {"/swforc", 0, "ids", true, {"axial"}, true},
        {"/demtrh", 0, "ids", true, {"mass"}, false},
        {"/traleh", 0, "ids", true, {"hv01"}, false},
        {"/pllyout", 0, "ids", true, {"slip"}, false},
        {"/dbfsi", 0, "ids", true, {"mout"}, false},
        {"/abstat_pbm", 0, "ids", true, {"volume", "a_p", "b_p"}, false},
        {"/tprint", 0, "idssci", true, {"avtmpc", "sumc"}, true},
        {"/tprint", 0, "nothing", true, {}, true},
        {"/pg_stat", 0, "ids", true, {"reaction", "volume"}, true},
        {"/pg_stat", 0, "pid", true, {"pres+"}, true},
        {"/pg_stat", 0, "chamber_uid", true, {"transE", "volume"}, true},
        {"/abstat_cpm", 5, "ids", true, {"volume"}, false},
        {"/abstat_cpm", 6, "ids", true, {"mass"}, false},
        {"/abstat_cpm", 7, "ids", true, {"nt_species"}, false},
        {"/abstat_cpm", 8, "ids", true, {"cvol"}, false},
        {"/abstat_cpm", 3, "ids", false, {}, true},
        {"/abstat_cpg", 9, "ids", true, {"volume"}, false},
        {"/abstat_cpg", 10, "ids", true, {"part_area", "part_mass"}, false},
        {"/abstat_cpg", 3, "ids", false, {}, true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(f.r().SetBranch(c.branch)) << c.branch;
        // Both fields are set after SetBranch, so nothing that call does to them can override the
        // row.
        f.imp().m_dataSub = c.dataSub;
        f.imp().m_idName = c.idName;
        BinoutStringArray names;
        TextList(names).push_back("old");
        EXPECT_EQ(f.r().GetComponent(names), c.answer) << c.branch << " " << c.dataSub;
        const Names want = c.appended ? Concat({{"old"}, c.names}) : c.names;
        EXPECT_EQ(TextList(names), want) << c.branch << " " << c.dataSub << " " << c.idName;
        // Some listings take names from directories below the branch; the archive must stand at
        // the branch again afterwards, or later relative lookups would start in the wrong place.
        EXPECT_EQ(f.pwd(), c.branch);
    }
}

TEST(BinoutComponents, HistoryElementLists) {
    BinoutBuilder b;
    b.Ints("/elout/shell_hist/d000001/ids", {1, 2});
    // With ndata 27 and nhist 15 the list must hold four history names between the eight stress
    // names and the twelve strain names.
    b.Ints("/elout/shell_hist/d000001/ndata", {27, 27});
    b.Ints("/elout/shell_hist/d000001/nhist", {15, 15});
    b.Reals("/elout/shell_hist/d000001/hist", {1});
    b.Reals("/elout/shell_hist/d000001/strain", {1});
    b.Reals("/elout/beam_hist/d000001/strain", {1});
    b.Ints("/elout/solid_hist/d000001/ids", {1});
    b.Ints("/elout/solid_hist/d000001/ndata", {5});  // no points: no history names
    b.Ints("/elout/solid_hist/d000001/nhist", {5});
    b.Reals("/elout/solid_hist/d000001/hist", {1});
    b.Reals("/elout/thickshell_hist/d000001/hist", {1});  // without ids
    for (const char* branch : {"/elout/shell_hist", "/elout/beam_hist", "/elout/solid_hist", "/elout/thickshell_hist"})
        b.Ints(std::string(branch) + "/metadata/x", {0});
    // Runs after the last dataset is added, because it scans what the builder holds, and before
    // OpenFamily, whose constructor writes the files.
    GiveStatesTimes(b);
    OpenFamily f(b);
    const Names stress = FirstOf(zqbinout::HistoryStressNames(), 8);
    BinoutStringArray names;
    ASSERT_TRUE(f.r().SetBranch("/elout/shell_hist"));
    ASSERT_TRUE(f.r().GetComponent(names));
    EXPECT_EQ(
        TextList(names),
        Concat({stress, {"history1", "history2", "history3", "history4"}, FirstOf(zqbinout::ShellStrainNames(), 12)}));
    // The element kind is checked along with the names because ResolveHistComponent depends on it:
    // the same strain name can have a column for one kind and none for another.
    EXPECT_EQ(f.imp().m_elemKind, 1);
    ASSERT_TRUE(f.r().SetBranch("/elout/beam_hist"));
    ASSERT_TRUE(f.r().GetComponent(names));
    EXPECT_EQ(TextList(names), Concat({stress, FirstOf(zqbinout::BeamResultantNames(), 6)}));
    EXPECT_EQ(f.imp().m_elemKind, 3);
    ASSERT_TRUE(f.r().SetBranch("/elout/solid_hist"));
    ASSERT_TRUE(f.r().GetComponent(names));
    EXPECT_EQ(TextList(names), stress);
    ASSERT_TRUE(f.r().SetBranch("/elout/thickshell_hist"));
    EXPECT_FALSE(f.r().GetComponent(names));
    // `names` still holds the solid branch's list from the call before, so equality with `stress`
    // shows that the refused call did not touch it.
    EXPECT_EQ(TextList(names), stress);
    EXPECT_EQ(f.pwd(), "/elout/thickshell_hist");
}

TEST(BinoutComponents, FrequencyDomainLists) {
    BinoutBuilder b;
    b.Ints("/nodout_ssd/metadata/n_disp_comp", {3});
    b.Ints("/nodout_ssd/metadata/n_mode", {2});
    b.Reals("/nodout_ssd/d000001/n000001/x_disp", {1});
    b.Reals("/nodout_ssd/d000001/n000001/y_disp", {1});
    b.Ints("/elout_ssd/shell/metadata/ncomp", {33});
    b.Ints("/elout_ssd/thickshell/metadata/ncomp", {21});
    b.Ints("/elout_ssd/thickshell/metadata/maxint", {3});
    b.Ints("/elout_ssd/beam/metadata/ncomp", {7});
    b.Ints("/elout_psd/solid/metadata/n_strnh_comp", {6});
    b.Ints("/elout_spcm/beam/beamip", {0});
    GiveStatesTimes(b);
    OpenFamily f(b);
    using zqbinout::ShellSpectralNames;
    // Where a count in the metadata decides the length, the fixture holds the matching value:
    // n_disp_comp 3 gives nine nodal names, and n_strnh_comp 6 gives twelve solid names where
    // "/elout_spcm/solid", without that count, gives six. "/elout_ssdx" only begins like a known
    // branch and must give an empty list, still with true.
    struct Case {
        const char* branch;
        int dataSub;
        Names names;
    } cases[] = {
        {"/nodout_ssd", 3, FirstOf(zqbinout::NodalSteadyStateNames(), 9)},
        {"/nodout_ssd", 5, {"x_disp", "y_disp"}},
        {"/nodout_ssd", 0, {}},
        {"/nodout_psd", 0, FirstOf(zqbinout::NodalRandomNames(), 9)},
        {"/nodout_spcm", 0, FirstOf(zqbinout::NodalSpectrumNames(), 9)},
        {"/nodfor_ssd", 0, FirstOf(zqbinout::NodalForceNames(), 6)},
        {"/elout_ssd/shell", 2, FirstOf(ShellSpectralNames(), 6)},
        {"/elout_ssd/thickshell", 2, FirstOf(ShellSpectralNames(), 6)},
        {"/elout_ssd/beam", 1, FirstOf(zqbinout::BeamSpectralNames(), 11)},
        {"/elout_psd/solid", 0, FirstOf(zqbinout::SolidSpectralNames(), 12)},
        {"/elout_psd/beam", 0, FirstOf(zqbinout::BeamSpectralNames(), 6)},
        {"/elout_spcm/beam", 0, FirstOf(zqbinout::BeamSpectralNames(), 6)},
        {"/elout_spcm/solid", 0, FirstOf(zqbinout::SolidSpectralNames(), 6)},
        {"/elout_ssdx", 0, {}},
    };
    for (const Case& c : cases) {
        f.imp().m_branch = c.branch;  // most of these branches need no directory of their own
        if (!f.r().SetBranch(c.branch)) f.r().SetBranch("/");
        // Set once more because the SetBranch calls above may have replaced it, and the listing
        // must see the row's branch even when the archive stands at the root.
        f.imp().m_branch = c.branch;
        f.imp().m_dataSub = c.dataSub;
        BinoutStringArray names;
        // No row expects "old" to survive, so these branches replace the caller's list, even when
        // the new one is empty.
        TextList(names).push_back("old");
        EXPECT_TRUE(f.r().GetComponent(names));
        EXPECT_EQ(TextList(names), c.names) << c.branch << " " << c.dataSub;
    }
    // The thresholds: shell 33/34, thick shell with maxint 3 21/22.
    BinoutBuilder b2;
    // One more than in the first family: 33 gave six shell names and 34 must give eighteen; for
    // the thick shell the step lies between 21 and 22.
    b2.Ints("/elout_ssd/shell/metadata/ncomp", {34});
    b2.Ints("/elout_ssd/thickshell/metadata/ncomp", {22});
    b2.Ints("/elout_ssd/thickshell/metadata/maxint", {3});
    b2.Ints("/nodout_ssd/metadata/n_disp_comp", {6});
    OpenFamily g(b2);
    for (const char* br : {"/elout_ssd/shell", "/elout_ssd/thickshell", "/nodout_ssd"}) {
        ASSERT_TRUE(g.r().SetBranch(br));
        g.imp().m_dataSub = 1;
        BinoutStringArray names;
        ASSERT_TRUE(g.r().GetComponent(names));
        EXPECT_EQ(names.size(), 18u) << br;
    }
}

TEST(BinoutComponents, ResolveHistoryColumn) {
    BinoutBuilder b;
    // The lookup is tested with a name and the element kind alone, so one dataset is enough to
    // have a family to open.
    b.Ints("/x/metadata/ids", {1});
    OpenFamily f(b);
    BinoutReaderImp& r = f.imp();
    // Columns count from 1, and 0 means the name has none. The type is set even then: "sig_other"
    // gives type 1 and "unknown" type 3, both with column 0. "history12" checks that both digits
    // of the number are read, and "eps_zx" has column 5 for kind 4 but none for kind 3.
    struct Case {
        const char* name;
        int kind;
        int comptype;
        int column;
    } cases[] = {
        {"sig_zx", 0, 1, 6},   {"yield", 0, 1, 8},      {"effsg", 0, 1, 7},          {"sig_other", 0, 1, 0},
        {"history3", 0, 2, 3}, {"history12", 0, 2, 12}, {"upper_eps_xx", 2, 3, 6},   {"eps_zx", 4, 3, 5},
        {"eps_zx", 3, 3, 0},   {"torsion", 0, 3, 5},    {"plastic_strain", 0, 1, 8}, {"unknown", 0, 3, 0},
    };
    for (const Case& c : cases) {
        r.m_elemKind = c.kind;
        // Starts at a value no row expects, so a lookup that leaves the type unset fails the
        // check.
        int comptype = -1;
        EXPECT_EQ(r.ResolveHistComponent(c.name, comptype), c.column) << c.name;
        EXPECT_EQ(comptype, c.comptype) << c.name;
    }
    EXPECT_TRUE(r.SetQueryType(354));
    EXPECT_EQ(r.m_queryType, 354);
    // A component the branch does not hold is not taken.
    EXPECT_FALSE(f.r().SetComponent("anything"));
    EXPECT_EQ(r.m_component, "");
}

TEST(BinoutComponents, ParticleBagsWithSixDigitStates) {
    BinoutBuilder b;
    // The same three names as in ComponentFixture, but with six digits for both state and bag
    // where that one has eight.
    for (const char* n : {"part_mass", "volume", "part_area"})
        b.Reals(std::string("/abstat_cpg/d000001/bag000001/") + n, {1});
    b.Ints("/abstat_cpg/metadata/ids", {1});
    GiveStatesTimes(b);
    OpenFamily f(b);
    ASSERT_TRUE(f.r().SetBranch("/abstat_cpg"));
    // Selects the "part_" names, so "volume" from the same bag must be missing from the list; 9
    // would select "volume" alone.
    f.imp().m_dataSub = 10;
    BinoutStringArray names;
    ASSERT_TRUE(f.r().GetComponent(names));
    EXPECT_EQ(TextList(names), (Names{"part_area", "part_mass"}));
    EXPECT_EQ(f.pwd(), "/abstat_cpg");
}
