#pragma once

// Stores of single values into answer buffers. A caller's buffer has no alignment we may rely on,
// so every store copies the value's bytes; a store into the caller's buffer is made by the answer
// object, checked against the room and counted once written (answer_output.h).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/answer_output.h"

namespace zqcommon {

// `value` as a T at the start of `buffer`.
template <class T, class V>
inline void Store(char* buffer, V value) {
    const T stored = static_cast<T>(value);
    Put(buffer, 0, &stored, sizeof stored);
}

// `value` as the T at index i of `buffer`.
template <class T, class V>
inline void StoreAt(char* buffer, std::size_t i, V value) {
    const T stored = static_cast<T>(value);
    Put(buffer, static_cast<long long>(i * sizeof(T)), &stored, sizeof stored);
}

// True when plain stores of T may go to `p`; a buffer at any other address takes the copying
// stores above (or an answer built in aligned room and copied).
template <class T>
inline bool AlignedFor(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % alignof(T) == 0;
}

// n zero values of `out` from its value `from`.
template <class T>
inline void StoreZeros(T* out, std::size_t from, std::size_t n) {
    Zero(reinterpret_cast<char*>(out), static_cast<long long>(from * sizeof(T)), static_cast<long long>(n * sizeof(T)));
}

// n zero values from the start of `out`.
template <class T>
inline void StoreZeros(T* out, std::size_t n) {
    StoreZeros(out, 0, n);
}

}  // namespace zqcommon
