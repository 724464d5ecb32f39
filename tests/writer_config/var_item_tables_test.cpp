/*
 * Pins the contents of the variable tables and of the two maps from type to name that go with
 * them. Row counts, row order and irregular kinds are written out, so that an edit to a table has
 * to be made here as well.
 */
#include <gtest/gtest.h>

#include "v7zqdawriter_cxx/var_item_tables.h"

TEST(VarItemTables, GroupsHoldTheTablesInOrder) {
    ASSERT_EQ(varItemGroups.size(), 5u);
    // Indexed by group number: 12 + 6 + 18 + 4 gives the 40 element types expected in
    // elemVarNameMap, and the last 6 are the node rows.
    const std::vector<std::size_t> rows = {12, 6, 18, 4, 6};
    for (std::size_t g = 0; g < 5; ++g) EXPECT_EQ(varItemGroups[g].size(), rows[g]) << g;
    ASSERT_EQ(varItemGroups[kGroupNode].size(), nodeVarItems.size());
    for (std::size_t r = 0; r < nodeVarItems.size(); ++r) {
        EXPECT_EQ(varItemGroups[kGroupNode][r].name, nodeVarItems[r].name);
        EXPECT_EQ(varItemGroups[kGroupNode][r].type, nodeVarItems[r].type);
    }
    EXPECT_EQ(varItemGroups[kGroupShell][0].type, V7P_SHELL_STRESS);
    EXPECT_EQ(varItemGroups[kGroupBeam][11].kind, 2);
}

TEST(VarItemTables, NameMapsCoverEveryRowOnce) {
    EXPECT_EQ(elemVarNameMap.size(), 40u);
    EXPECT_EQ(nodeVarNameMap.size(), 6u);
    // No type may appear in both maps.
    for (const auto& entry : elemVarNameMap) EXPECT_EQ(nodeVarNameMap.count(entry.first), 0u);
    EXPECT_EQ(elemVarNameMap.count(V7P_NODE_TEMPERATURE), 0u);
    EXPECT_EQ(nodeVarNameMap.count(V7P_SHELL_STRESS), 0u);
    EXPECT_EQ(elemVarNameMap.count(V7P_SHELL_MAXINT), 0u);
    EXPECT_EQ(nodeVarNameMap.count(V7P_SHELL_MAXINT), 0u);
    // Several types share one name, so a name alone does not identify a variable.
    for (V7P_DataType t : {V7P_SOLID_STRESS, V7P_TSHELL_STRESS, V7P_SHELL_STRESS})
        EXPECT_EQ(elemVarNameMap.at(t), "stress");
    for (V7P_DataType t : {V7P_BEAM_HISTORY_VAR, V7P_SOLID_HISTORY_VAR, V7P_TSHELL_HISTORY_VAR, V7P_SHELL_HISTORY_VAR})
        EXPECT_EQ(elemVarNameMap.at(t), "history var");
    EXPECT_EQ(nodeVarNameMap.at(V7P_NODE_TEMPERATURE), "temperature");
}

TEST(VarItemTables, RowOrderIsNotTypeOrderAndIrregularKindsStay) {
    // For a type that is not in the table the result is the largest std::size_t, which sorts after
    // any real row.
    auto position = [](V7P_DataType t) {
        for (std::size_t r = 0; r < shellVarItems.size(); ++r)
            if (shellVarItems[r].type == t) return r;
        return std::size_t(-1);
    };
    EXPECT_LT(position(V7P_SHELL_THICKNESS), position(V7P_SHELL_MX));
    EXPECT_GT(position(V7P_SHELL_ELEMENT_DEPENDENT_VAR_1), position(V7P_SHELL_NXY));
    EXPECT_EQ(nodeVarItems[0].kind, 1);    // temperature
    EXPECT_EQ(solidVarItems[2].kind, 0);   // solid strain
    EXPECT_EQ(tshellVarItems[2].kind, 1);  // thick-shell strain
    EXPECT_EQ(shellVarItems[17].kind, 0);  // shell thermal strain
    // Rows must survive a copy followed by a move with their fields intact.
    ConfigVarItem copy = shellVarItems[0];
    ConfigVarItem moved = std::move(copy);
    EXPECT_EQ(moved.name, "stress");
    EXPECT_EQ(moved.ncomp, 6);
}
