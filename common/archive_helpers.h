#pragma once

// Small helpers that the archive readers and the archive writer share: the lock of an archive
// handle, the directory guard, the text splitter, directory-name numbers and component slots.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/mutex.h"

// Lock interface of the archive clients. The lock is re-entrant for the thread that holds it.
class IMutex {
public:
    virtual ~IMutex() = default;
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

// The process-private recursive mutex behind IMutex: the thread that holds it may take it again.
class ReentrantMutex : public IMutex {
public:
    ReentrantMutex() = default;
    ReentrantMutex(const ReentrantMutex&) = delete;
    ReentrantMutex& operator=(const ReentrantMutex&) = delete;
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
