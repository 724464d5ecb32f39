#include "v7plotreader_cxx/derived/processed_data.h"

#include <sstream>

#include <zqreader/exceptions.h>
#include <zqreader/tool.h>

#include "v7plotreader_cxx/chain/check_file_type.h"

namespace {

struct Range {
    int first;
    int last;  // inclusive
};

// Every type this layer computes itself.
const Range kDerivedTypes[] = {
    // part membership, part counts, part records by user id, internal indexes
    {180, 184}, {202, 202}, {204, 209}, {235, 235}, {237, 237}, {259, 259}, {271, 271},
    {291, 291}, {299, 299}, {316, 316}, {320, 320}, {354, 354}, {368, 368}, {392, 392},
    {798, 798},
    // time histories
    {516, 576},
    // von Mises, principal and Tresca values
    {241, 246}, {249, 254}, {275, 280}, {283, 288}, {324, 329}, {332, 337}, {381, 391},
    {814, 814}, {823, 823},
    // element centroids and strain measures
    {261, 261}, {266, 269}, {293, 297}, {318, 318}, {356, 360},
};

std::string Failed(const std::string& name, const char* how, const char* inner) {
    std::ostringstream text;
    text << name << how << inner << std::endl;
    return text.str();
}

}  // namespace

bool V7plotReaderProcessedData::IsDerivedType(int type) {
    for (const Range& r : kDerivedTypes)
        if (type >= r.first && type <= r.last) return true;
    return false;
}

V7plotReaderProcessedData::V7plotReaderProcessedData(const std::string& path)
    : V7plotReaderProcessedData(new V7plotReaderCheckFileType(path)) {}

V7plotReaderProcessedData::V7plotReaderProcessedData(const std::wstring& path)
    : V7plotReaderProcessedData(new V7plotReaderCheckFileType(path)) {}

V7plotReaderProcessedData::V7plotReaderProcessedData(V7plotReaderCheckFileType* inner) : inner_(inner) {
    inner_->SetUpper(this);
}

V7plotReaderProcessedData::~V7plotReaderProcessedData() { delete inner_; }

V7plotReaderImp* V7plotReaderProcessedData::ForwardTarget() { return inner_; }

int V7plotReaderProcessedData::IsAdaptive() { return inner_->IsAdaptive(); }

void V7plotReaderProcessedData::Close() { inner_->Close(); }

void V7plotReaderProcessedData::SetTool(V7plotReaderTool* tool) {
    tool_ = tool;
    inner_->SetTool(tool);
}

long long V7plotReaderProcessedData::GetDataLength(V7P_DataType type, const V7P_Parameter& param) {
    V7plotReaderTool* tool = GetTool();
    return tool ? tool->GetDataLength(type, param) : 0;  // lengths need the chain's tool
}

std::string V7plotReaderProcessedData::GetTypeName(V7P_DataType type) { return GetTool()->GetTypeName(type); }

V7P_DataType V7plotReaderProcessedData::GetBaseType(V7P_DataType type) { return GetTool()->GetBaseType(type); }

V7P_DataType V7plotReaderProcessedData::GetInternalIdType(V7P_DataType type) {
    V7plotReaderImpDecorator* front = dynamic_cast<V7plotReaderImpDecorator*>(upper_);
    V7plotReaderTool* tool = front && front->GetTool() ? front->GetTool() : GetTool();
    switch (tool->GetElementType(type)) {
    case 1: return V7P_NODE_INTERNAL_ID;
    case 2: return V7P_BEAM_INTERNAL_ID;
    case 3: return V7P_SHELL_INTERNAL_ID;
    case 4: return V7P_TSHELL_INTERNAL_ID;
    case 5: return V7P_SOLID_INTERNAL_ID;
    case 6: return V7P_SPH_INTERNAL_ID;
    default: throw V7plotException("Type error!", 2);
    }
}

