// What the writer stores for each value kind. An item the reader does not hold (its flag false, a
// false answer, an empty class, "not stored" or "class absent") is left out; one it holds (its flag
// true, its class counted) whose read fails or gives nothing ends the export (code 2). Its "no
// data" answers are never stored as values.

#include "common/stored_items.h"
#include "hdf5/hdf5_dataset_writer.h"
#include "hdf5/hdf5_plot_writer_reads.h"
#include "hdf5/hdf5_value_kinds.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zqhdf5 {

namespace {

template <class F>
bool Optional(const EncodeContext& c, F&& request, Holding holding) {
    return OptionalRead(c.name, std::forward<F>(request), holding);
}

template <class F>
bool Optional(const EncodeContext& c, F&& request) {
    return Optional(c, std::forward<F>(request), c.holding);
}

void ReadFailed(const EncodeContext& c, const char* why) { throw V7plotException(c.name + " could not be read: " + why, 2); }

template <class T>
std::optional<T> AskOne(const EncodeContext& c, V7P_DataType type, Holding holding) {
    T value{};
    if (!Optional(
            c, [&] { return c.source.GetData(type, reinterpret_cast<char*>(&value), c.param); }, holding))
        return std::nullopt;
    return value;
}

template <class T>
std::optional<T> AskOne(const EncodeContext& c, V7P_DataType type) {
    return AskOne<T>(c, type, c.holding);
}

// Records answered by the reader, in one of the writer's reused buffers.
template <class T>
struct Records {
    T* data;
    std::size_t n;
    std::size_t size() const { return n; }
    const T& operator[](std::size_t i) const { return data[i]; }
};

// n records asked for type into buffer slot; nothing when n <= 0 or the source does not hold them.
template <class T>
std::optional<Records<T>> AskRecords(const EncodeContext& c, V7P_DataType type, long long n, Holding holding,
                                     int slot = 0) {
    if (n <= 0) return std::nullopt;
    if (static_cast<unsigned long long>(n) > SIZE_MAX / sizeof(T)) ReadFailed(c, "too large");
    if (c.ahead != nullptr)
        if (char* kept = c.ahead->Kept(type, c.param, static_cast<std::size_t>(n) * sizeof(T)))
            return Records<T>{reinterpret_cast<T*>(kept), static_cast<std::size_t>(n)};
    char* room = c.scratch[slot].Zeroed(static_cast<std::size_t>(n) * sizeof(T));
    if (!Optional(c, [&] { return c.source.GetData(type, room, c.param); }, holding)) return std::nullopt;
    return Records<T>{reinterpret_cast<T*>(room), static_cast<std::size_t>(n)};
}

// The item's records as many as the source counts; nothing when it counts none or does not hold it.
template <class T>
std::optional<Records<T>> AskArray(const EncodeContext& c, V7P_DataType type, Holding holding, int slot = 0) {
    long long n = 0;
    if (!Optional(
            c,
            [&] {
                n = c.source.GetDataLength(type, c.param);
                return true;
            },
            holding))
        return std::nullopt;
    return AskRecords<T>(c, type, n, holding, slot);
}

const float* Floats(const void* records) { return static_cast<const float*>(records); }

// The largest of n values; a NaN is never the largest, and -infinity stands for none. Four lanes at
// a time where there are vector registers: a lane takes a value only when it is greater, as the
// plain loop does, so that the answer is the same (but for the sign of a zero, which no comparison
// with it tells apart).
float Largest(const float* v, std::size_t n) {
    float max = -std::numeric_limits<float>::infinity();
    std::size_t i = 0;
#if defined(__SSE2__)
    __m128 m0 = _mm_set1_ps(max), m1 = m0;
    for (; i + 8 <= n; i += 8) {
        m0 = _mm_max_ps(_mm_loadu_ps(v + i), m0);
        m1 = _mm_max_ps(_mm_loadu_ps(v + i + 4), m1);
    }
    alignas(16) float lanes[8];
    _mm_store_ps(lanes, m0);
    _mm_store_ps(lanes + 4, m1);
    for (float x : lanes)
        if (x > max) max = x;
#endif
    for (; i < n; ++i)
        if (v[i] > max) max = v[i];
    return max;
}

// Keeps the tensors whose von Mises value exceeds ratio times the largest one. False when the von
// Mises answer cannot decide every tensor (the item is then stored whole).
bool WriteReducedTensors(const EncodeContext& c, const Records<V7P_Tensor>& tensors) {
    const zqstore::ElementItem* item = zqstore::ElementItemOf(c.type);
    if (item == nullptr || item->twin == zqreader::kNoItem) return false;
    // The von Mises answer only chooses what to keep: without it the item is stored whole.
    std::optional<Records<float>> vm;
    try {
        vm = AskArray<float>(c, item->twin, Holding::Maybe, 1);
    } catch (const V7plotException&) {
        return false;
    }
    if (!vm || vm->size() < tensors.size()) return false;
    const std::size_t n = tensors.size();
    const float* const measure = vm->data;
    const float threshold =
        static_cast<float>(static_cast<double>(Largest(measure, n)) * static_cast<double>(c.ratio));
    std::size_t keep = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (measure[i] > threshold) ++keep;
    // The kept values move down within the answer, which is the writer's own and asked no more:
    // a tensor is never written over before it is read. Their places go to one of the writer's
    // rooms kept from item to item (every value written before it is stored: no zeros first),
    // sized for a whole item, so that it is not mapped again as the classes grow: fresh pages
    // cost a page fault for every 4 KiB (or 2 MiB) they hold, more than picking what they hold.
    // Every tensor is copied to the end of the lists and only a kept one moves the end on (which
    // never passes the tensor's own place), so that which are kept (often about half, in no order)
    // costs no branch the processor mispredicts.
    float* const kept = reinterpret_cast<float*>(tensors.data);
    // The answers' room where the tensors were read ahead (it holds the item's connectivity
    // before, as large), else the third.
    Scratch& places = c.scratch[0].Holds(tensors.data) ? c.scratch[2] : c.scratch[0];
    int* const idx = reinterpret_cast<int*>(places.Room(6 * n * sizeof(int)));
    std::size_t at = 0;
#if defined(__SSE2__)
    __m128i place = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i six = _mm_set1_epi32(6), four = _mm_set1_epi32(4);
#endif
    for (std::size_t i = 0; i < n; ++i) {
        float components[6];
        std::memcpy(components, kept + 6 * i, sizeof components);
        std::memcpy(kept + at, components, sizeof components);
#if defined(__SSE2__)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(idx + at), place);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(idx + at + 4), _mm_add_epi32(place, four));
        place = _mm_add_epi32(place, six);
#else
        for (int k = 0; k < 6; ++k) idx[at + k] = static_cast<int>(6 * i + k);
#endif
        at += measure[i] > threshold ? 6 : 0;
    }
    WriteReducedDataset(c.group, c.name, kept, idx, 6 * keep, 6 * static_cast<long long>(n), c.filter);
    return true;
}

}  // namespace

