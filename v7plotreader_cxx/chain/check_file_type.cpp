/*
 * Lets a request through only where the wrapped reader says the matching kind of results is
 * present. GateOf turns the type number into a gate, the gate asks its flags of m_inner, and
 * GetData then either passes the request on or answers a single zero byte. The flags are asked
 * anew for each gated request. Lengths pass no gate: they come from the tool.
 */
#include "v7plotreader_cxx/chain/check_file_type.h"

#include <zqreader/tool.h>

namespace {

// Heads of the result families of frequency-domain, fatigue, acoustic and eigenvector analyses,
// in the order they are asked.
struct FamilyRange {
    // Doubles as the family's own flag: type 129 lies in 127 to 131, so flag 127 decides it.
    int first;
    int last;  // inclusive
};
// The ranges leave no gap from 103 to 162, the span GateOf gives to ResultFamily; a type in none
// of them would be answered as absent.
constexpr FamilyRange kResultFamilies[] = {
    {103, 126}, {127, 131}, {132, 138}, {139, 142}, {143, 146},
    {147, 148}, {149, 154}, {155, 159}, {160, 162},
};

enum class Gate { None, PlotFile, ResultFamily, Ale, Multisolver };

// Numbers in none of these ranges, such as 10 or 175, go to the wrapped reader unchecked.
Gate GateOf(int t) {
    if ((t >= 6 && t <= 9) || t == 11 || (t >= 14 && t <= 20) || (t >= 22 && t <= 26) ||
        (t >= 28 && t <= 102) || t == 361 || t == 393 || t == 409 || t == 850)
        return Gate::PlotFile;
    if (t >= 103 && t <= 162) return Gate::ResultFamily;
    if (t >= 163 && t <= 173) return Gate::Ale;
    if (t == 174 || (t >= 176 && t <= 179)) return Gate::Multisolver;
    return Gate::None;
}

}  // namespace

V7plotReaderCheckFileType::V7plotReaderCheckFileType(const std::string& path)
    : m_inner(OpenRawPlotReader(path)) {}

V7plotReaderCheckFileType::V7plotReaderCheckFileType(const std::wstring& path)
    : m_inner(OpenRawPlotReader(path)) {}

// Takes ownership of `inner`, which the destructor deletes.
V7plotReaderCheckFileType::V7plotReaderCheckFileType(V7plotReaderImp* inner) : m_inner(inner) {}

V7plotReaderCheckFileType::~V7plotReaderCheckFileType() { delete m_inner; }

bool V7plotReaderCheckFileType::GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool) {
    if (!CheckAvailability(type, param)) {
        // The answer is true, so the caller reads a zero flag and not a refusal; `buf` needs room
        // for this byte.
        buf[0] = 0;
        return true;
    }
    return m_inner->GetData(type, buf, param, false);
}

long long V7plotReaderCheckFileType::GetDataLength(V7P_DataType type, const V7P_Parameter& param) {
    V7plotReaderTool* tool = GetTool();
    return tool ? tool->GetDataLength(type, param) : 0;  // lengths need the chain's tool
}

int V7plotReaderCheckFileType::IsAdaptive() { return m_inner->IsAdaptive(); }

void V7plotReaderCheckFileType::Close() { m_inner->Close(); }

bool V7plotReaderCheckFileType::AskFlag(int type, const V7P_Parameter& param) {
    // Stays 0 where the inner reader writes nothing, so an unanswered flag closes the gate.
    char flag = 0;
    m_inner->GetData(static_cast<V7P_DataType>(type), &flag, param, false);
    return flag != 0;
}

bool V7plotReaderCheckFileType::CheckAvailability(V7P_DataType type, const V7P_Parameter& param) {
    switch (GateOf(type)) {
    case Gate::PlotFile: return CheckPlotFile(param);
    case Gate::ResultFamily: return CheckAnyResultFamily(param) && CheckResultFamily(type, param);
    case Gate::Ale: return CheckAle(param);
    case Gate::Multisolver: return CheckMultisolver(param);
    case Gate::None: break;
    }
    return true;
}

bool V7plotReaderCheckFileType::CheckPlotFile(const V7P_Parameter& param) {
    return AskFlag(V7P_HAS_V7PLOT, param);
}

bool V7plotReaderCheckFileType::CheckAnyResultFamily(const V7P_Parameter& param) {
    for (const FamilyRange& family : kResultFamilies)
        if (AskFlag(family.first, param)) return true;
    return false;
}

bool V7plotReaderCheckFileType::CheckResultFamily(int type, const V7P_Parameter& param) {
    for (const FamilyRange& family : kResultFamilies)
        if (type >= family.first && type <= family.last) return AskFlag(family.first, param);
    return false;
}

bool V7plotReaderCheckFileType::CheckAle(const V7P_Parameter& param) {
    const bool ale = AskFlag(V7P_HAS_ALE, param);
    const bool ale2d = AskFlag(V7P_HAS_2D_ALE, param);
    return ale || ale2d;
}

bool V7plotReaderCheckFileType::CheckMultisolver(const V7P_Parameter& param) {
    return AskFlag(V7P_HAS_MS_DATA, param);
}
