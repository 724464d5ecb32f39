#include "v7plotreader_cxx/derived/part_types.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <utility>

#include <zqreader/exceptions.h>

#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/core/messages.h"
#include "v7plotreader_cxx/core/request.h"
#include "v7plotreader_cxx/core/stored_list.h"
#include "v7plotreader_cxx/derived/recorded_read.h"
#include "platform/large_room.h"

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

void ForEachPartNumber(V7plotReaderImp& reader, zqreader::RequestReader* requests, const ElementClassRow& row,
                       int count, const V7P_Parameter& param, const PartNumberTake& take,
                       const std::function<bool(bool inRoom)>& again) {
    if (count <= 0) return;
    const long long values = static_cast<long long>(count) * row.recordWords;
    zqreader::CheckStoredList(reader, values);
    // A reader that streams the connectivity hands it to the sink and never writes the whole-model
    // room: mapped, not touched, it costs no page (a large room is mapped apart, so that not even a
    // header is written in it). Any other reader answers there, and what it did not write reads as
    // zeros, as a zero-filled room would.
    const size_t roomBytes = static_cast<size_t>(values) * sizeof(int);
    const zqplatform::LargeRoom room = zqplatform::AllocateLargeRoom(roomBytes);
    int* const records = static_cast<int*>(room.get());
    const size_t words = static_cast<size_t>(row.recordWords);
    const size_t partWord = static_cast<size_t>(row.materialWord());
    const auto fromRoom = [&](long long from) {
        for (long long first = from; first < count; first += 1 << 14)
            take(records + static_cast<size_t>(first) * words + partWord, words, first,
                 std::min<long long>(count - first, 1 << 14));
    };
    bool streamed = true;
    do {
        if (!streamed) {
            fromRoom(0);  // answered in the room whole the first time
            continue;
        }
        RecordedRead read(records, roomBytes);
        // The part words are taken where the read holds them: a reader that streams the class
        // hands each stored record's part word from its one reused piece (no answer record made),
        // or each answer record's where it expands them.
        zqreader::RecordPieces sink(count, words * sizeof(int),
                                    [&](const char* partWords, size_t strideBytes, long long first, long long n) {
                                        take(reinterpret_cast<const int*>(partWords), strideBytes / sizeof(int),
                                             first, n);
                                    });
        sink.TakePartWords(sizeof(int), partWord);
        sink.SetForParts();
        zqreader::Request request(param);
        request.sink = &sink;
        read([&] { zqreader::Pass(reader, requests, row.connectivity, reinterpret_cast<char*>(records), request); });
        sink.Rethrow();
        if (sink.covered() == count) continue;
        streamed = false;
        read.ZeroUnwritten(static_cast<size_t>(sink.covered()) * words * sizeof(int), roomBytes);
        fromRoom(sink.covered());
    } while (again && again(!streamed));
}

void AppendNodeNumbers(int kind, const int* r, int numNodes, std::vector<int>& out) {
    ForEachNodeNumber(kind, r, numNodes, [&out](int node) { out.push_back(node); });
}

NodeSet::NodeSet(int numNodes)
    : numNodes_(numNodes), pages_(static_cast<size_t>(std::max(numNodes, 0)) / (64 * kPageWords) + 1) {}

void NodeSet::Mark(int node) {
    const size_t bit = static_cast<size_t>(node);
    std::unique_ptr<uint64_t[]>& page = pages_[bit / (64 * kPageWords)];
    if (!page) page.reset(new uint64_t[kPageWords]());
    page[bit / 64 % kPageWords] |= uint64_t(1) << (bit % 64);
}

void NodeSet::AddRecords(int kind, const int* records, long long count) {
    const ElementClassRow* row = zqreader::ElementClassOf(kind);
    if (row != nullptr) AddRecords(kind, records, count, static_cast<size_t>(row->recordWords));
}

void NodeSet::AddRecords(int kind, const int* records, long long count, size_t stride) {
    const ElementClassRow* row = zqreader::ElementClassOf(kind);
    if (row == nullptr) return;
    for (long long e = 0; e < count; ++e, records += stride)
        ForEachNodeNumber(*row, records, numNodes_, [this](int node) { Mark(node); });
}

void NodeSet::AppendTo(std::vector<int>& out) const {
    // Room for exactly the marked nodes: a list grown by doubling would touch fresh memory of up to
    // twice its size, and be copied once more when kept.
    size_t marked = 0;
    for (const auto& page : pages_)
        if (page)
            for (size_t w = 0; w < kPageWords; ++w) marked += static_cast<size_t>(__builtin_popcountll(page[w]));
    out.reserve(out.size() + marked);
    for (size_t p = 0; p < pages_.size(); ++p) {
        if (!pages_[p]) continue;
        for (size_t w = 0; w < kPageWords; ++w)
            for (uint64_t m = pages_[p][w]; m != 0; m &= m - 1)
                out.push_back(static_cast<int>((p * kPageWords + w) * 64 + static_cast<size_t>(__builtin_ctzll(m))));
    }
}

int PartNumberOfIndex(int index) { return index < std::numeric_limits<int>::max() ? index + 1 : index; }

void WarnBothPartFields() {
    zqreader::Say("\nWarning: both ipart and ipart_user are given, ZQ-Reader will use ipart_user to extract data.\n");
}

int MeshOfRequest(V7plotReaderImp& reader, const V7P_Parameter& param) {
    if (reader.IsAdaptive() == 0) return 0;
    if (param.ist == -1) throw V7plotException("Adaptive model needs ist!", 3);
    int states = 0;
    reader.GetData(V7P_NUM_STATES, reinterpret_cast<char*>(&states), V7P_Parameter(), false);
    if (param.ist < -1 || param.ist >= states) throw V7plotException("ist exceeds range!", 3);
    int mesh = 0;
    reader.GetData(V7P_NEW_GEOM_STATE, reinterpret_cast<char*>(&mesh), param, false);
    return mesh;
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
