// Lookups over the multisolver domain-type, item and variable tables.

#include "v7plotreader_cxx/raw/multisolver_tables.h"
#include "fixtures/failure.h"

#include <gtest/gtest.h>

#include <zqreader/exceptions.h>

#include <set>

// Pins the static tables of domain types, items and variables, and the lookups that search them by
// code. The first test walks each domain type's item lists and checks them against the relations
// BuildRelateItemList derives, which map an array item to the count item that sizes it. The others
// fix single answers, including what a code without a row gives.
TEST(MultisolverTables, RowsAreUniqueAndListsEnd) {
    const auto t = GetMultisolverDomainTypeTable();
    ASSERT_EQ(t.rowCount, 45);
    std::set<int> codes;
    for (int i = 0; i < t.rowCount; ++i) {
        EXPECT_TRUE(codes.insert(t.rows[i].code).second) << t.rows[i].code;
        // Every array item is sized by an earlier count of its list (or by a rule of its own).
        std::map<int, MSRelatedItems> rel;
        // The map is new for each row, so relations built for an earlier type cannot hide a
        // missing one.
        BuildRelateItemList(rel, t.rows[i].code);
        // Either list may be null, and a list ends at item -1.
        for (const MultisolverItem* l : {t.rows[i].geometryItems, t.rows[i].stateItems}) {
            if (!l) continue;
            for (; l->item != -1; ++l)
                if (GetMSItemShape(l->item) == MsItemShape::Array || l->item == msitem::SOLVER_FLAG_GROUP) {
                    // Indexing creates an empty entry when nothing was built, so a missing
                    // relation fails this check instead of throwing.
                    EXPECT_TRUE(rel[t.rows[i].code].count(l->item)) << t.rows[i].code << " " << l->item;
                }
        }
    }
    for (int absent : {12, 13, 22}) EXPECT_FALSE(codes.count(absent));
    const auto v = GetMultisolverVarTable();
    ASSERT_EQ(v.rowCount, 186);
    std::set<int> vcodes;
    for (int i = 0; i < v.rowCount; ++i) EXPECT_TRUE(vcodes.insert(v.rows[i].code).second);
    EXPECT_FALSE(vcodes.count(132));
}

TEST(MultisolverTables, LookupsByType) {
    EXPECT_EQ(GetDomainName(0), "Incompressible FEM CFD");
    EXPECT_EQ(GetDomainElementKind(0), 3);
    // Codes without a row get quiet defaults, except that GetDomainElementKind throws with code 3.
    // A data location of 0 does not prove absence, since type 15 has a row and also answers 0.
    for (int absent : {12, 13, 22, 48, -1}) {
        EXPECT_FALSE(IsAdaptiveDomain(absent));
        EXPECT_FALSE(IsItemExist4Solver(2, absent));
        EXPECT_FALSE(IsFollowSurfaceDomain(absent));
        EXPECT_EQ(GetDomainName(absent), "");
        EXPECT_EQ(GetDomainDataLocation(absent), 0);
        EXPECT_EQ(FindMultisolverDomainType(absent), nullptr);
        EXPECT_TRUE(zqtest::FailsWith([&] { GetDomainElementKind(absent); }, 3, "domain id do not match!")) << absent;
    }
    EXPECT_TRUE(IsAdaptiveDomain(14));
    EXPECT_TRUE(IsAdaptiveDomain(41));
    EXPECT_FALSE(IsAdaptiveDomain(2));
    EXPECT_EQ(GetDomainDataLocation(23), -1);
    EXPECT_EQ(GetDomainDataLocation(2), 1);
    EXPECT_EQ(GetDomainDataLocation(15), 0);
    EXPECT_FALSE(IsFollowSurfaceDomain(25));
    EXPECT_FALSE(IsFollowSurfaceDomain(38));
    EXPECT_TRUE(IsFollowSurfaceDomain(42));
    // The item comes first and the domain type second. Item 50 of type 15 is only in the state
    // list, yet the general lookup finds it.
    EXPECT_FALSE(IsItemExist4Solver(30, 14));
    EXPECT_TRUE(IsItemExist4Solver(50, 15));
    EXPECT_FALSE(IsGeomItemExist4Solver(50, 15));
    EXPECT_TRUE(IsStateItemExist4Solver(50, 15));
    EXPECT_EQ(GetDomainElementKind(17), 46);
    EXPECT_EQ(GetDomainName(46), "adaptive dual CESE 2D axisym surf nodes");
    // The axisymmetric row shares the plain row's state list.
    EXPECT_EQ(FindMultisolverDomainType(26)->stateItems, FindMultisolverDomainType(24)->stateItems);
}

TEST(MultisolverTables, RelatedItems) {
    std::map<int, MSRelatedItems> rel;
    BuildRelateItemList(rel, 2);
    BuildRelateItemList(rel, 14);
    BuildRelateItemList(rel, 2);   // a second build changes nothing
    BuildRelateItemList(rel, 22);  // no row, no entry
    EXPECT_EQ(rel.size(), 2u);
    // Each pair is an array item and its count item, so items 8 and 9 are both sized by item 2.
    EXPECT_EQ(rel[2], (MSRelatedItems{{8, 2}, {9, 2}, {5, 3}, {59, 3}, {7, 6}, {13, 10}}));
    EXPECT_EQ(rel[14], (MSRelatedItems{{8, 2}, {9, 2}, {11, 3}, {101, 100}, {7, 6}, {32, 30}, {33, 31}, {34, 31}}));
    MSRelatedItems bem;
    AddRelatedItems(bem, GetBemEdgeList());
    EXPECT_EQ(bem, (MSRelatedItems{{32, 30}, {33, 31}, {34, 31}}));
    // Exact texts: "nelsurf_ces" pairs only with itself.
    rel.clear();
    BuildRelateItemList(rel, 19);
    // The count depends on the domain type: item 11 is sized by item 58 here but by item 3 in type
    // 14.
    EXPECT_EQ(rel[19].at(11), 58);
    EXPECT_EQ(rel[19].at(16), 57);
}

TEST(MultisolverTables, VariableSizesAndNames) {
    // The second argument is the number of entities: 10 of them give 30 values for code 1005, 60
    // for 2000 and 2999, and 10 for the remaining codes, even a negative one.
    EXPECT_EQ(GetMSVarSize(1005, 10), 30);
    EXPECT_EQ(GetMSVarSize(2000, 10), 60);
    EXPECT_EQ(GetMSVarSize(2999, 10), 60);
    EXPECT_EQ(GetMSVarSize(3002, 10), 10);
    EXPECT_EQ(GetMSVarSize(201, 10), 10);
    EXPECT_EQ(GetMSVarSize(-5, 10), 10);
    EXPECT_EQ(GetMSVarName(0), "Pressure");
    EXPECT_EQ(GetMSVarName(201), "Quality Index Factor");
    // The suffix is the code's distance from 3000, so 3007 ends in 7.
    EXPECT_EQ(GetMSVarName(3007), "Mass fraction-7");
    EXPECT_EQ(GetMSVarName(132), "");
    EXPECT_EQ(GetMSItemName(9), "NODAL_COORDINATES");
    EXPECT_EQ(GetMSItemRecordBytes(55), 28);
    EXPECT_EQ(GetMSItemRecordBytes(6), 0);
}
