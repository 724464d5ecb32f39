// The one element-class table against the per-class facts the part index, the part filters, the
// writers and the archive reader each kept before (copied here as they stood), and the codes
// hosts and files hold.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>

#include "v7plotreader_cxx/derived/part_types.h"
#include "v7plotreader_cxx/core/element_classes.h"
#include "v7plotreader_cxx/extract/time_history_support.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"
#include "v7zqdawriter_cxx/var_item_tables.h"
#include "fixtures/failure.h"

namespace {

using zqreader::ElementClassOf;
using zqreader::ElementClassRow;

// The part index's rows: kind, count, connectivity, membership, record words, part word, name.
struct IndexRow {
    zqreader::ElementKind kind;
    V7P_DataType count, connectivity, isType;
    int recordWords, partWord;
    const char* name;
};
const IndexRow kIndexRows[] = {
    {V7plotReaderTool::kElementShell, V7P_NUM_SHELL, V7P_SHELL_CONNECTIVITY_MAT, V7P_IS_SHELL, 9, 8, "shell"},
    {V7plotReaderTool::kElementSolid, V7P_NUM_SOLID, V7P_SOLID_CONNECTIVITY_MAT, V7P_IS_SOLID, 11, 10, "solid"},
    {V7plotReaderTool::kElementBeam, V7P_NUM_BEAM, V7P_BEAM_CONNECTIVITY_THIRD_MAT, V7P_IS_BEAM, 6, 5, "beam"},
    {V7plotReaderTool::kElementTshell, V7P_NUM_TSHELL, V7P_TSHELL_CONNECTIVITY_MAT, V7P_IS_TSHELL, 11, 10, "tshell"},
    {V7plotReaderTool::kElementSph, V7P_NUM_SPH, V7P_SPH_NODE_MAT, V7P_IS_SPH, 2, 1, "sph"},
};

TEST(ElementClasses, PartIndexClassesKeepTheirFacts) {
    for (const IndexRow& want : kIndexRows) {
        const zqreader::ElementClassRow* got = zqreader::ElementClassOf(want.kind);
        ASSERT_NE(got, nullptr) << want.name;
        EXPECT_EQ(got->kind, want.kind) << want.name;
        EXPECT_EQ(got->count, want.count) << want.name;
        EXPECT_EQ(got->connectivity, want.connectivity) << want.name;
        EXPECT_EQ(got->isType, want.isType) << want.name;
        EXPECT_EQ(got->recordWords, want.recordWords) << want.name;
        EXPECT_EQ(got->materialWord(), want.partWord) << want.name;
        EXPECT_STREQ(got->name, want.name);
    }
    EXPECT_EQ(zqreader::ElementClassOf(V7plotReaderTool::kElementNone), nullptr);
    EXPECT_EQ(zqreader::ElementClassOf(V7plotReaderTool::kElementNode), nullptr);
    EXPECT_EQ(zqreader::ElementClassOf(7), nullptr);
}

// The order a part's class is looked for in (and a part set's nodes gathered), one for both part
// filters: shell, solid, thick shell, beam, SPH; and the control words that count each class's
// parts, in the order the model numbers them class after class.
TEST(ElementClasses, PartLookupOrder) {
    using K = V7plotReaderTool;
    const std::vector<zqreader::ElementKind> membership(zqreader::kMembershipOrder.begin(),
                                                        zqreader::kMembershipOrder.end());
    EXPECT_EQ(membership, (std::vector<zqreader::ElementKind>{K::kElementShell, K::kElementSolid, K::kElementTshell,
                                                              K::kElementBeam, K::kElementSph}));
    std::vector<int> words;
    for (zqreader::ElementKind kind : zqreader::kPartNumberingOrder)
        words.push_back(zqreader::ElementClass(kind).materialsWord);
    EXPECT_EQ(words, (std::vector<int>{24, 41, 29, 32}));
    EXPECT_EQ(zqreader::ElementClass(K::kElementSph).materialsWord, -1);
}

// The node words of a connectivity record, by the class's shape: words past the shape's nodes
// (the part number, further words, what a degenerate element leaves in its unused slots) are
// never taken for nodes; a word of the shape names a node the element needs, refused where the
// mesh lacks it (past its count, 0 or below), but for a solid's -1 past its fourth word.
TEST(ElementClasses, NodeWordsOfAConnectivityRecord) {
    using K = V7plotReaderTool;
    struct Case {
        int kind;
        std::vector<int> record, nodes;
        const char* what;
    } const cases[] = {
        {K::kElementShell, {1, 2, 3, 3, 17, 18, 19, 20, 30}, {1, 2, 3}, "triangle"},
        {K::kElementShell, {1, 2, 3, 4, 0, 18, 19, 20, 30}, {1, 2, 3, 4}, "four-node shell"},
        {K::kElementShell, {1, 2, 3, 4, 5, 6, 7, 8, 30}, {1, 2, 3, 4, 5, 6, 7, 8}, "eight-node shell"},
        {K::kElementSolid, {1, 2, 3, 4, 4, 16, 17, 18, 19, 20, 30}, {1, 2, 3, 4}, "tetrahedron"},
        {K::kElementSolid, {1, 2, 3, 4, 5, 5, 6, 18, 19, 20, 30}, {1, 2, 3, 4, 5, 6}, "wedge"},
        {K::kElementSolid, {1, 2, 3, 4, 5, 6, 7, 8, 19, 20, 30}, {1, 2, 3, 4, 5, 6, 7, 8}, "brick"},
        {K::kElementTshell, {1, 2, 3, 4, 5, 6, 7, 8, 19, 20, 30}, {1, 2, 3, 4, 5, 6, 7, 8}, "thick shell"},
        {K::kElementBeam, {1, 2, 17, 18, 19, 30}, {1, 2}, "beam"},
        {K::kElementSph, {7, 30}, {7}, "particle"},
        {K::kElementSolid, {1, 2, 3, 4, 5, -1, -1, -1, 0, 0, 30}, {1, 2, 3, 4, 5}, "pyramid closed by -1"},
    };
    for (const Case& c : cases) {
        std::vector<int> nodes;
        zqderived::AppendNodeNumbers(c.kind, c.record.data(), 20, nodes);
        EXPECT_EQ(nodes, c.nodes) << c.what;
    }
    struct Bad {
        int kind;
        std::vector<int> record;
        const char* what;
    } const bad[] = {
        {K::kElementBeam, {1, 21, 0, 0, 0, 30}, "a beam's node past the mesh"},
        {K::kElementBeam, {1, 0, 0, 0, 0, 30}, "a beam's node 0"},
        {K::kElementShell, {0, 2, 3, 4, 0, 0, 0, 0, 30}, "a shell's node 0"},
        {K::kElementShell, {1, 2, -1, 4, 0, 0, 0, 0, 30}, "a shell's node -1"},
        {K::kElementShell, {1, 2, 3, 4, 5, 0, 7, 8, 30}, "an eight-node shell's node 0"},
        {K::kElementSolid, {1, 2, 3, -1, 5, 6, 7, 8, 0, 0, 30}, "a solid's fourth node -1"},
        {K::kElementSolid, {1, 2, 3, 4, 5, 0, 7, 8, 0, 0, 30}, "a solid's node 0"},
        {K::kElementTshell, {1, 2, 3, 4, 5, 6, 7, -1, 0, 0, 30}, "a thick shell's node -1"},
        {K::kElementSph, {0, 30}, "a particle's node 0"},
    };
    for (const Bad& b : bad) {
        std::vector<int> nodes;
        EXPECT_TRUE(zqtest::FailsWith([&] { zqderived::AppendNodeNumbers(b.kind, b.record.data(), 20, nodes); }, 6,
                                      "Connectivity names a node beyond the number of nodes!"))
            << b.what;
    }
}

// A centroid and a node list read the degenerate forms alike and differ on the quadratic ones
// alone, as the centroids and the part node lists always did.
TEST(ElementClasses, CentroidAndNodeListShapeWords) {
    using K = V7plotReaderTool;
    struct Case {
        int kind;
        std::vector<int> record, centroid, nodeList;
        const char* what;
    } const cases[] = {
        {K::kElementShell, {1, 2, 3, 3, 0, 0, 0, 0, 30}, {0, 1, 2}, {0, 1, 2}, "triangle"},
        {K::kElementShell, {1, 2, 3, 4, 0, 0, 0, 0, 30}, {0, 1, 2, 3}, {0, 1, 2, 3}, "four-node shell"},
        {K::kElementShell, {1, 2, 3, 3, 5, 6, 7, 8, 30}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2}, "quadratic triangle"},
        {K::kElementSolid, {1, 2, 3, 4, 4, 4, 4, 4, 0, 0, 30}, {0, 1, 2, 3}, {0, 1, 2, 3}, "tetrahedron"},
        {K::kElementSolid, {1, 2, 3, 4, -1, -2, 0, 0, 0, 0, 30}, {0, 1, 2, 3}, {0, 1, 2, 3, 4, 5, 6, 7},
         "tetrahedron closed by -1"},
        {K::kElementSolid, {1, 2, 3, 4, 5, 5, 6, 6, 0, 0, 30}, {0, 1, 2, 3, 4, 6}, {0, 1, 2, 3, 4, 6}, "wedge"},
        {K::kElementSolid, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 30}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         {0, 1, 2, 3, 4, 5, 6, 7}, "ten words"},
        {K::kElementBeam, {1, 2, 3, 0, 0, 30}, {0, 1}, {0, 1}, "beam"},
    };
    for (const Case& c : cases) {
        const zqreader::ElementClassRow& row = *zqreader::ElementClassOf(c.kind);
        int words[10];
        const int n = zqreader::ShapeNodeWords(row, c.record.data(), zqreader::NodeUse::Centroid, words);
        EXPECT_EQ(std::vector<int>(words, words + n), c.centroid) << c.what;
        const int m = zqreader::ShapeNodeWords(row, c.record.data(), zqreader::NodeUse::NodeList, words);
        EXPECT_EQ(std::vector<int>(words, words + m), c.nodeList) << c.what;
    }
}

