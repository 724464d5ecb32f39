#pragma once

// The archive writer behind ZQDAv7Wrtier: selection, driver, record writers and workers.
// One object per output archive; it runs in the caller's thread.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/records.h>

#include "platform/large_room.h"
#include "v7plotreader_cxx/core/element_classes.h"
#include "zqda/archive_stage.h"

class V7plotReader;
class ZQDASimpleJsonWriterConfig;
namespace zqreader {
class WriterSource;
}
namespace zqreader {
class BlockPass;
}

// Element classes are the tool's element kinds, with their items from the one class table; the
// configuration numbers them its own way (ConfigGroupOf).
using zqreader::ElementKind;

float TensorVonMises(const V7P_Tensor& t);

using ElementList = std::vector<std::pair<int, int>>;  // (1-based part number, element index)

struct RecordRow;
namespace zqstore {
struct ElementItem;
enum class Place;
enum class Folder;
}  // namespace zqstore

// Room for values, grown and never zeroed: whoever takes it writes every value it reads back. One
// room serves a writer from state to state, so that a large model's buffers are not allocated and
// their pages cleared afresh for each variable.
template <class T>
class Room {
public:
    T* Take(std::size_t n) {
        if (n > size_) {
            const std::size_t size = std::max(n, size_ + size_ / 2);
            if (size > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
            data_.reset();  // the old room goes first: the two together could be too many
            size_ = 0;
            data_ = zqplatform::AllocateLargeRoom(size * sizeof(T));
            size_ = size;
        }
        return static_cast<T*>(data_.get());
    }

private:
    zqplatform::LargeRoom data_;
    std::size_t size_ = 0;
};
using FloatRoom = Room<float>;

// One element variable of a class in a state, between its question and its records.
struct ElementAsk {
    std::string dir;
    V7P_DataType type;
    V7P_Parameter param;
    int components;  // 1 or 6 floats per element
    bool stress;     // components picked by the configuration, reduced by von Mises
    std::vector<bool> comps;
    const ElementList* list;
    int elements;  // elements of the class in the answer
    std::size_t Floats() const { return static_cast<std::size_t>(elements) * static_cast<std::size_t>(components); }
};

class ZQDAv7WriterImp {
public:
    // The exported writer's: each WriteFile takes the reader's turn and reads through a source of it.
    ZQDAv7WriterImp(V7plotReader* reader, const char* path);
    // WriteZqdaFile's: reads through `source`, inside the turn the caller holds.
    ZQDAv7WriterImp(zqreader::WriterSource* source, const char* path);
    ~ZQDAv7WriterImp();
    ZQDAv7WriterImp(const ZQDAv7WriterImp&) = delete;
    ZQDAv7WriterImp& operator=(const ZQDAv7WriterImp&) = delete;

    void SetConfig(ZQDASimpleJsonWriterConfig* config);
    // Writes the whole archive beside the output and moves it into place; on any failure what the
    // output path named before stays as it was and nothing written is left.
    bool WriteFile(std::string configPath);
    bool WriteItem(V7P_DataType type, const V7P_Parameter& param);

    // Selection (prepared once per WriteFile).
    void PrepareOutput();
    std::vector<int> GetInnerIds(std::vector<int> ids);
    // The ids of all the source's parts, and whether the source holds them: else their positions
    // 1..NP.
    bool SourcePartIds(std::vector<int>& ids);
    // The n ids of `type` (node or element ids), and whether the source gives one for each entry;
    // a list it holds nothing of, or fewer ids than entries, is not written.
    bool SourceIds(V7P_DataType type, int n, const V7P_Parameter& param, std::vector<int>& ids);
    // Whether the archive holds the id list an ids flag announces (true for any other flag), in the
    // geometry of source state `geometryState`.
    bool IdsWritten(V7P_DataType flag, int geometryState);
    ElementList GetElements(ElementKind cls, const V7P_Parameter& param, const std::vector<bool>& isPartWrited);
    int GetGeomKey(const V7P_Parameter& param);
    int GetElementCount(ElementKind cls, const V7P_Parameter& param);
    bool WriteElemsNum(ElementKind cls, const V7P_Parameter& param);
    double GetReductionThreshold(V7P_DataType type) const;

