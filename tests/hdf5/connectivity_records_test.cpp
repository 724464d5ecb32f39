// Connectivity records leave the export whole: the float dataset keeps its layout (the corner
// nodes and the part), and the words it leaves out (the midside nodes of 8-node shells, the extra
// nodes of ten-node solids) are kept beside it, as ints, where any is not 0.
#include "hdf5_test_util.h"

#include <string>
#include <vector>

#include "fixtures/element_family.h"
#include "fixtures/sound_shapes.h"
#include "fixtures/temp_dir.h"
#include "fixtures/request_params.h"

namespace {

// The records of a class, as the reader answers them.
template <class Record>
std::vector<int> Records(V7plotReader& r, V7P_DataType count, V7P_DataType records) {
    const int n = r.GetDataInt(count, zqtest::At(0));
    std::vector<int> out(static_cast<std::size_t>(n) * sizeof(Record) / sizeof(int) + 1, -77);
    EXPECT_TRUE(r.GetData(records, reinterpret_cast<char*>(out.data()), zqtest::At(0), false));
    EXPECT_EQ(out.back(), -77) << "written past the records of type " << records;
    out.pop_back();
    return out;
}

struct Exported {
    zqtest::TempDir dir{"hdf5_connectivity"};
    std::unique_ptr<V7plotReader> family, exported;
    std::string path;

    explicit Exported(const zqfix::ElementFamilySpec& spec) {
        const std::string base = zqfix::WriteElementFamily(dir.path(), spec);
        family = std::make_unique<V7plotReader>(base.c_str(), "v7plot");
        path = dir.file("export.h5");
        std::string why;
        exported = hdf5_test::ExportAndOpen(*family, path, &why);
        EXPECT_TRUE(exported) << why;
    }
};

// An 8-node shell among 4-node ones, and ten-node solids.
zqfix::ElementFamilySpec QuadraticFamily() {
    zqfix::ElementFamilySpec s = zqfix::HigherOrderSphFamily();
    s.tenNode = true;
    return s;
}

TEST(ConnectivityRecords, TheExportKeepsMidsideAndExtraNodes) {
    Exported e(QuadraticFamily());
    ASSERT_TRUE(e.exported);
    const std::vector<int> shells = Records<V7P_Shell>(*e.family, V7P_NUM_SHELL, V7P_SHELL_CONNECTIVITY_MAT);
    const std::vector<int> solids = Records<V7P_Solid>(*e.family, V7P_NUM_SOLID, V7P_SOLID_CONNECTIVITY_MAT);
    // The family's records carry what the export must keep.
    int midside = 0, extra = 0;
    for (std::size_t s = 0; s < shells.size() / 9; ++s)
        for (int k = 4; k < 8; ++k) midside += shells[9 * s + k] != 0;
    for (std::size_t s = 0; s < solids.size() / 11; ++s)
        for (int k = 8; k < 10; ++k) extra += solids[11 * s + k] != 0;
    ASSERT_GT(midside, 0);
    ASSERT_GT(extra, 0);
    EXPECT_EQ(Records<V7P_Shell>(*e.exported, V7P_NUM_SHELL, V7P_SHELL_CONNECTIVITY_MAT), shells);
    EXPECT_EQ(Records<V7P_Solid>(*e.exported, V7P_NUM_SOLID, V7P_SOLID_CONNECTIVITY_MAT), solids);
    // The float datasets keep their layout: four corners and the part, eight nodes and the part.
    e.exported.reset();
    hdf5_test::OpenFile file(e.path);
    EXPECT_EQ(hdf5_test::Dataset<float>(file.id(), "states/0/V7P_SHELL_CONNECTIVITY_MAT").size(), shells.size() / 9 * 5);
    EXPECT_EQ(hdf5_test::Dataset<float>(file.id(), "states/0/V7P_SOLID_CONNECTIVITY_MAT").size(), solids.size() / 11 * 9);
    const std::vector<int> kept = hdf5_test::Dataset<int>(file.id(), "states/0/V7P_SHELL_CONNECTIVITY_MAT_EXTRA_NODES");
    ASSERT_EQ(kept.size(), shells.size() / 9 * 4);
    for (std::size_t s = 0; s < kept.size() / 4; ++s)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(kept[4 * s + k], shells[9 * s + 4 + k]) << "shell " << s;
    // Thick shells have nothing the float dataset leaves out: no second dataset.
    EXPECT_FALSE(hdf5_test::Exists(file.id(), "states/0/V7P_TSHELL_CONNECTIVITY_MAT_EXTRA_NODES"));
}

TEST(ConnectivityRecords, RecordsWithoutLeftOutWordsKeepTheEarlierLayout) {
    zqfix::ElementFamilySpec s = zqfix::EveryClassFamily();
    Exported e(s);
    ASSERT_TRUE(e.exported);
    EXPECT_EQ(Records<V7P_Shell>(*e.exported, V7P_NUM_SHELL, V7P_SHELL_CONNECTIVITY_MAT),
              Records<V7P_Shell>(*e.family, V7P_NUM_SHELL, V7P_SHELL_CONNECTIVITY_MAT));
    e.exported.reset();
    hdf5_test::OpenFile file(e.path);
    for (const char* name : {"SHELL", "SOLID", "TSHELL", "BEAM"})
        EXPECT_FALSE(hdf5_test::Exists(file.id(), std::string("states/0/V7P_") + name + "_CONNECTIVITY_MAT_EXTRA_NODES"))
            << name;
}

// A kept dataset of another length than one word per left-out word of every element is damage.
TEST(ConnectivityRecords, AKeptDatasetOfAnotherLengthIsRefusedAsDamage) {
    Exported e(QuadraticFamily());
    ASSERT_TRUE(e.exported);
    e.exported.reset();
    const std::string dataset = "states/0/V7P_SHELL_CONNECTIVITY_MAT_EXTRA_NODES";
    {
        const hid_t file = H5Fopen(e.path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        ASSERT_GE(file, 0);
        ASSERT_GE(H5Ldelete(file, dataset.c_str(), H5P_DEFAULT), 0);
        const int three[3] = {7, 8, 9};
        const hsize_t n = 3;
        const hid_t space = H5Screate_simple(1, &n, nullptr);
        const hid_t d = H5Dcreate2(file, dataset.c_str(), H5T_STD_I32LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        ASSERT_GE(d, 0);
        H5Dwrite(d, H5T_NATIVE_INT, H5S_ALL, H5S_ALL, H5P_DEFAULT, three);
        H5Dclose(d);
        H5Sclose(space);
        H5Fclose(file);
    }
    V7plotReader exported(e.path.c_str(), "v7hdf5");
    const int n = exported.GetDataInt(V7P_NUM_SHELL, zqtest::At(0));
    std::vector<int> room(static_cast<std::size_t>(n) * 9, -77);
    const auto failure = zqtest::FailureOf(
        [&] { exported.GetData(V7P_SHELL_CONNECTIVITY_MAT, reinterpret_cast<char*>(room.data()), zqtest::At(0), false); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 2);
    EXPECT_NE(failure->text.find("the file is damaged"), std::string::npos) << failure->text;
    EXPECT_EQ(room, std::vector<int>(room.size(), -77));
}

}  // namespace
