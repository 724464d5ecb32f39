#pragma once

// The reader of ISPG result archives ("v7ispg"), alone or as the companion of a plot database:
// data types 904 to 928, one archive variable each, or listings of the result variables.

#include <map>
#include <optional>
#include <string>

#include <zqreader/datatypes.h>
#include <zqreader/export.h>
#include <zqreader/readerimp.h>
#include <zqreader/records.h>

class ZQREADER_API V7ISPGReaderImp : public V7plotReaderImp {
public:
    // A path that cannot be opened still constructs; every request of that reader is then refused
    // (code 10, naming the path).
    explicit V7ISPGReaderImp(const std::string& path);
    explicit V7ISPGReaderImp(const std::wstring& path);
    ~V7ISPGReaderImp() override;
    // One reader owns its archive handle; copies would close it twice.
    V7ISPGReaderImp(const V7ISPGReaderImp&) = delete;
    V7ISPGReaderImp& operator=(const V7ISPGReaderImp&) = delete;

    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool wantDouble) override;
    long long GetDataLength(V7P_DataType type, const V7P_Parameter& param) override;

    using Getter = bool (V7ISPGReaderImp::*)(char*, const V7P_Parameter&);
    static const std::map<V7P_DataType, Getter>& typeGetlist();

    V7P_Parameter TransformPartparam(const V7P_Parameter& param) const { return param; }
    void checkParamter(const V7P_Parameter& param) const;
    static std::string my_to_string(int value);

    // The getters, in data-type order.
    bool getVersion(char* buf, const V7P_Parameter& param);
    bool getNumStates(char* buf, const V7P_Parameter& param);
    bool getNumElements(char* buf, const V7P_Parameter& param);
    bool getElementConnectivity(char* buf, const V7P_Parameter& param);
    bool getElementUserId(char* buf, const V7P_Parameter& param);
    bool getElementPartId(char* buf, const V7P_Parameter& param);
    bool getNumNodes(char* buf, const V7P_Parameter& param);
    bool getNodeCoord(char* buf, const V7P_Parameter& param);
    bool getNodeCuring(char* buf, const V7P_Parameter& param);
    bool getNodeUserId(char* buf, const V7P_Parameter& param);
    bool getNodePressure(char* buf, const V7P_Parameter& param);
    bool getNodeTemperature(char* buf, const V7P_Parameter& param);
    bool getNodeVelocity(char* buf, const V7P_Parameter& param);
    bool getNodeViscosity(char* buf, const V7P_Parameter& param);
    bool getNodeStrainRate(char* buf, const V7P_Parameter& param);
    bool getNodeStresses(char* buf, const V7P_Parameter& param);
    bool getNumParts(char* buf, const V7P_Parameter& param);
    bool getPartUserId(char* buf, const V7P_Parameter& param);
    bool getCycle(char* buf, const V7P_Parameter& param);
    bool getTime(char* buf, const V7P_Parameter& param);
    bool getRunTime(char* buf, const V7P_Parameter& param);
    bool getNumNodeData(char* buf, const V7P_Parameter& param);
    bool getNodeData(char* buf, const V7P_Parameter& param);
    bool getNumElementData(char* buf, const V7P_Parameter& param);
    bool getElementData(char* buf, const V7P_Parameter& param);

    // The archive's type (a ZQDA_* id) of the one stored variable behind an item; -1 where the item
    // is not one stored variable or the archive does not hold it. The values are written as stored.
    int StoredType(V7P_DataType type, const V7P_Parameter& param);

    // The bytes a single value (an item of length 0) writes: one element of the width its entry
    // states, one int for the counts of result variables; -1 for any other item, or a single
    // value the archive does not hold there.
    long long SingleValueBytes(V7P_DataType type, const V7P_Parameter& param);
    // The bytes a true answer of length n writes: its values in the width the archive stores them
    // (a single value's, nothing for one it does not hold); -1 where the width is not known.
    long long AnswerBytes(V7P_DataType type, const V7P_Parameter& param, long long n);

    // The whole variable into buf when it holds at most maxCount elements (code 10 otherwise);
    // false when the directory is absent, true with buf untouched when the variable is. Elements
    // that cannot be read whole from the archive as it was opened are refused (code 10).
    bool SimpleGet(const char* dir, const char* name, char* buf, long long maxCount);

private:
    // SimpleGet, refusing also a variable of other than wantCount elements (when not negative).
    bool ReadWhole(const char* dir, const char* name, char* buf, long long maxCount, long long wantCount);
    bool Item(V7P_DataType type, char* buf, const V7P_Parameter& param);
    // Result variables of a node or element directory: their count, or their records (at most
    // `limit`).
    bool CountResults(const char* dir, char* buf);
    bool ListResults(const std::string& dir, char* buf, long long limit, const char* countName);
    long long StoredCount(const std::string& dir, const char* name);
    // The count item `countType` of state ist, refused (code 10) when damaged; 0 when not stored.
    // It sizes both what the items it counts write and their lengths.
    long long CheckedCount(V7P_DataType countType, int ist);
    std::optional<long long> StoredValue(const std::string& dir, const char* name);
    // Refuses (code 10) a state before the first or past the last that the archive counts.
    void CheckState(int ist);
    // Refuses (code 10) `name`, missing from `below` ("/node") of state ist, when another state
    // holds it: every state holds the same variables.
    void CheckLikeOtherStates(const char* below, const char* name, int ist);
    // The result variables of the first state's directory `below` ("/node"), checked against the
    // last state's.
    bool FirstResults(const char* below, char* buf);
    // The result variables of a directory; -1 when the directory is absent.
    int ResultCount(const std::string& dir);
    // Refuses (code 10) any request when the archive did not open.
    void CheckOpen() const;

    std::string m_path;  // as given, UTF-8
    int m_handle = -1;
    std::map<std::string, int> m_firstHolder;  // "<below>|<name>": first state holding it, or -1
};
