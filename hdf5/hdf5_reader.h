#pragma once

// The "v7hdf5" reader: answers data-type queries from a file the HDF5 export wrote.

#include "hdf5/hdf5_storage_table.h"
#include "hdf5/hdf5_value_kinds.h"

#include <zqreader/readerimp.h>
#include <zqreader/tool.h>

#include <H5Cpp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

class HDF5ReaderImp : public V7plotReaderImpDecorator {
public:
    // V7plotException code 2: a library other than the one we were built with, a file the library
    // cannot open (its detail message). A name without a directory part is in the working folder.
    explicit HDF5ReaderImp(const char* path);
    ~HDF5ReaderImp() override;

    // False when the file does not hold the item, or the state is outside the file's states; code
    // 2 when the file says it holds the item (its flag or control words, its count, a declared
    // point) but the dataset is lost. A part request for an item the file holds for the whole
    // model only: code 8. want-double widens the 4-byte answer as a "v7plot" reader of 4-byte
    // words does ("DataType error", code 2, where it refuses the type).
    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool wantDouble) override;
    int IsAdaptive() override;
    void Close() override {}
    // Records (of the catalog's width) the answer writes: the count the file stores for the item
    // (0 for a single value, as the plot reader answers), for a part request the values stored
    // for its parts; 0 for an item the file never holds. A reduced dataset read with the file's
    // reduction flag off answers its kept values only: as many records as they make, a last one
    // they fill in part counted whole. The front bounds every answer by this length.
    long long GetDataLength(V7P_DataType type, const V7P_Parameter& param) override;
    void SetUpper(V7plotReaderImp*) override {}
    V7plotReaderTool* GetTool() override { return nullptr; }
    void SetTool(V7plotReaderTool*) override {}

    // Failures remembered so far (at most kRememberedFailures).
    std::size_t RememberedFailures() const { return m_failed.size(); }
    static constexpr std::size_t kRememberedFailures = 256;

