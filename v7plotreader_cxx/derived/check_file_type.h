#pragma once

#include <string>

#include <zqreader/readerimp.h>
#include <zqreader/tool.h>

#include "v7plotreader_cxx/core/forwarding.h"
#include "v7plotreader_cxx/core/request.h"

class V7plotReaderImpRaw;

// Innermost layer of the plot chain: answers an availability question with 0 when the section
// that holds it is absent, without asking the raw reader for it; passes everything else on.
class V7plotReaderCheckFileType : public ForwardingReader<V7plotReaderImpDecorator>, public zqreader::RequestReader {
public:
    // Takes ownership of the raw reader the chain opened on the family.
    explicit V7plotReaderCheckFileType(V7plotReaderImpRaw* raw);
    // Takes ownership of a stand-in for the raw reader (tests), with its internal overload when
    // it has one.
    explicit V7plotReaderCheckFileType(V7plotReaderImp* inner, zqreader::RequestReader* innerRequests = nullptr);
    ~V7plotReaderCheckFileType() override;
    V7plotReaderCheckFileType(const V7plotReaderCheckFileType&) = delete;
    V7plotReaderCheckFileType& operator=(const V7plotReaderCheckFileType&) = delete;

    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool wantDouble) override;
    bool GetData(V7P_DataType type, char* buf, const zqreader::Request& request) override;
    // Counted from this layer's own answers, never by a layer above.
    long long GetDataLength(V7P_DataType type, const V7P_Parameter& param) override;
    int IsAdaptive() override;
    void Close() override;

    void SetUpper(V7plotReaderImp*) override {}  // nothing above is ever asked from here
    // The raw reader this layer opened, for the reads at a position of the layer above; null on a
    // stand-in.
    V7plotReaderImpRaw* Raw() const { return m_raw; }
    V7plotReaderTool* GetTool() override { return m_tool; }
    // Whether this layer answers the flag `type` 0 for the request without asking its item (the
    // section it belongs to is absent): the one gate of a flag in either precision.
    bool GateCloses(V7P_DataType type, const V7P_Parameter& param);
    void SetTool(V7plotReaderTool* tool) override { m_tool = tool; }

protected:
    V7plotReaderImp* ForwardTarget() override { return m_inner; }

private:
    bool CheckAvailability(V7P_DataType type, const V7P_Parameter& param);
    bool AskFlag(int type, const V7P_Parameter& param);
    bool CheckPlotFile(const V7P_Parameter& param);
    bool CheckAnyResultFamily(const V7P_Parameter& param);
    bool CheckResultFamily(int type, const V7P_Parameter& param);
    bool CheckAle(const V7P_Parameter& param);
    bool CheckMultisolver(const V7P_Parameter& param);

    V7plotReaderImp* m_inner = nullptr;
    zqreader::RequestReader* m_innerRequests = nullptr;  // m_inner's internal overload, if it has one
    V7plotReaderTool* m_tool = nullptr;
    V7plotReaderTool m_counts;  // asks this layer for the counts of its lengths
    V7plotReaderImpRaw* m_raw = nullptr;
};
