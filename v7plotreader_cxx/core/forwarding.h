#pragma once

// The reader operations that the chain's layers pass on unchanged (list check, seek, read, state
// addresses, record lengths, control block, state records, counters, word size, double mode),
// written once.
// A layer derives from ForwardingReader<Base> and names the reader that receives them.

#include <zqreader/readerimp.h>
#include <zqreader/records.h>

#include "v7plotreader_cxx/core/stored_list.h"

template <class Base>
class ForwardingReader : public Base, public zqreader::StoredListCheck {
protected:
    // The reader that receives the forwarded operations; never null while they are called.
    virtual V7plotReaderImp* ForwardTarget() = 0;

public:
    void CheckStoredList(long long values) override { zqreader::CheckStoredList(*ForwardTarget(), values); }
    int MySpecialSeek(int ist, long long position, const char* callerName) override {
        return ForwardTarget()->MySpecialSeek(ist, position, callerName);
    }
    long long MySpecialRead(int ist, int fd, void* buf, long long bytes, const char* arrayName) override {
        return ForwardTarget()->MySpecialRead(ist, fd, buf, bytes, arrayName);
    }
    long long GetSolidStateAddress(V7P_Parameter p) override { return ForwardTarget()->GetSolidStateAddress(p); }
    long long GetSolidRecordLength(V7P_Parameter p) override { return ForwardTarget()->GetSolidRecordLength(p); }
    long long GetShellStateAddress(V7P_Parameter p) override { return ForwardTarget()->GetShellStateAddress(p); }
    long long GetShellRecordLength(V7P_Parameter p) override { return ForwardTarget()->GetShellRecordLength(p); }
    long long GetTshellStateAddress(V7P_Parameter p) override { return ForwardTarget()->GetTshellStateAddress(p); }
    long long GetTshellRecordLength(V7P_Parameter p) override { return ForwardTarget()->GetTshellRecordLength(p); }
    long long GetBeamStateAddress(V7P_Parameter p) override { return ForwardTarget()->GetBeamStateAddress(p); }
    long long GetBeamRecordLength(V7P_Parameter p) override { return ForwardTarget()->GetBeamRecordLength(p); }
    long long GetSphStateAddress(V7P_Parameter p) override { return ForwardTarget()->GetSphStateAddress(p); }
    long long GetSphRecordLength(V7P_Parameter p) override { return ForwardTarget()->GetSphRecordLength(p); }
    ControlBlock* GetControlBlock() override { return ForwardTarget()->GetControlBlock(); }
    StateRecord* GetStateRecords() override { return ForwardTarget()->GetStateRecords(); }
    bool GetSummaryCounters(void* out) override { return ForwardTarget()->GetSummaryCounters(out); }
    bool Is64BitFile() override { return ForwardTarget()->Is64BitFile(); }
    void EnterDoubleMode() override { ForwardTarget()->EnterDoubleMode(); }
    void LeaveDoubleMode() override { ForwardTarget()->LeaveDoubleMode(); }
};