bool V7plotReaderProcessedData::GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool) {
    if (!IsDerivedType(type)) {
        try {
            return inner_->GetData(type, buf, param, false);
        } catch (const V7plotException& e) {
            throw V7plotExceptionRaw(Failed(GetTypeName(type), " failed: ", e.what()), e.GetCode());
        }
    }
    V7P_Parameter local(param);
    local.idmin = -1;
    local.idmax = -1;
    try {
        return GetDerivedData(type, buf, local);
    } catch (const V7plotException& e) {
        const std::string text = Failed(GetTypeName(type), " failed: ", e.what());
        throw V7plotExceptionProcess(text, e.GetCode(), 1, text);
    } catch (const V7plotExceptionRaw& e) {
        throw V7plotExceptionProcess(Failed(GetTypeName(type), " failed, traceback: \n", e.what()),
                                     e.GetCode(), 2, e.what());
    }
}

bool V7plotReaderProcessedData::GetDerivedData(V7P_DataType type, char* buf, const V7P_Parameter& param) {
    switch (type) {
    case V7P_NODE_INTERNAL_ID:
    case V7P_BEAM_INTERNAL_ID:
    case V7P_SHELL_INTERNAL_ID:
    case V7P_TSHELL_INTERNAL_ID:
    case V7P_SOLID_INTERNAL_ID:
        return InternalElementId(type, buf, param);
    case V7P_SPH_INTERNAL_ID: return InternalSphId(buf, param);
    case V7P_PART_INTERNAL_ID: return InternalPartId(buf, param);
    case V7T_PART_INTERNAL_ID: return GetData(V7P_PART_INTERNAL_ID, buf, param, false);
    case V7P_IS_SHELL:
    case V7P_IS_SOLID:
    case V7P_IS_TSHELL:
    case V7P_IS_BEAM:
    case V7P_IS_SPH:
        return PartIsOfClass(type, buf, param);
    case V7P_NUM_SHELL_PART:
    case V7P_NUM_SOLID_PART:
    case V7P_NUM_TSHELL_PART:
    case V7P_NUM_BEAM_PART:
    case V7P_NUM_SPH_PART:
        return NumPartsOfClass(type, buf, param);
    case V7P_PART_NAME:
    case V7P_PART_INTERNAL_ENERGY:
    case V7P_PART_KINETIC_ENERGY:
    case V7P_PART_VELOCITY:
    case V7P_PART_MASS:
    case V7P_PART_HOURGLASS:
        return PartRecordByUserId(type, buf, param);
    default:
        break;
    }
    using Family = bool (V7plotReaderProcessedData::*)(V7P_DataType, char*, const V7P_Parameter&);
    struct FamilyRange {
        int first;
        int last;  // inclusive
        Family family;
    };
    static const FamilyRange kFamilies[] = {
        {241, 246, &V7plotReaderProcessedData::TensorMeasure}, {249, 254, &V7plotReaderProcessedData::TensorMeasure},
        {275, 280, &V7plotReaderProcessedData::TensorMeasure}, {283, 288, &V7plotReaderProcessedData::TensorMeasure},
        {324, 329, &V7plotReaderProcessedData::TensorMeasure}, {332, 337, &V7plotReaderProcessedData::TensorMeasure},
        {381, 391, &V7plotReaderProcessedData::TensorMeasure}, {814, 814, &V7plotReaderProcessedData::TensorMeasure},
        {823, 823, &V7plotReaderProcessedData::TensorMeasure},
        {261, 261, &V7plotReaderProcessedData::ElementMeasure}, {266, 269, &V7plotReaderProcessedData::ElementMeasure},
        {293, 297, &V7plotReaderProcessedData::ElementMeasure}, {318, 318, &V7plotReaderProcessedData::ElementMeasure},
        {356, 360, &V7plotReaderProcessedData::ElementMeasure},
        {516, 576, &V7plotReaderProcessedData::History},
    };
    for (const FamilyRange& r : kFamilies)
        if (type >= r.first && type <= r.last) return (this->*r.family)(type, buf, param);
    return false;
}