void EncodeFlag(const EncodeContext& c) {
    if (const auto flag = AskOne<unsigned char>(c, c.type)) WriteFlagAttribute(c.group, c.name, *flag != 0);
}

void EncodeInt(const EncodeContext& c) {
    if (const auto value = AskOne<int>(c, c.type)) WriteIntAttribute(c.group, c.name, *value);
}

void EncodeFloat(const EncodeContext& c) {
    if (const auto value = AskOne<float>(c, c.type)) WriteFloatAttribute(c.group, c.name, *value);
}

void EncodeText(const EncodeContext& c) {
    if (const auto text = AskArray<char>(c, c.type, c.holding))
        WriteTextAttribute(c.group, c.name, std::string(text->data, strnlen(text->data, text->size())));
}

void EncodeVector(const EncodeContext& c) {
    if (const auto value = AskOne<V7P_Vector>(c, c.type)) WriteVectorAttribute(c.group, c.name, *value);
}

void EncodeIntArray(const EncodeContext& c) {
    if (const auto values = AskArray<int>(c, c.type, c.holding))
        WriteIntDataset(c.group, c.name, values->data, values->size(), c.filter);
}

void EncodeFloatArray(const EncodeContext& c) {
    std::optional<Records<float>> values;
    if (c.row.count > 0) {
        // A fixed-size record of integer or text words carried as float bits.
        long long m = 0;
        if (!Optional(c, [&] {
                m = c.tool.GetDataLength(c.type, c.param);
                return true;
            }))
            return;
        values = AskRecords<float>(c, c.type, m != 0 ? c.row.count * m : c.row.count, c.holding);
    } else {
        values = AskArray<float>(c, c.type, c.holding);
    }
    if (values) WriteFloatDataset(c.group, c.name, values->data, values->size(), values->size(), c.filter);
}

void EncodeVectorArray(const EncodeContext& c) {
    if (const auto values = AskArray<V7P_Vector>(c, c.type, c.holding))
        WriteFloatDataset(c.group, c.name, Floats(values->data), 3 * values->size(), 3 * values->size(), c.filter);
}

void EncodeTensorArray(const EncodeContext& c) {
    const auto values = AskArray<V7P_Tensor>(c, c.type, c.holding);
    if (!values) return;
    if (c.reduce && WriteReducedTensors(c, *values)) return;
    WriteFloatDataset(c.group, c.name, Floats(values->data), 6 * values->size(), 6 * values->size(), c.filter);
}

void EncodeConnectivity(const EncodeContext& c) {
    const ConnectivityLayout& layout = *ConnectivityOf(c.row.valueType);
    // The count may be refused (no elements of the class); the records of a counted class not.
    const std::optional<int> n = AskOne<int>(c, layout.countType, Holding::Maybe);
    if (!n) return;
    // Elements counted are elements the source holds, connectivity and all.
    const auto words =
        AskRecords<int>(c, layout.recordType, static_cast<long long>(*n) * layout.recordInts, Holding::Held);
    if (!words) return;
    const std::size_t count = static_cast<std::size_t>(*n) * layout.storedWords;
    float* stored = reinterpret_cast<float*>(c.scratch[1].Zeroed(count * sizeof(float)));
    for (std::size_t e = 0; e < static_cast<std::size_t>(*n); ++e)
        for (int k = 0; k < layout.storedWords; ++k)
            stored[e * layout.storedWords + k] = static_cast<float>((*words)[e * layout.recordInts + layout.words[k]]);
    WriteFloatDataset(c.group, c.name, stored, count, count, c.filter);
    int leftOut[11];
    const int more = LeftOutWords(layout, leftOut);
    const std::size_t moreCount = static_cast<std::size_t>(*n) * static_cast<std::size_t>(more);
    if (moreCount == 0) return;
    int* extra = reinterpret_cast<int*>(c.scratch[1].Zeroed(moreCount * sizeof(int)));
    bool any = false;
    for (std::size_t e = 0; e < static_cast<std::size_t>(*n); ++e)
        for (int k = 0; k < more; ++k) {
            extra[e * more + k] = (*words)[e * layout.recordInts + leftOut[k]];
            any = any || extra[e * more + k] != 0;
        }
    if (any) WriteIntDataset(c.group, ExtraNodesName(c.name), extra, moreCount, c.filter);
}

}  // namespace zqhdf5
