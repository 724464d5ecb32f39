// Per-state id lists, joints, transducers, constraint-force sums and airbag histories.

#include <gtest/gtest.h>

#include "tests/binout/binout_test_util.h"
#include "tests/binout_histories/history_test_util.h"

using namespace zqtest;
using namespace binouttest;
using namespace historytest;

namespace {

// Reads on `branch`, entering it only when the reader is elsewhere: a branch starts from its own
// selection, so a selection made on it stays for the read.
std::vector<double> Y(OpenFamily& f, const char* branch, const char* component, bool* ok = nullptr) {
    std::vector<double> y;
    if (f.imp().m_branch != branch) EXPECT_TRUE(f.r().SetBranch(branch));
    EXPECT_TRUE(f.r().SetComponent(component));
    // The answer is handed to the caller and not checked, so refusals go through the same helper;
    // a caller that expects one has to pass `ok`.
    const bool answer = f.r().GetYArray(y);
    if (ok) *ok = answer;
    EXPECT_EQ(f.pwd(), std::string(branch));
    return y;
}

}  // namespace

TEST(BinoutForceHistories, PerStateIdListsAndJoints) {
    BinoutBuilder b;
    b.Ints("/rbdout/metadata/title", {0});
    b.Ints("/jntforc/joints/metadata/ids", {1, 2});
    for (int s = 1; s <= 4; ++s) {
        b.Reals(State("/rbdout", s) + "time", {BinoutPlantedTime(s)});
        // The id list changes at state 3: 6 moves from position 1 to 0, and 9 appears at position
        // 2.
        b.Ints(State("/rbdout", s) + "ids", s < 3 ? std::vector<long long>{5, 6} : std::vector<long long>{6, 7, 9});
        b.Reals(State("/rbdout", s) + "x_disp", Row(s, s < 3 ? 2 : 3));
        b.Reals(State("/jntforc/joints", s) + "time", {BinoutPlantedTime(s)});
        b.Reals(State("/jntforc/joints", s) + "x_force", Row(s, 2));
        // Joint 2's entries add up to -3 - 5 = -8 in odd states and to 1 - 5 = -4 in even ones, so
        // only the odd states can count as absent.
        b.Reals(State("/jntforc/joints", s) + "joint_extra1", {0, s % 2 ? -3.0 : 1.0});
        b.Reals(State("/jntforc/joints", s) + "joint_extra2", {0, -5.0});
    }
    OpenFamily f(b);
    // Set before Y enters the branch, so the result also depends on SetBranch and SetComponent
    // leaving m_id as it is.
    f.imp().m_id = 9;
    // States 1 and 2 do not list 9 and give 0.0. An id missing from the first state does not end
    // this history, unlike the element histories.
    EXPECT_EQ(Y(f, "/rbdout", "x_disp"),
              (std::vector<double>{0.0, 0.0, BinoutPlanted(3, 2, 0), BinoutPlanted(4, 2, 0)}));
    // The index left behind is that of the last state, where 9 is third.
    EXPECT_EQ(f.imp().m_idIndex, 2u);
    f.imp().m_id = 6;
    EXPECT_EQ(Y(f, "/rbdout", "x_disp"), (std::vector<double>{BinoutPlanted(1, 1, 0), BinoutPlanted(2, 1, 0),
                                                              BinoutPlanted(3, 0, 0), BinoutPlanted(4, 0, 0)}));
    EXPECT_FALSE(f.r().SetComponent("y_disp"));  // no such component
    // Joint 2's extra entries add up to -8 in odd states: absent only under the joint typed queries.
    ASSERT_TRUE(f.r().SetBranch("/jntforc/joints"));
    ASSERT_TRUE(f.r().SetIdIndex(1));
    EXPECT_EQ(Y(f, "/jntforc/joints", "x_force"), At(4, 1));
    // Same branch, joint and component as the read above; only the query type differs, and it
    // turns states 1 and 3 into 0.0. With 870 the sums play no part again.
    f.imp().SetQueryType(860);
    EXPECT_EQ(Y(f, "/jntforc/joints", "x_force"),
              (std::vector<double>{0.0, BinoutPlanted(2, 1, 0), 0.0, BinoutPlanted(4, 1, 0)}));
    f.imp().SetQueryType(870);
    EXPECT_EQ(Y(f, "/jntforc/joints", "x_force"), At(4, 1));
}

