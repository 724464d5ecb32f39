/*
 * Builds the ISPG reader behind the common V7plotReaderImp interface, from a narrow or a wide
 * path.
 */
#include "v7plotreader_cxx/core/reader_seams.h"
#include <zqreader/ispg_reader.h>

std::unique_ptr<V7plotReaderImp> CreateIspgReader(const std::string& path) {
    return std::make_unique<V7ISPGReaderImp>(path);
}

std::unique_ptr<V7plotReaderImp> CreateIspgReader(const std::wstring& path) {
    return std::make_unique<V7ISPGReaderImp>(path);
}
