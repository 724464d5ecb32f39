// Shared helpers of the HDF5 export and reader tests.
#pragma once

#include <gtest/gtest.h>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/v7plotreader.h>

#include <H5Cpp.h>

#include <functional>
#include <memory>
#include <set>
#include <type_traits>
#include <string>
#include <vector>

#include "fixtures/scripted_reader.h"
#include "hdf5/hdf5_storage_table.h"
#include "fixtures/failure.h"

namespace hdf5_test {

// Bytes one answer of a row needs when the item has n elements.
inline std::size_t AnswerBytes(const StorageDescriptor& row, long long n) {
    switch (row.valueType) {
    case 0: return 1;
    case 1:
    case 2: return 4;
    case 3: return 80;
    case 4: return 12;
    case 6: return 4 * n;
    case 7: return row.count > 0 ? 4 * row.count * (n > 0 ? n : 1) : 4 * n;
    case 8: return 12 * n;
    case 9: return 24 * n;
    case 10:
    case 11: return 44 * n;
    case 12: return 36 * n;
    case 13: return 24 * n;
    default: return 0;
    }
}

// "Failed to create <path>: <reason>" with a reason that ends in `why` (any reason when empty).
inline bool FailedToCreate(const std::string& text, const std::string& path, const std::string& why) {
    const std::string head = "Failed to create " + path + ": ";
    if (text.compare(0, head.size(), head) != 0 || text.size() <= head.size()) return false;
    return why.empty() ||
           (text.size() >= head.size() + why.size() && text.compare(text.size() - why.size(), why.size(), why) == 0);
}

inline bool Exists(hid_t file, const std::string& path) { return H5Lexists(file, path.c_str(), H5P_DEFAULT) > 0; }

inline bool HasAttribute(hid_t file, const std::string& object, const std::string& name) {
    return H5Aexists_by_name(file, object.c_str(), name.c_str(), H5P_DEFAULT) > 0;
}

template <class T>
T Attribute(hid_t file, const std::string& object, const std::string& name, hid_t type) {
    T value = T(-12345);
    hid_t a = H5Aopen_by_name(file, object.c_str(), name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
    EXPECT_GE(a, 0) << object << " " << name;
    if (a >= 0) {
        H5Aread(a, type, &value);
        H5Aclose(a);
    }
    return value;
}

inline int IntAttribute(hid_t file, const std::string& object, const std::string& name) {
    return Attribute<int>(file, object, name, H5T_NATIVE_INT);
}

inline float FloatAttribute(hid_t file, const std::string& object, const std::string& name) {
    return Attribute<float>(file, object, name, H5T_NATIVE_FLOAT);
}

template <class T>
std::vector<T> Dataset(hid_t file, const std::string& path) {
    std::vector<T> values;
    hid_t d = H5Dopen2(file, path.c_str(), H5P_DEFAULT);
    EXPECT_GE(d, 0) << path;
    if (d < 0) return values;
    hid_t s = H5Dget_space(d);
    hsize_t n = 0;
    H5Sget_simple_extent_dims(s, &n, nullptr);
    values.resize(n);
    if (n > 0)
        H5Dread(d, std::is_floating_point<T>::value ? H5T_NATIVE_FLOAT : H5T_NATIVE_INT, H5S_ALL, H5S_ALL, H5P_DEFAULT,
                values.data());
    H5Sclose(s);
    H5Dclose(d);
    return values;
}

// A file opened read-only through the C API for the length of a test.
class OpenFile {
public:
    explicit OpenFile(const std::string& path) : id_(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT)) {
        EXPECT_GE(id_, 0) << path;
    }
    ~OpenFile() {
        if (id_ >= 0) H5Fclose(id_);
    }
    hid_t id() const { return id_; }

private:
    hid_t id_;
};

// A model of one state and one item (V7P_NODE_TEMPERATURE_DIVIDE_TIME, flagged as held) of
// `values` values 0, 1, 2, ...
std::shared_ptr<zqtest::ScriptedReader> OneItemModel(int values);

// The names in a folder, sorted ("." and ".." left out).
std::vector<std::string> Entries(const std::string& folder);
// A file's bytes (empty when it cannot be read).
std::string Contents(const std::string& path);

// Exit status of a shell command (its output discarded unless captured).
int Run(const std::string& command, std::string* output = nullptr);

// The plot family `direct` reads, exported to `out` (uncompressed, whole) and opened; none, with
// the reason in `why`, when the export does not answer true.
std::unique_ptr<V7plotReader> ExportAndOpen(V7plotReader& direct, const std::string& out, std::string* why);

// How an export is read back against the plot family it came from.
struct ReadBack {
    // Points and history variables from the plot reader's counts at each state (and one past
    // each), every held point required; otherwise points 0..2 and variables 0..1, points not required.
    bool pointsFromCounts = false;
    // Reduced tensors: equal on the kept elements, 0 elsewhere.
    bool reduced = false;
    // Answers widened; a type the plot reader refuses is refused with the same code.
    bool wantDouble = false;
};

struct ReadBackTally {
    int compared = 0;
    int notHeld = 0;
    std::set<std::string> stored;  // type names (with "_IPT_<n>" for point items) read back equal
};

// Every row of the storage table at every state and point of both readers: what the export holds
// answers as the plot reader, byte for byte (a sentinel past the answer included); what the plot
// reader answers and the writer stores is held; what the plot reader does not answer is not held,
// never refused as damage.
ReadBackTally CompareReadBack(V7plotReader& direct, V7plotReader& exported, const ReadBack& how);

}  // namespace hdf5_test
