// Id lists per branch, the selections and legends.

#include <gtest/gtest.h>

#include "tests/binout/binout_test_util.h"

using namespace zqtest;
using namespace binouttest;

namespace {

using Ids = std::vector<unsigned int>;

// The title must not be longer than the width: the subtraction is unsigned, so a longer title
// would wrap to a huge count and the string constructor would throw. "wheel1" with a width of 80
// gets 74 blanks.
std::string Padded(const std::string& title, std::size_t width) {
    return title + std::string(width - title.size(), ' ');
}

// Puts branches with different id layouts into one family, so that one open file serves every row
// of ListPerBranch. The rows there repeat these numbers, so a value changed here has to be changed
// there too.
BinoutBuilder IdFixture() {
    BinoutBuilder b;
    b.Ints("/nodout/metadata/ids", {101, 102, 103});
    b.Ints("/nodout/metadata/uid", {7});
    b.Ints("/nodout/d000001/x", {1});
    b.Ints("/nodout_ssd/metadata/uid", {11, 12});
    b.Ints("/elout_spcm/beam/uid", {21, 22, 23});
    b.Ints("/elout_spcm/beam/metadata/x", {0});
    b.Ints("/nodout_spcm/metadata/x", {0});
    b.Reals("/demflow/d00000001/resultant", {1, 2, 3, 4, 5});
    b.Ints("/abstat_pbm/metadata/pid", {31, 32});
    b.Ints("/abstat_pbm/d000001/ids", {1});
    b.Ints("/pblast_sensor/metadata/id", {41});
    b.Reals("/demtrh/d000001/fiop", {1, 2, 3, 4});
    b.Ints("/traleh/metadata/iop", {51, 52});
    b.Ints("/brngout/metadata/brngid", {61});
    // This is a count and not a list: 3 tracers give the ids 1, 2 and 3.
    b.Ints("/trhist/metadata/num_tracer", {3});
    b.Reals("/glstat/d000001/stonewall_energy", {1, 2});
    // The ids of this branch come from the directory names: "s00000001" and "s00000004" give 1 and
    // 4. Both counts are 1, so the 4 cannot come from the data, and the gap shows that the
    // directories are not simply numbered through.
    b.Ints("/sphvicinity/s00000001/o00000001/count", {1});
    b.Ints("/sphvicinity/s00000004/o00000001/count", {1});
    b.Ints("/sphvicinity/metadata/x", {0});
    // The three id lists of this branch differ in both length and values, so the answer shows
    // which dataset a given m_dataSub led to.
    b.Ints("/abstat_cpm/metadata/ids", {71, 72});
    b.Ints("/abstat_cpm/metadata/pid", {81, 82, 83});
    b.Ints("/abstat_cpm/metadata/chamber_uid", {91});
    b.Ints("/abstat_cpg/metadata/ids", {5});
    b.Ints("/abstat_cpg/metadata/pids", {6, 7});
    // The ids are stored only in the first state, and the metadata directory has none, so GetId
    // has to fall back to the state to find 111 and 112.
    b.Ints("/firstonly/d000001/ids", {111, 112});
    b.Ints("/firstonly/metadata/x", {0});
    b.Ints("/nometa/ids", {1});  // no "metadata": names are looked up in the branch itself
    b.Ints("/rbdout/metadata/x", {0});
    // The two states overlap in id 3 and the first is not in ascending order. The merged answer 3,
    // 5, 7 therefore proves that the states are combined, sorted and freed of duplicates.
    b.Ints("/rbdout/d000001/ids", {5, 3});
    b.Ints("/rbdout/d000002/ids", {3, 7});
    // The first id needs more than 32 bits, while the reader hands out unsigned int. The second
    // one fits and must come through unchanged from the 8-byte dataset.
    b.Ints("/i8ids/metadata/ids", {5000000000LL, 9}, ZQDA_I8);
    // Every branch holds "metadata", and every state its time.
    for (const char* branch : {"/demflow", "/demtrh", "/glstat"}) b.Ints(std::string(branch) + "/metadata/x", {0});
    // These state directories were filled above with data alone, so the time is added here. The
    // list has to grow with any new state in the fixture.
    for (const char* state : {"/nodout/d000001", "/demflow/d00000001", "/abstat_pbm/d000001", "/demtrh/d000001",
                              "/glstat/d000001", "/firstonly/d000001", "/rbdout/d000001", "/rbdout/d000002"})
        b.Reals(std::string(state) + "/time", {0.5});
    return b;
}

}  // namespace

