#pragma once
// 64-bit arithmetic on counts read from a file: an overflow means the file is malformed.

#include <zqreader/exceptions.h>

#include <cstdint>

namespace v7raw {

[[noreturn]] inline void ThrowMalformed() { throw V7plotException("Unrecognized file format!", 6); }

struct CheckedInt {
    int64_t v = 0;
    CheckedInt() = default;
    CheckedInt(int64_t x) : v(x) {}
    friend CheckedInt operator+(CheckedInt a, CheckedInt b) {
        int64_t r;
        if (__builtin_add_overflow(a.v, b.v, &r)) ThrowMalformed();
        return r;
    }
    friend CheckedInt operator-(CheckedInt a, CheckedInt b) {
        int64_t r;
        if (__builtin_sub_overflow(a.v, b.v, &r)) ThrowMalformed();
        return r;
    }
    friend CheckedInt operator*(CheckedInt a, CheckedInt b) {
        int64_t r;
        if (__builtin_mul_overflow(a.v, b.v, &r)) ThrowMalformed();
        return r;
    }
    friend bool operator>(CheckedInt a, CheckedInt b) { return a.v > b.v; }
    friend bool operator<(CheckedInt a, CheckedInt b) { return a.v < b.v; }
    CheckedInt& operator+=(CheckedInt b) { return *this = *this + b; }
    CheckedInt& operator-=(CheckedInt b) { return *this = *this - b; }
};

// A count that must not be negative.
inline int64_t Count(int64_t x) {
    if (x < 0) ThrowMalformed();
    return x;
}

// The absolute value of a signed count; the one value without one means a malformed file.
inline int32_t Abs32(int32_t x) {
    if (x == INT32_MIN) ThrowMalformed();
    return x < 0 ? -x : x;
}

}  // namespace v7raw
