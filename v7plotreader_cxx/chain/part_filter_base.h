#pragma once

// What the single-part and the part-set filter share: their wiring, the mechanical slots, and
// the cutting of part shares out of whole-model arrays.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <zqreader/readerimp.h>

#include "v7plotreader_cxx/core/element_classes.h"

#include "v7plotreader_cxx/core/forwarding.h"
#include "v7plotreader_cxx/core/request.h"

class V7plotReaderFacade;
class V7plotReaderProcessedData;
class V7plotReaderTool;
class PartProxy;
class Part;

// The geometry state of one request's state, asked of the layers below at most once in the request.
class RequestGeometry {
public:
    template <class Ask>
    int Of(const V7P_Parameter& param, Ask ask) {
        if (!known_ || ist_ != param.ist) {
            geomState_ = ask();
            ist_ = param.ist;
            known_ = true;
        }
        return geomState_;
    }

private:
    bool known_ = false;
    int ist_ = 0;
    int geomState_ = 0;
};

class V7plotReaderPartFilterBase : public ForwardingReader<V7plotReaderImpDecorator>, public zqreader::RequestReader {
public:
    // The public operation is the internal one with a request of the parameter alone.
    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool wantDouble) final;
    bool GetData(V7P_DataType type, char* buf, const zqreader::Request& request) override = 0;
    int IsAdaptive() override;
    void Close() override {}  // the facade closes the chain through the derived-results layer
    long long GetDataLength(V7P_DataType type, const V7P_Parameter& param) override;
    void SetUpper(V7plotReaderImp*) override {}  // nothing stands above a front filter
    V7plotReaderTool* GetTool() override { return m_tool; }
    void SetTool(V7plotReaderTool* tool) override { m_tool = tool; }

    // The derived-results layer the filter asks.
    void SetInner(V7plotReaderProcessedData* inner);
    void SetFacade(V7plotReaderFacade* facade) { m_facade = facade; }
    void SetPartProxy(PartProxy* proxy) { m_partProxy = proxy; }
    PartProxy* GetPartProxy() const { return m_partProxy; }
    // Whether a request that names parts is cut here (node, element and refused types).
    static bool IsCutPerPart(V7P_DataType type);

protected:
    V7plotReaderImp* ForwardTarget() override { return m_inner; }

    virtual bool ExtractElements(V7P_DataType type, char* buf, const V7P_Parameter& param, RequestGeometry& geom) = 0;
    virtual bool ExtractNodes(V7P_DataType type, char* buf, const V7P_Parameter& param, RequestGeometry& geom) = 0;
    // Refuses a request whose parts the request's mesh does not hold for the item, before anything
    // of the item is asked; a part set leaves such parts out instead.
    virtual void RequireParts(V7P_DataType type, const V7P_Parameter& param, RequestGeometry& geom) {
        (void)type, (void)param, (void)geom;
    }
    // Cuts the share of the named parts; failures are wrapped as this filter's.
    bool Extract(V7P_DataType type, char* buf, const zqreader::Request& request, bool partSet);
    // Refuses a request that names parts as the whole model's request is refused: the layers below
    // are asked the whole model, ended at its first store, with no element selected (every check
    // made, nothing read).
    void RequireAsWholeModel(V7P_DataType type, const zqreader::Request& request);
    // A request that names parts: cut here, or passed on with the part fields kept only when the
    // layers below answer the type per part.
    bool CutOrPassOn(V7P_DataType type, char* buf, const zqreader::Request& request, bool partSet, bool answeredBelow);
    // Passes the request on to the layers below, whole.
    bool PassOn(V7P_DataType type, char* buf, const zqreader::Request& request);
    // Makes the other filter the chain's front and lets it answer the request.
    bool HandTo(V7plotReaderPartFilterBase* next, V7P_DataType type, char* buf, const zqreader::Request& request);

    int AskInt(V7P_DataType type, const V7P_Parameter& param);
    // Part number (internal index + 1) of a part user id, through the derived-results layer.
    int PartNumberOfUserId(int userId);
    // The index object of a class in the request's mesh (PartProxy::IndexOf), built when missing;
    // a class without elements there is refused (code 2).
    const Part& IndexFor(int elementClass, const V7P_Parameter& param, RequestGeometry& geom);
    // Whether WholeModel keeps whole-model arrays for later parts (then they are read in full).
    virtual bool KeepsWholeModel() const { return false; }
    // The whole-model array of a type: records of recordBytes each.
    virtual const char* WholeModel(V7P_DataType type, const V7P_Parameter& param, long long records, int recordBytes,
                                   std::vector<char>& scratch);
    // A consumer of an element type's records of some parts, handed a piece at a time: the records
    // of elements [first, first + n), element first + i's at `records` + i * `strideBytes` (taken
    // where the layers below read them, through no copy).
    using RecordTake = std::function<void(const char* records, size_t strideBytes, long long first, long long n)>;
    // Writes the records of the listed parts (in list order) of an element type into buf. With
    // `take`, where the layers below stream the parts' records, they are handed to `take` instead,
    // in whole-model order, buf is left untouched and the answer is true; otherwise false.
    bool CutElements(V7P_DataType type, int elementClass, const Part& part, const std::vector<int>& partNumbers,
                     const V7P_Parameter& param, char* buf, const RecordTake* take = nullptr);
    // The class whose nodes a part's node items answer in the request's mesh (PartProxy::NodeClassOf).
    int NodeClassOf(int partNumber, const V7P_Parameter& param, RequestGeometry& geom);
    // The mesh the request's part lookups are keyed by (PartProxy::MeshKey; asked at most once in it).
    int MeshOf(const V7P_Parameter& param, RequestGeometry& geom);
    // Appends the node numbers of one part's elements of one class (the part's records alone are
    // read); a number above numNodes is refused.
    void FindShareNodes(int elementClass, const Part& part, int partNumber, const V7P_Parameter& param, int numNodes,
                        std::vector<int>& nodes);

    V7plotReaderFacade* m_facade = nullptr;
    V7plotReaderTool* m_tool = nullptr;
    PartProxy* m_partProxy = nullptr;
    V7plotReaderImp* m_inner = nullptr;
    zqreader::RequestReader* m_innerRequests = nullptr;  // m_inner's internal overload, if it has one
};
