#include "v7plotreader_cxx/reader_seams.h"

#include <zqreader/exceptions.h>

bool RunZqdaWriter(V7plotReader&, const char*, const char*) {
    throw V7plotException("The v7zqda writer is not available!", 2);
}
