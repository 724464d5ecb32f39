// How the reader restores each value kind into the caller's buffer. Nothing is written past the
// room the item's count gives the buffer: a file that holds more is refused. Every store into the
// caller's buffer claims its bytes from the answer's room first (common/answer_output.h).

#include "hdf5/hdf5_value_kinds.h"

#include "common/word_stores.h"

#include <zqreader/exceptions.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

[[noreturn]] void Damaged(const std::string& name, const std::string& what) {
    throw V7plotException(name + ": " + what + ": the file is damaged!", 2);
}

// A library object id closed on leaving the scope.
class Id {
public:
    Id(hid_t id, herr_t (*close)(hid_t)) : id_(id), close_(close) {}
    ~Id() {
        if (id_ >= 0) close_(id_);
    }
    Id(const Id&) = delete;
    Id& operator=(const Id&) = delete;
    hid_t get() const { return id_; }

private:
    hid_t id_;
    herr_t (*close_)(hid_t);
};

// Element count of a rank-1 object; other ranks are not ours.
hsize_t ExtentOf(const H5::DataSpace& space, const std::string& name) {
    if (space.getSimpleExtentType() != H5S_SIMPLE || space.getSimpleExtentNdims() != 1)
        Damaged(name, "it is not one-dimensional");
    hsize_t dims[1] = {0};
    space.getSimpleExtentDims(dims);
    return dims[0];
}

bool IsStandardNumber(hid_t type, H5T_class_t cls) {
    static const hid_t* const integers[] = {&H5T_STD_I8LE_g,  &H5T_STD_I8BE_g,  &H5T_STD_U8LE_g,  &H5T_STD_U8BE_g,
                                            &H5T_STD_I16LE_g, &H5T_STD_I16BE_g, &H5T_STD_U16LE_g, &H5T_STD_U16BE_g,
                                            &H5T_STD_I32LE_g, &H5T_STD_I32BE_g, &H5T_STD_U32LE_g, &H5T_STD_U32BE_g,
                                            &H5T_STD_I64LE_g, &H5T_STD_I64BE_g, &H5T_STD_U64LE_g, &H5T_STD_U64BE_g};
    static const hid_t* const reals[] = {&H5T_IEEE_F32LE_g, &H5T_IEEE_F32BE_g, &H5T_IEEE_F64LE_g, &H5T_IEEE_F64BE_g};
    if (cls == H5T_INTEGER) {
        for (const hid_t* known : integers)
            if (H5Tequal(type, *known) > 0) return true;
        return false;
    }
    if (cls == H5T_FLOAT) {
        for (const hid_t* known : reals)
            if (H5Tequal(type, *known) > 0) return true;
        return false;
    }
    return true;
}

// The stored element type is of the class the item's values are, and a number's width.
std::size_t CheckedType(hid_t type, H5T_class_t wanted, const std::string& name) {
    const Id held(type, H5Tclose);
    if (held.get() < 0) Damaged(name, "its element type cannot be read");
    const H5T_class_t cls = H5Tget_class(held.get());
    const std::size_t size = H5Tget_size(held.get());
    if (cls != wanted) Damaged(name, "its values are not of the item's kind");
    if (size == 0 || size > 8) Damaged(name, "its values are " + std::to_string(size) + " bytes wide");
    // A damaged precision, offset or field layout converts every value to zeros or noise.
    if (!IsStandardNumber(held.get(), cls)) Damaged(name, "its values are of no standard number type");
    return size;
}

H5T_class_t ClassOf(const H5::PredType& type) { return H5Tget_class(type.getId()); }

// Values stored in the file for the dataset, checked against the file's bytes.
void CheckStorage(H5::DataSet& dataset, hsize_t n, std::size_t width, V7P_DataType type, const std::string& name,
                  const FileBounds& bounds) {
    if (n == 0) return;
    if (n > UINT64_MAX / width) Damaged(name, "its extent is out of range");
    const std::uint64_t need = static_cast<std::uint64_t>(n) * width;
    const hid_t id = dataset.getId();
    const Id plist(H5Dget_create_plist(id), H5Pclose);
    if (plist.get() < 0) Damaged(name, "its storage cannot be read");
    if (H5Pget_nfilters(plist.get()) > 0) {
        bounds.CheckCount(type, static_cast<long long>(n), static_cast<long long>(width));
        return;
    }
    if (H5Dget_storage_size(id) < need)
        Damaged(name, "the file stores fewer bytes than its " + std::to_string(n) + " values");
    if (H5Pget_layout(plist.get()) == H5D_CONTIGUOUS) {
        const haddr_t at = H5Dget_offset(id);
        if (at == HADDR_UNDEF || at > bounds.fileBytes || need > bounds.fileBytes - at)
            Damaged(name, "its values lie past the end of the file");
    }
}

