#include "v7plotreader_cxx/core/reader_seams.h"

#include "v7plotreader_cxx/chain/precision_adapter.h"

std::unique_ptr<V7plotReaderImp> CreateV7plotReaderChain(const char* path) {
    return std::make_unique<V7plotReaderVersion>(path);
}

std::unique_ptr<V7plotReaderImp> CreateV7plotReaderChain(const wchar_t* path) {
    return std::make_unique<V7plotReaderVersion>(path);
}