TEST(BinoutForceHistories, TransducersPairByStoredPositionAndSpcSums) {
    BinoutBuilder b;
    // Id 7 occurs twice, so the id alone does not name a transducer: the node set stored at the
    // same position decides between positions 0 and 2.
    b.Ints("/rwforc/transducer/metadata/ids", {7, 5, 7});
    b.Ints("/rwforc/transducer/metadata/nodeset", {1, 2, 3});
    // Id 3 stands at positions 0 and 2, so its force is the sum of two stored values. Moments have
    // a list of their own, spc_mids.
    b.Ints("/spcforc/metadata/spc_ids", {3, 4, 3});
    b.Ints("/spcforc/metadata/spc_mids", {4});
    for (int s = 1; s <= 3; ++s) {
        b.Reals(State("/rwforc/transducer", s) + "time", {BinoutPlantedTime(s)});
        b.Reals(State("/rwforc/transducer", s) + "x_force", Row(s, 3));
        b.Reals(State("/spcforc", s) + "time", {BinoutPlantedTime(s)});
        b.Reals(State("/spcforc", s) + "x_force", Row(s, 3));
        b.Reals(State("/spcforc", s) + "x_moment", Row(s, 1, 1));
    }
    OpenFamily f(b);
    f.imp().m_id = 7;
    f.imp().m_nodeSetId = 3;
    EXPECT_EQ(Y(f, "/rwforc/transducer", "x_force"), At(3, 2));
    f.imp().m_nodeSetId = 1;
    EXPECT_EQ(Y(f, "/rwforc/transducer", "x_force"), At(3, 0));
    f.imp().m_nodeSetId = 9;  // no such pair: position 0
    // With index 1 chosen beforehand, a result from position 0 shows that the read falls back to
    // the first entry and not to the selected index.
    ASSERT_TRUE(f.r().SetIdIndex(1));
    EXPECT_EQ(Y(f, "/rwforc/transducer", "x_force"), At(3, 0));

    ASSERT_TRUE(f.r().SetBranch("/spcforc"));
    ASSERT_TRUE(f.r().SetComponent("x_force"));
    // A leftover value that the call has to replace: the result must hold one entry per state and
    // no 42.
    std::vector<double> y = {42.0};
    ASSERT_TRUE(f.imp().ReadSpcHistory(y, 3));
    ASSERT_EQ(y.size(), 3u);
    // Each force is narrowed to float first and the two are then added in double. Narrowing the
    // sum instead could change the last digits and break the exact comparison.
    for (int s = 1; s <= 3; ++s)
        EXPECT_EQ(y[s - 1], static_cast<double>(static_cast<float>(BinoutPlanted(s, 0, 0))) +
                                static_cast<double>(static_cast<float>(BinoutPlanted(s, 2, 0))));
    EXPECT_EQ(f.imp().m_idName, "spc_ids");
    // Id 5 is in neither list, so there is nothing to sum and the call refuses.
    EXPECT_FALSE(f.imp().ReadSpcHistory(y, 5));
    ASSERT_TRUE(f.r().SetComponent("x_moment"));
    // Id 4 is at position 1 of spc_ids but at position 0 of spc_mids. The moment rows hold a
    // single value, so only the second list gives a position that exists.
    ASSERT_TRUE(f.imp().ReadSpcHistory(y, 4));
    EXPECT_EQ(y, At(3, 0, 1));
    EXPECT_EQ(f.imp().m_idName, "spc_mids");
    EXPECT_EQ(f.pwd(), "/spcforc");
}