    // Variable queries, by the configuration's group number.
    std::vector<bool> GetCompConfig(std::string name, V7P_DataType type, int group) const;
    bool IsVarOn(std::string name, V7P_DataType type, int group) const;

    // Element variables. Each is stored in its directory `dir` (entered and left) as "component",
    // the reduction records when it has a positive threshold, and "values". While a batch is open
    // (ElementBatch), the variables of a class in a state are asked together, so that the reader
    // walks the class's block once for as many of them as kBatchBytes of answers hold, and stored
    // in the order they were added; otherwise each is asked and stored at once.
    bool AddElementVariable(const std::string& dir, V7P_DataType type, ElementKind cls, int components, bool stress,
                            const V7P_Parameter& param);
    void FlushElementBatch();
    void StoreElementVariable(const ElementAsk& a, const float* answer);

    // Workers (each writes into the current archive directory unless it enters its own).
    bool WriteIntValue(const char* name, V7P_DataType type, const V7P_Parameter& param);
    bool WriteByteValue(const char* name, V7P_DataType type, const V7P_Parameter& param);
    // A flag as the source answers it for param, an ids flag 1 only where the archive holds the ids
    // of the geometry of source state `geometryState`.
    bool WriteFlagByte(const char* name, V7P_DataType type, const V7P_Parameter& param, int geometryState);
    bool WriteSingleValue(const char* name, int value);
    template <class V>
    bool WritePartValues(const char* name, V7P_DataType type, const V7P_Parameter& param);
    template <class V>
    bool WriteStateValues(const char* name, V7P_DataType type, const V7P_Parameter& param);
    bool WriteConnectivity(ElementKind cls, const V7P_Parameter& param);
    bool WriteElementIds(ElementKind cls, const V7P_Parameter& param);
    bool WriteElementCount(ElementKind cls, const V7P_Parameter& param);
    template <class V>
    bool WriteNodeComponents(const char* name, V7P_DataType type, const V7P_Parameter& param);
    // The written nodes' ids.
    bool WriteNodeIds(const char* name, V7P_DataType type, const V7P_Parameter& param);
    bool WriteNodalVector(std::string name, V7P_DataType type, const V7P_Parameter& param);
    bool WriteDeletionBits(const char* name, ElementKind cls, V7P_DataType type, const V7P_Parameter& param);

    // Checked archive calls: a failure is ZQDAWriterException code 10 naming the call and the name.
    void Put(const char* name, int typeId, std::size_t count, const void* data);
    void Cd(const char* dir);
    void Flush();

    // Reader calls. Need: the answer must be true (else code 10). Ask: a false answer leaves the
    // zero-filled result.
    void Need(V7P_DataType type, void* buffer, const V7P_Parameter& param, zqreader::BlockPass* pass = nullptr);
    // Need, for a variable the source may not hold: false where it refuses it as not stored (code 8),
    // and the archive then holds no such variable either.
    bool NeedIfHeld(V7P_DataType type, void* buffer, const V7P_Parameter& param, zqreader::BlockPass* pass = nullptr);
    bool Ask(V7P_DataType type, void* buffer, const V7P_Parameter& param);
    int AskInt(V7P_DataType type, const V7P_Parameter& param);
    int NeedInt(V7P_DataType type, const V7P_Parameter& param);
    bool AskFlag(V7P_DataType type, const V7P_Parameter& param);
    bool NeedFlag(V7P_DataType type, const V7P_Parameter& param);
    // A variable's gate, asked as its item decides by: the archive holds what the family's items
    // answer, also on the kinds whose flags a host is told are closed.
    bool GateFlag(V7P_DataType type, const V7P_Parameter& param);
    const ElementList& ListOf(ElementKind cls, int key) const;
    // The largest element index of a list of m_elemLists (-1 when empty), worked out once.
    int ListTop(const ElementList& list);
    // Whether a list of m_elemLists is every element in index order, worked out once.
    bool ListInOrder(const ElementList& list);

