/*
 * Refuses every HDF5 export with a code 2 V7plotException, whatever the arguments.
 */
#include "v7plotreader_cxx/reader_seams.h"

#include <zqreader/exceptions.h>

bool RunHdf5Writer(V7plotReader&, const char*, bool, bool, float) {
    throw V7plotException("The v7hdf5 writer is not available!", 2);
}
