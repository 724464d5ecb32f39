#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include <zqreader/readerimp.h>
#include <zqreader/tool.h>

#include "v7plotreader_cxx/chain/part_types.h"
#include "v7plotreader_cxx/datatype_catalog.h"

namespace {

using zqreader::CatalogRow;

// Answers every count with 3.
struct Threes : V7plotReaderImp {
    bool GetData(V7P_DataType, char* buf, const V7P_Parameter&, bool) override {
        const int three = 3;
        std::memcpy(buf, &three, sizeof three);
        return true;
    }
};

// The lengths the tool forms in code from several counts are exactly the catalog's LEN_RULE rows.
TEST(CatalogSpecialCases, LengthRulesInCodeAreTheRuleRows) {
    const std::set<int> inCode = {V7P_ALL_DELETION, V7P_MS_ELEMENT_CONNECTIVITY_SHELL, V7P_MS_PARTS_LIST,
                                  INF_FRINGE_LABEL_LIST};
    std::set<int> rows;
    for (int t = 0; t < zqreader::kDataTypeCount; ++t)
        if (CatalogRow(t)->length == zqreader::LEN_RULE) rows.insert(t);
    EXPECT_EQ(rows, inCode);

    Threes reader;
    V7plotReaderTool tool;
    tool.SetReader(&reader);
    for (int t : inCode) EXPECT_GT(tool.GetDataLength(static_cast<V7P_DataType>(t), V7P_Parameter()), 0) << t;
}

// Record sizes kept in code for types the catalog does not cut, against the rows they copy.
TEST(CatalogSpecialCases, RecordSizesInCodeMatchTheRowsTheyCopy) {
    EXPECT_NE(CatalogRow(V7P_NODE_COORDINATES_IN_RIGID_ROAD_SURFACE)->cut, zqreader::Cut::Node);
    EXPECT_EQ(zqchain::NodeRecordBytes(V7P_NODE_COORDINATES_IN_RIGID_ROAD_SURFACE),
              CatalogRow(V7P_NODE_INITIAL_COORDINATES)->recordBytes);

    EXPECT_NE(CatalogRow(V7T_SHELL_CONNECTIVITY_MAT)->cut, zqreader::Cut::Element);
    EXPECT_EQ(CatalogRow(V7P_SHELL_CONNECTIVITY_MAT)->recordBytes, zqreader::kConnectivityRecord);
    EXPECT_EQ(zqchain::ElementRecordBytes(V7T_SHELL_CONNECTIVITY_MAT),
              zqchain::InfoOfClass(zqchain::kShell)->recordWords * 4);
}

// Rows that defer to the element classes: connectivity records and class counts.
TEST(CatalogSpecialCases, ElementRowsAgreeWithTheClassTable) {
    for (int cls = zqchain::kShell; cls <= zqchain::kSph; ++cls) {
        const zqchain::ClassInfo* info = zqchain::InfoOfClass(cls);
        const zqreader::DataTypeRow* count = CatalogRow(info->countType);
        EXPECT_EQ(count->cut, zqreader::Cut::Element) << info->name;
        EXPECT_EQ(count->elementClass, cls) << info->name;
        EXPECT_EQ(CatalogRow(info->connectivityType)->elementClass, cls) << info->name;
    }
    for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
        const zqreader::DataTypeRow* row = CatalogRow(t);
        if (row->recordBytes != zqreader::kConnectivityRecord) continue;
        EXPECT_EQ(static_cast<int>(zqchain::InfoOfClass(row->elementClass)->connectivityType), t);
    }
}

}  // namespace
