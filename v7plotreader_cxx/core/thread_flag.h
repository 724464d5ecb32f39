#pragma once

namespace zqreader {

// Sets a flag of this thread for a scope. Requests nest, so the flag is restored, not cleared.
class ThreadFlagScope {
public:
    explicit ThreadFlagScope(bool& flag) : flag_(flag), saved_(flag) { flag_ = true; }
    ~ThreadFlagScope() { flag_ = saved_; }
    ThreadFlagScope(const ThreadFlagScope&) = delete;
    ThreadFlagScope& operator=(const ThreadFlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

}  // namespace zqreader
