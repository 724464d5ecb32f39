#include "v7plotreader_cxx/chain/part_filter_base.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <zqreader/exceptions.h>
#include <zqreader/tool.h>

#include "common/word_stores.h"
#include "v7plotreader_cxx/core/datatype_names.h"
#include "v7plotreader_cxx/core/holding_flags.h"
#include "v7plotreader_cxx/chain/element_runs.h"
#include "v7plotreader_cxx/chain/facade.h"
#include "v7plotreader_cxx/derived/part_index.h"
#include "v7plotreader_cxx/derived/part_types.h"
#include "v7plotreader_cxx/derived/processed_data.h"

bool V7plotReaderPartFilterBase::GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool) {
    return GetData(type, buf, zqreader::Request(param));
}

void V7plotReaderPartFilterBase::SetInner(V7plotReaderProcessedData* inner) {
    m_inner = inner;
    m_innerRequests = inner;
}

int V7plotReaderPartFilterBase::IsAdaptive() { return m_inner->IsAdaptive(); }

long long V7plotReaderPartFilterBase::GetDataLength(V7P_DataType type, const V7P_Parameter& param) {
    // An item of which the file holds nothing answers true with nothing written.
    if (!zqreader::HoldsAnything(*this, type, param)) return 0;
    return m_tool->GetDataLength(type, param);
}

bool V7plotReaderPartFilterBase::IsCutPerPart(V7P_DataType type) {
    return zqderived::IsNodeType(type) || zqderived::IsElementType(type) || zqderived::IsUncuttableWithPart(type);
}

bool V7plotReaderPartFilterBase::Extract(V7P_DataType type, char* buf, const V7P_Parameter& param, bool partSet) {
    RequestGeometry geom;
    try {
        // Counted per part but not cut: refused rather than overrunning a part-sized buffer.
        if (zqderived::IsUncuttableWithPart(type)) throw V7plotException("Type error!", 2);
        if (m_facade != nullptr) {
            m_facade->RequireStored(type, param);
            // A part's share of what the family does not hold is nothing.
            if (m_facade->HoldsNothing(type, param)) return true;
        }
        // Nothing of the whole model to cut: the part's share holds nothing either.
        if (!zqreader::HoldsAnything(*this, type, param)) return true;
        return zqderived::IsNodeType(type) ? ExtractNodes(type, buf, param, geom)
                                         : ExtractElements(type, buf, param, geom);
    } catch (...) {
        return zqderived::RethrowAsPartFailure(zqreader::ItemName(type), partSet);
    }
}

bool V7plotReaderPartFilterBase::CutOrPassOn(V7P_DataType type, char* buf, const zqreader::Request& request,
                                             bool partSet, bool answeredBelow) {
    V7P_Parameter local(request.param);
    local.idmin = -1;
    local.idmax = -1;
    if (IsCutPerPart(type)) return Extract(type, buf, local, partSet);
    if (!answeredBelow) {
        local.ipart = -1;
        local.ipart_user = -1;
    }
    return PassOn(type, buf, zqreader::Request(request, local));
}

bool V7plotReaderPartFilterBase::PassOn(V7P_DataType type, char* buf, const zqreader::Request& request) {
    return zqreader::Pass(*m_inner, m_innerRequests, type, buf, request);
}

bool V7plotReaderPartFilterBase::HandTo(V7plotReaderPartFilterBase* next, V7P_DataType type, char* buf,
                                        const zqreader::Request& request) {
    next->SetTool(m_tool);
    m_tool->SetReader(next);
    V7plotReaderProcessedData* processed = m_facade->GetProcessedData();
    next->SetInner(processed);
    next->SetFacade(m_facade);
    m_facade->SetFront(next);
    return m_facade->GetData(type, buf, request);
}

int V7plotReaderPartFilterBase::AskInt(V7P_DataType type, const V7P_Parameter& param) {
    int value = 0;
    m_inner->GetData(type, reinterpret_cast<char*>(&value), param, false);
    return value;
}

int V7plotReaderPartFilterBase::PartNumberOfUserId(int userId) {
    V7P_Parameter byUser;
    byUser.iuser = userId;
    return AskInt(V7P_PART_INTERNAL_ID, byUser) + 1;
}

Part* V7plotReaderPartFilterBase::IndexFor(int elementClass, const V7P_Parameter& param, bool* built,
                                           RequestGeometry& geom) {
    const int geomState = geom.Of(param, [&] { return AskInt(V7P_NEW_GEOM_STATE, param); });
    Part* part = m_partProxy->Find(elementClass, geomState);
    *built = part == nullptr;
    if (*built) {
        m_partProxy->BuildIndex(elementClass, param);
        part = m_partProxy->Find(elementClass, geomState);
    }
    return part;
}

const char* V7plotReaderPartFilterBase::WholeModel(V7P_DataType type, const V7P_Parameter& param, long long records,
                                                   int recordBytes, std::vector<char>& scratch) {
    if (records < 0) records = 0;
    scratch.assign(static_cast<size_t>(records) * recordBytes, 0);
    if (records > 0) m_inner->GetData(type, scratch.data(), param, false);
    return scratch.data();
}

