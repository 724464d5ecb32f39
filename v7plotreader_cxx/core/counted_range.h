#pragma once

// How a counting item counts an id range. Asked by the host it keeps its own rule, which refuses a
// range of one entity (idmax 0); asked for the length of one of its data items it counts the range
// as that data item takes it, so that the length of one node, record or element is that one.

#include "v7plotreader_cxx/core/thread_flag.h"

namespace zqreader {

// Whether counting items asked on this thread count ranges as their data items do.
inline bool& CountsAsData() {
    static thread_local bool asData = false;
    return asData;
}

}  // namespace zqreader
