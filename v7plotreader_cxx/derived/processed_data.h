#pragma once

// The layer of the plot chain that answers the data types the plot database does not store as
// such (internal indexes of user ids, part membership and counts, ...) and passes the rest on to
// the availability pre-check.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/unordered_map.hpp>

#include <zqreader/readerimp.h>
#include <zqreader/tool.h>

#include "v7plotreader_cxx/core/forwarding.h"
#include "v7plotreader_cxx/core/element_classes.h"
#include "v7plotreader_cxx/core/block_pass.h"
#include "v7plotreader_cxx/core/request.h"

class V7plotReaderCheckFileType;
class V7plotReaderImpRaw;
class Part;
class PartProxy;

namespace zqderived {
struct MeasureMesh;
struct NodeSpan;
}  // namespace zqderived

class V7plotReaderProcessedData : public ForwardingReader<V7plotReaderImpDecorator>, public zqreader::RequestReader {
public:
    // The raw reader under the pre-check; null when the pre-check wraps another reader.
    V7plotReaderImpRaw* Raw() const { return raw_; }
    // The pre-check this layer stands on.
    V7plotReaderCheckFileType* PreCheck() const { return inner_; }
    // Takes ownership of the pre-check (the chain builds it on the raw reader, tests on a stand-in).
    explicit V7plotReaderProcessedData(V7plotReaderCheckFileType* inner);
    ~V7plotReaderProcessedData() override;
    V7plotReaderProcessedData(const V7plotReaderProcessedData&) = delete;
    V7plotReaderProcessedData& operator=(const V7plotReaderProcessedData&) = delete;

    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool wantDouble) override;
    // A stored type's request is passed on whole; a derived one is computed from requests of its own.
    bool GetData(V7P_DataType type, char* buf, const zqreader::Request& request) override;
    // Counted from this layer's own answers (whole-model counts), never by the filters above.
    long long GetDataLength(V7P_DataType type, const V7P_Parameter& param) override;
    int IsAdaptive() override;
    void Close() override;

    // Nothing above is asked from here: what a derived answer needs comes with its request or
    // from the layers below.
    void SetUpper(V7plotReaderImp*) override {}
    // The part index the front filters share, handed over by the facade that owns it.
    void SetPartProxy(PartProxy* proxy) { partProxy_ = proxy; }
    // The chain's tool, for names and kinds; passed on to the pre-check.
    V7plotReaderTool* GetTool() override { return tool_; }
    void SetTool(V7plotReaderTool* tool) override;

    std::string GetTypeName(V7P_DataType type);
    V7P_DataType GetBaseType(V7P_DataType type);
    V7P_DataType GetInternalIdType(V7P_DataType type);

    static bool IsDerivedType(int type);

    // Where the six words of one element's tensor lie in a state (4-byte-word layout bytes).
    struct HistoryAddress {
        long long address = 0;
        long long length = 0;
    };
    HistoryAddress GetHistoryAddress(V7P_DataType type, V7P_Parameter param, int index);
    // The addresses of states 0 .. count - 1 into `out`, as GetHistoryAddress answers them state by
    // state; the checks that do not depend on the state are made once, on state 0.
    void GetHistoryAddresses(V7P_DataType type, V7P_Parameter param, int index, int count,
                             std::vector<HistoryAddress>& out);
    bool ReadSpecialData(int state, char* buf, const HistoryAddress& where);

    // Element kernels: pure functions of the arrays they are given (one element at a time).
    static void HexShapeFunctions(double r, double s, double t, double n[8], double dndr[8], double dnds[8],
                                  double dndt[8]);
    // Strain of `kind` (1 infinitesimal, 2 Green, 3 Almansi, 4 rate + spin) of an 8-node solid;
    // out holds 9 floats. Answers false when the base Jacobian is singular (zero gradient used).
    static bool SolidStrainAtPoint(const float* rx, const float* ry, const float* rz, const float* cx, const float* cy,
                                   const float* cz, const float* vx, const float* vy, const float* vz, float* out,
                                   int nodes, int kind, const float point[3]);
    static bool SolidStrainAtCentre(const float* rx, const float* ry, const float* rz, const float* cx, const float* cy,
                                    const float* cz, const float* vx, const float* vy, const float* vz, float* out,
                                    int nodes, int kind);
    static void ShellGreenStrain(const float reference[4][3], const float current[4][3], float out[6]);
    static void ShellFrameJacobian(const float p[4][3], float e1[3], float e2[3], float e3[3], double jac[2][2]);
    // Overwrites its position, displacement and velocity arrays (4 values each).
    static void ShellStrain(float* cx, float* cy, float* cz, float* ux, float* uy, float* uz, float* vx, float* vy,
                            float* vz, float out[6], int kind);
    // Overwrites the diagonal of `tensor` with its deviator.
    static void PrincipalStrains(float tensor[6], double& p1, double& p2, double& p3, float& equivalent);
    static void SymmetricEigenvalues(const float tensor[6], float out[3]);

protected:
    V7plotReaderImp* ForwardTarget() override;