private:
    struct FileFlags {
        int reduction;
        int adaptive;
        // States the file holds: its V7P_NUM_STATES, else the groups under "states".
        int states;
    };

    class NarrowSide;

    // The stored answer of a named type into buf, at most room bytes (kHostSized: the host sized it).
    bool ReadNamed(V7P_DataType type, char* buf, std::size_t room, const V7P_Parameter& param);
    // Code 9 for a count of a class's points or history variables at a state whose mesh has none
    // of its elements, as the source refuses it.
    void RefuseCountOfAbsentClass(V7P_DataType type, const std::string& name, const V7P_Parameter& param);
    bool Read(V7P_DataType type, const std::string& name, char* buf, std::size_t room, const V7P_Parameter& param);
    FileFlags ReadFlags(H5::Group& global);
    const FileFlags& Flags();
    // The reference state of state ist (its reference_frame), and its group.
    int ReferenceOf(int ist);
    H5::Group& ReferenceGroup(int ist);
    // The group of state ist; null when the file lacks it.
    H5::Group* FindState(int ist);
    // The group of state ist; code 2 naming the state when the file lacks it.
    H5::Group& State(int ist);
    // Bytes an answer of a single-precision request writes (0 for an item the file never holds).
    std::size_t AnswerRoom(V7P_DataType type, const V7P_Parameter& param);
    static V7P_Parameter WholeModel(const V7P_Parameter& asked);
    // Bytes the caller's buffer holds for the item, from its count type.
    std::size_t Capacity(V7P_DataType type, const StorageDescriptor& row, const V7P_Parameter& param);
    // kept: the group is one of m_states, whose datasets may stay open. exact: the item's count
    // gives capacity, and an answer of another size is refused.
    long long ReadItem(V7P_DataType type, H5::Group& group, int valueType, const std::string& actName, char* buf, std::size_t capacity,
                       bool reduction, const V7P_Parameter& param, bool kept = false, bool exact = false,
                       std::size_t at = 0);
    // A count attribute of group (of storage kind groupKind) sizes the answers of the items it
    // counts: it is answered only when it agrees with every one of them the group stores, and
    // passes the files' bound without one. Code 2 otherwise.
    void CheckCount(H5::Group& group, int groupKind, V7P_DataType countType, int value);
    // The name a global item is stored under for state ist (GlobalCopiesOf).
    std::string GlobalName(H5::Group& global, V7P_DataType type, const StorageDescriptor& row, const std::string& name,
                           int ist);
    bool HoldsGlobal(H5::Group& global, const StorageDescriptor& row, const std::string& actName);
    // Whether the file keeps a copy of the global item per state (of any state), asked once per type.
    bool KeepsStateCopies(H5::Group& global, V7P_DataType type, const StorageDescriptor& row, const std::string& name);
    // False for an item the export does not hold; code 2 for one whose witness (HeldWitnessOf) and
    // count say it holds it, at the point and history variable asked, but whose dataset is not found.
    bool RefuseIfHeld(V7P_DataType type, const StorageDescriptor& row, const std::string& actName,
                      std::size_t counted, const V7P_Parameter& param);
    // Whether the export stores a per-point item at the request's point and history variable: one
    // of the surfaces or points, and history variables, the file's counts of its class declare.
    bool StoredAtRequest(V7P_DataType type, const StorageDescriptor& row, const V7P_Parameter& param);
    // The row's flag as the file stores it, or as its control words decide it (true for a row
    // without one).
    bool HeldByExport(const StorageDescriptor& row, const V7P_Parameter& param);
    // A node vector's flag the file does not store, as the stored control words of state ist's
    // mesh decide it for the source; false where the file lacks them or they may not decide it.
    bool ControlWordsHold(V7P_DataType gate, int ist);
    using ControlWords = std::array<std::int32_t, 64>;
    // The control words of state ist's mesh; nothing where the file lacks them.
    std::optional<ControlWords> StoredControlWords(int ist);
    // The part ids of a part request; code 8 for a part the file does not hold in the state.
    std::vector<int> PartIds(const std::string& name, const V7P_Parameter& param);
    long long PartsLength(V7P_DataType type, const StorageDescriptor& row, const std::string& name, const V7P_Parameter& param);
    bool ReadParts(V7P_DataType type, const StorageDescriptor& row, const std::string& name, char* buf, std::size_t capacity,
                   bool reduction, const V7P_Parameter& param);
    // Records the item answers where a reduced dataset is read with the file's reduction flag off
    // (its kept values, the last record counted whole); -1 for every other item.
    long long KeptRecords(V7P_DataType type, const StorageDescriptor& row, const V7P_Parameter& param);
    long long KeptValues(V7P_DataType type, H5::Group& group, int valueType, const std::string& actName,
                         const V7P_Parameter& param, bool kept);
    // The library's refusal of path, thrown again when it has refused it before.
    void RepeatFailure(const std::string& path) const;
    void Remember(const std::string& path, const H5::Exception& e);
    // f, which reads the object path() names through the library; a refusal is remembered.
    template <class P, class F>
    auto Remembered(P&& path, F&& f) -> decltype(f());
    H5::Group OpenGroup(const std::string& path);
    zqhdf5::FileBounds Bounds() const;

    H5::H5File m_file;
    std::uint64_t m_fileBytes = 0;
    // Every count that sizes a read, an allocation or an answer is checked against these files.
    zqreader::FilesBehind m_behind;
    V7plotReaderTool m_tool;
    // The file is open read-only for the reader's life: its flags and the counts of its reference
    // states are read once (counts keyed by type and state).
    std::optional<FileFlags> m_flags;
    std::map<std::pair<int, int>, std::optional<int>> m_counts;
    // KeepsStateCopies, by type.
    std::map<int, bool> m_stateCopies;
    // The kept records of state items, keyed by type, state, point and history variable.
    std::map<std::tuple<int, int, int, int>, long long> m_keptRecords;
    // State groups opened once.
    std::map<int, H5::Group> m_states;
    zqhdf5::DatasetCache m_datasets;
    // The staging buffer of the decodes (DecodeContext::staging), kept at the largest size asked.
    std::vector<float> m_staging;
    // Objects the library could not read (a damaged file), by path: asked again, they fail as
    // they did, without the library touching the damage again. The most recent ones only, oldest
    // first in m_failedOrder.
    std::map<std::string, H5::Exception> m_failed;
    std::deque<std::string> m_failedOrder;
};
