#include "v7plotreader_cxx/reader_seams.h"

#include <zqreader/exceptions.h>

bool IspgReaderAvailable() { return false; }

std::unique_ptr<V7plotReaderImp> CreateIspgReader(const std::string&) {
    throw V7plotException("The v7ispg reader is not available!", 2);
}

std::unique_ptr<V7plotReaderImp> CreateIspgReader(const std::wstring&) {
    throw V7plotException("The v7ispg reader is not available!", 2);
}
