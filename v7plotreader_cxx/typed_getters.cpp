#include <zqreader/exceptions.h>
#include <zqreader/readerimp.h>
#include <zqreader/tool.h>
#include <zqreader/v7plotreader.h>

#include "v7plotreader_cxx/datatype_names.h"
#include "v7plotreader_cxx/front_refusal.h"
#include "v7plotreader_cxx/written_size.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// Zero-filled room for n values. A count too large to hold becomes the reader's exception
// rather than escaping as an allocation failure.
template <class T>
std::vector<T> Room(long long n, V7P_DataType type) {
    if (n <= 0) return {};
    try {
        return std::vector<T>(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {}
    throw V7plotException(std::string(zqreader::DataTypeName(type)) + ": the answer is too large to hold!", 2);
}

template <class T>
char* Bytes(std::vector<T>& records) {
    return reinterpret_cast<char*>(records.data());
}

// The record request is made even for no bodies, as readers expect it; its room then is one
// spare record, so that the request never carries a null buffer.
template <class T>
std::vector<T> ReadRigidBodies(V7plotReader& reader, V7P_DataType recordType, const V7P_Parameter& param) {
    int n = 0;
    reader.GetData(V7P_NUM_RIGID_BODY_IN_RIGID_BODY_MOTION, reinterpret_cast<char*>(&n), param, false);
    std::vector<T> records = Room<T>(n > 0 ? n : 1, recordType);
    reader.GetData(recordType, Bytes(records), param, false);
    if (n <= 0) records.clear();
    return records;
}

// Hands the tool's count requests to the front class (mapped and in turn like any other request)
// and notes whether any was made.
class FrontCounts : public V7plotReaderImp {
public:
    explicit FrontCounts(V7plotReader& front) : front_(front) {}
    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool wantDouble) override {
        asked_ = true;
        return front_.GetData(type, buf, param, wantDouble);
    }
    bool Asked() const { return asked_; }

private:
    V7plotReader& front_;
    bool asked_ = false;
};

}  // namespace

// Readers that size nothing (the archive and HDF5 readers answer 0) leave it to the item's count.
// The tool answers 0 without asking a count only for an item that has no count to size it: an
// empty answer there would pass for an item that holds nothing.
long long V7plotReader::AnswerLength(V7P_DataType type, const V7P_Parameter& param) {
    const long long n = GetDataLength(type, param);
    if (n != 0) return n;
    FrontCounts counts(*this);
    V7plotReaderTool tool;
    tool.SetReader(&counts);
    const long long counted = tool.GetDataLength(type, param);
    if (counted == 0 && !counts.Asked())
        zqreader::ThrowFrontRefusal(type, "the reader gives no length for this item!", 2, messageLevel_);
    return counted;
}

// Room for everything the reader writes; the answer is as many values of T as the written
// bytes make, and never fewer than the length.
template <class T>
std::vector<T> V7plotReader::ReadByLength(V7P_DataType type, const V7P_Parameter& param, bool* answered) {
    const auto turn = TakeTurn();
    const long long n = AnswerLength(type, param);
    if (n <= 0) return {};
    const zqreader::Written written = zqreader::WrittenFor(type, n, [&](V7P_DataType flagType) {
        char flag = 0;
        GetData(flagType, &flag, param, false);
        return flag != 0;
    });
    if (written.answer < 0 || written.room < 0)
        zqreader::ThrowFrontRefusal(type, "the size of this item's answer is not known!", 2, messageLevel_);
    const long long size = static_cast<long long>(sizeof(T));
    const long long count = std::max(n, (written.answer + size - 1) / size);
    std::vector<T> records = Room<T>(std::max(count, (written.room + size - 1) / size), type);
    const bool ok = GetData(type, Bytes(records), param, false);
    if (answered) *answered = ok;
    records.resize(static_cast<std::size_t>(count));
    return records;
}

template <class T>
std::vector<T> V7plotReader::ReadByCount(V7P_DataType countType, V7P_DataType recordType, const V7P_Parameter& param) {
    const auto turn = TakeTurn();
    const int n = GetDataInt(countType, param);
    if (n <= 0) return {};
    std::vector<T> records = Room<T>(n, recordType);
    GetData(recordType, Bytes(records), param, false);
    return records;
}

int V7plotReader::GetDataInt(V7P_DataType type, const V7P_Parameter& param) {
    int value = 0;
    return GetData(type, reinterpret_cast<char*>(&value), param, false) ? value : -1;
}

float V7plotReader::GetDataFloat(V7P_DataType type, const V7P_Parameter& param) {
    float value = 0.0f;
    return GetData(type, reinterpret_cast<char*>(&value), param, false) ? value : -1.0f;
}

bool V7plotReader::GetDataBool(V7P_DataType type, const V7P_Parameter& param) {
    unsigned char flag = 0;
    GetData(type, reinterpret_cast<char*>(&flag), param, false);
    return flag != 0;
}

V7P_Vector V7plotReader::GetDataVector(V7P_DataType type, const V7P_Parameter& param) {
    V7P_Vector value{};
    if (!GetData(type, reinterpret_cast<char*>(&value), param, false)) value = V7P_Vector{{-1.0f, -1.0f, -1.0f}};
    return value;
}

std::string V7plotReader::GetDataString(V7P_DataType type, const V7P_Parameter& param) {
    bool answered = true;
    const std::vector<char> text = ReadByLength<char>(type, param, &answered);
    if (!answered) return "error";
    return std::string(text.data(), strnlen(text.data(), text.size()));
}

std::vector<int> V7plotReader::GetDataIntArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<int>(type, param);
}

std::vector<float> V7plotReader::GetDataFloatArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<float>(type, param);
}