    // Record writers of the typeWritelist rows.
    bool RecordControl(const RecordRow&, const V7P_Parameter&);
    bool RecordExtraControl(const RecordRow&, const V7P_Parameter&);
    bool RecordTitle(const RecordRow&, const V7P_Parameter&);
    bool RecordStateCount(const RecordRow&, const V7P_Parameter&);
    bool RecordTimes(const RecordRow&, const V7P_Parameter&);
    bool RecordNewGeoms(const RecordRow&, const V7P_Parameter&);
    bool RecordNewGeomState(const RecordRow&, const V7P_Parameter&);
    bool RecordByte(const RecordRow&, const V7P_Parameter&);
    bool RecordInt(const RecordRow&, const V7P_Parameter&);
    bool RecordUserNumberCount(const RecordRow&, const V7P_Parameter&);
    bool RecordUserNumbers(const RecordRow&, const V7P_Parameter&);
    bool RecordPartCount(const RecordRow&, const V7P_Parameter&);
    bool RecordPartIds(const RecordRow&, const V7P_Parameter&);
    bool RecordPartNames(const RecordRow&, const V7P_Parameter&);
    bool RecordPartNameStruct(const RecordRow&, const V7P_Parameter&);
    bool RecordPartValues(const RecordRow&, const V7P_Parameter&);
    bool RecordGlobal(const RecordRow&, const V7P_Parameter&);
    bool RecordNodeCount(const RecordRow&, const V7P_Parameter&);
    bool RecordNodeIds(const RecordRow&, const V7P_Parameter&);
    bool RecordNodalVector(const RecordRow&, const V7P_Parameter&);
    bool RecordNodeField(const RecordRow&, const V7P_Parameter&);
    bool RecordElementCount(const RecordRow&, const V7P_Parameter&);
    bool RecordConnectivity(const RecordRow&, const V7P_Parameter&);
    bool RecordElementIds(const RecordRow&, const V7P_Parameter&);
    bool RecordHistoryCount(const RecordRow&, const V7P_Parameter&);
    bool RecordElementVariable(const RecordRow&, const V7P_Parameter&);
    bool RecordDeletion(const RecordRow&, const V7P_Parameter&);

    // The staged archive: opened, moved into place, or closed and removed.
    void Open();
    void Commit();
    void Abandon();
    void WriteArchive(const std::string& configPath);

    // Test hook: the member size above which a new family member starts before a state.
    static std::uint64_t& RolloverBytes();

    std::string m_path;
    // The archive is written at m_stage's path and replaces what m_path names only when complete.
    ArchiveStage m_stage;
    int m_handle = -1;
    int m_openError = 0;
    std::string m_openFailure;  // why there is no staged archive to write, when it is not an archive error
    V7plotReader* m_front = nullptr;
    // What the writer reads; set while a write runs.
    zqreader::WriterSource* m_source = nullptr;
    ZQDASimpleJsonWriterConfig* m_config = nullptr;
    bool m_prepared = false;
    std::vector<int> m_states;
    std::vector<int> m_geomStates;
    // The source is an adaptive family: its states keep the flags their own meshes decide.
    bool m_adaptive = false;
    std::vector<int> m_parts;
    std::map<ElementKind, std::map<int, ElementList>> m_elemLists;  // by class, then geometry state
    std::map<const ElementList*, int> m_listTops;                  // the largest element index of each
    std::map<const ElementList*, bool> m_listsInOrder;             // ListInOrder of each
    std::map<int, std::vector<int>> m_nodeNumbers;

