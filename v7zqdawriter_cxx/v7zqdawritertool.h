#pragma once

// Small utilities shared by the archive readers and the archive writer.

#include <cstddef>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/records.h>

#include "platform/mutex.h"

class V7plotReader;

// Lock interface of the archive clients. The lock is re-entrant for the thread that holds it.
class IMutex {
public:
    virtual ~IMutex() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// The process-private recursive lock behind IMutex.
class WinMutex : public IMutex {
public:
    WinMutex() = default;
    WinMutex(const WinMutex&) = delete;
    WinMutex& operator=(const WinMutex&) = delete;
    void lock() override { mutex_.lock(); }
    void unlock() override { mutex_.unlock(); }

private:
    zqplatform::RecursiveMutex mutex_;
};

// Holds an IMutex for one block; the mutex must outlive the guard.
class MutexLock {
public:
    explicit MutexLock(IMutex* mutex) : mutex_(mutex) { mutex_->lock(); }
    ~MutexLock() { mutex_->unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    IMutex* mutex_;
};

// Enters `dir` of an archive handle for one block (making it when the archive is open for
// writing) and goes back one level ("..") at the end.
class CdGuard {
public:
    CdGuard(int handle, const char* dir);
    ~CdGuard();
    CdGuard(const CdGuard&) = delete;
    CdGuard& operator=(const CdGuard&) = delete;

private:
    int handle_;
};

// Appends the pieces of `text` between occurrences of `delimiter`: touching delimiters give empty
// pieces, a trailing delimiter adds no empty last piece, an empty text gives none. An empty
// delimiter yields the whole (non-empty) text as one piece.
void SplitString(const std::string& text, std::vector<std::string>& pieces, const std::string& delimiter);
void SplitString(const std::wstring& text, std::vector<std::wstring>& pieces, const std::wstring& delimiter);

// The decimal text of value: a minus sign for negatives, no leading zeros or blanks. Archive
// directory names of states, integration points and history variables are built with it.
std::string IntToString(int value);

// Store one component value into a one-component (scalar) or six-component (tensor) record.
// Positions outside the record are a caller fault and store nothing.
void ScalarValueSlot(float* out, float value, std::size_t pos);
void TensorValueSlot(float* values, float value, std::size_t pos);

// V7plotReader::GetData in single precision where the item is expected to be there.
bool GetDataChecked(V7plotReader* reader, V7P_DataType type, char* buffer, V7P_Parameter param);
