#pragma once

// What the front class itself refuses: like the chain's failures, the text shows only at a message
// level that prints texts.

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/records.h>

#include "v7plotreader_cxx/core/datatype_names.h"

#include <string>

namespace zqreader {

[[noreturn]] inline void ThrowFrontRefusal(V7P_DataType type, const char* what, int code, int level) {
    if (level == V7P_MESSAGE_NONE) throw V7plotException("", code);
    throw V7plotException(ItemName(type) + ": " + what, code);
}

// A request the front takes back when it failed on its way through the reader (the process gave no
// memory for it): told as a reader's failures are, "<item> failed: ...".
[[noreturn]] inline void ThrowFrontFailure(V7P_DataType type, const char* what, int code, int level) {
    if (level == V7P_MESSAGE_NONE) throw V7plotException("", code);
    throw V7plotException(ItemName(type) + " failed: " + what, code);
}

}  // namespace zqreader
