/*
 * Stands in front of another reader and lets a request through only when the data holds the kind
 * of content its item belongs to. The catalog row names the item's gate, the inner reader is asked
 * the flags behind that gate, and the request is then passed on or answered with zero. Lengths are
 * formed from counts asked back through this same gate. Flags are asked afresh for each request.
 */
#include "v7plotreader_cxx/derived/check_file_type.h"

#include <zqreader/tool.h>

#include "common/word_stores.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/holding_flags.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace {

using zqreader::CatalogRow;

// The head of the result family of type: the nearest head at or before it in the catalog.
int ResultFamilyHead(int type) {
    while (type > 0 && CatalogRow(type)->gate != zqreader::GATE_RESULT_HEAD) --type;
    // A result row must therefore follow its own head in the catalog: with a head at 40, type 43
    // steps down through 42 and 41 to 40. A head yields itself.
    return type;
}

}  // namespace

V7plotReaderCheckFileType::V7plotReaderCheckFileType(V7plotReaderImp* inner, zqreader::RequestReader* innerRequests)
    : m_inner(inner), m_innerRequests(innerRequests) {
    m_counts.SetReader(this);
}

V7plotReaderCheckFileType::V7plotReaderCheckFileType(V7plotReaderImpRaw* raw)
    : m_inner(raw), m_innerRequests(raw), m_raw(raw) {
    // The one raw object fills all three pointers, but the destructor deletes it through m_inner
    // alone.
    m_counts.SetReader(this);
}

V7plotReaderCheckFileType::~V7plotReaderCheckFileType() { delete m_inner; }

bool V7plotReaderCheckFileType::GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool) {
    return GetData(type, buf, zqreader::Request(param));
}

bool V7plotReaderCheckFileType::GetData(V7P_DataType type, char* buf, const zqreader::Request& request) {
    if (GateCloses(type, request.param)) {
        // A closed gate still reports success and writes a single zero byte; a caller reading a
        // wider value must zero it beforehand.
        zqcommon::Store<char>(buf, 0);
        return true;
    }
    return zqreader::Pass(*m_inner, m_innerRequests, type, buf, request);
}

bool V7plotReaderCheckFileType::GateCloses(V7P_DataType type, const V7P_Parameter& param) {
    // A flag asked for a length answers what the items decide by.
    return !zqreader::AskingHolding() && !CheckAvailability(type, param);
}

long long V7plotReaderCheckFileType::GetDataLength(V7P_DataType type, const V7P_Parameter& param) {
    return m_counts.GetDataLength(type, param);
}

int V7plotReaderCheckFileType::IsAdaptive() { return m_inner->IsAdaptive(); }

void V7plotReaderCheckFileType::Close() { m_inner->Close(); }

bool V7plotReaderCheckFileType::AskFlag(int type, const V7P_Parameter& param) {
    char flag = 0;
    // Asks the inner reader, not this object: a family head is gated itself, so asking here would
    // recurse without end. The flag starts at 0, which stands if nothing is written.
    m_inner->GetData(static_cast<V7P_DataType>(type), &flag, param, false);
    return flag != 0;
}

bool V7plotReaderCheckFileType::CheckAvailability(V7P_DataType type, const V7P_Parameter& param) {
    const zqreader::DataTypeRow* row = CatalogRow(type);
    // An item without a catalog row counts as open and is left to the inner reader.
    switch (row ? row->gate : zqreader::GATE_OPEN) {
    case zqreader::GATE_PLOT: return CheckPlotFile(param);
    case zqreader::GATE_RESULT_HEAD:
    case zqreader::GATE_RESULT: return CheckAnyResultFamily(param) && CheckResultFamily(type, param);
    case zqreader::GATE_ALE: return CheckAle(param);
    case zqreader::GATE_MS: return CheckMultisolver(param);
    case zqreader::GATE_OPEN: break;
    }
    return true;
}

bool V7plotReaderCheckFileType::CheckPlotFile(const V7P_Parameter& param) { return AskFlag(V7P_HAS_V7PLOT, param); }

bool V7plotReaderCheckFileType::CheckAnyResultFamily(const V7P_Parameter& param) {
    // The heads in value order, as they are asked.
    for (int head = 0; head < zqreader::kDataTypeCount; ++head)
        if (CatalogRow(head)->gate == zqreader::GATE_RESULT_HEAD && AskFlag(head, param)) return true;
    return false;
}

bool V7plotReaderCheckFileType::CheckResultFamily(int type, const V7P_Parameter& param) {
    return AskFlag(ResultFamilyHead(type), param);
}

bool V7plotReaderCheckFileType::CheckAle(const V7P_Parameter& param) {
    const bool ale = AskFlag(V7P_HAS_ALE, param);
    const bool ale2d = AskFlag(V7P_HAS_2D_ALE, param);
    return ale || ale2d;
}

bool V7plotReaderCheckFileType::CheckMultisolver(const V7P_Parameter& param) { return AskFlag(V7P_HAS_MS_DATA, param); }
