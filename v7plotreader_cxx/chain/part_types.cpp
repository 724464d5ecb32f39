/*
 * Sorts item type numbers into node, element, count and uncuttable items by fixed tables, and
 * gives what is needed to cut a part's share: the element class, the bytes per record and the
 * nodes an element names. Record sizes are looked up after a type is mapped to its twin, so
 * related items share one entry. Nothing is remembered between calls, and the order of calls does
 * not matter, but RethrowAsPartFailure works on the exception being handled and so must be called
 * from within a catch block.
 */
#include "v7plotreader_cxx/chain/part_types.h"

#include <iostream>
#include <limits>

#include <zqreader/exceptions.h>
#include <zqreader/tool.h>

#include "v7plotreader_cxx/element_classes.h"
#include "v7plotreader_cxx/extract/item_table.h"

namespace zqchain {
namespace {

struct Range {
    int first;
    int last;  // inclusive
};

// The scan is linear and stops at the first hit, so a table's ranges need no order. Both ends
// belong to a range: {236, 236} matches 236 alone.
template <size_t N>
bool InRanges(const Range (&ranges)[N], int t) {
    for (const Range& r : ranges)
        if (t >= r.first && t <= r.last) return true;
    return false;
}

// The part index's class codes, with the facts of each class from the one class table.
constexpr ClassInfo IndexClass(int elementClass, zqreader::ElementKind kind) {
    const zqreader::ElementClassRow& row = zqreader::ElementClass(kind);
    return {elementClass, row.count, row.connectivity, row.isType, row.recordWords, row.materialWord(), row.name};
}

const ClassInfo kClasses[] = {
    IndexClass(kShell, V7plotReaderTool::kElementShell), IndexClass(kSolid, V7plotReaderTool::kElementSolid),
    IndexClass(kBeam, V7plotReaderTool::kElementBeam), IndexClass(kTshell, V7plotReaderTool::kElementTshell),
    IndexClass(kSph, V7plotReaderTool::kElementSph),
};

const Range kElementTypes[] = {
    {236, 236}, {238, 257}, {261, 261}, {266, 270}, {272, 289}, {293, 298}, {300, 313},
    {318, 319}, {321, 343}, {345, 353}, {356, 360}, {363, 367}, {370, 391}, {694, 718},
    {720, 724}, {726, 730}, {732, 736}, {768, 770},
};

// Frequency-domain, fatigue and acoustic-contribution items: the element word is the third.
const Range kFamilyWordTypes[] = {{694, 736}, {768, 770}};

// No number here lies in kElementTypes: 314, 362, 719, 725 and 731 fall into gaps between its
// ranges. An edit of either table should keep them disjoint.
const Range kUncuttable[] = {
    {314, 314}, {362, 362}, {577, 581}, {688, 693}, {719, 719}, {725, 725}, {731, 731},
    {737, 743}, {746, 748}, {750, 765}, {774, 781},
};

const Range kTensorTypes[] = {
    {240, 240}, {248, 248}, {266, 269}, {274, 274}, {282, 282}, {294, 297}, {323, 323},
    {331, 331}, {357, 360}, {373, 373}, {378, 379}, {694, 694}, {696, 697}, {699, 699},
    {711, 711}, {713, 713},
};
const Range kVectorTypes[] = {{261, 261}, {293, 293}, {318, 318}, {356, 356}};
const Range kIntTypes[] = {{239, 239}, {273, 273}, {301, 301}, {322, 322}, {377, 377}};
// These numbers also lie in kElementTypes, so an element item can have a record size of zero.
const Range kNoRecordTypes[] = {{255, 256}, {338, 339}};

int KindToClass(int kind) {
    switch (kind) {
    case 2: return kBeam;
    case 3: return kShell;
    case 4: return kTshell;
    case 5: return kSolid;
    case 6: return kSph;
    default: return kNoClass;
    }
}

int ClassOfWord(const std::string& word) {
    if (word == "SHELL") return kShell;
    if (word == "SOLID") return kSolid;
    if (word == "BEAM") return kBeam;
    if (word == "TSHELL") return kTshell;
    if (word == "SPH") return kSph;
    return kNoClass;
}

// The n-th (0-based) "_"-separated word of a name; empty when it has fewer words.
std::string NameWord(const std::string& name, int n) {
    // For "A_B_SHELL_C" and n = 2 the loop leaves start at 4, just after the second underscore,
    // and the word returned is "SHELL".
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = name.find('_', start);
        if (start == std::string::npos) return std::string();
        ++start;
    }
    const size_t end = name.find('_', start);
    return name.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

// The pointer refers to the constant table and stays valid; it is null when no row has the class.
const ClassInfo* InfoOfClass(int elementClass) {
    for (const ClassInfo& info : kClasses)
        if (info.elementClass == elementClass) return &info;
    return nullptr;
}

// Family items are classed by the third word of their name, the others by the tool's element kind.
// An unknown word or kind ends as kNoClass, not as an exception.
int ElementClassOfType(V7plotReaderTool& tool, V7P_DataType type) {
    if (InRanges(kFamilyWordTypes, type)) return ClassOfWord(NameWord(tool.GetTypeName(type), 2));
    return KindToClass(tool.GetElementType(type));
}

bool IsNodeType(int type) { return type >= 213 && type <= 234; }

bool IsElementType(int type) { return InRanges(kElementTypes, type); }

bool IsCountType(int type) {
    return type == V7P_NUM_SOLID || type == V7P_NUM_TSHELL || type == V7P_NUM_BEAM ||
           type == V7P_NUM_SHELL || type == V7P_NUM_SPH;
}

bool IsUncuttableWithPart(int type) { return InRanges(kUncuttable, type); }

namespace {

// The plain node item whose records an interface-force node item (or the same item of one of the
// fluid-structure and blast views) answers: initial coordinates, ids, then the motion items.
int InterfaceNodeTwin(int type) {
    static const int kTwins[] = {V7P_NODE_INITIAL_COORDINATES, V7P_NODE_IDS, V7P_NODE_COORDINATES,
                                 V7P_NODE_VELOCITIES, V7P_NODE_ACCELERATIONS, V7P_NODE_COORDINATES_DOUBLE,
                                 V7P_NODE_VELOCITIES_DOUBLE, V7P_NODE_ACCELERATIONS_DOUBLE};
    // The eight items of each view must be numbered consecutively in the order of kTwins: first +
    // 2 becomes V7P_NODE_COORDINATES. A type outside these runs is returned unchanged.
    for (int first : {INF_NODE_INITIAL_COORDINATES, FSIFOR_NODE_INITIAL_COORDINATES,
                      BLSTFOR_NODE_INITIAL_COORDINATES, FSIFOR2_NODE_INITIAL_COORDINATES})
        if (type >= first && type < first + 8) return kTwins[type - first];
    return type;
}

}  // namespace

int NodeRecordBytes(int type) {
    switch (zqextract::TimeHistoryRepeatTwin(InterfaceNodeTwin(type))) {
    case 215: case 232: case 233: case 234: return 24;
    case 214: case 219: case 222: case 223: case 224: case 225: case 228: case 229: case 230:
    case 231: case 426: return 12;  // 426: the road-surface node coordinates
    case 218: return 8;
    default: return 4;  // ids, temperatures, scalars per node
    }
}

// A type found in no table gets 4 bytes, so a new item with longer records needs an entry in one
// of them, or its records would be cut at wrong offsets.
int ElementRecordBytes(int type) {
    type = zqextract::TimeHistoryRepeatTwin(type);
    if (type == V7T_SHELL_CONNECTIVITY_MAT) type = V7P_SHELL_CONNECTIVITY_MAT;  // the same shell records
    if (IsCountType(type)) return 4;
    if (InRanges(kNoRecordTypes, type)) return 0;
    if (InRanges(kTensorTypes, type)) return 24;
    if (InRanges(kVectorTypes, type)) return 12;
    if (InRanges(kIntTypes, type)) return 4;
    // Connectivity records differ in length by class, so the size comes from the class row: 9
    // words would give 36 bytes.
    for (const ClassInfo& info : kClasses)
        if (info.connectivityType == type) return info.recordWords * 4;
    return 4;  // one float per element
}

// Appends without clearing out or removing duplicates, so a node shared by two elements appears
// twice. The record must hold eight words for shells, solids and thick shells, whose tests or node
// lists reach that far.
void AppendNodeNumbers(int elementClass, const int* r, int numNodes, std::vector<int>& out) {
    static const int kTriangle[] = {0, 1, 2};
    static const int kQuad[] = {0, 1, 2, 3};
    static const int kEight[] = {0, 1, 2, 3, 4, 5, 6, 7};
    static const int kWedge[] = {0, 1, 2, 3, 4, 6};
    static const int kBeamWords[] = {0, 1};
    static const int kSphWords[] = {0};
    const int* words = kEight;
    int count = 8;
    switch (elementClass) {
    case kShell:
        if (r[2] == r[3]) { words = kTriangle; count = 3; }
        else if (r[4] == 0) { words = kQuad; count = 4; }
        break;
    case kSolid:
        // A repeated word marks a collapsed solid. Nodes 1,2,3,4,4,4,4,4 give 1,2,3,4; nodes
        // 1,2,3,4,5,5,6,6 give words 0,1,2,3,4,6, that is 1 to 6. The four-node test comes first
        // because such a record also passes the wedge test.
        if (r[3] == r[4]) { words = kQuad; count = 4; }
        else if (r[4] == r[5]) { words = kWedge; count = 6; }
        break;
    case kBeam: words = kBeamWords; count = 2; break;
    case kSph: words = kSphWords; count = 1; break;
    default: break;  // thick shells: eight nodes
    }
    for (int i = 0; i < count; ++i) {
        const int node = r[words[i]];
        // Zero and negative words name no node and are skipped. When a number is too large, the
        // nodes before it are already in out.
        if (node <= 0) continue;
        if (node > numNodes)
            throw V7plotException("Connectivity names a node beyond the number of nodes!", 3);
        out.push_back(node);
    }
}

// The largest int is returned as it is, since adding 1 would overflow.
int PartNumberOfIndex(int index) {
    return index < std::numeric_limits<int>::max() ? index + 1 : index;
}

void WarnBothPartFields() {
    std::cout << "\nWarning: both ipart and ipart_user are given, ZQ-Reader will use ipart_user to "
                 "extract data."
              << std::endl;
}

// Wraps the current exception with the item name and a kind that tells its source: 3 to 6 for a
// single part; 7, 9 or 10 for a part set. Exceptions of types not caught here pass through
// unchanged.
bool RethrowAsPartFailure(const std::string& name, bool partSet) {
    const std::string plain = partSet ? " by part set failed: " : " by part failed: ";
    const std::string traced =
        partSet ? " by part set failed, traceback: \n" : " by part failed, traceback: \n";
    auto raise = [partSet](const std::string& msg, int code, int kind, const std::string& trace) {
        if (partSet) throw V7plotExceptionMultiPart(msg, code, kind, trace);
        throw V7plotExceptionSinglePart(msg, code, kind, trace);
    };
    try {
        throw;
    } catch (const V7plotExceptionSinglePart&) {
        // A failure already wrapped, by either filter, keeps its message and kind instead of
        // gaining a second prefix.
        throw;
    } catch (const V7plotExceptionMultiPart&) {
        throw;
    } catch (const V7plotException& e) {
        const std::string msg = name + plain + e.what() + "\n";
        raise(msg, e.GetCode(), partSet ? 7 : 3, msg);
    } catch (const V7plotExceptionRaw& e) {
        raise(name + traced + e.what() + "\n", e.GetCode(), partSet ? 7 : 4, e.what());
    } catch (const V7plotExceptionProcess& e) {
        // Both branches throw, so only a process exception of another kind reaches the final
        // return of false.
        if (e.GetKind() == 2)
            raise(name + traced + e.what() + "\n", e.GetCode(), partSet ? 9 : 5, e.GetTraceback());
        if (e.GetKind() == 1)
            raise(name + traced + e.what() + "\n", e.GetCode(), partSet ? 10 : 6, e.GetTraceback());
    }
    return false;
}

}  // namespace zqchain