    // Answers of the open element batch, at most kBatchBytes unless one variable alone is larger.
    static constexpr std::size_t kBatchBytes = std::size_t{64} << 20;
    bool m_batching = false;
    std::vector<ElementAsk> m_batch;
    std::size_t m_batchFloats = 0;
    // Reused from variable to variable and from state to state (Room).
    FloatRoom m_answers, m_values;
    Room<int> m_records;        // connectivity records as the source answers them
    Room<int> m_connectivity;   // the records as the archive holds them
    Room<V7P_Vector> m_vectors;  // a node vector or a record per node, as the source answers it
    Room<float> m_floats;        // a value per node or element, as the source answers it
    Room<float>& RoomOf(float*) { return m_floats; }
    Room<V7P_Vector>& RoomOf(V7P_Vector*) { return m_vectors; }
    // Room for the source's answer of `type` where `n` records are expected: records past those the
    // source answers are zero, as in a buffer of n zeros, and the room holds every record it
    // writes. `length` (optional) is the source's length, 0 when n is 0.
    template <class V>
    V* AnswerRoom(V7P_DataType type, const V7P_Parameter& param, std::size_t n, long long* length = nullptr);

    // Id lists asked of the source during one write, each read once: the source reads its whole
    // numbering section for any of them, and flags, selection and records ask the same lists.
    struct IdsRead {
        V7P_DataType type;
        int ist, n;
        bool held;
        std::vector<int> ids;
    };
    std::vector<IdsRead> m_idsRead;  // the latest of each type
    int m_partIdsHeld = -1;          // -1: not asked yet in this write
    std::vector<int> m_partIds;
    void ForgetIds() {
        m_idsRead.clear();
        m_partIdsHeld = -1;
        m_partIds.clear();
    }
    std::vector<float> m_reduced;
    std::vector<int> m_kept;
};

// One row of typeWritelist: the record writer and the data it is given.
struct RecordRow {
    using Writer = bool (ZQDAv7WriterImp::*)(const RecordRow&, const V7P_Parameter&);
    V7P_DataType type;
    Writer writer;
    const char* name;                                 // record or directory name
    int cls = -1;                                     // a value kind of the writer
    V7P_DataType aux = zqreader::kNoItem;             // flag type
    ElementKind kind = V7plotReaderTool::kElementNone;  // element class
    const zqstore::ElementItem* item = nullptr;       // the element variable's stored-items row
};
const std::map<V7P_DataType, RecordRow>& TypeWritelist();
// Writes the model-level records of a place's folder (common/model_records.def) in the table's
// order, in the folder the writer is in.
void WriteModelRecords(ZQDAv7WriterImp& w, zqstore::Place place, zqstore::Folder folder, const V7P_Parameter& param);

// Opens an element batch (ZQDAv7WriterImp::AddElementVariable) for one class directory of a
// state: Finish stores what it holds; an exception drops it.
class ElementBatch {
public:
    explicit ElementBatch(ZQDAv7WriterImp& w) : w_(w) { w_.m_batching = true; }
    ~ElementBatch() {
        w_.m_batching = false;
        w_.m_batch.clear();
        w_.m_batchFloats = 0;
    }
    void Finish() {
        w_.FlushElementBatch();
        w_.m_batching = false;
    }
    ElementBatch(const ElementBatch&) = delete;
    ElementBatch& operator=(const ElementBatch&) = delete;

private:
    ZQDAv7WriterImp& w_;
};

// Enters an archive directory (checked) for one block and goes back with "..": checked on the
// normal way out (Leave), quietly when an exception passes.
class WriterDir {
public:
    WriterDir(ZQDAv7WriterImp& w, const char* dir) : w_(w) { w_.Cd(dir); }
    ~WriterDir();
    void Leave() {
        left_ = true;
        w_.Cd("..");
    }
    WriterDir(const WriterDir&) = delete;
    WriterDir& operator=(const WriterDir&) = delete;

private:
    ZQDAv7WriterImp& w_;
    bool left_ = false;
};
