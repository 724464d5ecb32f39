#pragma once

// The file an export writes through: plain POSIX I/O that, after the first failed write, drops
// every later write. This library version cannot close a file whose close fails (it frees the
// file and keeps its id, and its own shutdown then crashes the host); dropping the writes that
// follow a failure lets every object and the file close cleanly and quietly.

#include <hdf5.h>

namespace zqhdf5 {

struct WriteOutcome {
    // errno of the first failed write, flush or truncation; 0 while everything succeeded. Once
    // set, later writes are dropped.
    int error = 0;
    // Set by the owner before it closes the file: a failure is then only noted here, since the
    // library must not see its close fail.
    bool quiet = false;
};

// A new file-access property list (the caller closes it) for the file open at `descriptor` (the
// temporary a replace made; the caller keeps it open and closes it), whose failures land in
// outcome, which must outlive every file opened with it. The name a file is opened by is not
// used: nothing is created or truncated by name.
hid_t ExportFileAccess(WriteOutcome& outcome, int descriptor);

}  // namespace zqhdf5
