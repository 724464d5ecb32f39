/*
 * Refuses every request for an HDF5 reader with a code 2 V7plotException.
 */
#include "v7plotreader_cxx/reader_seams.h"

#include <zqreader/exceptions.h>

std::unique_ptr<V7plotReaderImp> CreateHdf5Reader(const char*) {
    throw V7plotException("The v7hdf5 reader is not available!", 2);
}
