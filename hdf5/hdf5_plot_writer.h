#pragma once

// Writes the plot database behind a reader into one HDF5 file, item by item from the storage table.

#include "hdf5/hdf5_export_file.h"
#include "hdf5/hdf5_guard.h"
#include "hdf5/hdf5_read_ahead.h"
#include "hdf5/hdf5_storage_table.h"
#include "hdf5/hdf5_value_kinds.h"
#include "platform/family_replace.h"
#include "v7plotreader_cxx/core/writer_source.h"

#include <zqreader/readerimp.h>
#include <zqreader/tool.h>

#include <H5Cpp.h>

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Hdf5PlotWriter {
public:
    // Creates a temporary file, of a name nobody can foretell, beside file (beside the file a link
    // there points to; a name without a directory part is in the working folder), under the lock
    // of file, after removing the temporaries of dead writers of it; V7plotException
    // "Failed to create " + file + ": " + the reason (2) when it cannot, when file names something
    // other than a regular file the caller may write, or when it is one of `sources` (the files
    // the reader reads).
    // Reads through `source`, inside the turn the caller holds.
    Hdf5PlotWriter(zqreader::WriterSource* source, const char* file, bool compress, bool reduce, float ratio,
                   const std::vector<std::string>& sources = {});
    // Removes the temporary file unless Write moved it into place.
    ~Hdf5PlotWriter();
    Hdf5PlotWriter(const Hdf5PlotWriter&) = delete;
    Hdf5PlotWriter& operator=(const Hdf5PlotWriter&) = delete;

    // Writes everything and moves the file onto its name once it is complete and on the disk;
    // every failure leaves as V7plotException code 2, with the file of that name as it was, but
    // what the host's message callback throws, which leaves unchanged.
    bool Write();

private:
    struct Reduction {
        bool reduce;
        double ratio;
    };

    bool WriteAll();
    void Commit();
    // Closes the temporary file without writing anything more, and removes it.
    void Discard();
    // The library's failure text with the system's reason for the first failed write.
    std::string FailureText(const std::string& detail) const;
    void WriteState(H5::Group& states, int ist, int numStates);
    void WriteElementItem(H5::Group& group, const Hdf5StorageMap::value_type& row, const std::string& name,
                          V7P_Parameter param);
    // The parameters the writer asks an element row at, in its order (the state's counts decide).
    std::vector<V7P_Parameter> ElementAsks(const Hdf5StorageMap::value_type& row, V7P_Parameter param);
    void ReadAheadFrom(H5::Group& group, V7P_DataType type, const V7P_Parameter& param);
    // The dataset name of an element row's item at `at`.
    static std::string ElementName(const Hdf5StorageMap::value_type& row, const std::string& name,
                                   const V7P_Parameter& at);
    bool ReadsAhead(const Hdf5StorageMap::value_type& row, const V7P_Parameter& param);
    bool Reduced(const Hdf5StorageMap::value_type& row) const;
    void WriteItem(H5::Group& group, const Hdf5StorageMap::value_type& row, const std::string& name,
                   const V7P_Parameter& param);
    bool Witnessed(const Hdf5StorageMap::value_type& row) const;

    // First member, so that the export holds the library from the temporary's creation until its
    // last object is closed: "v7hdf5" readers on other threads wait for the export, but never for
    // another writer of its target (the turn is taken once the target's lock is held), nor for the
    // host's callback (delivered outside the turn). The source is a plot reader, which makes no
    // HDF5 call, so holding the turn across the source's reads is safe.
    std::optional<zqhdf5::LibraryTurn> m_turn;
    bool compress;
    bool reduce;
    float ratio;
    zqreader::WriterSource* m_source;
    hid_t m_file = H5I_INVALID_HID;
    std::string m_target;
    // The temporary, the lock of the target and the rename onto it.
    zqplatform::FileReplace m_replace;
    zqhdf5::WriteOutcome m_outcome;
    // The tool's count requests go to the source, checked as the writer's own.
    std::unique_ptr<V7plotReaderImp> m_counts;
    V7plotReaderTool m_tool;
    std::map<V7P_DataType, Reduction> m_reduceByType;
    Hdf5StorageMap m_table;
    bool m_adaptive = false;
    int m_reference = 0;  // of the state being written
    zqhdf5::Scratch m_scratch[3];
    // The chunks' filters of a compressed export.
    zqhdf5::ChunkFilter m_filter;
    // Element answers of the state being written, read before their items are asked.
    zqhdf5::ReadAhead m_ahead;
    // What the host's callback threw: it leaves the export as it was thrown.
    std::exception_ptr m_hostFailure;
};
