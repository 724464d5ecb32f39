// A host's view: one family, asked only through GetData, answers the planted state counts, times,
// ids and one history of each kind of branch.

#include <gtest/gtest.h>

#include "fixtures/binout_element_builder.h"
#include "typed_test_util.h"

using namespace typedtest;

namespace {

constexpr int kStates = 3;

std::vector<double> PlantedTimes() {
    std::vector<double> t;
    for (int s = 1; s <= kStates; ++s) t.push_back(zqtest::BinoutPlantedTime(s));
    return t;
}

std::string State(const std::string& branch, int s) { return branch + "/" + zqtest::BinoutStateName(6, s) + "/"; }

// nodout; elout shells with their own point and layer counts; nodout_ssd with per-mode values;
// an ncforc interface whose slave side holds other ids than its master side; two cpm bags, the
// second with two species.
zqtest::BinoutBuilder HostFamily() {
    zqtest::BinoutBuilder b;
    zqtest::BinoutBranchSpec nodout;
    nodout.components = {"x_displacement", "rx_acceleration"};
    zqtest::AddBinoutBranch(b, nodout);

    for (int s = 1; s <= kStates; ++s)
        zqtest::AddEloutState(b, "/elout/shell", s, {{5, 2, 3}, {7, 3, 2}}, {{"sig_xx", true}}, true, false);

    b.Ints("/nodout_ssd/metadata/uid", {31, 32});
    b.Ints("/nodout_ssd/metadata/n_node", {2});
    b.Ints("/nodout_ssd/metadata/n_disp_comp", {6});
    b.Ints("/nodout_ssd/metadata/n_mode", {2});
    b.Reals("/nodout_ssd/metadata/eig_freq", {1.5, 2.5});
    for (int s = 1; s <= kStates; ++s) {
        b.Reals(State("/nodout_ssd", s) + "frequency", {10.0 * s});
        // Per node, one value per mode: the mode is the planted component.
        for (int node = 0; node < 2; ++node)
            b.Reals(State("/nodout_ssd", s) + "n00000" + std::to_string(node + 1) + "/mod_ctr_ux",
                    {zqtest::BinoutPlanted(s, node, 0), zqtest::BinoutPlanted(s, node, 1)});
    }

    const std::vector<std::string> forces = {"x_force", "y_force", "z_force", "pressure", "x", "y", "z"};
    zqtest::BinoutBranchSpec side;
    side.components = forces;
    side.path = "/ncforc/m_000001";
    side.ids = {101, 102, 103};
    zqtest::AddBinoutBranch(b, side);
    side.path = "/ncforc/s_000001";
    side.ids = {201, 202};
    zqtest::AddBinoutBranch(b, side);

    // Bag 1: parts 10, 11 with one species; bag 2: part 12 with two. Per part nspec + 1 entries.
    b.Ints("/abstat_cpm/metadata/ids", {1, 2});
    b.Ints("/abstat_cpm/metadata/nparts", {2, 1});
    b.Ints("/abstat_cpm/metadata/nspec", {1, 2});
    b.Ints("/abstat_cpm/metadata/pid", {10, 11, 12});
    for (int s = 1; s <= kStates; ++s) {
        b.Reals(State("/abstat_cpm", s) + "time", {zqtest::BinoutPlantedTime(s)});
        b.Reals(State("/abstat_cpm", s) + "volume", {zqtest::BinoutPlanted(s, 0, 0), zqtest::BinoutPlanted(s, 1, 0)});
        std::vector<double> species;
        for (int k = 0; k < 7; ++k) species.push_back(zqtest::BinoutPlanted(s, k, 4));
        b.Reals(State("/abstat_cpm", s) + "bag_data/nt_species", species);
    }
    return b;
}

struct HostFamilyTest : ::testing::Test {
    binouttest::OpenFamily f{HostFamily()};
    BinoutReader& r() { return f.r(); }

