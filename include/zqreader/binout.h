#pragma once

// Reading a binout time-history family: open it by the path of one member, choose a branch, an
// id, a component and the selectors the branch offers, then read the x axis and the history.
// Only the constructor throws (BinoutException); every other call answers false or leaves its
// list untouched on failure. After Close every call answers false.

#include <zqreader/binout_types.h>
#include <zqreader/exceptions.h>
#include <zqreader/export.h>

#include <memory>
#include <string>
#include <vector>

class BinoutReaderImp;
struct BinoutTestAccess;

// A list of texts the reader fills. Copies share one list.
class ZQREADER_API BinoutStringArray {
public:
    BinoutStringArray();
    ~BinoutStringArray();
    BinoutStringArray(const BinoutStringArray& other);
    BinoutStringArray& operator=(const BinoutStringArray& other);

    unsigned long long size() const;
    // Text i; an empty text when i is past the end.
    const char* operator[](unsigned long long i) const;

private:
    friend class BinoutReader;
    friend class BinoutReaderImp;
    friend struct BinoutTestAccess;
    // The list itself, as the reader fills it.
    std::vector<std::string>& strings() { return *list_; }

    std::shared_ptr<std::vector<std::string>> list_;
};

class ZQREADER_API BinoutReader {
public:
    explicit BinoutReader(const char* path);
    ~BinoutReader();
    // Copies share one open family and one set of selections.
    BinoutReader(const BinoutReader& other);
    BinoutReader& operator=(const BinoutReader& other);

    static bool IsValid(const char* path);
    // Two-column text file of the first min(x, y) points; false when it cannot be written.
    static bool Write(const char* path, const std::vector<double>& x, const std::vector<double>& y);
    void Close();

    bool SetBranch(const char* path);
    bool GetBranch(BinoutStringArray& names);
    bool GetXArray(std::vector<double>& x);
    bool GetYArray(std::vector<double>& y);

    bool SetId(const char* datasetName);
    bool SetId(unsigned int id);
    bool SetId(unsigned int id, bool side);
    bool SetIdIndex(unsigned int index);
    bool GetId(std::vector<unsigned int>& ids);
    bool GetId(BinoutStringArray& datasetNames);
    bool SetLegend(const std::string& title);
    unsigned int GetLegendNum();
    bool GetLegend(std::vector<unsigned int>& ids, std::vector<std::string>& titles);

    bool SetComponent(const char* name);
    bool GetComponent(BinoutStringArray& names);

    bool SetIpt(unsigned int n);
    bool SetNpl(unsigned int n);
    bool SetNqt(unsigned int value);
    bool SetDataSub(unsigned int value);
    bool SetFrequencyMode(unsigned int n);
    bool GetIpt(std::vector<unsigned int>& list);
    bool GetNpl(std::vector<unsigned int>& list);
    bool GetNqt(std::vector<unsigned int>& list);
    bool GetDataSub(std::vector<unsigned int>& list);
    bool GetFrequencyMode(std::vector<double>& frequencies);

    // Any item of the family in one call; what dst points to follows from the type (binout_types.h).
    // The query leaves the navigation state as its last step set it.
    bool GetData(BINOUT_DataType type, char* dst, const BINOUT_Parameter& param);

private:
    friend struct BinoutTestAccess;
    std::shared_ptr<BinoutReaderImp> imp_;
};
