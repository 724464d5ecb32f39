#include "v7plotreader_cxx/core/reader_seams.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

std::unique_ptr<V7plotReaderImp> CreateZqdaReader(const char* path) { return std::make_unique<ZQDAv7ReaderImp>(path); }

std::unique_ptr<V7plotReaderImp> CreateZqdaReader(const std::wstring& path) {
    return std::make_unique<ZQDAv7ReaderImp>(path);
}
