#include "v7plotreader_cxx/core/reader_seams.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

#include <zqreader/ispg_reader.h>

#include <atomic>
#include <typeinfo>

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
    // Every request is sized here: a reader of neither kind (the plot chain) is known by its most
    // derived type after its first request, which decides the casts below alike, so that it pays
    // for no failing cross-cast per request.
    static std::atomic<const std::type_info*> neither{nullptr};
    const std::type_info* dynamicType = &typeid(reader);
    if (neither.load(std::memory_order_relaxed) == dynamicType) return -1;
    if (auto* zqda = dynamic_cast<ZQDAv7ReaderImp*>(&reader)) return zqda->AnswerBytes(type, param, n);
    if (auto* ispg = dynamic_cast<V7ISPGReaderImp*>(&reader)) return ispg->AnswerBytes(type, param, n);
    neither.store(dynamicType, std::memory_order_relaxed);
    return -1;
}
