/*
 * Builds a reader for a narrow or wide path and returns it with a pointer to its request
 * interface.
 */
#include "v7plotreader_cxx/core/reader_seams.h"

#include "v7plotreader_cxx/chain/precision_adapter.h"

namespace {

template <class Path>
BuiltReader Build(Path path) {
    auto chain = std::make_unique<V7plotReaderVersion>(path);
    // Taken before the move empties chain.
    zqreader::RequestReader* requests = chain.get();
    return {std::move(chain), requests};
}

}  // namespace

BuiltReader CreateV7plotReaderChain(const char* path) { return Build(path); }

BuiltReader CreateV7plotReaderChain(const wchar_t* path) { return Build(path); }
