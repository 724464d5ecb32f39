/*
 * Checks the table that says how each data type is stored in HDF5, and the word orders used for
 * connectivity. The table is shared state that fillHdf5StorageTable fills, and the tests read it
 * through Hdf5StorageTable. One test refills it and checks general rules on every row, another
 * compares chosen rows with literal values, and the last checks the connectivity maps by number.
 */
#include "hdf5_test_util.h"

#include "hdf5/hdf5_value_kinds.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/datatype_names.h"

namespace {

TEST(StorageTable, RowsGatesAndRepeatedFill) {
    // Must be a copy: a reference would show the refilled table, and the comparison below would
    // check it against itself.
    const Hdf5StorageMap first = Hdf5StorageTable();
    // Element variables keep the gate of their own availability type.
    EXPECT_EQ(first.at(V7P_SHELL_ELEMENT_DEPENDENT_VAR_2).hasFlagId, V7P_HAS_SHELL_ELEMENT_DEPENDENT_VAR_2);
    EXPECT_EQ(first.at(V7P_SHELL_THICKNESS).hasFlagId, V7P_HAS_SHELL_THICKNESS);
    fillHdf5StorageTable();
    // Equal sizes, together with finding each old key below, show that the second fill neither
    // added nor lost a row.
    ASSERT_EQ(Hdf5StorageTable().size(), first.size());
    for (const auto& [type, row] : first) {
        const StorageDescriptor& again = Hdf5StorageTable().at(type);
        EXPECT_EQ(again.kind, row.kind);
        EXPECT_EQ(again.valueType, row.valueType);
        EXPECT_EQ(again.hasFlagId, row.hasFlagId);
        // Every row has a name, and every gate is an availability type.
        EXPECT_STRNE(zqreader::DataTypeName(type), "");
        // A gate of -1 means the row has none, so there is no availability type to look up.
        if (row.hasFlagId != -1) {
            EXPECT_EQ(std::string(zqreader::DataTypeName(row.hasFlagId)).rfind("V7P_HAS_", 0), 0u) << type;
            // The writer reads a gate into one byte.
            const zqreader::DataTypeRow* gate = zqreader::CatalogRow(static_cast<V7P_DataType>(row.hasFlagId));
            // Stops the test before the next line dereferences a null row.
            ASSERT_NE(gate, nullptr) << type;
            EXPECT_STREQ(gate->widen.fields, "c") << type;
        }
    }
    EXPECT_EQ(first.count(V7P_SOLID_VON_MISES_STRESS), 0u);
}

TEST(StorageTable, SpotRows) {
    struct Row {
        V7P_DataType type;
        int kind, valueType, gate;
        bool perIpt, perIhv;
        int count;
    };
    const Row rows[] = {
        {V7P_CONTROL, 0, 7, -1, false, false, 64},
        {V7P_PART_NAME_STRUCT, 0, 7, -1, false, false, 21},
        // Stored wherever the family answers it: a time-history family answers the count beside a flag of 0.
        {V7P_SOLID_HISTORY_VAR_NUM, 0, 1, -1, false, false, 0},
        {V7P_ALL_DELETION, 1, 7, V7P_HAS_DELETION, false, false, 0},
        {V7P_SHELL_HISTORY_VAR, 2, 7, V7P_HAS_SHELL_HISTORY_VAR, true, true, 0},
        {V7P_SHELL_PLASTIC_STRAIN, 2, 9, V7P_HAS_SHELL_PLASTIC_STRAIN, true, false, 0},
        {V7P_SOLID_THERMAL_STRAIN, 2, 9, V7P_HAS_SOLID_THERMAL_STRAIN, false, false, 0},
        {V7P_NODE_INITIAL_COORDINATES, 3, 8, V7P_HAS_NODE_COORDINATES, false, false, 0},
        {V7P_BEAM_CONNECTIVITY_THIRD_MAT, 3, 13, -1, false, false, 0},
    };
    for (const Row& r : rows) {
        const StorageDescriptor& d = Hdf5StorageTable().at(r.type);
        EXPECT_EQ(d.kind, r.kind) << r.type;
        EXPECT_EQ(d.valueType, r.valueType) << r.type;
        EXPECT_EQ(d.hasFlagId, r.gate) << r.type;
        EXPECT_EQ(d.perIpt, r.perIpt) << r.type;
        EXPECT_EQ(d.perIhv, r.perIhv) << r.type;
        EXPECT_FALSE(d.perPart) << r.type;
        // The count is compared only for value type 7. The 0 given for V7P_ALL_DELETION is
        // therefore a real expectation, while the 0 for V7P_SHELL_PLASTIC_STRAIN, of type 9, is
        // not looked at.
        if (d.valueType == 7) {
            EXPECT_EQ(d.count, r.count) << r.type;
        }
    }
}

TEST(StorageTable, ConnectivityWordMaps) {
    // The length added to the pointer must match the expected list, since words carries no size
    // here. This map runs 0 to 7 and then takes 10, passing over 8 and 9.
    EXPECT_EQ(std::vector<int>(zqhdf5::ConnectivityOf(10)->words, zqhdf5::ConnectivityOf(10)->words + 9),
              (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 10}));
    EXPECT_EQ(std::vector<int>(zqhdf5::ConnectivityOf(12)->words, zqhdf5::ConnectivityOf(12)->words + 5),
              (std::vector<int>{0, 1, 2, 3, 8}));
    // Words 2 and 4 trade places and the rest stay. SpotRows expects this same number, 13, as the
    // value type of V7P_BEAM_CONNECTIVITY_THIRD_MAT.
    EXPECT_EQ(std::vector<int>(zqhdf5::ConnectivityOf(13)->words, zqhdf5::ConnectivityOf(13)->words + 6),
              (std::vector<int>{0, 1, 4, 3, 2, 5}));
    // A number without a map gives null, so a caller has to test the result before using words.
    EXPECT_EQ(zqhdf5::ConnectivityOf(9), nullptr);
}

}  // namespace
