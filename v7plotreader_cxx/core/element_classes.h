#pragma once
// The element classes of a plot database, one row each: the items that count, connect, number
// and describe a class, the shape of its connectivity records and where it stands when a part's
// class is looked for. Rows are keyed by the tool's element kind, which the part index, the
// derived results and the catalog use as the class's one code; the writers and the archive
// reader take their per-class facts from here too.

#include <array>
#include <cstddef>
#include <string>

#include <zqreader/datatypes.h>
#include <zqreader/tool.h>

namespace zqreader {

using ElementKind = V7plotReaderTool::ElementKind;

// Short names of the kinds for the tables that key rows by them.
namespace kinds {
constexpr ElementKind None = V7plotReaderTool::kElementNone;
constexpr ElementKind Node = V7plotReaderTool::kElementNode;
constexpr ElementKind Solid = V7plotReaderTool::kElementSolid;
constexpr ElementKind Tshell = V7plotReaderTool::kElementTshell;
constexpr ElementKind Beam = V7plotReaderTool::kElementBeam;
constexpr ElementKind Shell = V7plotReaderTool::kElementShell;
constexpr ElementKind Sph = V7plotReaderTool::kElementSph;
}  // namespace kinds

// Kinds run from none (0) to SPH: arrays indexed by kind have this many slots.
constexpr int kKindCount = V7plotReaderTool::kElementSph + 1;

// Which words of a connectivity record are the element's nodes: the first `corners` words, less
// for the degenerate forms a shell (triangle: words 3 and 4 alike; four nodes: word 5 is 0) or a
// solid (tetrahedron: words 4 and 5 alike; wedge: words 5 and 6 alike, words 1-5 and 7) takes.
enum class NodeShape { Leading, Shell, Solid };

// A class without such an item.
constexpr V7P_DataType kNoItem = static_cast<V7P_DataType>(-1);

struct ElementClassRow {
    ElementKind kind;
    const char* name;       // "solid", ...; upper-cased, the word data type names carry
    const char* directory;  // the archive's directory of the class
    V7P_DataType count;
    V7P_DataType connectivity;
    int recordWords;  // ints per connectivity record; the last one is the part (material) number
    int nodeWords;    // leading node columns of a record
    V7P_DataType ids;
    V7P_DataType internalId;
    V7P_DataType isType;     // membership of a part's element
    V7P_DataType partCount;  // parts holding elements of the class
    V7P_DataType maxint;
    V7P_DataType historyCount;
    V7P_DataType historyVar;
    V7P_DataType deletion;
    V7P_DataType centroid;
    NodeShape shape;
    int corners;      // node words of the full shape
    int memberOrder;  // place in the order a part's class is looked for by membership (and a part
                      // set's nodes are gathered class by class)
    int materialsWord;  // the control word that counts the class's parts (materials); -1: none
                        // that the model's part count takes in (kPartNumberingOrder lists the others)

