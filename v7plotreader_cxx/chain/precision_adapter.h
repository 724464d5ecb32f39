#pragma once

// Outermost layer of a "v7plot" reader: single-precision requests go through the chain; a
// double-precision request is served by the double-precision reader on a family of 8-byte words,
// and on a family of 4-byte words asked of the chain and widened here. Each reader is made on
// first use and kept, so that a host alternating the precisions scans the family once per reader.

#include <memory>
#include <string>

#include <zqreader/readerimp.h>

#include "v7plotreader_cxx/core/forwarding.h"
#include "v7plotreader_cxx/core/widen_answer.h"
#include "v7plotreader_cxx/core/request.h"

class V7plotReaderFacade;
class V7plotReaderImpRawDouble;

class V7plotReaderVersion : public ForwardingReader<V7plotReaderImp>, public zqreader::RequestReader {
public:
    explicit V7plotReaderVersion(const char* path);
    explicit V7plotReaderVersion(const wchar_t* path);
    // Serves requests through an already built chain (tests), taking ownership of it.
    explicit V7plotReaderVersion(V7plotReaderFacade* facade);
    ~V7plotReaderVersion() override;
    V7plotReaderVersion(const V7plotReaderVersion&) = delete;
    V7plotReaderVersion& operator=(const V7plotReaderVersion&) = delete;

    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool wantDouble) override;
    // A request of the single-precision answers (as the public operation without wantDouble).
    bool GetData(V7P_DataType type, char* buf, const zqreader::Request& request) override;
    int IsAdaptive() override { return 0; }
    void Close() override;
    long long GetDataLength(V7P_DataType type, const V7P_Parameter& param) override;
    bool Is64BitFile() override;
    void CacheByPartRawData() override;
    void StopCacheByPartRawData() override;

protected:
    V7plotReaderImp* ForwardTarget() override;

private:
    // The chain, made again from the stored path when it is missing.
    V7plotReaderFacade* Chain();
    // The double-precision reader, made on first use.
    V7plotReaderImpRawDouble* DoubleReader();
    // A double-precision request on a family of 4-byte words: the chain's single-precision
    // answer widened to 8-byte values.
    bool Widen(V7P_DataType type, char* buf, const V7P_Parameter& param);

    std::string fileName_;
    std::wstring wideFileName_;  // set when the reader was opened with a wide path
    std::unique_ptr<V7plotReaderFacade> facade_;
    std::unique_ptr<V7plotReaderImpRawDouble> doubleReader_;
    // Close closed the chain and dropped the double-precision reader; the next double-precision
    // request drops the closed chain, so that a later single-precision one opens the family again.
    bool chainClosed_ = false;
    zqreader::WidenMemory widenMemory_;
};
