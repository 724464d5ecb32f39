#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include <zqreader/readerimp.h>
#include <zqreader/records.h>
#include <zqreader/tool.h>

#include "v7plotreader_cxx/derived/part_types.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/written_size.h"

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
    const std::set<int> inCode = {V7P_ALL_DELETION,
                                  V7P_MS_DOMAIN_NODE_IDS,
                                  V7P_MS_ELEMENT_CONNECTIVITY_SHELL,
                                  V7P_MS_ARRAY_ENERGY_GROUP_NODES,
                                  V7P_MS_PARTS_LIST,
                                  V7P_MS_DOMAIN_NODE_IDS_IN_STATE,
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
    EXPECT_EQ(zqderived::NodeRecordBytes(V7P_NODE_COORDINATES_IN_RIGID_ROAD_SURFACE),
              CatalogRow(V7P_NODE_INITIAL_COORDINATES)->recordBytes);

    EXPECT_NE(CatalogRow(V7T_SHELL_CONNECTIVITY_MAT)->cut, zqreader::Cut::Element);
    EXPECT_EQ(CatalogRow(V7P_SHELL_CONNECTIVITY_MAT)->recordBytes, zqreader::kConnectivityRecord);
    EXPECT_EQ(zqderived::ElementRecordBytes(V7T_SHELL_CONNECTIVITY_MAT),
              zqreader::ElementClass(zqreader::kinds::Shell).recordWords * 4);
}

// Rows that defer to the element classes: connectivity records and class counts.
TEST(CatalogSpecialCases, ElementRowsAgreeWithTheClassTable) {
    for (const zqreader::ElementClassRow& cls : zqreader::kElementClasses) {
        const zqreader::DataTypeRow* count = CatalogRow(cls.count);
        EXPECT_EQ(count->cut, zqreader::Cut::Element) << cls.name;
        EXPECT_EQ(count->elementClass, cls.kind) << cls.name;
        EXPECT_EQ(CatalogRow(cls.connectivity)->elementClass, cls.kind) << cls.name;
    }
    for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
        const zqreader::DataTypeRow* row = CatalogRow(t);
        if (row->recordBytes != zqreader::kConnectivityRecord) continue;
        EXPECT_EQ(static_cast<int>(zqreader::ElementClass(row->elementClass).connectivity), t);
    }
}

// A row cut per element is cut by the class of its element kind; only the frequency-domain,
// fatigue and acoustic-contribution rows, whose names carry their family where others carry the
// class, have no kind and name their class themselves.
TEST(CatalogSpecialCases, ElementRowsAreCutByTheirKind) {
    for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
        const zqreader::DataTypeRow* row = CatalogRow(t);
        if (row->cut != zqreader::Cut::Element) continue;
        if (row->kind != zqreader::kinds::None) {
            EXPECT_EQ(row->elementClass, row->kind) << t;
        } else {
            EXPECT_TRUE((t >= V7P_FREQUENCY_SOLID_STRESS && t <= V7P_FTG_SHELL_IRREGULARITY_FACTORS) ||
                        (t >= V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_REAL &&
                         t <= V7P_ACC_SHELL_ACOUSTIC_PRESSURE_CONTRIBUTION_PERCENTAGE))
                << t;
        }
    }
}

// The typed getters make room by the row's record; what they size in code instead is the
// companion's items (their width follows the archive), the companion's path (narrow or wide
// characters) and the rules of their own, and the catalog gives those rows no record.
TEST(CatalogSpecialCases, GetterRoomInCodeIsForRowsWithoutARecord) {
    using zqreader::WidenRule;
    std::set<int> inCode = {V7P_V7ISPG_FILE_NAME};
    for (int t = V7P_ISPG_VERSION; t <= V7P_ISPG_ELEMENT_DATA; ++t) inCode.insert(t);
    const auto noFlags = [](V7P_DataType) { return false; };
    std::set<int> sizedInCode;
    for (int t = 0; t < zqreader::kDataTypeCount; ++t) {
        const zqreader::WidenRow& widen = CatalogRow(t)->widen;
        const bool byRecord = widen.rule == WidenRule::One || widen.rule == WidenRule::Records ||
                              widen.rule == WidenRule::Forward || widen.rule == WidenRule::Error;
        if (byRecord && *widen.fields == '\0' &&
            zqreader::WrittenFor(static_cast<V7P_DataType>(t), 7, noFlags).room >= 0)
            sizedInCode.insert(t);
    }
    EXPECT_EQ(sizedInCode, inCode);
}