    constexpr int materialWord() const { return recordWords - 1; }
};

inline constexpr ElementClassRow kElementClasses[] = {
    {V7plotReaderTool::kElementSolid, "solid", "/solid/", V7P_NUM_SOLID, V7P_SOLID_CONNECTIVITY_MAT, 11, 10,
     V7P_SOLID_IDS, V7P_SOLID_INTERNAL_ID, V7P_IS_SOLID, V7P_NUM_SOLID_PART, V7P_SOLID_MAXINT,
     V7P_SOLID_HISTORY_VAR_NUM, V7P_SOLID_HISTORY_VAR, V7P_SOLID_DELETION, V7P_SOLID_ELEMENT_CENTROID,
     NodeShape::Solid, 8, 1, 24},
    {V7plotReaderTool::kElementTshell, "tshell", "/tshell/", V7P_NUM_TSHELL, V7P_TSHELL_CONNECTIVITY_MAT, 11, 10,
     V7P_TSHELL_IDS, V7P_TSHELL_INTERNAL_ID, V7P_IS_TSHELL, V7P_NUM_TSHELL_PART, V7P_TSHELL_MAXINT,
     V7P_TSHELL_HISTORY_VAR_NUM, V7P_TSHELL_HISTORY_VAR, V7P_TSHELL_DELETION, V7P_TSHELL_ELEMENT_CENTROID,
     NodeShape::Leading, 8, 2, 41},
    {V7plotReaderTool::kElementBeam, "beam", "/beam/", V7P_NUM_BEAM, V7P_BEAM_CONNECTIVITY_THIRD_MAT, 6, 2,
     V7P_BEAM_IDS, V7P_BEAM_INTERNAL_ID, V7P_IS_BEAM, V7P_NUM_BEAM_PART, V7P_BEAM_MAXINT, V7P_BEAM_HISTORY_VAR_NUM,
     V7P_BEAM_HISTORY_VAR, V7P_BEAM_DELETION, V7P_BEAM_ELEMENT_CENTROID,
     NodeShape::Leading, 2, 3, 29},
    {V7plotReaderTool::kElementShell, "shell", "/shell/", V7P_NUM_SHELL, V7P_SHELL_CONNECTIVITY_MAT, 9, 8,
     V7P_SHELL_IDS, V7P_SHELL_INTERNAL_ID, V7P_IS_SHELL, V7P_NUM_SHELL_PART, V7P_SHELL_MAXINT,
     V7P_SHELL_HISTORY_VAR_NUM, V7P_SHELL_HISTORY_VAR, V7P_SHELL_DELETION, V7P_SHELL_ELEMENT_CENTROID,
     NodeShape::Shell, 8, 0, 32},
    {V7plotReaderTool::kElementSph, "sph", "/sph/", V7P_NUM_SPH, V7P_SPH_NODE_MAT, 2, 1, kNoItem, V7P_SPH_INTERNAL_ID,
     V7P_IS_SPH, V7P_NUM_SPH_PART, kNoItem, kNoItem, kNoItem, kNoItem, kNoItem,
     NodeShape::Leading, 1, 4, -1},
};

// The row of a tool element kind; null for nodes and anything that is no element class.
constexpr const ElementClassRow* ElementClassOf(int kind) {
    for (const ElementClassRow& row : kElementClasses)
        if (row.kind == kind) return &row;
    return nullptr;
}

// The row of a class known to exist (a kind of the table).
constexpr const ElementClassRow& ElementClass(ElementKind kind) { return *ElementClassOf(kind); }

constexpr std::size_t kClassCount = sizeof kElementClasses / sizeof kElementClasses[0];

// The class of a per-class count (its integration points or its history variables): a reader
// refuses such a count of a class the state's mesh lacks as the plot reader does (code 9, with
// ClassAbsentText); null for any other type.
constexpr const ElementClassRow* ClassOfPerClassCount(int type) {
    for (const ElementClassRow& row : kElementClasses)
        if (type != kNoItem && (row.maxint == type || row.historyCount == type)) return &row;
    return nullptr;
}

// "<name>: no <class> element in database!", the plot reader's refusal of such a count.
inline std::string ClassAbsentText(const ElementClassRow& row, const std::string& typeName) {
    return typeName + ": no " + row.name + " element in database!";
}

// What a record's node words are picked for: a centroid, or a list of the nodes an element holds.
// The two differ on quadratic forms alone: a centroid keeps a quadratic shell's eight words where its
// corners repeat, a solid's two extra words when both are set, and reads a solid whose fifth word is
// -1 as a tetrahedron.
enum class NodeUse { Centroid, NodeList };

// The positions of the node words of one connectivity record of `row`'s class into `words`; answers
// how many. The degenerate forms are those of NodeShape.
inline int ShapeNodeWords(const ElementClassRow& row, const int* r, NodeUse use, int words[10]) {
    static constexpr int kWedge[] = {0, 1, 2, 3, 4, 6};
    const bool centroid = use == NodeUse::Centroid;
    auto first = [&](int n) {
        for (int i = 0; i < n; ++i) words[i] = i;
        return n;
    };
    switch (row.shape) {
    case NodeShape::Shell:
        if (centroid && r[4] != 0) return first(8);
        if (r[2] == r[3]) return first(3);
        if (r[4] == 0) return first(4);
        return first(row.corners);
    case NodeShape::Solid:
        if (r[3] == r[4] || (centroid && r[4] == -1)) return first(4);
        if (r[4] == r[5]) {
            for (int i = 0; i < 6; ++i) words[i] = kWedge[i];
            return 6;
        }
        if (centroid && r[8] != 0 && r[9] != 0) return first(10);
        return first(row.corners);
    case NodeShape::Leading: break;
    }
    return first(row.corners);
}

namespace detail {
// The kinds of the table in the order one of its order columns gives.
template <int ElementClassRow::*Order>
constexpr std::array<ElementKind, kClassCount> KindsInOrder() {
    std::array<ElementKind, kClassCount> ordered{};
    for (const ElementClassRow& row : kElementClasses) ordered[static_cast<std::size_t>(row.*Order)] = row.kind;
    return ordered;
}

template <int ElementClassRow::*Order>
constexpr bool IsOrder() {
    std::array<bool, kClassCount> seen{};
    for (const ElementClassRow& row : kElementClasses) {
        const auto place = static_cast<std::size_t>(row.*Order);
        if (row.*Order < 0 || place >= kClassCount || seen[place]) return false;
        seen[place] = true;
    }
    return true;
}
static_assert(IsOrder<&ElementClassRow::memberOrder>(), "the order column places every class once");
}  // namespace detail

// The classes in the order a model that numbers its parts class after class gives them numbers:
// the first class's parts, as many as its materials word counts, are numbered from 1, the next
// class's follow. Not the table's row order, which nothing may depend on.
inline constexpr ElementKind kPartNumberingOrder[] = {kinds::Solid, kinds::Tshell, kinds::Beam, kinds::Shell};

namespace detail {
// Whether the numbering order lists exactly the classes that have a materials word, once each.
constexpr bool NumbersEveryCountedClass() {
    for (const ElementClassRow& row : kElementClasses) {
        int listed = 0;
        for (ElementKind kind : kPartNumberingOrder) listed += kind == row.kind ? 1 : 0;
        if (listed != (row.materialsWord >= 0 ? 1 : 0)) return false;
    }
    for (ElementKind kind : kPartNumberingOrder)
        if (ElementClassOf(kind) == nullptr) return false;
    return true;
}
static_assert(NumbersEveryCountedClass(), "the part numbering order lists each class with a materials word once");
}  // namespace detail

// The classes in the order a part's class is looked for by membership. Where the model numbers its
// parts class after class (kPartNumberingOrder, by the counts of their materials words), a part's
// number names the class to look in first (PartProxy::NodeClassOf).
inline constexpr std::array<ElementKind, kClassCount> kMembershipOrder =
    detail::KindsInOrder<&ElementClassRow::memberOrder>();

}  // namespace zqreader