TEST(BinoutAirbagHistories, CpmPartsAndSpecies) {
    BinoutBuilder b;
    // Two bags: parts {10, 11} with one species, part {12} with two.
    b.Ints("/abstat_cpm/metadata/ids", {1, 2});
    b.Ints("/abstat_cpm/metadata/nparts", {2, 1});
    b.Ints("/abstat_cpm/metadata/nspec", {1, 2});
    b.Ints("/abstat_cpm/metadata/pid", {10, 11, 12});
    for (int s = 1; s <= 3; ++s) {
        b.Reals(State("/abstat_cpm", s) + "time", {BinoutPlantedTime(s)});
        b.Reals(State("/abstat_cpm", s) + "volume", Row(s, 2));
        // Each part has one entry per species plus one more: bag 1 takes 2 * (1 + 1) = 4 and bag 2
        // takes 1 * (2 + 1) = 3, 7 in all.
        b.Reals(State("/abstat_cpm", s) + "bag_data/mass", Row(s, 7, 1));
        b.Reals(State("/abstat_cpm", s) + "chamber_data/mass", Row(s, 2, 2));
    }
    OpenFamily f(b);
    BinoutReaderImp& r = f.imp();
    ASSERT_TRUE(f.r().SetBranch("/abstat_cpm"));
    // With 6 the position is the part's place in pid, 2 for part 12, and the read also stores the
    // index of the part's bag in m_idIndex.
    r.m_dataSub = 6;
    r.m_partId = 12;
    EXPECT_EQ(Y(f, "/abstat_cpm", "mass"), At(3, 2, 1));
    EXPECT_EQ(r.m_idIndex, 1u);
    r.m_dataSub = 7;
    r.m_extra = 0;  // the default entry of part 12 in bag 2: 2 * 2 + 2
    EXPECT_EQ(Y(f, "/abstat_cpm", "mass"), At(3, 6, 1));
    // Species count from 1 in m_extra: after the 4 entries of bag 1, species 2 is at offset 1,
    // which makes position 5. Zero took offset 2, behind both species.
    r.m_extra = 2;
    EXPECT_EQ(Y(f, "/abstat_cpm", "mass"), At(3, 5, 1));
    r.m_partId = 99;  // in no bag
    bool ok = true;
    EXPECT_TRUE(Y(f, "/abstat_cpm", "mass", &ok).empty());
    EXPECT_FALSE(ok);
    r.m_dataSub = 6;
    EXPECT_TRUE(Y(f, "/abstat_cpm", "mass", &ok).empty());
    EXPECT_FALSE(ok);
    r.m_dataSub = 8;
    // From here the position comes from m_idIndex and not from the part: 8 reads chamber_data, 5
    // the values in the state itself.
    r.m_idIndex = 1;
    EXPECT_EQ(Y(f, "/abstat_cpm", "mass"), At(3, 1, 2));
    r.m_dataSub = 5;
    EXPECT_EQ(Y(f, "/abstat_cpm", "volume"), At(3, 1));
    // A selection of 4 is refused on this branch, although the same component was just read with
    // 5.
    r.m_dataSub = 4;
    EXPECT_TRUE(Y(f, "/abstat_cpm", "volume", &ok).empty());
    EXPECT_FALSE(ok);
    // Hostile tables: more parts than part ids.
    r.m_dataSub = 6;
    r.m_partId = 11;
    r.m_idIndex = 0;
    // With no bags listed the answer is bag 0, and the null tables are not needed.
    EXPECT_EQ(r.FindBagOfPart(nullptr, 0, nullptr, 0, 1), 0);
    const int counts[] = {2, 1}, pids[] = {10, 11, 12};
    // The first bag owns the first 2 part ids and the second bag the next one, so 12 at place 2 is
    // in bag 1.
    EXPECT_EQ(r.FindBagOfPart(counts, 2, pids, 3, 12), 1);
    EXPECT_EQ(r.FindBagOfPart(counts, 2, pids, 3, 13), -1);
    // With a single count the answer is bag 0, even though 12 lies past the two parts that this
    // count covers.
    EXPECT_EQ(r.FindBagOfPart(counts, 1, pids, 3, 12), 0);
}

