#pragma once

// The class through which a host opens one result database and queries it.

#include <zqreader/datatypes.h>
#include <zqreader/export.h>
#include <zqreader/records.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class V7plotReaderImp;
class V7ISPGReaderImp;
namespace zqreader {
class FilesBehind;
}
namespace zqreader {
class RequestReader;
}

class ZQREADER_API V7plotReader {
public:
    // type: "v7plot", "v7zqda", "v7hdf5" or "v7ispg". "v7iga" throws V7plotException
    // "Undefined file type!" (2); any other text builds no reader, and its queries then throw
    // V7plotException code 2.
    V7plotReader(const char* path, const char* type);
    V7plotReader(const wchar_t* path, const char* type);
    // Copies share the reader and companion; the last copy to go deletes them. Copies may be used
    // on different threads: their requests take turns on the shared reader.
    V7plotReader(const V7plotReader& other);
    V7plotReader& operator=(const V7plotReader& other);
    ~V7plotReader();

    // The caller owns and sizes buffer. Failures of the reader chain become V7plotException,
    // shaped by the message level.
    bool GetData(V7P_DataType type, char* buffer, const V7P_Parameter& param, bool wantDouble);
    // Element count of the item, at the cost of a count; 0 when the reader does not size it.
    // Refused only where no count can be given (an unknown type, what the family does not have,
    // damage), then with GetData's code and text; ipt, ihv and icomp never refuse it.
    long long GetDataLength(V7P_DataType type, const V7P_Parameter& param);
    void Close();

    bool WriteZqdaFile(const char* outputPath, const char* configPath);
    bool WriteHdf5File(const char* file, bool compress, bool reduce, float ratio);

    void SetMessageLevel(V7P_MessageType level);
    V7P_MessageType GetMessageLevel() const;
    void SetMessageCallback(void (*callback)(const char*, float));
    void PrintMessage(const char* text, float value);

    void CacheByPartRawData();
    void StopCacheByPartRawData();

    // Not owned by the caller; null without a reader, and once Close() has released a "v7plot"
    // reader's family (the other kinds keep answering after Close()).
    V7plotReaderImp* getImp() const;

    // Typed getters: each asks GetData of its item once, with wantDouble false, into room its
    // length gives, and answers the bytes a true answer wrote as its records (doc/getters.md).
    int GetDataInt(V7P_DataType type, const V7P_Parameter& param);
    float GetDataFloat(V7P_DataType type, const V7P_Parameter& param);
    bool GetDataBool(V7P_DataType type, const V7P_Parameter& param);
    V7P_Vector GetDataVector(V7P_DataType type, const V7P_Parameter& param);
    std::string GetDataString(V7P_DataType type, const V7P_Parameter& param);
    std::vector<int> GetDataIntArray(V7P_DataType type, const V7P_Parameter& param);
    std::vector<float> GetDataFloatArray(V7P_DataType type, const V7P_Parameter& param);
    std::vector<long long> GetDataLongLongArray(V7P_DataType type, const V7P_Parameter& param);
    std::vector<double> GetDataDoubleArray(V7P_DataType type, const V7P_Parameter& param);
    std::vector<V7P_Vector> GetDataVectorArray(V7P_DataType type, const V7P_Parameter& param);
    std::vector<V7P_VectorDouble> GetDataVectorDoubleArray(V7P_DataType type, const V7P_Parameter& param);
    std::vector<V7P_Tensor> GetDataTensorArray(V7P_DataType type, const V7P_Parameter& param);
    std::vector<V7P_VAR> GetDataVarArray(V7P_DataType type, const V7P_Parameter& param);
    std::vector<V7DAT_DATA> GetDataV7datArray(V7P_DataType type, const V7P_Parameter& param);
    std::vector<V7P_Solid> GetDataSolidArray(const V7P_Parameter& param);
    std::vector<V7P_Tshell> GetDataTshellArray(const V7P_Parameter& param);
    std::vector<V7P_Beam> GetDataBeamArray(const V7P_Parameter& param);
    std::vector<V7P_Shell> GetDataShellArray(const V7P_Parameter& param);
    std::vector<V7P_Sph> GetDataSphArray(const V7P_Parameter& param);
    std::vector<V7P_DES> GetDataDesArray(const V7P_Parameter& param);
    std::vector<V7P_Solid> GetDataMSSolidArray(const V7P_Parameter& param);
    std::vector<V7P_Shell> GetDataMSShellArray(const V7P_Parameter& param);
    std::vector<V7P_Beam> GetDataMSBeamArray(const V7P_Parameter& param);
    std::vector<V7P_Shell> GetDataSegmentArray(const V7P_Parameter& param);
    std::vector<V7P_RBodyMotion> GetDataRBodyMotionArray(const V7P_Parameter& param);
    std::vector<V7P_RBodyMotionDouble> GetDataRBodyMotionDoubleArray(const V7P_Parameter& param);
    std::vector<V7P_SegmentOfRoadSurf> GetDataSegmentOfRoadSurfArray(const V7P_Parameter& param);

private:
    friend struct V7plotReaderAccess;
    V7plotReader(std::shared_ptr<V7plotReaderImp> imp, std::shared_ptr<V7plotReaderImp> companion);

