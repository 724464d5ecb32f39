#pragma once

// Builds the plot chain, owns every object of it and hands each request to its current front.

#include <memory>
#include <string>

#include <zqreader/readerimp.h>

#include "v7plotreader_cxx/core/forwarding.h"
#include "v7plotreader_cxx/core/request.h"

class V7plotReaderProcessedData;
class V7plotReaderPart;
class V7plotReaderMultiPart;
class V7plotReaderTool;
class V7plotReaderPartFilterBase;
class PartProxy;

class V7plotReaderFacade : public ForwardingReader<V7plotReaderImp>, public zqreader::RequestReader {
public:
    explicit V7plotReaderFacade(const char* path);
    explicit V7plotReaderFacade(const wchar_t* path);
    // Builds the chain on an already made derived-results layer, taking ownership of it.
    explicit V7plotReaderFacade(V7plotReaderProcessedData* processed);
    ~V7plotReaderFacade() override;
    V7plotReaderFacade(const V7plotReaderFacade&) = delete;
    V7plotReaderFacade& operator=(const V7plotReaderFacade&) = delete;

    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool wantDouble) override;
    bool GetData(V7P_DataType type, char* buf, const zqreader::Request& request) override;
    int IsAdaptive() override { return 0; }
    void Close() override;
    long long GetDataLength(V7P_DataType type, const V7P_Parameter& param) override;
    // Whether the family holds nothing for the request (its item writes nothing): its length is 0,
    // and a part's share of it is nothing too.
    bool HoldsNothing(V7P_DataType type, const V7P_Parameter& param);
    // Refuses (code 8) a request for words the family does not store as the item reads them, as
    // the item itself does: a part's share of them is no answer of nothing.
    void RequireStored(V7P_DataType type, const V7P_Parameter& param);
    // The length the raw reader's item states itself (0: it holds nothing); -1: the catalog's count.
    long long OwnLength(V7P_DataType type, const V7P_Parameter& param);
    // Whether the pre-check answers the flag `type` 0 for the request whatever its item says.
    bool GateCloses(V7P_DataType type, const V7P_Parameter& param);
    void CacheByPartRawData() override;
    void StopCacheByPartRawData() override;

    void SetFront(V7plotReaderPartFilterBase* front);
    void SetPart(V7plotReaderPart* part) { part_ = part; }
    void SetMultiPart(V7plotReaderMultiPart* multiPart) { multiPart_ = multiPart; }
    V7plotReaderProcessedData* GetProcessedData() const { return processed_; }
    V7plotReaderPart* GetPart() const { return part_; }
    V7plotReaderMultiPart* GetMultiPart() const { return multiPart_; }
    V7plotReaderImp* GetFront() const { return front_; }

protected:
    V7plotReaderImp* ForwardTarget() override { return front_; }

private:
    void Release();

    V7plotReaderProcessedData* processed_ = nullptr;
    V7plotReaderImp* front_ = nullptr;  // part_ or multiPart_
    zqreader::RequestReader* frontRequests_ = nullptr;  // its internal overload
    V7plotReaderTool* tool_ = nullptr;
    PartProxy* partProxy_ = nullptr;
    V7plotReaderPart* part_ = nullptr;
    V7plotReaderMultiPart* multiPart_ = nullptr;
};