// The tool's public kinds keep their values; nodes and "none" have no class row.
TEST(ElementClasses, ToolKindsKeepTheirValues) {
    EXPECT_EQ(V7plotReaderTool::kElementNone, 0);
    EXPECT_EQ(V7plotReaderTool::kElementNode, 1);
    EXPECT_EQ(V7plotReaderTool::kElementBeam, 2);
    EXPECT_EQ(V7plotReaderTool::kElementShell, 3);
    EXPECT_EQ(V7plotReaderTool::kElementTshell, 4);
    EXPECT_EQ(V7plotReaderTool::kElementSolid, 5);
    EXPECT_EQ(V7plotReaderTool::kElementSph, 6);
    EXPECT_EQ(ElementClassOf(V7plotReaderTool::kElementNone), nullptr);
    EXPECT_EQ(ElementClassOf(V7plotReaderTool::kElementNode), nullptr);
    for (const ElementClassRow& row : zqreader::kElementClasses) EXPECT_EQ(ElementClassOf(row.kind), &row);
}

// The archive writer's rows: each class's configuration group (the number configurations and
// their hosts see: 0 beam, 1 solid, 2 shell, 3 thick shell, 4 nodes) and the items it writes.
struct WriterRow {
    zqreader::ElementKind kind;
    int group;
    V7P_DataType count, connectivity, ids, maxint, historyNum, historyVar, deletion;
    int words, nodeWords;
    const char* dir;
};
const WriterRow kWriterRows[] = {
    {V7plotReaderTool::kElementBeam, 0, V7P_NUM_BEAM, V7P_BEAM_CONNECTIVITY_THIRD_MAT, V7P_BEAM_IDS, V7P_BEAM_MAXINT,
     V7P_BEAM_HISTORY_VAR_NUM, V7P_BEAM_HISTORY_VAR, V7P_BEAM_DELETION, 6, 2, "beam"},
    {V7plotReaderTool::kElementSolid, 1, V7P_NUM_SOLID, V7P_SOLID_CONNECTIVITY_MAT, V7P_SOLID_IDS, V7P_SOLID_MAXINT,
     V7P_SOLID_HISTORY_VAR_NUM, V7P_SOLID_HISTORY_VAR, V7P_SOLID_DELETION, 11, 10, "solid"},
    {V7plotReaderTool::kElementShell, 2, V7P_NUM_SHELL, V7P_SHELL_CONNECTIVITY_MAT, V7P_SHELL_IDS, V7P_SHELL_MAXINT,
     V7P_SHELL_HISTORY_VAR_NUM, V7P_SHELL_HISTORY_VAR, V7P_SHELL_DELETION, 9, 8, "shell"},
    {V7plotReaderTool::kElementTshell, 3, V7P_NUM_TSHELL, V7P_TSHELL_CONNECTIVITY_MAT, V7P_TSHELL_IDS,
     V7P_TSHELL_MAXINT, V7P_TSHELL_HISTORY_VAR_NUM, V7P_TSHELL_HISTORY_VAR, V7P_TSHELL_DELETION, 11, 10, "tshell"},
};

