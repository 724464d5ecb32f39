#pragma once

// Writes the plot database behind a reader into one HDF5 file, item by item from the storage table.

#include "hdf5/hdf5_storage_table.h"
#include "hdf5/hdf5_value_kinds.h"

#include <zqreader/tool.h>
#include <zqreader/v7plotreader.h>

#include <H5Cpp.h>

#include <map>
#include <string>

class Hdf5PlotWriter {
public:
    // Creates the file; V7plotException "Failed to create " + file (2) when it cannot. A path
    // without a directory part, or naming an existing file of another kind, creates nothing.
    Hdf5PlotWriter(V7plotReader* reader, const char* file, bool compress, bool reduce, float ratio);
    ~Hdf5PlotWriter();
    Hdf5PlotWriter(const Hdf5PlotWriter&) = delete;
    Hdf5PlotWriter& operator=(const Hdf5PlotWriter&) = delete;

    // Writes everything; every failure leaves as V7plotException code 2.
    bool Write();

private:
    struct Reduction {
        bool reduce;
        double ratio;
    };

    bool WriteAll();
    void WriteState(H5::Group& states, int ist, int numStates);
    void WriteElementItem(H5::Group& group, const Hdf5StorageMap::value_type& row, const std::string& name,
                          V7P_Parameter param);
    void WriteItem(H5::Group& group, const Hdf5StorageMap::value_type& row, const std::string& name,
                   const V7P_Parameter& param);

    bool compress;
    bool reduce;
    float ratio;
    V7plotReader* m_reader;
    hid_t m_file = H5I_INVALID_HID;
    // Set when a write failed: the file is then not closed by us (see the destructor).
    bool m_failed = false;
    V7plotReaderTool m_tool;
    std::map<V7P_DataType, Reduction> m_reduceByType;
    Hdf5StorageMap m_table;
    zqhdf5::Scratch m_scratch[2];
};
