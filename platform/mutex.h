#pragma once

// A lock that the thread holding it may take again.

#include <mutex>

namespace zqplatform {

class RecursiveMutex {
public:
    void lock() { mutex_.lock(); }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

}  // namespace zqplatform
