/*
 * Stacks the readers of one plot family, ties them to the shared tool and part proxy, and sends
 * data requests to whichever part filter is the current front. The path constructors build the
 * lower layers and delegate to the constructor that wires the rest. The objects hold plain
 * pointers to one another, and Release is the one place that deletes them. Lengths are asked of
 * the raw reader's item first and of the front only when the item states none.
 */
#include "v7plotreader_cxx/chain/facade.h"

#include <zqreader/tool.h>

#include "common/answer_output.h"
#include "v7plotreader_cxx/chain/multi_part_filter.h"
#include "v7plotreader_cxx/chain/part_filter.h"
#include "v7plotreader_cxx/derived/check_file_type.h"
#include "v7plotreader_cxx/derived/part_index.h"
#include "v7plotreader_cxx/derived/processed_data.h"
#include "v7plotreader_cxx/core/element_classes.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace {

// The layers under the part filters, on the raw reader opened on the family with the items that
// answer its requests.
template <class Path>
V7plotReaderProcessedData* OpenLayers(const Path& path) {
    return new V7plotReaderProcessedData(
        new V7plotReaderCheckFileType(new V7plotReaderImpRaw(path, zqextract::PlotItems())));
}

}  // namespace

V7plotReaderFacade::V7plotReaderFacade(const char* path) : V7plotReaderFacade(OpenLayers(std::string(path))) {}

V7plotReaderFacade::V7plotReaderFacade(const wchar_t* path) : V7plotReaderFacade(OpenLayers(std::wstring(path))) {}

V7plotReaderFacade::V7plotReaderFacade(V7plotReaderProcessedData* processed) : processed_(processed) {
    // A constructor that throws gets no destructor call, so the catch frees what was made so far;
    // members not yet reached are still null, and deleting null does nothing.
    try {
        tool_ = new V7plotReaderTool;
        processed_->SetTool(tool_);
        partProxy_ = new PartProxy;
        // The proxy is given the layer below the part filters, so its own questions are not cut by
        // part.
        partProxy_->SetReader(processed_, processed_);
        processed_->SetPartProxy(partProxy_);

        multiPart_ = new V7plotReaderMultiPart;
        multiPart_->SetPartProxy(partProxy_);
        multiPart_->SetFacade(this);

        part_ = new V7plotReaderPart;
        part_->SetInner(processed_);
        part_->SetTool(tool_);
        part_->SetPartProxy(partProxy_);
        part_->SetFacade(this);

        // SetFront leaves this link alone: the tool keeps asking part_ even while multiPart_ is
        // the front.
        tool_->SetReader(part_);
        SetFront(part_);
    } catch (...) {
        Release();
        throw;
    }
}

V7plotReaderFacade::~V7plotReaderFacade() { Release(); }

void V7plotReaderFacade::Release() {
    delete processed_;  // closes the family through the pre-check and the raw reader
    processed_ = nullptr;
    delete tool_;
    tool_ = nullptr;
    delete partProxy_;  // with every index object filed in it
    partProxy_ = nullptr;
    delete part_;
    part_ = nullptr;
    delete multiPart_;
    multiPart_ = nullptr;
    // The front pointers own nothing; they refer to a filter deleted above, so they are only
    // cleared.
    front_ = nullptr;
    frontRequests_ = nullptr;
}

// Both pointers name the same object through different bases, one for each GetData overload, and
// must change together. The front is used without a null check.
void V7plotReaderFacade::SetFront(V7plotReaderPartFilterBase* front) {
    front_ = front;
    frontRequests_ = front;
}

bool V7plotReaderFacade::GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool) {
    return front_->GetData(type, buf, param, false);
}

bool V7plotReaderFacade::GetData(V7P_DataType type, char* buf, const zqreader::Request& request) {
    return zqreader::Pass(*front_, frontRequests_, type, buf, request);
}

void V7plotReaderFacade::Close() { processed_->Close(); }

long long V7plotReaderFacade::GetDataLength(V7P_DataType type, const V7P_Parameter& param) {
    // An item that finds its own records states its length as it finds them.
    const long long own = OwnLength(type, param);
    // A stated 0 is an answer and stays 0; only a negative value, meaning not stated, falls
    // through to the front's count.
    return own >= 0 ? own : front_->GetDataLength(type, param);
}

long long V7plotReaderFacade::OwnLength(V7P_DataType type, const V7P_Parameter& param) {
    V7plotReaderImpRaw* raw = processed_ != nullptr ? processed_->Raw() : nullptr;
    return raw != nullptr ? raw->OwnLength(type, param) : -1;
}

bool V7plotReaderFacade::HoldsNothing(V7P_DataType type, const V7P_Parameter& param) {
    // An unstated length (-1) is not taken as empty.
    return OwnLength(type, param) == 0;
}

bool V7plotReaderFacade::GateCloses(V7P_DataType type, const V7P_Parameter& param) {
    return processed_ != nullptr && processed_->PreCheck()->GateCloses(type, param);
}

void V7plotReaderFacade::RequireStored(V7P_DataType type, const V7P_Parameter& param) {
    if (V7plotReaderImpRaw* raw = processed_ != nullptr ? processed_->Raw() : nullptr)
        zqextract::RequireStored(*raw, type, param);
}

// Reaches only the filter that is the front at this moment; SetFront carries nothing over to the
// next one.
void V7plotReaderFacade::CacheByPartRawData() { front_->CacheByPartRawData(); }

void V7plotReaderFacade::StopCacheByPartRawData() { front_->StopCacheByPartRawData(); }