private:
    using IdMap = boost::unordered_map<int, int>;
    // User id -> internal index of one element class in one geometry state, with the id range.
    struct IdCache {
        IdMap ids;
        int minId = 0;
        int maxId = -1;
        bool filled = false;
    };

    // `selection`: the elements a part filter will cut, where a computation can keep to them;
    // `answer`: the consumer the part filter brings for them, where a computation hands them over.
    bool GetDerivedData(V7P_DataType type, char* buf, const V7P_Parameter& param,
                        const zqreader::ElementSelection* selection = nullptr, zqreader::PieceSink* answer = nullptr,
                        const zqreader::BlockPass* pass = nullptr);

    // Internal ids and part queries.
    bool InternalElementId(V7P_DataType type, char* buf, const V7P_Parameter& param);
    bool InternalSphId(char* buf, const V7P_Parameter& param);
    bool InternalPartId(char* buf, const V7P_Parameter& param);
    bool PartIsOfClass(V7P_DataType type, char* buf, const V7P_Parameter& param);
    bool NumPartsOfClass(V7P_DataType type, char* buf, const V7P_Parameter& param);
    bool PartRecordByUserId(V7P_DataType type, char* buf, const V7P_Parameter& param);

    // Derived families reached through the range table of GetDerivedData.
    // With a selection, only its elements are read and computed; with a consumer of the answer
    // besides (`answer`, a part's records placed in its answer), each run is measured where the
    // tensors were read and handed to it.
    // A whole-model measure of tensors `pass` holds is computed from them, none read.
    bool TensorMeasure(V7P_DataType type, char* buf, const V7P_Parameter& param,
                       const zqreader::ElementSelection* selection, zqreader::PieceSink* answer,
                       const zqreader::BlockPass* pass = nullptr);
    // With a selection, only its elements are read, checked and computed.
    bool ElementMeasure(V7P_DataType type, char* buf, const V7P_Parameter& param,
                        const zqreader::ElementSelection* selection);
    // The steps of ElementMeasure. A strain names a state the family holds.
    void RequireStrainState(const V7P_Parameter& param);
    // The class's connectivity records of `count` elements (of `runs` alone, where given) in the
    // reused measureRecords_, read as if zero-filled first; the node words of the runs' records
    // gathered into `span`, where given.
    const int* ReadMeasureRecords(const zqreader::ElementClassRow& cls, int count, const V7P_Parameter& param,
                                  const zqreader::ElementSelection* runs, zqderived::NodeSpan* span);
    // Whether the state holds a node vector (its flag: the one asked over another reader).
    bool HoldsNodeVector(V7P_DataType vector, V7P_DataType flag, const V7P_Parameter& param);
    // Refuses (code 8) a measure whose node vectors the state does not hold.
    void RequireNodeVectors(bool velocities, const V7P_Parameter& param);
    // The node vectors a measure reads (current; initial for a strain; velocities for a rate) of
    // the whole mesh, or of `span` where given, into the reused measureNodes_.
    void ReadMeshNodes(bool strain, bool velocities, const V7P_Parameter& param, const zqderived::NodeSpan* span,
                       zqderived::MeasureMesh& mesh);
    bool History(V7P_DataType type, char* buf, const V7P_Parameter& param);
    // Whether the family holds nothing for a request of a stored item (its flag, or the length the
    // item states itself): a history of it has nothing to pick.
    bool HoldsNothing(V7P_DataType type, const V7P_Parameter& param);
    // Refuses (code 8) a history of `base` where the family holds nothing of it.
    void RequireHeld(V7P_DataType base, const V7P_Parameter& param);
    // Position of a shell's record among the shells that have one; -1 when it has none.
    int StoredShellRecord(int index, const V7P_Parameter& param);
    // Per shell, its record in the state blocks (-1: a rigid shell has none); empty when every
    // shell has its own.
    std::vector<int> StoredShellRecords(int shells, const V7P_Parameter& param);

    int AskInnerInt(V7P_DataType type, const V7P_Parameter& param);
    int GeometryKey(const V7P_Parameter& param);
    PartProxy* FrontPartProxy();
    IdCache& IdsOf(V7P_DataType type, int geomState);

    V7plotReaderCheckFileType* inner_ = nullptr;
    // The raw reader under the pre-check, when that is what it wraps: its positioned reads move no
    // descriptor.
    V7plotReaderImpRaw* raw_ = nullptr;
    PartProxy* partProxy_ = nullptr;
    V7plotReaderTool* tool_ = nullptr;
    // Asks this layer for the counts of its lengths.
    V7plotReaderTool counts_;
    // Per id type (node, beam, shell, tshell, solid, SPH) and geometry state: user id -> index.
    boost::unordered_map<int, boost::unordered_map<int, IdCache>> elementIds_;
    IdMap partInternalIds_;
    // Whole-model tensors of the last measure, kept so that large models are not paged in anew
    // on every request.
    std::unique_ptr<float[]> tensorScratch_;  // grown without being filled, as measureRecords_
    size_t tensorScratchWords_ = 0;
    // The connectivity records and node vectors (current, initial, velocities) of the last centroid
    // or strain, kept for the same reason.
    // Grown without being filled: a part's request touches the pages of its own records alone.
    std::unique_ptr<int[]> measureRecords_;
    size_t measureRecordWords_ = 0;
    std::vector<float> measureNodes_[3];
    // The tensors of one piece, for measures computed while the piece is in cache.
    std::vector<char> tensorPiece_;
    // The addresses of a tensor history's states (the lower and upper surface of a mean strain).
    std::vector<HistoryAddress> historyAddresses_[2];
    // The shells' records of StoredShellRecords, for a mesh of storedShellsOf_ shells (-1: none yet).
    std::vector<int> storedShells_;
    int storedShellsOf_ = -1;
};
