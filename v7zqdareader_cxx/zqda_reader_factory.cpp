#include "v7plotreader_cxx/core/reader_seams.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

#include <zqreader/ispg_reader.h>

std::unique_ptr<V7plotReaderImp> CreateZqdaReader(const char* path) { return std::make_unique<ZQDAv7ReaderImp>(path); }

std::unique_ptr<V7plotReaderImp> CreateZqdaReader(const std::wstring& path) {
    return std::make_unique<ZQDAv7ReaderImp>(path);
}

bool RefusesNullBuffer(const V7plotReaderImp& reader) {
    // Both archive readers answer a null buffer with their own text and code 10.
    return dynamic_cast<const ZQDAv7ReaderImp*>(&reader) != nullptr ||
           dynamic_cast<const V7ISPGReaderImp*>(&reader) != nullptr;
}

long long AnswerBytes(V7plotReaderImp& reader, V7P_DataType type, const V7P_Parameter& param, long long n) {
    if (auto* zqda = dynamic_cast<ZQDAv7ReaderImp*>(&reader)) return zqda->AnswerBytes(type, param, n);
    if (auto* ispg = dynamic_cast<V7ISPGReaderImp*>(&reader)) return ispg->AnswerBytes(type, param, n);
    return -1;
}