// Runs GetId once per branch with the same starting name "ids", then checks that choices made on
// one branch act on later calls only where they should.
TEST(BinoutIds, ListPerBranch) {
    OpenFamily f(IdFixture());
    struct Case {
        const char* branch;
        int dataSub;
        bool answer;
        Ids ids;
    } cases[] = {
        {"/nodout", 0, true, {101, 102, 103}},
        {"/nodout_ssd", 0, true, {11, 12}},
        {"/elout_spcm/beam", 0, true, {21, 22, 23}},
        {"/nodout_spcm", 0, false, {99}},
        {"/demflow", 0, true, {1, 2, 3, 4, 5}},
        {"/pblast_sensor", 0, true, {41}},
        {"/demtrh", 0, true, {1, 2, 3, 4}},
        {"/traleh", 0, true, {51, 52}},
        {"/brngout", 0, true, {61}},
        {"/trhist", 0, true, {1, 2, 3}},
        {"/glstat", 0, true, {1, 2}},
        {"/sphvicinity", 0, true, {1, 4}},
        {"/abstat_cpm", 6, true, {81, 82, 83}},
        {"/abstat_cpm", 8, true, {91}},
        {"/abstat_cpm", 7, false, {99}},
        {"/abstat_cpg", 10, true, {6, 7}},
        {"/abstat_cpg", 9, true, {5}},
        {"/abstat_cpg", 1, false, {99}},
        {"/firstonly", 0, true, {111, 112}},
        {"/rbdout", 0, true, {99, 3, 5, 7}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(f.r().SetBranch(c.branch)) << c.branch;
        // The result is not checked, because several branches have no dataset called "ids" and
        // GetId must still find their list, such as 41 for "/pblast_sensor".
        f.r().SetId("ids");
        // Written straight into the reader after SetBranch, so the row's number reaches GetId
        // without passing through the checks of SetDataSub.
        f.imp().m_dataSub = c.dataSub;
        // The 99 makes three outcomes visible. A refusal leaves {99}, most branches replace it
        // with their own list, and "/rbdout" appends to it, giving 99, 3, 5, 7 with the 99 left
        // out of the sorting.
        Ids ids{99};
        EXPECT_EQ(f.r().GetId(ids), c.answer) << c.branch;
        EXPECT_EQ(ids, c.ids) << c.branch << " " << c.dataSub;
        // GetId looks into metadata or state directories on the way, and has to return to the
        // branch whether it succeeds or fails.
        EXPECT_EQ(f.pwd(), c.branch);
    }
    // A branch's answers do not depend on the branches visited before: the id dataset name of
    // "/nodout_ssd" does not follow the reader to "/nodout"; a name chosen on the branch itself does.
    ASSERT_TRUE(f.r().SetBranch("/nodout_ssd"));
    // Reading here makes the reader use "uid", the only id dataset of this branch. "/nodout" has
    // both names, so a name carried over would show up as 7 in place of 101, 102, 103.
    Ids ids;
    f.r().GetId(ids);
    ASSERT_TRUE(f.r().SetBranch("/nodout"));
    EXPECT_TRUE(f.r().GetId(ids));
    EXPECT_EQ(ids, (Ids{101, 102, 103}));
    EXPECT_TRUE(f.r().SetId("uid"));
    f.r().GetId(ids);
    EXPECT_EQ(ids, Ids{7});
    // abstat_pbm reads only its metadata.
    ASSERT_TRUE(f.r().SetBranch("/abstat_pbm"));
    // The state of this branch does hold ids {1}, so a fallback to the first state, as
    // "/firstonly" needs it, would wrongly answer here.
    EXPECT_FALSE(f.r().GetId(ids));
    f.r().SetId("pid");
    EXPECT_TRUE(f.r().GetId(ids));
    EXPECT_EQ(ids, (Ids{31, 32}));
    ASSERT_TRUE(f.r().SetBranch("/nometa"));
    f.r().SetId("ids");
    EXPECT_TRUE(f.r().GetId(ids));
    EXPECT_EQ(ids, Ids{1});
    ASSERT_TRUE(f.r().SetBranch("/i8ids"));
    EXPECT_TRUE(f.r().GetId(ids));
    // Only the size and the second id are compared, since 5000000000 has no exact 32-bit value.
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1], 9u);
}

