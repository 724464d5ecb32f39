/*
 * Keeps one growing block for dataset reads and turns its bytes back into numbers. Reserve
 * rewrites the caller's type id to its narrowed form; once the block is filled, that rewritten id
 * is the one ValueAt needs. Growing does not copy the earlier contents, so values must be taken
 * out before a larger Reserve.
 */
#include "binout/read_buffer.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include <zqreader/zqda.h>

namespace zqbinout {

int NarrowType(int typeId) {
    switch (typeId) {
    case ZQDA_I1:
    case ZQDA_I2:
    case ZQDA_I4:
    case ZQDA_I8:
    case ZQDA_U1:
    case ZQDA_U2:
    case ZQDA_U4:
    case ZQDA_U8:
    case ZQDA_INT:
    case ZQDA_SHORT:
    case ZQDA_LONG:
    case ZQDA_UINT:
    case ZQDA_USHORT:
    case ZQDA_ULONG:
    case ZQDA_INTEGER: return ZQDA_I4;
    case ZQDA_R4:
    case ZQDA_R8:
    case ZQDA_FLOAT:
    case ZQDA_DOUBLE:
    case ZQDA_REAL:
    case ZQDA_DOUBLE_PRECISION: return ZQDA_R4;
    default: return typeId;
    }
}

double ValueAt(int narrowedType, const char* block, std::size_t position) {
    const char* at = block + position * 4;
    if (narrowedType == ZQDA_I4) {
        std::int32_t v;
        std::memcpy(&v, at, 4);
        return v;
    }
    float f;
    std::memcpy(&f, at, 4);
    return f;
}

char* ReadBuffer::Reserve(int& typeId, std::size_t count) {
    typeId = NarrowType(typeId);
    const int size = zqda_type_size(typeId);
    const std::size_t limit = std::numeric_limits<std::size_t>::max() / 2;
    // Half the range leaves room for the rounding below; testing size first avoids a division by
    // zero.
    if (size > 0 && count > limit / static_cast<std::size_t>(size)) return nullptr;
    const std::size_t bytes = static_cast<std::size_t>(size) * count;
    // Rounds past the byte count: 0 bytes give 512, 511 give 512, and 512 give 1024.
    const std::size_t need = (bytes / 512 + 1) * 512;
    if (need > capacity_) {
        // The old block stays valid when the new one cannot be had.
        std::unique_ptr<char[]> grown(new (std::nothrow) char[need]);
        if (!grown) return nullptr;
        data_ = std::move(grown);
        capacity_ = need;
    }
    return data_.get();
}

void ReadBuffer::Release() {
    data_.reset();
    capacity_ = 0;
}

}  // namespace zqbinout
