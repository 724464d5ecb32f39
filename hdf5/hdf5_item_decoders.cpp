// How the reader restores each value kind into the caller's buffer. Nothing is written past the
// room the item's count gives the buffer: a file that holds more is refused.

#include "hdf5/hdf5_value_kinds.h"

#include <zqreader/exceptions.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace zqhdf5 {

namespace {

// Open datasets a reader keeps for repeated queries (each holds a little library memory).
constexpr std::size_t kKeptDatasets = 512;

[[noreturn]] void TooLarge(const DecodeContext& c) {
    throw V7plotException(c.name + ": the file holds more than the item's count!", 2);
}

// Element count of a rank-1 object; other ranks are not ours.
hsize_t ExtentOf(const H5::DataSpace& space, const std::string& name) {
    if (space.getSimpleExtentNdims() != 1) throw V7plotException(name + ": not a one-dimensional item!", 2);
    hsize_t dims[1] = {0};
    space.getSimpleExtentDims(dims);
    return dims[0];
}

// Reads attribute name of on into room for at most room values of type; -1 when absent.
long long ReadAttribute(H5::H5Object& on, const DecodeContext& c, const std::string& name, const H5::PredType& type,
                        void* into, std::size_t room) {
    if (!on.attrExists(name)) return -1;
    H5::Attribute attribute = on.openAttribute(name);
    const hsize_t n = ExtentOf(attribute.getSpace(), c.name + "/" + name);
    if (n > room) TooLarge(c);
    if (n > 0) attribute.read(type, into);
    return static_cast<long long>(n);
}

int IntAttribute(H5::H5Object& on, const DecodeContext& c, const std::string& name) {
    int value = 0;
    if (ReadAttribute(on, c, name, H5::PredType::NATIVE_INT, &value, 1) != 1)
        throw V7plotException(c.name + ": " + name + " missing!", 2);
    return value;
}

template <class T>
long long ReadScalars(const DecodeContext& c, const H5::PredType& type, std::size_t values) {
    if (c.capacity < values * sizeof(T)) TooLarge(c);
    T read[3] = {};
    const long long n = ReadAttribute(c.group, c, c.name, type, read, values);
    if (n >= 0) std::memcpy(c.buf, read, static_cast<std::size_t>(n) * sizeof(T));
    return n;
}

std::size_t FloatRoom(const DecodeContext& c) { return c.capacity / sizeof(float); }

std::size_t AllLength(const DecodeContext& c, H5::DataSet& dataset) {
    const int all = IntAttribute(dataset, c, "all_length");
    if (all < 0) throw V7plotException(c.name + ": negative all_length!", 2);
    if (static_cast<std::size_t>(all) > FloatRoom(c)) TooLarge(c);
    return static_cast<std::size_t>(all);
}

template <class T>
std::vector<T> ReadWhole(H5::DataSet& dataset, const H5::PredType& type, std::size_t limit, const DecodeContext& c) {
    const hsize_t n = ExtentOf(dataset.getSpace(), c.name);
    if (n > limit) TooLarge(c);
    std::vector<T> values(static_cast<std::size_t>(n));
    if (n > 0) dataset.read(values.data(), type);
    return values;
}

long long DecodeReduced(const DecodeContext& c, H5::DataSet& dataset) {
    const std::size_t all = AllLength(c, dataset);
    std::vector<int> idx;
    const std::string idxName = c.name + "_reduction_output_idx";
    if (c.group.nameExists(idxName)) {
        H5::DataSet idxSet = c.group.openDataSet(idxName);
        idx = ReadWhole<int>(idxSet, H5::PredType::NATIVE_INT, all, c);
    }
    const std::vector<float> kept = ReadWhole<float>(dataset, H5::PredType::NATIVE_FLOAT, all, c);
    float* out = reinterpret_cast<float*>(c.buf);
    std::memset(c.buf, 0, all * sizeof(float));
    for (std::size_t j = 0; j < kept.size() && j < idx.size(); ++j)
        if (idx[j] >= 0 && static_cast<std::size_t>(idx[j]) < all) std::memcpy(out + idx[j], &kept[j], sizeof(float));
    return static_cast<long long>(all);
}

// The dataset name of the group; nothing when the group has no such link (asked only after a
// failed open, so that a present dataset costs one lookup).
std::optional<H5::DataSet> OpenDataset(const DecodeContext& c) {
    if (c.datasets != nullptr) {
        const auto found = c.datasets->find({c.group.getId(), c.name});
        if (found != c.datasets->end()) return found->second;
    }
    try {
        H5::DataSet dataset = c.group.openDataSet(c.name);
        if (c.datasets != nullptr) {
            if (c.datasets->size() >= kKeptDatasets) c.datasets->clear();
            c.datasets->emplace(std::make_pair(c.group.getId(), c.name), dataset);
        }
        return dataset;
    } catch (const H5::Exception&) {
        if (!c.group.nameExists(c.name)) return std::nullopt;
        throw;
    }
}

// A float dataset in buf: "same_value", reduced or plain; -1 when absent.
long long DecodeFloats(const DecodeContext& c) {
    std::optional<H5::DataSet> opened = OpenDataset(c);
    if (!opened) return -1;
    H5::DataSet& dataset = *opened;
    // Most datasets carry no attribute: one question spares both probes.
    const bool encoded = dataset.getNumAttrs() > 0;
    float same = 0.0f;
    if (encoded && ReadAttribute(dataset, c, "same_value", H5::PredType::NATIVE_FLOAT, &same, 1) == 1) {
        const std::size_t all = AllLength(c, dataset);
        for (std::size_t i = 0; i < all; ++i) std::memcpy(c.buf + i * sizeof(float), &same, sizeof(float));
        return static_cast<long long>(all);
    }
    int reduced = 0;
    if (encoded) ReadAttribute(dataset, c, "is_reduction", H5::PredType::NATIVE_INT, &reduced, 1);
    if (c.reduction && reduced != 0) return DecodeReduced(c, dataset);
    const hsize_t n = ExtentOf(dataset.getSpace(), c.name);
    if (n > FloatRoom(c)) TooLarge(c);
    if (n > 0) dataset.read(c.buf, H5::PredType::NATIVE_FLOAT);
    return static_cast<long long>(n);
}

int Truncated(float stored, const DecodeContext& c) {
    if (!(stored > -2147483648.0f && stored < 2147483648.0f))
        throw V7plotException(c.name + ": connectivity word out of range!", 2);
    return static_cast<int>(stored);
}

}  // namespace

