// Every element variable and class flag of the stored-items table, exported from a family that
// holds them all and read back: each is stored once, under the names its row gives, and the HDF5
// reader answers it as the plot family does.
#include "hdf5_test_util.h"

#include <set>
#include <string>
#include <vector>

#include "common/stored_items.h"
#include "fixtures/hdf5_file_builder.h"
#include "fixtures/stored_items_family.h"
#include "fixtures/temp_dir.h"
#include "v7plotreader_cxx/core/datatype_names.h"

namespace {

using zqstore::ElementItem;

// Names of a group's members that belong to type name: the name itself or the name with a
// point suffix.
std::multiset<std::string> MembersOf(H5::Group& group, const std::string& name) {
    std::multiset<std::string> out;
    for (hsize_t i = 0; i < group.getNumObjs(); ++i) {
        const std::string member = group.getObjnameByIdx(i);
        if (member == name || member.rfind(name + "_IPT_", 0) == 0) out.insert(member);
    }
    return out;
}

// The points the export writes for a row.
std::vector<int> ExportedPoints(const ElementItem& row, int maxint) {
    std::vector<int> points;
    if (!row.perPoint()) return {-1};
    for (int k = 0; k < 32; ++k)
        if (row.hdf5Points == zqstore::kEveryPoint ? k < maxint : (row.hdf5Points >> k & 1u) != 0) points.push_back(k);
    return points;
}

TEST(StoredItems, EveryElementVariableAndClassFlagIsExportedOnceAndReadsBack) {
    zqtest::TempDir dir("hdf5_stored_items");
    const zqtest::PlotFamilySpec spec = zqfix::StoredItemsFamily();
    const std::string path = zqtest::ExportPlotFamily(spec, dir.path(), false, false, 0.0f);
    V7plotReader plot((dir.path() + "/family_v7plot").c_str(), "v7plot");
    V7plotReader exported(path.c_str(), "v7hdf5");
    H5::H5File file(path, H5F_ACC_RDONLY);
    const int states = plot.GetDataInt(V7P_NUM_STATES, V7P_Parameter());
    ASSERT_GT(states, 0);
    std::set<int> readBack;
    for (int ist = 0; ist < states; ++ist) {
        H5::Group group = file.openGroup("/states/" + std::to_string(ist));
        V7P_Parameter p;
        p.ist = ist;
        for (const ElementItem& row : zqstore::kElementItems) {
            const zqreader::ElementClassRow& c = zqreader::ElementClass(row.kind);
            const std::string name = zqreader::DataTypeName(row.type);
            ASSERT_TRUE(plot.GetDataBool(row.flag, p)) << "the family lacks " << name;
            const int maxint = plot.GetDataInt(c.maxint, p), histories = plot.GetDataInt(c.historyCount, p);
            const std::size_t elements = static_cast<std::size_t>(plot.GetDataInt(c.count, p));
            ASSERT_GT(elements, 0u) << c.name;
            std::multiset<std::string> expected;
            for (int ipt : ExportedPoints(row, maxint)) {
                const std::string pointName = ipt < 0 ? name : name + "_IPT_" + std::to_string(ipt);
                for (int ihv = row.perHistory() ? 0 : -1; ihv < (row.perHistory() ? histories : 0); ++ihv) {
                    expected.insert(ihv < 0 ? pointName : pointName + "_IHV_" + std::to_string(ihv));
                    V7P_Parameter q = p;
                    q.ipt = ipt;
                    q.ihv = ihv;
                    const std::string what = name + " ist " + std::to_string(ist) + " ipt " + std::to_string(ipt) +
                                             " ihv " + std::to_string(ihv);
                    std::vector<float> want(elements * static_cast<std::size_t>(row.components), -7.0f), got = want;
                    ASSERT_TRUE(plot.GetData(row.type, reinterpret_cast<char*>(want.data()), q, false)) << what;
                    ASSERT_TRUE(exported.GetData(row.type, reinterpret_cast<char*>(got.data()), q, false)) << what;
                    EXPECT_EQ(got, want) << what;
                    readBack.insert(row.type);
                }
            }
            EXPECT_EQ(MembersOf(group, name), expected) << name << " ist " << ist;
        }
    }
    EXPECT_EQ(readBack.size(), std::size(zqstore::kElementItems));

    // Class flags: one attribute, globally or with each reference state, answering as the family.
    H5::Group global = file.openGroup("/global");
    H5::Group first = file.openGroup("/states/0");
    for (const zqstore::ClassFlag& flag : zqstore::kClassFlags) {
        const std::string name = zqreader::DataTypeName(flag.type);
        EXPECT_EQ(global.attrExists(name), flag.hdf5Kind == 0) << name;
        EXPECT_EQ(first.attrExists(name), flag.hdf5Kind == 3) << name;
        V7P_Parameter p;
        p.ist = 0;
        EXPECT_EQ(exported.GetDataBool(flag.type, p), plot.GetDataBool(flag.type, p)) << name;
    }
}

}  // namespace
