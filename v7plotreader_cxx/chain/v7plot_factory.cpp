#include "v7plotreader_cxx/reader_seams.h"

#include <zqreader/exceptions.h>

std::unique_ptr<V7plotReaderImp> CreateV7plotReaderChain(const char*) {
    throw V7plotException("The v7plot reader is not available!", 2);
}

std::unique_ptr<V7plotReaderImp> CreateV7plotReaderChain(const wchar_t*) {
    throw V7plotException("The v7plot reader is not available!", 2);
}
