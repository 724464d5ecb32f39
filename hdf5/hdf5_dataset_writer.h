#pragma once

// The objects an export is made of: one-element attributes, and float and int datasets with the
// "same_value" and reduction encodings.

#include <zqreader/records.h>

#include <H5Cpp.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zqhdf5 {

void WriteFlagAttribute(H5::H5Object& on, const std::string& name, bool value);
void WriteIntAttribute(H5::H5Object& on, const std::string& name, int value);
void WriteFloatAttribute(H5::H5Object& on, const std::string& name, float value);
void WriteTextAttribute(H5::H5Object& on, const std::string& name, const std::string& value);
void WriteVectorAttribute(H5::H5Object& on, const std::string& name, const V7P_Vector& value);

// True when n >= 1 values share the first one's bits and that is not a NaN: integer words stored
// as float bits stay apart, and so do 0 and -0.
bool IsOneValue(const float* values, std::size_t n);

// A float dataset of n values, stored once as "same_value" when IsOneValue; allLength is the
// count the reader restores.
void WriteFloatDataset(H5::Group& group, const std::string& name, const float* values, std::size_t n,
                       long long allLength, bool compress);
// The kept values of an item of allLength values, with their positions.
void WriteReducedDataset(H5::Group& group, const std::string& name, const float* kept, const int* idx,
                         std::size_t n, long long allLength, bool compress);
void WriteIntDataset(H5::Group& group, const std::string& name, const int* values, std::size_t n, bool compress);

}  // namespace zqhdf5
