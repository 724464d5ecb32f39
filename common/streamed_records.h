#pragma once
// Records written into a large answer around the cache: 16-byte stores that do not fetch the
// destination's lines before overwriting them. Shared by every path that builds an answer too
// large to stay in the cache (widened floats, interleaved components).

#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zqstore {

#if defined(__SSE2__)
// How a record group's 16-byte values reach the answer.
struct Streamed {
    void operator()(void* at, __m128 v) const { _mm_stream_ps(static_cast<float*>(at), v); }
};
struct Stored {
    void operator()(void* at, __m128 v) const { _mm_storeu_ps(static_cast<float*>(at), v); }
};
#endif

// A group writer for builds without 16-byte vectors: every record goes through `one`.
struct NoGroups {
    template <class Store>
    void operator()(std::size_t, Store) const {}
};

// Writes `count` records of `recordBytes` each at `out`, at any address: the groups' 16-byte
// stores take any alignment, and one(i) must too (copying stores, zqcommon::StoreAt) unless
// zqcommon::AlignedFor says `out` suits plain stores of its values. one(i) writes record i,
// four(i, store) records i to i + 3 as 16-byte values through store(at, value). With `stream` the
// groups go around the cache once a few single records have brought them to a 16-byte boundary;
// starts that never get there (a 4-byte offset) are written with ordinary stores.
template <class One, class Four>
void WriteRecords(void* out, std::size_t count, std::size_t recordBytes, bool stream, One one, Four four) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const auto aligned = [&] {
        return reinterpret_cast<std::uintptr_t>(static_cast<char*>(out) + i * recordBytes) % 16 == 0;
    };
    for (int k = 0; stream && k < 3 && i < count && !aligned(); ++k) one(i++);
    if (stream && aligned()) {
        for (; i + 4 <= count; i += 4) four(i, Streamed());
        _mm_sfence();  // the streamed records are seen before any later store or a lock's release
    } else {
        for (; i + 4 <= count; i += 4) four(i, Stored());
    }
#else
    (void)recordBytes;
    (void)stream;
    (void)four;
#endif
    for (; i < count; ++i) one(i);
}

}  // namespace zqstore
