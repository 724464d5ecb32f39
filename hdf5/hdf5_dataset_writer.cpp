#include "hdf5/hdf5_dataset_writer.h"

#include <zqreader/exceptions.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zqhdf5 {

namespace {

// Compressed items are cut into chunks of about 1 MiB, so that the library's chunk cache holds the
// one being filtered. Items under 4 KiB stay contiguous and unfiltered: each chunked
// dataset carries an index node of about 2 KiB, more than deflate saves on a few kilobytes.
constexpr hsize_t kChunkBytes = hsize_t(1) << 20;
constexpr hsize_t kSmallestChunked = 4096;

[[noreturn]] void Failed(const char* call) { throw H5::DataSetIException(call, std::string(call) + " failed"); }

// An object of ours, closed through the C interface: a failed close is an exception of ours where
// it is checked (Close) and silent in unwinding, never the C++ interface's print on standard error.
class Owned {
public:
    Owned(hid_t id, herr_t (*close)(hid_t), const char* call) : id_(id), close_(close) {
        if (id_ < 0) Failed(call);
    }
    ~Owned() {
        if (id_ >= 0) close_(id_);
    }
    Owned(Owned&& other) noexcept : id_(other.id_), close_(other.close_) { other.id_ = H5I_INVALID_HID; }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned& operator=(Owned&&) = delete;
    hid_t id() const { return id_; }
    // The library drops the id whether or not its close succeeds.
    void Close(const char* call) {
        const hid_t id = id_;
        id_ = H5I_INVALID_HID;
        if (close_(id) < 0) Failed(call);
    }

private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

void Check(herr_t status, const char* call) {
    if (status < 0) Failed(call);
}

Owned Line(hsize_t n) {
    const hsize_t dims[1] = {n};
    return Owned(H5Screate_simple(1, dims, nullptr), H5Sclose, "H5Screate_simple");
}

// Shuffle before deflate: the bytes of like significance (the slowly varying exponents above all)
// are compressed together.
Owned Layout(hsize_t n, std::size_t valueBytes, bool compress) {
    Owned plist(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "H5Pcreate");
    if (compress && n * valueBytes >= kSmallestChunked) {
        const hsize_t chunk[1] = {std::min<hsize_t>(n, kChunkBytes / valueBytes)};
        Check(H5Pset_chunk(plist.id(), 1, chunk), "H5Pset_chunk");
        Check(H5Pset_shuffle(plist.id()), "H5Pset_shuffle");
        Check(H5Pset_deflate(plist.id(), 6), "H5Pset_deflate");
    }
    return plist;
}

template <class T>
void WriteAttribute(hid_t on, const std::string& name, hid_t type, const T* values, hsize_t n) {
    const Owned space = Line(n);
    Owned attribute(H5Acreate2(on, name.c_str(), type, space.id(), H5P_DEFAULT, H5P_DEFAULT), H5Aclose, "H5Acreate2");
    if (n > 0) Check(H5Awrite(attribute.id(), type, values), "H5Awrite");
    attribute.Close("H5Aclose");
}

// A dataset of n values of type in group; values written unless oneValue (then only created).
Owned CreateDataset(H5::Group& group, const std::string& name, hid_t type, hsize_t n, std::size_t valueBytes,
                    bool compress) {
    const Owned space = Line(n);
    const Owned plist = Layout(n, valueBytes, compress);
    return Owned(H5Dcreate2(group.getId(), name.c_str(), type, space.id(), H5P_DEFAULT, plist.id(), H5P_DEFAULT),
                 H5Dclose, "H5Dcreate2");
}

void WriteValues(const Owned& dataset, hid_t type, const void* values) {
    Check(H5Dwrite(dataset.id(), type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values), "H5Dwrite");
}

int CountAttribute(long long allLength) {
    if (allLength < 0 || allLength > INT_MAX) throw V7plotException("Item too large for its all_length!", 2);
    return static_cast<int>(allLength);
}

}  // namespace

void WriteFlagAttribute(H5::H5Object& on, const std::string& name, bool value) {
    const int word = value ? 1 : 0;
    WriteAttribute(on.getId(), name, H5T_NATIVE_INT, &word, 1);
}

void WriteIntAttribute(H5::H5Object& on, const std::string& name, int value) {
    WriteAttribute(on.getId(), name, H5T_NATIVE_INT, &value, 1);
}

void WriteFloatAttribute(H5::H5Object& on, const std::string& name, float value) {
    WriteAttribute(on.getId(), name, H5T_NATIVE_FLOAT, &value, 1);
}

void WriteTextAttribute(H5::H5Object& on, const std::string& name, const std::string& value) {
    WriteAttribute(on.getId(), name, H5T_NATIVE_CHAR, value.data(), value.size());
}

void WriteVectorAttribute(H5::H5Object& on, const std::string& name, const V7P_Vector& value) {
    static_assert(sizeof(V7P_Vector) == 3 * sizeof(float), "x, y, z");
    float xyz[3];
    std::memcpy(xyz, &value, sizeof xyz);
    WriteAttribute(on.getId(), name, H5T_NATIVE_FLOAT, xyz, 3);
}

bool IsOneValue(const float* values, std::size_t n) {
    if (n == 0 || std::isnan(values[0])) return false;
    std::uint32_t first;
    std::memcpy(&first, values, sizeof first);
    for (std::size_t i = 1; i < n; ++i) {
        std::uint32_t word;
        std::memcpy(&word, values + i, sizeof word);
        if (word != first) return false;
    }
    return true;
}

void WriteFloatDataset(H5::Group& group, const std::string& name, const float* values, std::size_t n,
                       long long allLength, bool compress) {
    const bool oneValue = IsOneValue(values, n);
    // A dataset whose values are never written needs no chunk index.
    Owned dataset = CreateDataset(group, name, H5T_NATIVE_FLOAT, n, oneValue ? 0 : sizeof(float), compress);
    if (oneValue) {
        WriteAttribute(dataset.id(), "same_value", H5T_NATIVE_FLOAT, values, 1);
        const int all = CountAttribute(allLength);
        WriteAttribute(dataset.id(), "all_length", H5T_NATIVE_INT, &all, 1);
    } else if (n > 0) {
        WriteValues(dataset, H5T_NATIVE_FLOAT, values);
    }
    dataset.Close("H5Dclose");
}

void WriteReducedDataset(H5::Group& group, const std::string& name, const float* kept, const int* idx,
                         std::size_t n, long long allLength, bool compress) {
    const int all = CountAttribute(allLength);
    Owned dataset = CreateDataset(group, name, H5T_NATIVE_FLOAT, n, sizeof(float), compress);
    if (n > 0) WriteValues(dataset, H5T_NATIVE_FLOAT, kept);
    const int one = 1;
    WriteAttribute(dataset.id(), "is_reduction", H5T_NATIVE_INT, &one, 1);
    WriteAttribute(dataset.id(), "all_length", H5T_NATIVE_INT, &all, 1);
    dataset.Close("H5Dclose");
    if (n > 0) WriteIntDataset(group, name + "_reduction_output_idx", idx, n, compress);
}

void WriteIntDataset(H5::Group& group, const std::string& name, const int* values, std::size_t n, bool compress) {
    Owned dataset = CreateDataset(group, name, H5T_NATIVE_INT, n, sizeof(int), compress);
    if (n > 0) WriteValues(dataset, H5T_NATIVE_INT, values);
    dataset.Close("H5Dclose");
}

}  // namespace zqhdf5