TEST(BinoutAirbagHistories, CpmSingleBagCpgEightDigitsPbmAndPgStat) {
    BinoutBuilder b;
    b.Ints("/abstat_cpm/metadata/ids", {1});
    // Without nspec each part has one entry in bag_data, so part 11 is simply at position 1.
    b.Ints("/abstat_cpm/metadata/nparts", {2});
    b.Ints("/abstat_cpm/metadata/pid", {10, 11});
    // No ids here: the bag is chosen by m_id through the name of its directory, and the part list
    // is called pids, not pid.
    b.Ints("/abstat_cpg/metadata/nparts", {2});
    b.Ints("/abstat_cpg/metadata/pids", {20, 21});
    b.Ints("/abstat_pbm/metadata/ids", {1, 2});
    b.Ints("/abstat_pbm/metadata/pid", {1, 2});
    b.Ints("/pg_stat/metadata/ids", {1, 2});
    b.Ints("/pg_stat/metadata/chamber_uid", {1, 2});
    for (int s = 1; s <= 3; ++s) {
        b.Reals(State("/abstat_cpm", s) + "time", {BinoutPlantedTime(s)});
        b.Reals(State("/abstat_cpm", s) + "bag_data/mass", Row(s, 2, 1));
        b.Reals(State("/abstat_cpg", s, 8) + "time", {BinoutPlantedTime(s)});
        // The bag number is padded to eight digits like the state names, so m_id = 3 has to lead
        // to bag00000003.
        b.Reals(State("/abstat_cpg", s, 8) + "bag00000003/pressure", Row(s, 2, 3));
        b.Reals(State("/abstat_pbm", s) + "time", {BinoutPlantedTime(s)});
        b.Reals(State("/abstat_pbm", s) + "bag_data/mass", Row(s, 2, 4));
        b.Reals(State("/pg_stat", s) + "time", {BinoutPlantedTime(s)});
        b.Reals(State("/pg_stat", s) + "chamber_data/mass", Row(s, 2, 5));
    }
    OpenFamily f(b);
    BinoutReaderImp& r = f.imp();
    ASSERT_TRUE(f.r().SetBranch("/abstat_cpm"));
    r.m_dataSub = 6;
    r.m_partId = 11;
    r.m_idIndex = 0;
    EXPECT_EQ(Y(f, "/abstat_cpm", "mass"), At(3, 1, 1));
    ASSERT_TRUE(f.r().SetBranch("/abstat_cpg"));
    // 10 finds the position from the part, 21 being second in pids; 9 below takes it from
    // m_idIndex.
    r.m_dataSub = 10;
    r.m_id = 3;
    r.m_partId = 21;
    EXPECT_EQ(Y(f, "/abstat_cpg", "pressure"), At(3, 1, 3));
    EXPECT_EQ(r.m_stateDigits, 8);
    r.m_dataSub = 9;
    r.m_idIndex = 0;
    EXPECT_EQ(Y(f, "/abstat_cpg", "pressure"), At(3, 0, 3));
    ASSERT_TRUE(f.r().SetBranch("/abstat_pbm"));
    // The chosen id dataset decides where the values are looked for: pid leads to bag_data here,
    // chamber_uid to chamber_data below.
    ASSERT_TRUE(f.r().SetId("pid"));
    r.m_idIndex = 1;
    EXPECT_EQ(Y(f, "/abstat_pbm", "mass"), At(3, 1, 4));
    ASSERT_TRUE(f.r().SetBranch("/pg_stat"));
    ASSERT_TRUE(f.r().SetId("chamber_uid"));
    r.m_idIndex = 1;
    EXPECT_EQ(Y(f, "/pg_stat", "mass"), At(3, 1, 5));
    // An id dataset the branch does not hold is not taken: the ids stay, and their values are
    // not in the state itself.
    EXPECT_FALSE(f.r().SetId("other"));
    // Entering the branch again brings back its default ids, so the earlier choice of chamber_uid
    // no longer leads the read to chamber_data.
    ASSERT_TRUE(f.r().SetBranch("/pg_stat"));
    bool ok = true;
    EXPECT_TRUE(Y(f, "/pg_stat", "mass", &ok).empty());
    EXPECT_FALSE(ok);
}