TEST(ElementClasses, WriterClassesKeepTheirNumbersAndItems) {
    EXPECT_EQ(ConfigGroupOf(V7plotReaderTool::kElementNode), kGroupNode);
    EXPECT_EQ(kGroupNode, 4);
    for (const WriterRow& want : kWriterRows) {
        EXPECT_EQ(ConfigGroupOf(want.kind), want.group) << want.dir;
        const ElementClassRow& got = zqreader::ElementClass(want.kind);
        EXPECT_EQ(got.count, want.count) << want.dir;
        EXPECT_EQ(got.connectivity, want.connectivity) << want.dir;
        EXPECT_EQ(got.ids, want.ids) << want.dir;
        EXPECT_EQ(got.maxint, want.maxint) << want.dir;
        EXPECT_EQ(got.historyCount, want.historyNum) << want.dir;
        EXPECT_EQ(got.historyVar, want.historyVar) << want.dir;
        EXPECT_EQ(got.deletion, want.deletion) << want.dir;
        EXPECT_EQ(got.recordWords, want.words) << want.dir;
        EXPECT_EQ(got.nodeWords, want.nodeWords) << want.dir;
        EXPECT_STREQ(got.name, want.dir);
    }
}

// The archive reader's traits: directory, deletion variable, count, maxint, history count, width.
TEST(ElementClasses, ArchiveTraitsKeepTheirDirectoriesAndWidths) {
    struct Case {
        const ZQDAv7ElementTraits* traits;
        const char* directory;
        const char* deletion;
        V7P_DataType count, maxint, history;
        int width;
    };
    const Case cases[] = {
        {&kSolidTraits, "/solid/", "solid", V7P_NUM_SOLID, V7P_SOLID_MAXINT, V7P_SOLID_HISTORY_VAR_NUM, 11},
        {&kTshellTraits, "/tshell/", "tshell", V7P_NUM_TSHELL, V7P_TSHELL_MAXINT, V7P_TSHELL_HISTORY_VAR_NUM, 11},
        {&kBeamTraits, "/beam/", "beam", V7P_NUM_BEAM, V7P_BEAM_MAXINT, V7P_BEAM_HISTORY_VAR_NUM, 6},
        {&kShellTraits, "/shell/", "shell", V7P_NUM_SHELL, V7P_SHELL_MAXINT, V7P_SHELL_HISTORY_VAR_NUM, 9},
    };
    for (const Case& k : cases) {
        EXPECT_STREQ(k.traits->directory, k.directory);
        EXPECT_STREQ(k.traits->deletionVariable, k.deletion);
        EXPECT_EQ(k.traits->countType, k.count) << k.directory;
        EXPECT_EQ(k.traits->maxintType, k.maxint) << k.directory;
        EXPECT_EQ(k.traits->historyCountType, k.history) << k.directory;
        EXPECT_EQ(k.traits->connectivityWidth, k.width) << k.directory;
    }
}