    V7plotReaderImp& Target(V7P_DataType type) const;
    // Copies take turns on the shared reader; a host message callback that asks the reader comes
    // back on the same thread (the typed getters and the writers read inside their turn). A "v7hdf5"
    // reader's turn also holds the process's turn at the HDF5 library, taken after the reader's, so
    // threads change hands once a request rather than at each of its library steps.
    class Turn {
    public:
        Turn(std::recursive_mutex& reader, bool library);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        std::lock_guard<std::recursive_mutex> reader_;
        bool library_;
    };
    Turn TakeTurn() const;
    // What the files behind the reader that answers `type` can hold.
    const zqreader::FilesBehind& Behind(V7P_DataType type) const;
    // Zero-filled room for n values; refused when the files behind could not fill it.
    template <class T>
    std::vector<T> Room(V7P_DataType type, long long n);
    // The records of `type`'s answer to `param` as the catalog gives them, or as the reader decides.
    const std::string& RequestRecord(V7P_DataType type, const V7P_Parameter& param) const;
    // The request of every typed getter, inside its turn: GetData of `type` once, into room its
    // length gives, made by `make`; `fits` refuses an answer the getter cannot give.
    template <class Make, class Fits>
    bool Ask(V7P_DataType type, const V7P_Parameter& param, Fits fits, Make make, long long& bytes);
    template <class T>
    char* RecordRoom(V7P_DataType type, long long bytes, std::vector<T>& records);
    // What a true answer wrote, as records of T; empty for false (`answered` takes the answer).
    template <class T>
    std::vector<T> Records(V7P_DataType type, const V7P_Parameter& param, const char* getter, bool* answered);
    // The one value of a scalar getter (`kind` 'i' int, 'f' float, 'b' flag, 'v' V7P_Vector);
    // refused (code 2) when the item does not answer one such value.
    bool ReadOne(V7P_DataType type, const V7P_Parameter& param, const char* getter, char kind, void* value);
    bool ReadOneStored(V7P_DataType type, const V7P_Parameter& param, const char* getter, char kind, void* value);
    // The ISPG reader that answers `type`; null where another reader does.
    V7ISPGReaderImp* IspgTarget(V7P_DataType type) const;
    // The archive type of the ISPG variable behind `type`; -1 where there is none.
    int IspgStoredType(V7P_DataType type, const V7P_Parameter& param);
    template <class T>
    std::vector<T> ReadStored(V7P_DataType type, const V7P_Parameter& param, const char* getter, int stored,
                              bool* answered);
    // Refused (code 2) when the item's records are not T.
    template <class T>
    std::vector<T> ReadByLength(V7P_DataType type, const V7P_Parameter& param, const char* getter,
                                bool* answered = nullptr);
    // The getters of one record type.
    template <class T>
    std::vector<T> ReadRecords(V7P_DataType recordType, const V7P_Parameter& param, const char* getter);

    std::shared_ptr<V7plotReaderImp> imp_;
    // The reader's internal overload, as it was handed over with the reader (none for a reader
    // without one); shares the reader's ownership.
    std::shared_ptr<zqreader::RequestReader> requests_;
    // The ISPG reader of a companion family beside a plot database; answers 904 to 928.
    std::shared_ptr<V7plotReaderImp> companion_;
    int messageLevel_ = V7P_MESSAGE_NONE;
    void (*messageCallback_)(const char*, float) = nullptr;
    // Set while a conversion reads: the reader's console messages are dropped.
    bool quiet_ = false;
    // Held around every request on the shared reader and companion; shared by every copy.
    std::shared_ptr<std::recursive_mutex> turn_;
    // Set by Close on a reader whose Close releases its files ("v7plot"): every copy then refuses
    // the reader's requests (the companion's still answer).
    bool closeEnds_ = false;
    std::shared_ptr<bool> closed_ = std::make_shared<bool>(false);
    // The files behind the reader and behind the companion; nothing refused where not known.
    std::shared_ptr<const zqreader::FilesBehind> behind_, companionBehind_;
    // The type text the reader was opened with ("v7plot", ...); empty for a reader made elsewhere.
    std::string kind_;
    // Bytes of one character of the path it was opened with: the companion's path is answered in them.
    int pathChar_ = 1;
};
