#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include <zqreader/readerimp.h>
#include <zqreader/records.h>
#include <zqreader/tool.h>

#include "v7plotreader_cxx/chain/part_types.h"
#include "v7plotreader_cxx/datatype_catalog.h"
#include "v7plotreader_cxx/written_size.h"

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

// The typed getters make room by the row's record; what they size in code instead is the
// companion's items (their width follows the archive), the companion's path (narrow or wide
// characters) and the rules of their own, and the catalog gives those rows no record.
TEST(CatalogSpecialCases, GetterRoomInCodeIsForRowsWithoutARecord) {
    using zqchain::WidenRule;
    std::set<int> inCode = {V7P_V7ISPG_FILE_NAME};
    for (int t = V7P_ISPG_VERSION; t <= V7P_ISPG_ELEMENT_DATA; ++t) inCode.insert(t);
    const auto noFlags = [](V7P_DataType) { return false; };
    const long long n = 7;
    std::set<int> sizedInCode;
    for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
        const zqchain::WidenRow& widen = CatalogRow(t)->widen;
        const zqreader::Written written = zqreader::WrittenFor(static_cast<V7P_DataType>(t), n, noFlags);
        const bool byRecord = widen.rule == WidenRule::One || widen.rule == WidenRule::Records ||
                              widen.rule == WidenRule::Forward || widen.rule == WidenRule::Error;
        if (*widen.fields == '\0') {
            if (byRecord && written.room >= 0) sizedInCode.insert(t);
            continue;
        }
        const bool once = widen.rule == WidenRule::One ||
                          (widen.rule != WidenRule::Records && CatalogRow(t)->length == zqreader::LEN_NONE);
        const long long bytes = (once ? 1 : n) * zqchain::NarrowRecordBytes(widen.fields);
        EXPECT_EQ(written.answer, bytes) << t;
        EXPECT_EQ(written.room, bytes) << t;
    }
    EXPECT_EQ(sizedInCode, inCode);
}

// The blast and second fluid-structure views forward their first items to the interface-force
// item in the same place: their rows give its record, sized alike.
TEST(CatalogSpecialCases, ForwardedViewRowsGiveTheirInterfaceItemsRecord) {
    for (int view : {FSIFOR_NUM_STATES, BLSTFOR_NUM_STATES, FSIFOR2_NUM_STATES})
        for (int k = 0; k <= INF_SEGMENT_IDS - INF_NUM_STATES; ++k) {
            const zqreader::DataTypeRow* row = CatalogRow(view + k);
            const zqreader::DataTypeRow* twin = CatalogRow(INF_NUM_STATES + k);
            EXPECT_STREQ(row->widen.fields, twin->widen.fields) << view + k;
            EXPECT_EQ(row->length == zqreader::LEN_NONE, twin->length == zqreader::LEN_NONE) << view + k;
        }
}

// Records the host reads through its own structures, and texts of one character per unit.
TEST(CatalogSpecialCases, RecordsMatchTheHostStructures) {
    const auto bytes = [](int type) { return zqchain::NarrowRecordBytes(CatalogRow(type)->widen.fields); };
    EXPECT_EQ(bytes(V7P_NODE_COORDINATES_DOUBLE), static_cast<int>(sizeof(V7P_VectorDouble)));
    EXPECT_EQ(bytes(V7P_NODE_COORDINATES), static_cast<int>(sizeof(V7P_Vector)));
    EXPECT_EQ(bytes(V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION),
              static_cast<int>(sizeof(V7P_RBodyMotionDouble)));
    EXPECT_EQ(bytes(V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION), static_cast<int>(sizeof(V7P_RBodyMotion)));
    for (int t = 0; t < zqreader::kDataTypeCount; ++t)
        if (CatalogRow(t)->length == zqreader::LEN_TEXT) {
            EXPECT_STREQ(CatalogRow(t)->widen.fields, "c") << t;
        }
}

}  // namespace