// The id items the internal-id lookups and the derived measures take from the table.
TEST(ElementClasses, IdAndCentroidItems) {
    struct Case {
        zqreader::ElementKind kind;
        V7P_DataType internalId, ids, centroid;
    };
    const Case cases[] = {
        {V7plotReaderTool::kElementBeam, V7P_BEAM_INTERNAL_ID, V7P_BEAM_IDS, V7P_BEAM_ELEMENT_CENTROID},
        {V7plotReaderTool::kElementShell, V7P_SHELL_INTERNAL_ID, V7P_SHELL_IDS, V7P_SHELL_ELEMENT_CENTROID},
        {V7plotReaderTool::kElementTshell, V7P_TSHELL_INTERNAL_ID, V7P_TSHELL_IDS, V7P_TSHELL_ELEMENT_CENTROID},
        {V7plotReaderTool::kElementSolid, V7P_SOLID_INTERNAL_ID, V7P_SOLID_IDS, V7P_SOLID_ELEMENT_CENTROID},
    };
    for (const Case& k : cases) {
        const ElementClassRow& row = zqreader::ElementClass(k.kind);
        EXPECT_EQ(row.internalId, k.internalId) << row.name;
        EXPECT_EQ(row.ids, k.ids) << row.name;
        EXPECT_EQ(row.centroid, k.centroid) << row.name;
    }
}

// The part queries and the time-history lookup code of every kind, as the membership/part-count
// switch and the lookup's kind codes held them.
TEST(ElementClasses, PartQueriesAndPlotCodes) {
    struct Case {
        zqreader::ElementKind kind;
        V7P_DataType isType, partCount;
        int plotCode;
    };
    const Case cases[] = {
        {V7plotReaderTool::kElementShell, V7P_IS_SHELL, V7P_NUM_SHELL_PART, 1},
        {V7plotReaderTool::kElementSolid, V7P_IS_SOLID, V7P_NUM_SOLID_PART, 2},
        {V7plotReaderTool::kElementTshell, V7P_IS_TSHELL, V7P_NUM_TSHELL_PART, -1},
        {V7plotReaderTool::kElementBeam, V7P_IS_BEAM, V7P_NUM_BEAM_PART, 4},
        {V7plotReaderTool::kElementSph, V7P_IS_SPH, V7P_NUM_SPH_PART, -1},
    };
    for (const Case& k : cases) {
        const ElementClassRow& row = zqreader::ElementClass(k.kind);
        EXPECT_EQ(row.isType, k.isType) << row.name;
        EXPECT_EQ(row.partCount, k.partCount) << row.name;
        EXPECT_EQ(zqextract::PlotCodeOf(k.kind), k.plotCode) << row.name;
    }
    EXPECT_EQ(zqextract::PlotCodeOf(V7plotReaderTool::kElementNode), 0);
}

}  // namespace