// A branch that lacks the dataset its ids are derived from must refuse and leave the caller's list
// alone, which differs from answering with an empty list.
TEST(BinoutIds, DemtrhWithoutFiopKeepsTheList) {
    BinoutBuilder b;
    b.Ints("/demtrh/metadata/x", {0});
    b.Ints("/trhist/metadata/x", {0});
    OpenFamily f(b);
    for (const char* br : {"/demtrh", "/trhist"}) {
        ASSERT_TRUE(f.r().SetBranch(br));
        Ids ids{4};
        EXPECT_FALSE(f.r().GetId(ids));
        EXPECT_EQ(ids, Ids{4});
    }
    // Without stonewalls the glstat list is empty, and that is an answer.
    ASSERT_TRUE(f.r().SetBranch("/demtrh"));
    // The family has no "/glstat", so SetBranch could not go there. Overwriting the name alone
    // makes GetId take the glstat path while the reader stands in a directory without stonewall
    // data.
    f.imp().m_branch = "/glstat";
    Ids ids{4};
    EXPECT_TRUE(f.r().GetId(ids));
    EXPECT_TRUE(ids.empty());
}

// Checks when the sensor ids are read from "id_sensor" and when they are numbered from 1 to
// nsensor. Only the row with revision 48401 and a nonzero bag count reads them; an older revision,
// no bags or no revision at all leads to the numbering. The text after the number in "48401 (new)"
// must not disturb the comparison.
TEST(BinoutIds, SensorLayouts) {
    struct Case {
        const char* revision;
        long long bags;
        bool hasRevision;
        Ids ids;
    } cases[] = {
        {"48400", 2, true, {1, 2, 3}},
        {"48401 (new)", 2, true, {17, 19}},
        {"48401", 0, true, {1, 2, 3}},
        {"", 2, false, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        BinoutBuilder b;
        if (c.hasRevision) b.Text("/cpm_sensor/metadata/revision", c.revision);
        b.Ints("/cpm_sensor/metadata/n_bags", {c.bags});
        // Three sensors but two stored ids, so the length of the answer alone tells which source
        // was used.
        b.Ints("/cpm_sensor/metadata/nsensor", {3});
        b.Ints("/cpm_sensor/metadata/id_sensor", {17, 19});
        b.Ints("/pg_sensor/d000001/x", {0});
        OpenFamily f(b);
        ASSERT_TRUE(f.r().SetBranch("/cpm_sensor"));
        Ids ids;
        EXPECT_TRUE(f.r().GetId(ids));
        EXPECT_EQ(ids, c.ids) << c.revision;
        // The two-entry list marks the row that reads "id_sensor". The reader must then remember
        // that name, and stay with "ids" when it only numbers the sensors.
        EXPECT_EQ(f.imp().m_idName, c.ids.size() == 2 ? "id_sensor" : "ids");
        EXPECT_EQ(f.pwd(), "/cpm_sensor");
        ASSERT_TRUE(f.r().SetBranch("/pg_sensor"));
        EXPECT_FALSE(f.r().GetId(ids));  // no metadata
    }
}

TEST(BinoutIds, SelectionsBySideTypeIndexAndSubsystem) {
    BinoutBuilder b;
    // The lists run in parallel. Id 4 occurs twice, at index 0 with side 1 and at index 2 with
    // side 0, so the id alone does not identify an entry. The types cover only the first two ids.
    b.Ints("/sleout/metadata/ids", {4, 5, 4, 6});
    b.Ints("/sleout/metadata/side", {1, 1, 0, 0});
    b.Ints("/sleout/metadata/types", {2, 3});
    b.Ints("/ssstat/metadata/systems", {40, 50, 60});
    b.Ints("/rwforc/transducer/metadata/ids", {30, 10, 20});
    b.Ints("/rwforc/transducer/metadata/nodeset", {3, 1, 2});
    b.Ints("/rwforc/forces/metadata/ids", {1});
    OpenFamily f(b);
    BinoutReaderImp& r = f.imp();
    ASSERT_TRUE(r.SetBranch("/sleout"));
    // With false the entry of side 0 is wanted, so the match at index 0 is passed over and index 2
    // is selected.
    EXPECT_TRUE(f.r().SetId(4u, false));
    EXPECT_EQ(r.m_idIndex, 2u);
    EXPECT_FALSE(f.r().SetId(9u, true));  // absent: false, selection kept
    EXPECT_EQ(r.m_idIndex, 2u);
    // Both conditions must hold at the same index: id 5 and type 3 meet at index 1. Id 4 has type
    // 2 there at index 0, so asking for it with type 3 is refused.
    EXPECT_TRUE(r.SetIdOfType(5, 3, "types"));
    EXPECT_EQ(r.m_idIndex, 1u);
    EXPECT_FALSE(r.SetIdOfType(4, 3, "types"));
    EXPECT_FALSE(r.SetIdOfType(6, 0, "types"));  // past the shorter list
    EXPECT_EQ(r.m_idIndex, 1u);
    EXPECT_FALSE(f.r().SetIdIndex(77));  // past the 4 ids: selection kept
    EXPECT_EQ(r.m_idIndex, 1u);
    EXPECT_TRUE(f.r().SetIdIndex(3));
    EXPECT_EQ(r.m_idIndex, 3u);
    ASSERT_TRUE(r.SetBranch("/ssstat"));
    Ids sys;
    ASSERT_TRUE(r.GetSubsystemIds(sys));
    // Subsystems are numbered from one; the stored values 40, 50 and 60 do not appear as ids.
    EXPECT_EQ(sys, (Ids{1, 2, 3}));
    EXPECT_TRUE(r.SetSubsystemId(3));
    EXPECT_EQ(r.m_idIndex, 2u);
    EXPECT_EQ(r.m_id, 3u);
    EXPECT_FALSE(r.SetSubsystemId(4));
    EXPECT_FALSE(r.SetNodeSetId(5));
    ASSERT_TRUE(r.SetBranch("/rwforc/transducer"));
    // Node set 5 is not among the stored sets 3, 1 and 2, yet it is accepted: the branch decides,
    // not the list.
    EXPECT_TRUE(r.SetNodeSetId(5));
    EXPECT_EQ(r.m_nodeSetId, 5);
    Ids sets;
    ASSERT_TRUE(r.GetTransducerNodeSets(sets));
    // The stored order is 3, 1, 2, but the answer is ascending.
    EXPECT_EQ(sets, (Ids{1, 2, 3}));
    EXPECT_EQ(f.pwd(), "/rwforc/transducer");
    ASSERT_TRUE(r.SetBranch("/rwforc/forces"));
    EXPECT_FALSE(r.GetTransducerNodeSets(sets));
}

// Checks which dataset names are offered as ids. "/abstat" leaves out the unknown "xyz" whereas
// "/pg_stat" keeps the unknown "zz", so the two branches filter by different rules. "/tprint"
// takes its names from the first state.
TEST(BinoutIds, IdDatasetNames) {
    BinoutBuilder b;
    for (const char* n : {"chamber_uid", "ids", "legend", "pid", "xyz"})
        b.Ints(std::string("/abstat/metadata/") + n, {1});
    for (const char* n : {"date", "ids", "pid", "revision", "title", "version", "zz"})
        b.Ints(std::string("/pg_stat/metadata/") + n, {1});
    for (const char* n : {"idssci", "ids", "mat ids", "temperature", "time"})
        b.Ints(std::string("/tprint/d000001/") + n, {1});
    b.Ints("/tprint/metadata/x", {1});
    OpenFamily f(b);
    struct Case {
        const char* branch;
        std::vector<std::string> names;
    } cases[] = {
        {"/abstat", {"chamber_uid", "ids", "pid"}},
        {"/pg_stat", {"ids", "pid", "zz"}},
        {"/tprint", {"ids", "idssci", "mat ids"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(f.r().SetBranch(c.branch));
        BinoutStringArray names;
        // GetId appends names to the array, so an entry already there has to stay in front.
        TextList(names).push_back("kept");
        EXPECT_TRUE(f.r().GetId(names));
        std::vector<std::string> want{"kept"};
        want.insert(want.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(TextList(names), want) << c.branch;
        EXPECT_EQ(f.pwd(), c.branch);
    }
}

TEST(BinoutIds, Legends) {
    BinoutBuilder b;
    b.Ints("/nodfor/metadata/ids", {8, 9, 10});
    b.Ints("/nodfor/metadata/legend_ids", {9, 10});
    // Two ids share 160 characters, so each title has a field of 80. Trailing blanks are cut from
    // the first; the second fills its field and comes back with 79 characters.
    b.Text("/nodfor/metadata/legend", Padded("wheel1", 80) + std::string(80, 'x'));
    b.Ints("/narrow/metadata/ids", {1});
    // Four characters for three titles leave too little room for any text, so each title comes
    // back empty, but the list still has three entries.
    b.Ints("/narrow/metadata/legend_ids", {2, 1, 3});
    b.Text("/narrow/metadata/legend", "abcd");
    b.Ints("/nul/metadata/ids", {4});
    b.Ints("/nul/metadata/legend_ids", {4});
    // The length is given because a plain literal would end at the embedded zero. The reader must
    // end the title there too and drop "cd".
    b.Text("/nul/metadata/legend", std::string("ab\0cd  ", 7));
    b.Ints("/none/metadata/ids", {1});
    OpenFamily f(b);
    Ids ids;
    std::vector<std::string> titles;
    ASSERT_TRUE(f.r().SetBranch("/nodfor"));
    EXPECT_EQ(f.r().GetLegendNum(), 2u);
    ASSERT_TRUE(f.r().GetLegend(ids, titles));
    EXPECT_EQ(ids, (Ids{9, 10}));
    EXPECT_EQ(titles, (std::vector<std::string>{"wheel1", std::string(79, 'x')}));
    EXPECT_TRUE(f.r().SetLegend(std::string(79, 'x')));
    // The title is second in the legend, but its id 10 is at index 2 of the full id list 8, 9, 10.
    // The selection uses the position in the id list.
    EXPECT_EQ(f.imp().m_idIndex, 2u);
    // A title the legend does not hold selects nothing, as an unknown name does for the other setters.
    EXPECT_FALSE(f.r().SetLegend("no such title"));
    EXPECT_EQ(f.imp().m_idIndex, 2u);
    EXPECT_EQ(f.imp().m_id, 10u);
    ASSERT_TRUE(f.r().SetBranch("/narrow"));
    ASSERT_TRUE(f.r().GetLegend(ids, titles));
    EXPECT_EQ(titles, std::vector<std::string>(3));
    EXPECT_FALSE(f.r().SetLegend(""));  // the first title is "", and its id 2 is not in the id list
    ASSERT_TRUE(f.r().SetBranch("/nul"));
    ASSERT_TRUE(f.r().GetLegend(ids, titles));
    EXPECT_EQ(titles, std::vector<std::string>{"ab"});
    ASSERT_TRUE(f.r().SetBranch("/none"));
    EXPECT_EQ(f.r().GetLegendNum(), 0u);
    // Filled beforehand to show that a branch without a legend empties the list and still answers
    // true.
    ids = {1};
    EXPECT_TRUE(f.r().GetLegend(ids, titles));
    EXPECT_TRUE(ids.empty());
    EXPECT_FALSE(f.r().SetLegend("x"));
}