    // The state count, times and ids of a branch as GetData answers them.
    void ExpectHeads(int stateNum, int time, int idList, const BINOUT_Parameter& p, const std::vector<double>& times,
                     const std::vector<unsigned int>& ids) {
        EXPECT_EQ(Count(r(), stateNum, p), kStates) << stateNum;
        std::vector<double> x;
        EXPECT_TRUE(Get(r(), time, x, p)) << time;
        EXPECT_EQ(x, times) << time;
        std::vector<unsigned int> list;
        EXPECT_TRUE(Get(r(), idList, list, p)) << idList;
        EXPECT_EQ(list, ids) << idList;
    }
};

TEST_F(HostFamilyTest, Nodout) {
    ExpectHeads(BINOUT_NODOUT_STATE_NUM, BINOUT_NODOUT_TIME, BINOUT_NODOUT_IDS, Param(), PlantedTimes(),
                {101, 102, 103});
    std::vector<double> y;
    ASSERT_TRUE(Get(r(), BINOUT_NODOUT_RX_ACCELERATION, y, Param(102)));
    EXPECT_EQ(y, Planted(1, 1, kStates));
}

TEST_F(HostFamilyTest, EloutShellLayerTwo) {
    ExpectHeads(BINOUT_ELOUT_STATE_NUM, BINOUT_ELOUT_TIME, BINOUT_ELOUT_IDS, Param(0, 2), PlantedTimes(), {5, 7});
    std::vector<double> y;
    BINOUT_Parameter p = Param(7, 2);
    p.ipt = 3;
    p.npl = 2;
    ASSERT_TRUE(Get(r(), BINOUT_ELOUT_SIG_XX, y, p));
    std::vector<double> want;
    for (int s = 1; s <= kStates; ++s) want.push_back(zqtest::ElementPlanted(s, 7, 2, 1, 0));
    EXPECT_EQ(y, want);
    // Element 5 has three layers but two points: point 3 is not there.
    p.id = 5;
    y = {-1};
    EXPECT_TRUE(Get(r(), BINOUT_ELOUT_SIG_XX, y, p));
    EXPECT_TRUE(y.empty());
}

TEST_F(HostFamilyTest, NodoutSsdModeTwo) {
    BINOUT_Parameter p = Param(32);
    p.data_sub = 5;
    ExpectHeads(BINOUT_NODOUT_SSD_STATE_NUM, BINOUT_NODOUT_SSD_TIME, BINOUT_NODOUT_SSD_IDS, p, {10, 20, 30}, {31, 32});
    std::vector<double> y;
    p.freq_mode = 2;
    ASSERT_TRUE(Get(r(), BINOUT_NODOUT_SSD_MOD_CTR_UX, y, p));
    EXPECT_EQ(y, Planted(1, 1, kStates));
    p.freq_mode = 1;
    p.id = 31;
    ASSERT_TRUE(Get(r(), BINOUT_NODOUT_SSD_MOD_CTR_UX, y, p));
    EXPECT_EQ(y, Planted(0, 0, kStates));
}

TEST_F(HostFamilyTest, NcforcSlaveSide) {
    BINOUT_Parameter p = Param();
    p.interface_id = 1;
    ExpectHeads(BINOUT_NCFORC_STATE_NUM, BINOUT_NCFORC_TIME, BINOUT_NCFORC_S_IDS, p, PlantedTimes(), {201, 202});
    std::vector<double> y;
    p.id = 202;  // held by the slave side only
    ASSERT_TRUE(Get(r(), BINOUT_NCFORC_PRESSURE, y, p));
    EXPECT_EQ(y, Planted(1, 3, kStates));
    EXPECT_EQ(f.pwd().rfind("/ncforc/s_000001", 0), 0u) << f.pwd();
}

TEST_F(HostFamilyTest, AbstatCpmSpecies) {
    ExpectHeads(BINOUT_ABSTAT_CPM_STATE_NUM, BINOUT_ABSTAT_CPM_TIME, BINOUT_ABSTAT_CPM_IDS, Param(), PlantedTimes(),
                {1, 2});
    std::vector<double> y;
    // Bag 2, part 12: entries 4 (species 1), 5 (species 2) and 6 (the default).
    BINOUT_Parameter p = Param(2, 54);
    p.part_id = 12;
    p.extra = 2;
    ASSERT_TRUE(Get(r(), BINOUT_ABSTAT_CPM_NT_SPECIES, y, p));
    EXPECT_EQ(y, Planted(5, 4, kStates));
    p.extra = 0;
    ASSERT_TRUE(Get(r(), BINOUT_ABSTAT_CPM_NT_SPECIES, y, p));
    EXPECT_EQ(y, Planted(6, 4, kStates));
    // Bag 1, part 11, its one species: entry 2.
    p = Param(1, 54);
    p.part_id = 11;
    p.extra = 1;
    ASSERT_TRUE(Get(r(), BINOUT_ABSTAT_CPM_NT_SPECIES, y, p));
    EXPECT_EQ(y, Planted(2, 4, kStates));
}

}  // namespace
