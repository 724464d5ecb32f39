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

H5::DataSpace Line(hsize_t n) {
    const hsize_t dims[1] = {n};
    return H5::DataSpace(1, dims);
}

// Shuffle before deflate: the bytes of like significance (the slowly varying exponents above all)
// are compressed together.
H5::DSetCreatPropList Layout(hsize_t n, std::size_t valueBytes, bool compress) {
    H5::DSetCreatPropList plist;
    if (compress && n * valueBytes >= kSmallestChunked) {
        const hsize_t chunk[1] = {std::min<hsize_t>(n, kChunkBytes / valueBytes)};
        plist.setChunk(1, chunk);
        plist.setShuffle();
        plist.setDeflate(6);
    }
    return plist;
}

template <class T>
void WriteAttribute(H5::H5Object& on, const std::string& name, const H5::PredType& type, const T* values, hsize_t n) {
    H5::Attribute attribute = on.createAttribute(name, type, Line(n));
    if (n > 0) attribute.write(type, values);
}

int CountAttribute(long long allLength) {
    if (allLength < 0 || allLength > INT_MAX) throw V7plotException("Item too large for its all_length!", 2);
    return static_cast<int>(allLength);
}

}  // namespace

void WriteFlagAttribute(H5::H5Object& on, const std::string& name, bool value) {
    const int word = value ? 1 : 0;
    WriteAttribute(on, name, H5::PredType::NATIVE_INT, &word, 1);
}

void WriteIntAttribute(H5::H5Object& on, const std::string& name, int value) {
    WriteAttribute(on, name, H5::PredType::NATIVE_INT, &value, 1);
}

void WriteFloatAttribute(H5::H5Object& on, const std::string& name, float value) {
    WriteAttribute(on, name, H5::PredType::NATIVE_FLOAT, &value, 1);
}

void WriteTextAttribute(H5::H5Object& on, const std::string& name, const std::string& value) {
    WriteAttribute(on, name, H5::PredType::NATIVE_CHAR, value.data(), value.size());
}

void WriteVectorAttribute(H5::H5Object& on, const std::string& name, const V7P_Vector& value) {
    static_assert(sizeof(V7P_Vector) == 3 * sizeof(float), "x, y, z");
    float xyz[3];
    std::memcpy(xyz, &value, sizeof xyz);
    WriteAttribute(on, name, H5::PredType::NATIVE_FLOAT, xyz, 3);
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
    H5::DataSet dataset = group.createDataSet(name, H5::PredType::NATIVE_FLOAT, Line(n),
                                              Layout(oneValue ? 0 : n, sizeof(float), compress));
    if (oneValue) {
        WriteFloatAttribute(dataset, "same_value", values[0]);
        WriteIntAttribute(dataset, "all_length", CountAttribute(allLength));
        return;
    }
    if (n > 0) dataset.write(values, H5::PredType::NATIVE_FLOAT);
}

void WriteReducedDataset(H5::Group& group, const std::string& name, const std::vector<float>& kept,
                         const std::vector<int>& idx, long long allLength, bool compress) {
    const int all = CountAttribute(allLength);
    H5::DataSet dataset = group.createDataSet(name, H5::PredType::NATIVE_FLOAT, Line(kept.size()),
                                              Layout(kept.size(), sizeof(float), compress));
    if (!kept.empty()) dataset.write(kept.data(), H5::PredType::NATIVE_FLOAT);
    WriteIntAttribute(dataset, "is_reduction", 1);
    WriteIntAttribute(dataset, "all_length", all);
    if (!idx.empty()) WriteIntDataset(group, name + "_reduction_output_idx", idx.data(), idx.size(), compress);
}

void WriteIntDataset(H5::Group& group, const std::string& name, const int* values, std::size_t n, bool compress) {
    H5::DataSet dataset =
        group.createDataSet(name, H5::PredType::NATIVE_INT, Line(n), Layout(n, sizeof(int), compress));
    if (n > 0) dataset.write(values, H5::PredType::NATIVE_INT);
}

}  // namespace zqhdf5