// Reads attribute name of on into room for at most room values of type; -1 when absent.
long long ReadAttribute(H5::H5Object& on, const DecodeContext& c, const std::string& name, const H5::PredType& type,
                        void* into, std::size_t room) {
    if (!on.attrExists(name)) return -1;
    H5::Attribute attribute = on.openAttribute(name);
    const std::string what = c.name + "/" + name;
    const hsize_t n = ExtentOf(attribute.getSpace(), what);
    CheckedType(H5Aget_type(attribute.getId()), ClassOf(type), what);
    if (n > room) TooLarge(c);
    if (n > 0) attribute.read(type, zqcommon::Claim(static_cast<char*>(into), 0, static_cast<long long>(n * type.getSize())));
    return static_cast<long long>(n);
}

int IntAttribute(H5::H5Object& on, const DecodeContext& c, const std::string& name) {
    int value = 0;
    if (ReadAttribute(on, c, name, H5::PredType::NATIVE_INT, &value, 1) != 1)
        throw V7plotException(c.name + ": " + name + " missing!", 2);
    return value;
}

// The first `bytes` of the item's answer in the caller's buffer. An answer the item's count sizes
// exactly is claimed whole before its first store, so that a short one leaves the buffer as it
// was; a part's share of a part set is claimed as it is.
char* ClaimAnswer(const DecodeContext& c, long long bytes) {
    if (c.exact && c.at == 0) return zqcommon::ClaimWhole(c.buf, bytes);
    return zqcommon::Claim(c.buf, static_cast<long long>(c.at), bytes);
}

template <class T>
long long ReadScalars(const DecodeContext& c, const H5::PredType& type, std::size_t values) {
    if (c.capacity < values * sizeof(T)) TooLarge(c);
    T read[3] = {};
    const long long n = ReadAttribute(c.group, c, c.name, type, read, values);
    if (n < 0) return n;
    // The writer stores each such value whole: fewer elements are a damaged attribute.
    if (n != static_cast<long long>(values)) Damaged(c.name, "it holds " + std::to_string(n) + " of its values");
    std::memcpy(ClaimAnswer(c, static_cast<long long>(values * sizeof(T))), read, values * sizeof(T));
    return n;
}

std::size_t FloatRoom(const DecodeContext& c) { return c.capacity / sizeof(float); }

// An answer of n 4-byte values where the item's count gives the room exactly.
void CheckAnswer(const DecodeContext& c, hsize_t n) {
    if (n > FloatRoom(c)) TooLarge(c);
    if (c.exact && n != FloatRoom(c))
        Damaged(c.name, "it holds " + std::to_string(n) + " values where the item's count gives " +
                            std::to_string(FloatRoom(c)));
}

std::size_t AllLength(const DecodeContext& c, H5::DataSet& dataset) {
    const int all = IntAttribute(dataset, c, "all_length");
    if (all < 0) throw V7plotException(c.name + ": negative all_length!", 2);
    CheckAnswer(c, static_cast<hsize_t>(all));
    return static_cast<std::size_t>(all);
}

