// The widening of large answers around the cache: every float widened exactly, whatever the
// answer's start (the 16-byte stores need an aligned one; other starts take ordinary stores) and
// its length (records before the first aligned group and after the last one), nothing written
// outside the answer.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "v7plotreader_cxx/core/widening_table.h"

namespace {

std::vector<float> Floats(std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i) * 0.1f - 3.0f;
    // Values whose widening shows a lost sign, a flushed subnormal or a changed payload.
    const float special[] = {-0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::max()};
    for (std::size_t k = 0; k < 5 && k < n; ++k) v[(k * 7) % n] = special[k];
    return v;
}

}  // namespace

TEST(WidenStreaming, EveryStartAndLengthWidensEachFloatExactly) {
    constexpr unsigned char kGuard = 0x5a;
    for (std::size_t shift : {0, 4, 8, 12})  // bytes past a 16-byte boundary
        for (std::size_t count : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 33, 1001}) {
            SCOPED_TRACE(testing::Message() << "shift " << shift << " count " << count);
            const std::vector<float> in = Floats(count);
            std::vector<unsigned char> room(16 + shift + 8 * count + 16, kGuard);
            const std::size_t lead = (16 - reinterpret_cast<std::uintptr_t>(room.data()) % 16) % 16 + shift;
            zqreader::WidenFloatsStreaming(reinterpret_cast<const char*>(in.data()),
                                          reinterpret_cast<char*>(room.data() + lead), count);
            for (std::size_t b = 0; b < lead; ++b) ASSERT_EQ(room[b], kGuard) << "wrote before, byte " << b;
            for (std::size_t b = lead + 8 * count; b < room.size(); ++b)
                ASSERT_EQ(room[b], kGuard) << "wrote past, byte " << b;
            for (std::size_t i = 0; i < count; ++i) {
                const double want = in[i];
                ASSERT_EQ(std::memcmp(room.data() + lead + 8 * i, &want, 8), 0) << "float " << i << " = " << in[i];
            }
        }
}
