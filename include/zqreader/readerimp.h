#pragma once

// The interface every reader and every layer of the reader chain implements. Hosts build against
// its table of virtual operations: their order and number are fixed.

#include <zqreader/datatypes.h>
#include <zqreader/export.h>
#include <zqreader/records.h>

struct ControlBlock;
struct StateRecord;
class V7plotReaderTool;

class ZQREADER_API V7plotReaderImp {
public:
    virtual ~V7plotReaderImp();

    // Writes the answer into buf (owned and sized by the caller); false when this reader gives no
    // answer without an error. Errors are exceptions.
    virtual bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool wantDouble) = 0;
    virtual int IsAdaptive() { return 0; }
    virtual void Close() {}
    // Number of elements GetData writes; 0 when this reader does not size the type.
    virtual long long GetDataLength(V7P_DataType type, const V7P_Parameter& param);

    // Positions and lengths count bytes of the 4-byte-word layout, whatever the stored word size.
    virtual int MySpecialSeek(int ist, long long position, const char* callerName);
    virtual long long MySpecialRead(int ist, int fd, void* buf, long long bytes, const char* arrayName);

    virtual long long GetSolidStateAddress(V7P_Parameter param);
    virtual long long GetSolidRecordLength(V7P_Parameter param);
    virtual long long GetShellStateAddress(V7P_Parameter param);
    virtual long long GetShellRecordLength(V7P_Parameter param);
    virtual long long GetTshellStateAddress(V7P_Parameter param);
    virtual long long GetTshellRecordLength(V7P_Parameter param);
    virtual long long GetBeamStateAddress(V7P_Parameter param);
    virtual long long GetBeamRecordLength(V7P_Parameter param);
    virtual long long GetSphStateAddress(V7P_Parameter param);
    virtual long long GetSphRecordLength(V7P_Parameter param);

    virtual ControlBlock* GetControlBlock() { return nullptr; }
    virtual StateRecord* GetStateRecords() { return nullptr; }
    // Copies the reader's 14 int summary counters into out.
    virtual bool GetSummaryCounters(void* out);
    virtual bool Is64BitFile() { return false; }
    // Bracket one double-precision read: words are delivered as stored.
    virtual void EnterDoubleMode() {}
    virtual void LeaveDoubleMode() {}
    // Keep whole-model arrays while a caller extracts one part after another.
    virtual void CacheByPartRawData() {}
    virtual void StopCacheByPartRawData() {}
};

// Base of the layers that wrap or stand in for another reader; each must size its own answers.
class ZQREADER_API V7plotReaderImpDecorator : public V7plotReaderImp {
public:
    ~V7plotReaderImpDecorator() override;

    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool wantDouble) override = 0;
    long long GetDataLength(V7P_DataType type, const V7P_Parameter& param) override = 0;

    // The reader this layer asks for the inputs of what it computes (the front of the chain, so
    // that part filtering applies to the inputs).
    virtual void SetUpper(V7plotReaderImp* upper) = 0;
    virtual V7plotReaderTool* GetTool() = 0;
    // A decorator that wraps another passes the tool on to it.
    virtual void SetTool(V7plotReaderTool* tool) = 0;
};