template <class T>
std::vector<T> ReadWhole(H5::DataSet& dataset, const H5::PredType& type, std::size_t limit, const DecodeContext& c,
                         const std::string& name) {
    const hsize_t n = ExtentOf(dataset.getSpace(), name);
    CheckStorage(dataset, n, CheckedType(H5Dget_type(dataset.getId()), ClassOf(type), name), c.type, name, c.bounds);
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
        idx = ReadWhole<int>(idxSet, H5::PredType::NATIVE_INT, all, c, idxName);
    }
    const std::vector<float> kept = ReadWhole<float>(dataset, H5::PredType::NATIVE_FLOAT, all, c, c.name);
    // Each kept value has its position: lists of other lengths would leave values without one.
    if (idx.size() != kept.size())
        Damaged(c.name, std::to_string(kept.size()) + " kept values and " + std::to_string(idx.size()) + " positions");
    float* out = reinterpret_cast<float*>(ClaimAnswer(c, static_cast<long long>(all * sizeof(float))));
    std::memset(out, 0, all * sizeof(float));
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
        // The writer gives such a dataset its full extent and stores no value in it.
        if (ExtentOf(dataset.getSpace(), c.name) != all) Damaged(c.name, "its extent is not its all_length");
        char* out = ClaimAnswer(c, static_cast<long long>(all * sizeof(float)));
        for (std::size_t i = 0; i < all; ++i) std::memcpy(out + i * sizeof(float), &same, sizeof(float));
        return static_cast<long long>(all);
    }
    int reduced = 0;
    if (encoded) ReadAttribute(dataset, c, "is_reduction", H5::PredType::NATIVE_INT, &reduced, 1);
    if (c.reduction && reduced != 0) return DecodeReduced(c, dataset);
    const hsize_t n = ExtentOf(dataset.getSpace(), c.name);
    CheckStorage(dataset, n, CheckedType(H5Dget_type(dataset.getId()), H5T_FLOAT, c.name), c.type, c.name, c.bounds);
    // A reduced dataset in a file whose reduction flag is off answers its kept values only (its
    // length says so).
    if (reduced != 0 && n > FloatRoom(c)) TooLarge(c);
    if (reduced == 0) CheckAnswer(c, n);
    const long long bytes = static_cast<long long>(n * sizeof(float));
    char* out = reduced == 0 ? ClaimAnswer(c, bytes) : zqcommon::Claim(c.buf, static_cast<long long>(c.at), bytes);
    if (n > 0) dataset.read(out, H5::PredType::NATIVE_FLOAT);
    return static_cast<long long>(n);
}

int Truncated(float stored, const DecodeContext& c) {
    if (!(stored > -2147483648.0f && stored < 2147483648.0f))
        throw V7plotException(c.name + ": connectivity word out of range!", 2);
    return static_cast<int>(stored);
}

}  // namespace

void FileBounds::CheckCount(V7P_DataType type, long long records, long long recordBytes) const {
    if (behind != nullptr) behind->CheckRoom(type, records, recordBytes, V7P_MESSAGE_NORMAL);
}

hsize_t StoredValues(H5::DataSet& dataset, H5T_class_t wanted, V7P_DataType type, const std::string& name,
                     const FileBounds& bounds) {
    const hsize_t n = ExtentOf(dataset.getSpace(), name);
    const std::size_t width = CheckedType(H5Dget_type(dataset.getId()), wanted, name);
    if (dataset.getNumAttrs() > 0) {
        for (const char* encoded : {"same_value", "is_reduction"}) {
            if (!dataset.attrExists(encoded)) continue;
            H5::Attribute attribute = dataset.openAttribute("all_length");
            const std::string what = name + "/all_length";
            if (ExtentOf(attribute.getSpace(), what) != 1) Damaged(name, "its all_length is not one value");
            CheckedType(H5Aget_type(attribute.getId()), H5T_INTEGER, what);
            int all = 0;
            attribute.read(H5::PredType::NATIVE_INT, &all);
            if (all < 0 || static_cast<hsize_t>(all) < n) Damaged(name, "its all_length is less than its extent");
            return static_cast<hsize_t>(all);
        }
    }
    CheckStorage(dataset, n, width, type, name, bounds);
    return n;
}

long long KeptValues(const DecodeContext& c) {
    std::optional<H5::DataSet> opened = OpenDataset(c);
    if (!opened || opened->getNumAttrs() == 0) return -1;
    // "same_value" is looked for first, as the decoding does.
    float same = 0.0f;
    if (ReadAttribute(*opened, c, "same_value", H5::PredType::NATIVE_FLOAT, &same, 1) == 1) return -1;
    int reduced = 0;
    ReadAttribute(*opened, c, "is_reduction", H5::PredType::NATIVE_INT, &reduced, 1);
    if (reduced == 0) return -1;
    return static_cast<long long>(ExtentOf(opened->getSpace(), c.name));
}

long long DecodeFlag(const DecodeContext& c) {
    if (c.capacity < 1) TooLarge(c);
    int word = 0;
    const long long n = ReadAttribute(c.group, c, c.name, H5::PredType::NATIVE_INT, &word, 1);
    if (n < 0) return -1;
    if (n != 1) Damaged(c.name, "the flag holds no value");
    zqcommon::Store<char>(c.buf, word != 0 ? 1 : 0);
    return n;
}