long long DecodeFlag(const DecodeContext& c) {
    if (c.capacity < 1) TooLarge(c);
    int word = 0;
    const long long n = ReadAttribute(c.group, c, c.name, H5::PredType::NATIVE_INT, &word, 1);
    if (n < 0) return -1;
    c.buf[0] = word != 0 ? 1 : 0;
    return n;
}

long long DecodeInt(const DecodeContext& c) { return ReadScalars<int>(c, H5::PredType::NATIVE_INT, 1); }
long long DecodeFloat(const DecodeContext& c) { return ReadScalars<float>(c, H5::PredType::NATIVE_FLOAT, 1); }
long long DecodeVector(const DecodeContext& c) { return ReadScalars<float>(c, H5::PredType::NATIVE_FLOAT, 3); }

// The rest of the caller's text room is cleared, so that a shorter text ends in a zero.
long long DecodeText(const DecodeContext& c) {
    const long long n = ReadAttribute(c.group, c, c.name, H5::PredType::NATIVE_CHAR, c.buf, c.capacity);
    if (n >= 0) std::memset(c.buf + n, 0, c.capacity - static_cast<std::size_t>(n));
    return n;
}

long long DecodeIntArray(const DecodeContext& c) {
    std::optional<H5::DataSet> opened = OpenDataset(c);
    if (!opened) return -1;
    H5::DataSet& dataset = *opened;
    const hsize_t n = ExtentOf(dataset.getSpace(), c.name);
    if (n > c.capacity / sizeof(int)) TooLarge(c);
    if (n > 0) dataset.read(c.buf, H5::PredType::NATIVE_INT);
    return static_cast<long long>(n);
}

long long DecodeFloatArray(const DecodeContext& c) { return DecodeFloats(c); }

long long DecodeConnectivity(const DecodeContext& c) {
    const ConnectivityLayout& layout = *ConnectivityOf(c.valueType);
    int n = 0;
    c.self.GetData(layout.countType, reinterpret_cast<char*>(&n), c.param, false);
    const std::size_t elements = n > 0 ? static_cast<std::size_t>(n) : 0;
    const std::size_t recordBytes = layout.recordInts * sizeof(int);
    if (elements * recordBytes > c.capacity) TooLarge(c);
    std::vector<float> stored(elements * layout.storedWords, 0.0f);
    // A missing dataset leaves as the library's exception.
    H5::DataSet dataset = c.group.openDataSet(c.name);
    std::vector<char> room(stored.size() * sizeof(float));
    const DecodeContext into{c.valueType, c.group, c.name,  room.data(), room.size(),
                             c.reduction, c.self,  c.param, c.datasets};
    const long long got = DecodeFloats(into);
    if (got > 0) std::memcpy(stored.data(), room.data(), static_cast<std::size_t>(got) * sizeof(float));
    std::memset(c.buf, 0, elements * recordBytes);
    for (std::size_t e = 0; e < elements; ++e) {
        int record[11] = {};
        for (int k = 0; k < layout.storedWords; ++k)
            record[layout.words[k]] = Truncated(stored[e * layout.storedWords + k], c);
        std::memcpy(c.buf + e * recordBytes, record, recordBytes);
    }
    return static_cast<long long>(elements) * layout.recordInts;
}

}  // namespace zqhdf5
