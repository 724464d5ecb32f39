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
    // Set when an open created the file.
    bool created = false;
};

// A new file-access property list (the caller closes it) for files whose failures land in
// outcome, which must outlive every file opened with it. Creation is exclusive: an existing file
// of the name is refused, never truncated.
hid_t ExportFileAccess(WriteOutcome& outcome);

}  // namespace zqhdf5