long long DecodeInt(const DecodeContext& c) { return ReadScalars<int>(c, H5::PredType::NATIVE_INT, 1); }
long long DecodeFloat(const DecodeContext& c) { return ReadScalars<float>(c, H5::PredType::NATIVE_FLOAT, 1); }
long long DecodeVector(const DecodeContext& c) { return ReadScalars<float>(c, H5::PredType::NATIVE_FLOAT, 3); }

// The rest of the caller's text room is cleared, so that a shorter text ends in a zero.
long long DecodeText(const DecodeContext& c) {
    if (!c.group.attrExists(c.name)) return -1;
    // The text and the zeros after it, claimed before the library reads into the buffer.
    char* out = ClaimAnswer(c, static_cast<long long>(c.capacity));
    const long long n = ReadAttribute(c.group, c, c.name, H5::PredType::NATIVE_CHAR, out, c.capacity);
    if (n >= 0) std::memset(out + n, 0, c.capacity - static_cast<std::size_t>(n));
    return n;
}

long long DecodeIntArray(const DecodeContext& c) {
    std::optional<H5::DataSet> opened = OpenDataset(c);
    if (!opened) return -1;
    H5::DataSet& dataset = *opened;
    const hsize_t n = ExtentOf(dataset.getSpace(), c.name);
    CheckStorage(dataset, n, CheckedType(H5Dget_type(dataset.getId()), H5T_INTEGER, c.name), c.type, c.name, c.bounds);
    CheckAnswer(c, n);
    char* out = ClaimAnswer(c, static_cast<long long>(n * sizeof(int)));
    if (n > 0) dataset.read(out, H5::PredType::NATIVE_INT);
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
    // The stored words, staged in the reader's kept buffer.
    std::vector<float> own;
    std::vector<float>& stored = c.staging != nullptr ? *c.staging : own;
    const std::size_t words = elements * static_cast<std::size_t>(layout.storedWords);
    if (stored.size() < words) stored.resize(words);
    // Absent: the reader tells an item the export does not hold from a lost one.
    if (!OpenDataset(c)) return -1;
    // Every element the count gives has its stored words: a shorter dataset is refused.
    const DecodeContext into{c.type, c.valueType, c.group, c.name, reinterpret_cast<char*>(stored.data()),
                             words * sizeof(float), c.reduction, c.self, c.param, c.datasets, true, c.bounds};
    const long long got = DecodeFloats(into);
    // A float decode writes the words it answers one after another from the first; the words
    // past them read 0, as in a fresh list.
    const std::size_t answered = got > 0 ? std::min(words, static_cast<std::size_t>(got)) : 0;
    std::fill(stored.begin() + static_cast<std::ptrdiff_t>(answered), stored.begin() + static_cast<std::ptrdiff_t>(words),
              0.0f);
    // Every word is checked before the first store: a refusal leaves the caller's buffer as it was.
    for (std::size_t i = 0; i < words; ++i) Truncated(stored[i], c);
    // The words the float dataset leaves out, where the writer kept any (an export without them
    // answers them 0): one per left-out word of every element, or the file is damaged.
    int leftOut[11];
    const int more = LeftOutWords(layout, leftOut);
    std::vector<int> extra;
    const std::string extraName = ExtraNodesName(c.name);
    if (more > 0 && elements > 0 && c.group.nameExists(extraName)) {
        extra.assign(elements * static_cast<std::size_t>(more), 0);
        const DecodeContext wordsOf{c.type,      c.valueType, c.group,  extraName,
                                    reinterpret_cast<char*>(extra.data()), extra.size() * sizeof(int),
                                    c.reduction, c.self,      c.param,  c.datasets,
                                    true,        c.bounds};
        DecodeIntArray(wordsOf);
    }
    char* out = ClaimAnswer(c, static_cast<long long>(elements * recordBytes));
    for (std::size_t e = 0; e < elements; ++e) {
        int record[11] = {};
        for (int k = 0; k < layout.storedWords; ++k)
            record[layout.words[k]] = static_cast<int>(stored[e * layout.storedWords + k]);
        if (!extra.empty())
            for (int k = 0; k < more; ++k) record[leftOut[k]] = extra[e * static_cast<std::size_t>(more) + k];
        std::memcpy(out + e * recordBytes, record, recordBytes);
    }
    return static_cast<long long>(elements) * layout.recordInts;
}

}  // namespace zqhdf5