void V7plotReaderPartFilterBase::CutElements(V7P_DataType type, int elementClass, const Part& part,
                                             const std::vector<int>& partNumbers, const V7P_Parameter& param,
                                             char* buf) {
    const int recordBytes = zqderived::ElementRecordBytes(type);
    if (recordBytes == 0) throw V7plotException("Type error!", 2);
    const int numElements = AskInt(zqreader::ElementClassOf(elementClass)->count, param);
    std::vector<char> scratch;
    const char* whole = nullptr;
    if (KeepsWholeModel() || numElements <= 0) {
        whole = WholeModel(type, param, numElements, recordBytes, scratch);
    } else {
        // Only the runs of the asked parts are read; the rest of the whole-model sized answer is
        // never touched (and so never given memory). Their records start at zero, as a
        // whole-model answer does, for items that write nothing.
        zqreader::ElementSelection selection;
        selection.elements = numElements;
        selection.runs = zqchain::ElementRuns(part, partNumbers, numElements);
        // Kept for the next part: fresh memory of a whole model's size would cost a page fault per
        // page the runs touch, every call.
        const size_t bytes = static_cast<size_t>(numElements) * recordBytes;
        if (m_selectedScratchBytes < bytes) {
            m_selectedScratch.reset();
            m_selectedScratch.reset(new char[bytes]);
            m_selectedScratchBytes = bytes;
        }
        char* selected = m_selectedScratch.get();
        for (const auto& run : selection.runs)
            std::memset(selected + static_cast<size_t>(run.first) * recordBytes, 0,
                        static_cast<size_t>(run.second - run.first + 1) * recordBytes);
        zqreader::Request request(param);
        request.selection = &selection;
        PassOn(type, selected, request);
        whole = selected;
    }
    // The share is claimed whole before its first record is copied (common/answer_output.h).
    long long records = 0;
    for (int number : partNumbers) records += part.ranges.at(number).last - part.ranges.at(number).first + 1;
    char* out = zqcommon::Claim(buf, 0, records > 0 ? records * recordBytes : 0);
    for (int number : partNumbers) {
        const PartRange& range = part.ranges.at(number);
        // Elements that follow one another in the whole model are copied as one stretch.
        for (int k = range.first; k <= range.last;) {
            const int index = part.elements[k].elementIndex;
            int next = k + 1;
            while (next <= range.last && part.elements[next].elementIndex == index + (next - k)) ++next;
            if (index < 0 || index + (next - k) > numElements)
                throw V7plotException("The part index does not match the element count of the state!", 2);
            const size_t bytes = static_cast<size_t>(next - k) * recordBytes;
            std::memcpy(out, whole + static_cast<size_t>(index) * recordBytes, bytes);
            out += bytes;
            k = next;
        }
    }
}

void V7plotReaderPartFilterBase::CollectNodes(int elementClass, const std::vector<int>& partNumbers,
                                              const V7P_Parameter& param, int numNodes, std::vector<int>& nodes,
                                              RequestGeometry& geom) {
    const zqreader::ElementClassRow& row = *zqreader::ElementClassOf(elementClass);
    bool built = false;
    const Part* part = IndexFor(elementClass, param, &built, geom);
    const int recordBytes = row.recordWords * 4;
    const int numElements = AskInt(row.count, param);
    std::vector<char> scratch;
    const char* whole = WholeModel(row.connectivity, param, numElements, recordBytes, scratch);
    if (!part) return;
    for (int number : partNumbers) {
        const auto range = part->ranges.find(number);
        if (range == part->ranges.end()) continue;
        for (int k = range->second.first; k <= range->second.last; ++k) {
            const int index = part->elements[k].elementIndex;
            if (index >= numElements)
                throw V7plotException("The part index does not match the element count of the state!", 2);
            int record[11];
            std::memcpy(record, whole + static_cast<size_t>(index) * recordBytes, recordBytes);
            zqderived::AppendNodeNumbers(elementClass, record, numNodes, nodes);
        }
    }
}

void V7plotReaderPartFilterBase::AnswerNodes(V7P_DataType type, std::vector<int>& nodes, const V7P_Parameter& nodeParam,
                                             int numNodes, char* buf) {
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    if (type == V7P_NUM_NODES) return zqcommon::Store<int>(buf, nodes.size());
    const int recordBytes = zqderived::NodeRecordBytes(type);
    std::vector<char> scratch;
    const char* whole = WholeModel(type, nodeParam, numNodes, recordBytes, scratch);
    char* out = zqcommon::Claim(buf, 0, static_cast<long long>(nodes.size()) * recordBytes);
    for (int node : nodes) {
        std::memcpy(out, whole + static_cast<size_t>(node - 1) * recordBytes, recordBytes);
        out += recordBytes;
    }
}