std::vector<long long> V7plotReader::GetDataLongLongArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<long long>(type, param);
}

std::vector<double> V7plotReader::GetDataDoubleArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<double>(type, param);
}

std::vector<V7P_Vector> V7plotReader::GetDataVectorArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<V7P_Vector>(type, param);
}

std::vector<V7P_VectorDouble> V7plotReader::GetDataVectorDoubleArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<V7P_VectorDouble>(type, param);
}

std::vector<V7P_Tensor> V7plotReader::GetDataTensorArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<V7P_Tensor>(type, param);
}

std::vector<V7P_VAR> V7plotReader::GetDataVarArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<V7P_VAR>(type, param);
}

std::vector<V7DAT_DATA> V7plotReader::GetDataV7datArray(V7P_DataType type, const V7P_Parameter& param) {
    return ReadByLength<V7DAT_DATA>(type, param);
}

std::vector<V7P_Solid> V7plotReader::GetDataSolidArray(const V7P_Parameter& param) {
    return ReadByCount<V7P_Solid>(V7P_NUM_SOLID, V7P_SOLID_CONNECTIVITY_MAT, param);
}

std::vector<V7P_Tshell> V7plotReader::GetDataTshellArray(const V7P_Parameter& param) {
    return ReadByCount<V7P_Tshell>(V7P_NUM_TSHELL, V7P_TSHELL_CONNECTIVITY_MAT, param);
}

std::vector<V7P_Beam> V7plotReader::GetDataBeamArray(const V7P_Parameter& param) {
    return ReadByCount<V7P_Beam>(V7P_NUM_BEAM, V7P_BEAM_CONNECTIVITY_THIRD_MAT, param);
}

std::vector<V7P_Shell> V7plotReader::GetDataShellArray(const V7P_Parameter& param) {
    return ReadByCount<V7P_Shell>(V7P_NUM_SHELL, V7P_SHELL_CONNECTIVITY_MAT, param);
}

std::vector<V7P_Sph> V7plotReader::GetDataSphArray(const V7P_Parameter& param) {
    return ReadByCount<V7P_Sph>(V7P_NUM_SPH, V7P_SPH_NODE_MAT, param);
}

std::vector<V7P_DES> V7plotReader::GetDataDesArray(const V7P_Parameter& param) {
    return ReadByCount<V7P_DES>(V7P_NUM_DES_ELEM_IN_GEOM, V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA, param);
}

std::vector<V7P_Solid> V7plotReader::GetDataMSSolidArray(const V7P_Parameter& param) {
    return ReadByCount<V7P_Solid>(V7P_MS_DOMAIN_NUM_ELEM_IN_STATE, V7P_MS_SOLID_CONNECTIVITY_MAT_IN_STATE, param);
}

std::vector<V7P_Shell> V7plotReader::GetDataMSShellArray(const V7P_Parameter& param) {
    return ReadByCount<V7P_Shell>(V7P_MS_DOMAIN_NUM_ELEM_IN_STATE, V7P_MS_SHELL_CONNECTIVITY_MAT_IN_STATE, param);
}

std::vector<V7P_Beam> V7plotReader::GetDataMSBeamArray(const V7P_Parameter& param) {
    return ReadByCount<V7P_Beam>(V7P_MS_DOMAIN_NUM_ELEM_IN_STATE, V7P_MS_BEAM_CONNECTIVITY_MAT_IN_STATE, param);
}

std::vector<V7P_Shell> V7plotReader::GetDataSegmentArray(const V7P_Parameter& param) {
    return ReadByCount<V7P_Shell>(INF_NUM_SEGMENTS, INF_SEGMENT_CONNECTIVITY_MAT, param);
}

std::vector<V7P_RBodyMotion> V7plotReader::GetDataRBodyMotionArray(const V7P_Parameter& param) {
    const auto turn = TakeTurn();
    return ReadRigidBodies<V7P_RBodyMotion>(*this, V7P_RIGID_BODY_STATE_DATA_IN_RIGID_BODY_MOTION, param);
}

std::vector<V7P_RBodyMotionDouble> V7plotReader::GetDataRBodyMotionDoubleArray(const V7P_Parameter& param) {
    const auto turn = TakeTurn();
    return ReadRigidBodies<V7P_RBodyMotionDouble>(*this, V7P_RIGID_BODY_STATE_DATA_DOUBLE_IN_RIGID_BODY_MOTION, param);
}

std::vector<V7P_SegmentOfRoadSurf> V7plotReader::GetDataSegmentOfRoadSurfArray(const V7P_Parameter& param) {
    const auto turn = TakeTurn();
    if (param.isurface < 0)
        throw V7plotException("V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE needs isurface!", 3);
    // The counts are asked of the whole model, not of the caller's selection; the segment count
    // is this surface's own.
    V7P_Parameter whole;
    int surfaces = 0;
    GetData(V7P_NUM_SURFACES_IN_RIGID_ROAD_SURFACE, reinterpret_cast<char*>(&surfaces), whole, false);
    if (param.isurface >= surfaces) throw V7plotException("isurface exceeds range!", 3);
    whole.isurface = param.isurface;
    int count = 0;
    GetData(V7P_NUM_SEGMENTS_OF_SURFACE_IN_RIGID_ROAD_SURFACE, reinterpret_cast<char*>(&count), whole, false);
    std::vector<V7P_SegmentOfRoadSurf> records =
        Room<V7P_SegmentOfRoadSurf>(count, V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE);
    GetData(V7P_SEGMENT_CONNECTIVITY_OF_SURFACE_IN_RIGID_ROAD_SURFACE, Bytes(records), param, false);
    return records;
}
