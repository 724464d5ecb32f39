/*
 * Maps each valueType to its encoder and decoder, and holds the connectivity layouts, the writer's
 * reusable buffer and the rule for the points an item is stored at. Both tables are indexed by
 * valueType, and the lookups check its range first: outside it, ConnectivityOf answers null and
 * ValueKindOf a kind that stores nothing.
 */
#include "hdf5/hdf5_value_kinds.h"

#include "common/stored_items.h"

#include <algorithm>
#include <cstring>

namespace zqhdf5 {

namespace {

// Row order follows valueType 10 to 13. In the beam row the third stored float is record word 4
// and the fifth is word 2.
const ConnectivityLayout kConnectivity[4] = {
    {V7P_NUM_SOLID, V7P_SOLID_CONNECTIVITY_MAT, 11, 9, {0, 1, 2, 3, 4, 5, 6, 7, 10}},
    {V7P_NUM_TSHELL, V7P_TSHELL_CONNECTIVITY_MAT, 11, 9, {0, 1, 2, 3, 4, 5, 6, 7, 10}},
    {V7P_NUM_SHELL, V7P_SHELL_CONNECTIVITY_MAT, 9, 5, {0, 1, 2, 3, 8}},
    {V7P_NUM_BEAM, V7P_BEAM_CONNECTIVITY_THIRD_MAT, 6, 6, {0, 1, 4, 3, 2, 5}},
};

long long Nothing(const DecodeContext&) { return -1; }
void Skip(const EncodeContext&) {}

// The position is the valueType, so rows must not move. Vector and tensor arrays decode as plain
// float arrays.
const ValueKind kKinds[14] = {
    {EncodeFlag, DecodeFlag},
    {EncodeInt, DecodeInt},
    {EncodeFloat, DecodeFloat},
    {EncodeText, DecodeText},
    {EncodeVector, DecodeVector},
    {Skip, Nothing},
    {EncodeIntArray, DecodeIntArray},
    {EncodeFloatArray, DecodeFloatArray},
    {EncodeVectorArray, DecodeFloatArray},
    {EncodeTensorArray, DecodeFloatArray},
    {EncodeConnectivity, DecodeConnectivity},
    {EncodeConnectivity, DecodeConnectivity},
    {EncodeConnectivity, DecodeConnectivity},
    {EncodeConnectivity, DecodeConnectivity},
};

const ValueKind kNone = {Skip, Nothing};

}  // namespace

char* Scratch::Room(std::size_t bytes) {
    if (bytes > size_) {
        // The old room goes before the larger one is requested, so the two never coexist and
        // growing loses the contents. With size_ at 0, an allocation that throws leaves an empty
        // room.
        data_.reset();
        size_ = 0;
        data_ = zqplatform::AllocateLargeRoom(bytes);
        size_ = bytes;
    }
    return static_cast<char*>(data_.get());
}

char* Scratch::Zeroed(std::size_t bytes) {
    char* const room = Room(bytes);
    std::memset(room, 0, bytes);
    return room;
}

const ConnectivityLayout* ConnectivityOf(int valueType) {
    return valueType >= 10 && valueType <= 13 ? &kConnectivity[valueType - 10] : nullptr;
}

int LeftOutWords(const ConnectivityLayout& layout, int words[11]) {
    int n = 0;
    // The shell layout stores words 0 to 3 and 8 of 9, so this lists 4, 5, 6, 7 and answers 4; the
    // beam layout answers 0.
    for (int w = 0; w < layout.recordInts; ++w)
        if (std::find(layout.words, layout.words + layout.storedWords, w) == layout.words + layout.storedWords)
            words[n++] = w;
    return n;
}

std::string ExtraNodesName(const std::string& connectivityName) { return connectivityName + "_EXTRA_NODES"; }

unsigned SurfaceBits(V7P_DataType type) {
    const zqstore::ElementItem* item = zqstore::ElementItemOf(type);
    return item != nullptr ? item->hdf5Points : 0u;
}

bool StoredAtPoint(V7P_DataType type, int ipt, int maxint) {
    const unsigned surfaces = SurfaceBits(type);
    // The range test comes before the shift, which is undefined from 32 up. Bits 5 (binary 101)
    // accept points 0 and 2 and refuse 1, whatever maxint is.
    if (surfaces != 0) return ipt >= 0 && ipt < 32 && (surfaces >> ipt & 1u) != 0;
    return ipt >= 0 && ipt < maxint;
}

const ValueKind& ValueKindOf(int valueType) { return valueType >= 0 && valueType < 14 ? kKinds[valueType] : kNone; }

}  // namespace zqhdf5
