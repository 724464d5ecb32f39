#include "v7plotreader_cxx/derived/part_types.h"

#include <array>
#include <limits>
#include <utility>

#include <zqreader/exceptions.h>

#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/core/messages.h"
#include "v7plotreader_cxx/core/stored_list.h"

namespace zqderived {
namespace {

// The catalog row of a cut type; null for types no filter cuts as records.
const zqreader::DataTypeRow* CutRow(int type, zqreader::Cut cut) {
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    return row && row->cut == cut ? row : nullptr;
}

}  // namespace

ElementKind ElementClassOfType(V7P_DataType type) {
    const zqreader::DataTypeRow* row = CutRow(type, zqreader::Cut::Element);
    return row ? row->elementClass : zqreader::kinds::None;
}

bool IsNodeType(int type) { return CutRow(type, zqreader::Cut::Node) != nullptr; }

bool IsElementType(int type) { return CutRow(type, zqreader::Cut::Element) != nullptr; }

bool IsCountType(int type) {
    for (const ElementClassRow& row : zqreader::kElementClasses)
        if (row.count == type) return true;
    return false;
}

bool IsUncuttableWithPart(int type) { return CutRow(type, zqreader::Cut::Refuse) != nullptr; }

bool AnsweredPerPartInside(int type, bool partSet) {
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    if (row == nullptr) return false;
    return row->cut == zqreader::Cut::Inside || (!partSet && row->cut == zqreader::Cut::InsideSingle);
}

namespace {

// The plain node item whose records an interface-force node item (or the same item of one of the
// fluid-structure and blast views) answers: initial coordinates, ids, then the motion items.
int InterfaceNodeTwin(int type) {
    static const int kTwins[] = {V7P_NODE_INITIAL_COORDINATES, V7P_NODE_IDS,
                                 V7P_NODE_COORDINATES,         V7P_NODE_VELOCITIES,
                                 V7P_NODE_ACCELERATIONS,       V7P_NODE_COORDINATES_DOUBLE,
                                 V7P_NODE_VELOCITIES_DOUBLE,   V7P_NODE_ACCELERATIONS_DOUBLE};
    for (int first : {INF_NODE_INITIAL_COORDINATES, FSIFOR_NODE_INITIAL_COORDINATES, BLSTFOR_NODE_INITIAL_COORDINATES,
                      FSIFOR2_NODE_INITIAL_COORDINATES})
        if (type >= first && type < first + 8) return kTwins[type - first];
    return type;
}

}  // namespace

int NodeRecordBytes(int type) {
    type = zqextract::TimeHistoryRepeatTwin(InterfaceNodeTwin(type));
    if (const zqreader::DataTypeRow* row = CutRow(type, zqreader::Cut::Node)) return row->recordBytes;
    // The road-surface node coordinates are no node item of the model (no filter cuts them),
    // but their records are node coordinates.
    if (type == V7P_NODE_COORDINATES_IN_RIGID_ROAD_SURFACE) return 12;
    return 4;  // one word per node
}

int ElementRecordBytes(int type) {
    type = zqextract::TimeHistoryRepeatTwin(type);
    if (type == V7T_SHELL_CONNECTIVITY_MAT) type = V7P_SHELL_CONNECTIVITY_MAT;  // the same shell records
    const zqreader::DataTypeRow* row = CutRow(type, zqreader::Cut::Element);
    if (row == nullptr) return 4;  // one float per element
    if (row->recordBytes == zqreader::kConnectivityRecord)
        return zqreader::ElementClass(row->elementClass).recordWords * 4;
    return row->recordBytes;
}

std::vector<int> PartNumbersOf(V7plotReaderImp& reader, const ElementClassRow& row, int count,
                               const V7P_Parameter& param) {
    if (count <= 0) return {};
    const long long values = static_cast<long long>(count) * row.recordWords;
    zqreader::CheckStoredList(reader, values);
    std::vector<int> records(static_cast<size_t>(values));
    reader.GetData(row.connectivity, reinterpret_cast<char*>(records.data()), param, false);
    std::vector<int> numbers(static_cast<size_t>(count));
    const int partWord = row.materialWord();
    for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = records[i * row.recordWords + partWord];
    return numbers;
}

void AppendNodeNumbers(int kind, const int* r, int numNodes, std::vector<int>& out) {
    const ElementClassRow* row = zqreader::ElementClassOf(kind);
    if (row == nullptr) return;
    int words[10];
    const int count = zqreader::ShapeNodeWords(*row, r, zqreader::NodeUse::NodeList, words);
    for (int i = 0; i < count; ++i) {
        const int node = r[words[i]];
        if (node <= 0) continue;
        if (node > numNodes) throw V7plotException("Connectivity names a node beyond the number of nodes!", 3);
        out.push_back(node);
    }
}

int PartNumberOfIndex(int index) { return index < std::numeric_limits<int>::max() ? index + 1 : index; }

void WarnBothPartFields() {
    zqreader::Say("\nWarning: both ipart and ipart_user are given, ZQ-Reader will use ipart_user to extract data.\n");
}

bool RethrowAsPartFailure(const std::string& name, bool partSet) {
    const std::string plain = partSet ? " by part set failed: " : " by part failed: ";
    const std::string traced = partSet ? " by part set failed, traceback: \n" : " by part failed, traceback: \n";
    auto raise = [partSet](const std::string& msg, int code, int kind, const std::string& trace) {
        if (partSet) throw V7plotExceptionMultiPart(msg, code, kind, trace);
        throw V7plotExceptionSinglePart(msg, code, kind, trace);
    };
    try {
        throw;
    } catch (const V7plotExceptionSinglePart&) {
        throw;
    } catch (const V7plotExceptionMultiPart&) {
        throw;
    } catch (const V7plotException& e) {
        const std::string msg = name + plain + e.what() + "\n";
        raise(msg, e.GetCode(), partSet ? 7 : 3, msg);
    } catch (const V7plotExceptionRaw& e) {
        raise(name + traced + e.what() + "\n", e.GetCode(), partSet ? 7 : 4, e.what());
    } catch (const V7plotExceptionProcess& e) {
        if (e.GetKind() == 2) raise(name + traced + e.what() + "\n", e.GetCode(), partSet ? 9 : 5, e.GetTraceback());
        if (e.GetKind() == 1) raise(name + traced + e.what() + "\n", e.GetCode(), partSet ? 10 : 6, e.GetTraceback());
    }
    return false;
}

}  // namespace zqderived
