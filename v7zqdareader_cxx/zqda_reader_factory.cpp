#include "v7plotreader_cxx/reader_seams.h"

#include <zqreader/exceptions.h>

std::unique_ptr<V7plotReaderImp> CreateZqdaReader(const char*) {
    throw V7plotException("The v7zqda reader is not available!", 2);
}

std::unique_ptr<V7plotReaderImp> CreateZqdaReader(const std::wstring&) {
    throw V7plotException("The v7zqda reader is not available!", 2);
}
