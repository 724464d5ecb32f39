#pragma once

// One row per value kind (valueType 0..13): how the writer stores it and how the reader restores it.

#include "hdf5/hdf5_dataset_writer.h"
#include "hdf5/hdf5_plot_writer_reads.h"
#include "hdf5/hdf5_read_ahead.h"
#include "hdf5/hdf5_storage_table.h"
#include "platform/large_room.h"
#include "v7plotreader_cxx/core/writer_source.h"
#include "v7plotreader_cxx/files_behind.h"

#include <zqreader/readerimp.h>
#include <zqreader/tool.h>
#include <zqreader/v7plotreader.h>

#include <H5Cpp.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace zqhdf5 {

// Connectivity records are stored as floats, some words left out and the beam words reordered.
struct ConnectivityLayout {
    V7P_DataType countType;
    V7P_DataType recordType;
    int recordInts;   // ints per record
    int storedWords;  // floats per element in the file
    int words[9];     // record word of each stored float, in stored order
};
// Layout of valueType 10 (solid), 11 (thick shell), 12 (shell), 13 (beam); null for others.
const ConnectivityLayout* ConnectivityOf(int valueType);
// The record words the float dataset leaves out (the midside nodes of 8-node shells, the extra
// nodes of solids), in record order; answers how many. Where any of them is not 0 they are kept
// beside it, as ints, in the dataset of ExtraNodesName, so that the export keeps whole records
// while the float dataset keeps its layout.
int LeftOutWords(const ConnectivityLayout& layout, int words[11]);
std::string ExtraNodesName(const std::string& connectivityName);

// A buffer the writer keeps from item to item, so that a large item costs no fresh pages.
class Scratch {
public:
    // bytes zeroed bytes (a reader that answers short leaves zeros, never an earlier item).
    char* Zeroed(std::size_t bytes);
    // bytes as the last item left them, for a caller that writes every one before it is read.
    char* Room(std::size_t bytes);
    // Whether p lies in the room.
    bool Holds(const void* p) const {
        const char* const at = static_cast<const char*>(p);
        const char* const room = static_cast<const char*>(data_.get());
        return room != nullptr && at >= room && at < room + size_;
    }

private:
    // In huge pages where the system gives them: a large model's first items would otherwise pay
    // a page fault for every 4 KiB they write.
    zqplatform::LargeRoom data_;
    std::size_t size_ = 0;
};

struct EncodeContext {
    zqreader::WriterSource& source;
    const V7plotReaderTool& tool;
    V7P_DataType type;
    const StorageDescriptor& row;
    const V7P_Parameter& param;
    H5::Group& group;
    const std::string& name;
    ChunkFilter* filter;  // null: stored plain
    bool reduce;  // this item is one of the reducible tensors, reduction on
    float ratio;
    Scratch* scratch;  // three buffers: 0 and 1 for answers (0 also for what is made of one read ahead), 2 for what is made of them
    Holding holding;   // Held: the item's flag said the source holds it
    ReadAhead* ahead = nullptr;  // answers read before the item is asked (null: none)
};

// What the file can hold: its size bounds where uncompressed values lie; the files behind the
// reader, deflate's most expansion included, bound every count that sizes a read, an allocation
// or an answer (the one check of such counts).
struct FileBounds {
    std::uint64_t fileBytes = 0;
    const zqreader::FilesBehind* behind = nullptr;
    // Code 2 for `records` of `recordBytes` the files cannot hold.
    void CheckCount(V7P_DataType type, long long records, long long recordBytes) const;
};

// Datasets a reader keeps open, by the id of a group it keeps open and the dataset's name.
using DatasetCache = std::map<std::pair<hid_t, std::string>, H5::DataSet>;

struct DecodeContext {
    V7P_DataType type;  // the item (its name in refusals of counts)
    int valueType;
    H5::Group& group;
    const std::string& name;
    char* buf;
    std::size_t capacity;   // bytes the caller's buffer holds for this item
    bool reduction;         // the file's reduction flag
    V7plotReaderImp& self;  // asked for the counts connectivity needs
    const V7P_Parameter& param;
    DatasetCache* datasets = nullptr;  // null: the group is not kept open
    // The item's count gives capacity exactly: an answer of any other size is refused.
    bool exact = false;
    FileBounds bounds;
    // The answer starts at this byte of buf (a part's values after the parts before it): buf is
    // the caller's buffer itself, never a place inside it.
    std::size_t at = 0;
    // The reader's kept buffer for a decode that stages a whole dataset before it answers (null: a
    // buffer of the decode's own), so that a large model's is not paged in anew on every request.
    std::vector<float>* staging = nullptr;
};

// The surfaces an element item is stored at, one bit per point (bit k: "_IPT_" k); 0 for an item
// stored at each integration point of its class.
unsigned SurfaceBits(V7P_DataType type);
// Whether the export stores a per-point item at point ipt, its class having maxint points.
bool StoredAtPoint(V7P_DataType type, int ipt, int maxint);

// Values a dataset of the export holds, checked before anything reads it: rank 1, values of the
// class `wanted` (H5T_INTEGER or H5T_FLOAT) at most 8 bytes wide, and a file that holds them
// (uncompressed: at least their bytes stored, inside the file; compressed: within FileBounds). A "same_value" or reduced dataset answers its "all_length", at least
// its extent. Code 2 naming the item on any disagreement.
hsize_t StoredValues(H5::DataSet& dataset, H5T_class_t wanted, V7P_DataType type, const std::string& name,
                     const FileBounds& bounds);

// The values a reduced float dataset answers in a file whose reduction flag is off: its kept
// values, packed; -1 for any other dataset, or where the group has none of the name.
long long KeptValues(const DecodeContext& c);

struct ValueKind {
    // Writes the item, or nothing when the reader refuses it. Library failures propagate.
    void (*encode)(const EncodeContext&);
    // 4-byte values placed in buf, or -1 when the file does not hold the item.
    long long (*decode)(const DecodeContext&);
};

// The row of valueType; a kind without storage for anything outside 0..13.
const ValueKind& ValueKindOf(int valueType);

// Encoders and decoders per kind (hdf5_item_encoders.cpp, hdf5_item_decoders.cpp).
void EncodeFlag(const EncodeContext&);
void EncodeInt(const EncodeContext&);
void EncodeFloat(const EncodeContext&);
void EncodeText(const EncodeContext&);
void EncodeVector(const EncodeContext&);
void EncodeIntArray(const EncodeContext&);
void EncodeFloatArray(const EncodeContext&);
void EncodeVectorArray(const EncodeContext&);
void EncodeTensorArray(const EncodeContext&);
void EncodeConnectivity(const EncodeContext&);

long long DecodeFlag(const DecodeContext&);
long long DecodeInt(const DecodeContext&);
long long DecodeFloat(const DecodeContext&);
long long DecodeText(const DecodeContext&);
long long DecodeVector(const DecodeContext&);
long long DecodeIntArray(const DecodeContext&);
long long DecodeFloatArray(const DecodeContext&);
long long DecodeConnectivity(const DecodeContext&);

}  // namespace zqhdf5
