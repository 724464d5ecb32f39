/*
 * Writes attributes and one-dimensional datasets of 4-byte words through the HDF5 C interface,
 * turning failed calls into exceptions. The whole-array writers at the end all go through
 * DatasetInSlabs: Append collects words into windows, Flush decides whether a window must reach
 * the file yet, and Store writes it plainly or as filtered chunks. Creation is put off while all
 * words are still equal, so that Finish can store such a dataset as a single attribute value.
 * Finish must come after exactly the announced number of words; otherwise the destructor removes
 * what was made.
 */
#include "hdf5/hdf5_dataset_writer.h"

#include <zqreader/exceptions.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

#include <zlib.h>

namespace zqhdf5 {

namespace {

// Compressed items are cut into chunks of about 1 MiB, so that the library's chunk cache holds the
// one being filtered. Items under 4 KiB stay contiguous and unfiltered: each chunked
// dataset carries an index node of about 2 KiB, more than deflate saves on a few kilobytes.
constexpr hsize_t kChunkBytes = hsize_t(1) << 20;
// In bytes of the whole dataset: 1024 words are chunked, 1023 are not. Layout, WindowBytes and the
// DatasetInSlabs constructor must apply the same test, or Store would write chunks to a contiguous
// dataset.
constexpr hsize_t kSmallestChunked = 4096;
constexpr int kDeflateLevel = 6;
// Words a contiguous dataset written in slabs holds between them.
constexpr std::size_t kPlainWindowWords = 16384;

// Also used for refusals made here and for zlib, so the name given need not be a call that ran.
[[noreturn]] void Failed(const char* call) { throw H5::DataSetIException(call, std::string(call) + " failed"); }

// An object of ours, closed through the C interface: a failed close is an exception of ours where
// it is checked (Close) and silent in unwinding, never the C++ interface's print on standard error.
class Owned {
public:
    // When this throws, the destructor does not run, so an invalid id is never closed.
    Owned(hid_t id, herr_t (*close)(hid_t), const char* call) : id_(id), close_(close) {
        if (id_ < 0) Failed(call);
    }
    ~Owned() {
        if (id_ >= 0) close_(id_);
    }
    // The source gives up its id, so that one object alone closes it.
    Owned(Owned&& other) noexcept : id_(other.id_), close_(other.close_) { other.id_ = H5I_INVALID_HID; }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned& operator=(Owned&&) = delete;
    hid_t id() const { return id_; }
    // The id, no longer closed here.
    hid_t Release() {
        const hid_t id = id_;
        id_ = H5I_INVALID_HID;
        return id;
    }
    // The library drops the id whether or not its close succeeds.
    void Close(const char* call) {
        // Cleared before closing: if Failed throws, the destructor runs in unwinding and must not
        // close the id again.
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

// No maximum is given, so the extent is fixed at n; 0 is a valid, empty extent.
Owned Line(hsize_t n) {
    const hsize_t dims[1] = {n};
    return Owned(H5Screate_simple(1, dims, nullptr), H5Sclose, "H5Screate_simple");
}

// Shuffle before deflate: the bytes of like significance (the slowly varying exponents above all)
// are compressed together.
Owned Layout(hsize_t n, std::size_t valueBytes, bool compress) {
    Owned plist(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "H5Pcreate");
    // A valueBytes of 0 fails this test, which also keeps the division below from dividing by
    // zero.
    if (compress && n * valueBytes >= kSmallestChunked) {
        // HDF5 refuses a chunk larger than a fixed extent, hence the minimum: 2000 floats get a
        // chunk of 2000, 300000 floats get chunks of 262144.
        const hsize_t chunk[1] = {std::min<hsize_t>(n, kChunkBytes / valueBytes)};
        Check(H5Pset_chunk(plist.id(), 1, chunk), "H5Pset_chunk");
        Check(H5Pset_shuffle(plist.id()), "H5Pset_shuffle");
        Check(H5Pset_deflate(plist.id(), kDeflateLevel), "H5Pset_deflate");
    }
    return plist;
}

// Closed explicitly so that a failing close is reported; the destructor would swallow it. With n
// of 0 the attribute is created empty and values is not read.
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

// The attribute is a native int, so a count above INT_MAX is refused rather than cut short.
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

// The characters are stored without a terminating null; the attribute's extent is the length.
void WriteTextAttribute(H5::H5Object& on, const std::string& name, const std::string& value) {
    WriteAttribute(on.getId(), name, H5T_NATIVE_CHAR, value.data(), value.size());
}

void WriteVectorAttribute(H5::H5Object& on, const std::string& name, const V7P_Vector& value) {
    static_assert(sizeof(V7P_Vector) == 3 * sizeof(float), "x, y, z");
    float xyz[3];
    std::memcpy(xyz, &value, sizeof xyz);
    WriteAttribute(on.getId(), name, H5T_NATIVE_FLOAT, xyz, 3);
}

// Compares bit patterns through memcpy, not float values. Testing the first value for NaN is
// enough, because all others must have the same bits.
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

// Words 01 02 03 04 and 05 06 07 08 shuffle to 01 05 02 06 03 07 04 08. The result lies in a
// member buffer and holds only until the next call, so it must be written before another chunk is
// filtered.
const unsigned char* ChunkFilter::Filter(const void* chunk, std::size_t bytes, std::size_t& stored) {
    // The shuffle: byte k of every word, then byte k + 1 of every word.
    const std::size_t n = bytes / 4;
    shuffled_.resize(bytes);
    const unsigned char* in = static_cast<const unsigned char*>(chunk);
    unsigned char* out = shuffled_.data();
    if (n > 1) {
        for (std::size_t i = 0; i < n; ++i, in += 4) {
            out[i] = in[0];
            out[n + i] = in[1];
            out[2 * n + i] = in[2];
            out[3 * n + i] = in[3];
        }
    } else {
        std::memcpy(out, in, bytes);
    }
    // The worst-case size goes in as the room available; compress2 replaces it with the length
    // really used.
    uLongf length = compressBound(static_cast<uLong>(bytes));
    deflated_.resize(length);
    if (compress2(deflated_.data(), &length, shuffled_.data(), static_cast<uLong>(bytes), kDeflateLevel) != Z_OK)
        Failed("deflate");
    stored = length;
    return deflated_.data();
}

// In bytes: 1000000 words give 1 MiB compressed and 64 KiB plain; 1000 words give 4000 either way,
// being too few to chunk.
std::size_t DatasetInSlabs::WindowBytes(std::size_t n, bool compress) {
    const bool chunked = compress && n * sizeof(float) >= kSmallestChunked;
    const std::size_t words = chunked ? kChunkBytes / sizeof(float) : kPlainWindowWords;
    return std::min(n, words) * sizeof(float);
}

// Nothing is created in the file yet. The group and the filter are held by reference and pointer,
// so both must outlive this object. The window is at least one word, even for an empty dataset.
DatasetInSlabs::DatasetInSlabs(H5::Group& group, std::string name, hid_t type, std::size_t n, long long allLength,
                               ChunkFilter* filter)
    : group_(group),
      name_(std::move(name)),
      type_(type),
      n_(n),
      allLength_(allLength),
      filter_(filter),
      window_(std::max<std::size_t>(1, WindowBytes(n, filter != nullptr) / sizeof(float))),
      same_(allLength >= 0) {
    // Equals the chunk Layout declares, the smaller of n and 262144 words, so each full window is
    // exactly one chunk.
    if (filter != nullptr && n * sizeof(float) >= kSmallestChunked) chunk_ = window_;
}

DatasetInSlabs::~DatasetInSlabs() {
    if (!finished_) Abandon();
}

// Tests the whole slab for equality before flushing any of it. With a window of 16384, a first
// slab of 40000 words flushes two windows in place and holds 7232; a next slab of 10000 fills the
// window with 9152, flushes it and holds 848.
void DatasetInSlabs::Append(const void* words, std::size_t count) {
    if (count > n_ - appended_) Failed("H5Dwrite");
    const auto* in = static_cast<const std::uint32_t*>(words);
    if (count == 0) return;
    if (appended_ == 0 && same_) {
        float value;
        std::memcpy(&first_, in, sizeof first_);
        std::memcpy(&value, in, sizeof value);
        same_ = !std::isnan(value);
    }
    for (std::size_t i = 0; same_ && i < count; ++i)
        if (in[i] != first_) same_ = false;
    appended_ += count;
    while (count > 0) {
        // Whole windows are stored from where they lie.
        if (held_.empty() && count >= window_) {
            Flush(in, window_);
            in += window_;
            count -= window_;
            continue;
        }
        if (held_.capacity() < window_) held_.reserve(window_);
        const std::size_t take = std::min(count, window_ - held_.size());
        held_.insert(held_.end(), in, in + take);
        in += take;
        count -= take;
        if (held_.size() == window_) {
            Flush(held_.data(), window_);
            held_.clear();
        }
    }
}

// A dataset that may still be one value stores nothing: its words are all the first.
void DatasetInSlabs::Flush(const std::uint32_t* words, std::size_t count) {
    if (same_ && dataset_ < 0) {
        stored_ += count;
        return;
    }
    // The first window that must be stored creates the dataset, then writes out the earlier
    // windows that were only counted. Those were all first_, and stored_ is a multiple of the
    // window here, since only Finish flushes a shorter one.
    if (dataset_ < 0) {
        Create(false);
        if (stored_ > 0) {
            const std::vector<std::uint32_t> same(window_, first_);
            for (std::size_t at = 0; at < stored_; at += window_) Store(same.data(), at, window_);
        }
    }
    Store(words, stored_, count);
    stored_ += count;
}

// For one value a size of 0 makes Layout leave the dataset contiguous. Release passes the id to
// dataset_, which Finish or Abandon closes.
void DatasetInSlabs::Create(bool oneValue) {
    // A dataset whose values are never written needs no chunk index.
    dataset_ = CreateDataset(group_, name_, type_, n_, oneValue ? 0 : sizeof(float), filter_ != nullptr).Release();
}

void DatasetInSlabs::Store(const std::uint32_t* words, hsize_t at, std::size_t count) {
    if (chunk_ == 0) {
        Owned file(H5Dget_space(dataset_), H5Sclose, "H5Dget_space");
        const hsize_t start[1] = {at}, size[1] = {count};
        Check(H5Sselect_hyperslab(file.id(), H5S_SELECT_SET, start, nullptr, size, nullptr), "H5Sselect_hyperslab");
        const Owned memory = Line(count);
        Check(H5Dwrite(dataset_, type_, memory.id(), file.id(), H5P_DEFAULT, words), "H5Dwrite");
        return;
    }
    // Windows start on chunks; the last chunk of the dataset is stored whole, its words past the
    // end the fill value (zero), as the library stores it.
    std::vector<std::uint32_t> edge;
    // With 300000 words in chunks of 262144, the second chunk carries 37856 words and 224288
    // zeros.
    for (std::size_t done = 0; done < count; done += chunk_) {
        const std::size_t m = std::min<std::size_t>(chunk_, count - done);
        const std::uint32_t* chunk = words + done;
        if (m < chunk_) {
            edge.assign(chunk_, 0);
            std::memcpy(edge.data(), chunk, m * sizeof(std::uint32_t));
            chunk = edge.data();
        }
        std::size_t bytes = 0;
        const unsigned char* stored = filter_->Filter(chunk, chunk_ * sizeof(std::uint32_t), bytes);
        // Counted in words, not bytes. The filter mask of 0 in the call below says no filter was
        // skipped, so Filter must shuffle and deflate just as Layout declares.
        const hsize_t offset[1] = {at + done};
        Check(H5Dwrite_chunk(dataset_, H5P_DEFAULT, 0, offset, bytes, stored), "H5Dwrite_chunk");
    }
}

// A one-value dataset gets its attributes but no written values; an empty one takes the other
// branch and is created plain.
void DatasetInSlabs::Finish(const std::function<void(hid_t)>& more) {
    if (appended_ != n_) Failed("H5Dwrite");
    if (same_ && n_ > 0) {
        const int all = CountAttribute(allLength_);
        Create(true);
        WriteAttribute(dataset_, "same_value", H5T_NATIVE_FLOAT, reinterpret_cast<const float*>(&first_), 1);
        WriteAttribute(dataset_, "all_length", H5T_NATIVE_INT, &all, 1);
    } else {
        if (!held_.empty()) Flush(held_.data(), held_.size());
        // Assigning a new vector gives the memory back, which clear would not.
        held_ = std::vector<std::uint32_t>();
        if (dataset_ < 0) Create(false);
    }
    if (more) more(dataset_);
    // State is settled before the close, so a failing close does not make the destructor close or
    // delete again.
    const hid_t id = dataset_;
    dataset_ = -1;
    finished_ = true;
    if (H5Dclose(id) < 0) Failed("H5Dclose");
}

// Closes before unlinking, and ignores failures because it may run during unwinding. If nothing
// was created, the group is left untouched.
void DatasetInSlabs::Abandon() noexcept {
    finished_ = true;
    held_ = std::vector<std::uint32_t>();
    if (dataset_ < 0) return;
    H5Dclose(dataset_);
    dataset_ = -1;
    H5Ldelete(group_.getId(), name_.c_str(), H5P_DEFAULT);
}

// A negative count would switch the one-value form off in the constructor, so it is raised to 0.
void WriteFloatDataset(H5::Group& group, const std::string& name, const float* values, std::size_t n,
                       long long allLength, ChunkFilter* filter) {
    DatasetInSlabs dataset(group, name, H5T_NATIVE_FLOAT, n, std::max(allLength, 0LL), filter);
    dataset.Append(values, n);
    dataset.Finish();
}

// The count is checked before anything is created. Passing -1 stores the kept values in full even
// when they are all equal; the positions follow in a second dataset under the suffixed name, left
// out when nothing was kept.
void WriteReducedDataset(H5::Group& group, const std::string& name, const float* kept, const int* idx,
                         std::size_t n, long long allLength, ChunkFilter* filter) {
    const int all = CountAttribute(allLength);
    DatasetInSlabs values(group, name, H5T_NATIVE_FLOAT, n, -1, filter);
    values.Append(kept, n);
    values.Finish([&](hid_t dataset) {
        const int one = 1;
        WriteAttribute(dataset, "is_reduction", H5T_NATIVE_INT, &one, 1);
        WriteAttribute(dataset, "all_length", H5T_NATIVE_INT, &all, 1);
    });
    if (n > 0) WriteIntDataset(group, name + "_reduction_output_idx", idx, n, filter);
}

// The -1 keeps integers out of the one-value form, which is written as a float attribute.
void WriteIntDataset(H5::Group& group, const std::string& name, const int* values, std::size_t n,
                     ChunkFilter* filter) {
    DatasetInSlabs dataset(group, name, H5T_NATIVE_INT, n, -1, filter);
    dataset.Append(values, n);
    dataset.Finish();
}

}  // namespace zqhdf5