// What a request of 7 records writes, counted by hand from the records the host reads: one row
// per kind of record and rule.
TEST(CatalogSpecialCases, WrittenSizesOfSevenRecords) {
    struct Case {
        int type;
        long long answer, room;
    };
    const Case cases[] = {
        // One record whatever the count.
        {V7P_NUM_STATES, 4, 4},
        {V7P_GLOBAL_KINETIC_ENERGY, 4, 4},
        {V7P_GLOBAL_VELOCITY, 12, 12},
        {V7P_NUM_SEGMENTS_OF_SURFACE_IN_RIGID_ROAD_SURFACE, 4, 4},
        // 7 records.
        {V7P_TIMES, 28, 28},
        {V7P_NODE_INITIAL_COORDINATES, 84, 84},
        {V7P_SOLID_STRESS, 168, 168},
        {V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION, 7 * 24 * 4, 7 * 24 * 4},
        {V7P_SPH_NODE_MAT, 56, 56},
        {V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA, 7 * 20, 7 * 20},
        {V7P_MS_ARRAY_ENERGY_GROUP_NODES, 28, 28},
        {V7P_SHELL_CONNECTIVITY_MAT, 7 * 36, 7 * 36},
        {V7P_SOLID_CONNECTIVITY_MAT, 7 * 44, 7 * 44},
        {V7P_SOLID27_CONNECTIVITY_EXTRA, 7 * 80, 7 * 80},
        {V7P_DES_PART_VAR_LIST_IN_GEOM, 7 * 20, 7 * 20},  // int and 16 characters
        {V7P_PART_NAME_STRUCT, 7 * 84, 7 * 84},           // 80 characters and an int
        // Passed through: counted texts (the title, the release), a flag byte, doubles.
        {V7P_TITLE, 7, 7},
        {V7P_HAS_V7PLOT, 1, 1},
        {V7P_CODE_RELEASE, 7, 7},
        {V7P_NODE_COORDINATES_DOUBLE, 7 * 24, 7 * 24},
        {V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION, 7 * 192, 7 * 192},
        {V7P_MS_ENERGY_VAR_LIST, -1, -1},
        // Refused on 4-byte words: what the single-precision request writes.
        {INF_NUM_VAR, 4, 4},
        {V7P_NODE_KINETIC_ENERGY_DENSITY, 28, 28},
        {BLSTFOR_NODE_COORDINATES_DOUBLE, 7 * 24, 7 * 24},
        {V7P_HIGHER_ORDER_ELEMENT_PART_DATA, 7 * 44, 7 * 44},
        // Rules of their own.
        {V7P_NUM_SOLID_STATE_DATA, 8, 8},
        {V7P_NUM_USER_NUMBER_ALL_DATA, 8, 8},
        {V7P_CONTROL, 256, 256},
        {V7P_USER_NUMBER_ALL_DATA, 7, 7},
        {V7P_DES_DATA_IN_STATE, 28, 28},
        {V7P_CPM_STATE_ALL_DATA, 28, 28},
        {V7P_CPM_STATE_GEOM_ALL_DATA, 28, 28},
        // The companion's path, narrow or wide; its items, at most 8 bytes per value stored in 4,
        // coordinates three values per node, data descriptions of 528 bytes (512-byte name, int,
        // 8-byte length).
        {V7P_V7ISPG_FILE_NAME, 7, 14},
        {V7P_ISPG_VERSION, 28, 56},
        {V7P_ISPG_NODE_COORD, 84, 168},
        {V7P_ISPG_NODE_VELOCITY, 84, 168},
        {V7P_ISPG_NODE_DATA, 7 * 528, 7 * 528},
        {V7P_ISPG_ELEMENT_DATA, 7 * 528, 7 * 528},
    };
    const auto noFlags = [](V7P_DataType) { return false; };
    for (const Case& c : cases) {
        const zqreader::Written w = zqreader::WrittenFor(static_cast<V7P_DataType>(c.type), 7, noFlags);
        EXPECT_EQ(w.answer, c.answer) << c.type;
        EXPECT_EQ(w.room, c.room) << c.type;
    }
    // A domain variable: its shape makes the record, room for six floats whatever the flags say.
    const struct {
        V7P_DataType flag;
        long long answer;
    } shapes[] = {{V7P_MS_VAR_IS_VECTOR, 84}, {V7P_MS_VAR_IS_SCALAR, 28}, {V7P_MS_VAR_IS_TENSOR, 168}};
    for (const auto& shape : shapes) {
        const zqreader::Written w =
            zqreader::WrittenFor(V7P_MS_DOMAIN_DATA_IN_STATE, 7, [&](V7P_DataType t) { return t == shape.flag; });
        EXPECT_EQ(w.answer, shape.answer) << shape.flag;
        EXPECT_EQ(w.room, 168) << shape.flag;
    }
    const zqreader::Written none = zqreader::WrittenFor(V7P_MS_DOMAIN_DATA_IN_STATE, 7, noFlags);
    EXPECT_EQ(none.answer, 0);
    EXPECT_EQ(none.room, 168);
    // A count whose bytes overflow is not known.
    EXPECT_EQ(zqreader::WrittenFor(V7P_NODE_INITIAL_COORDINATES, 1LL << 61, noFlags).room, -1);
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
    const auto bytes = [](int type) { return zqreader::NarrowRecordBytes(CatalogRow(type)->widen.fields); };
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
