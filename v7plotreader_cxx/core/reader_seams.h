#pragma once

// Where the front class meets each reader and writer. Each function lives in the file of the
// reader or writer it builds.

#include <zqreader/readerimp.h>

#include <memory>
#include <string>

class V7plotReader;
namespace zqreader {
class WriterSource;
}
namespace zqreader {
class RequestReader;
}

// A reader as built, with its internal overload (null for a reader that has none).
struct BuiltReader {
    std::unique_ptr<V7plotReaderImp> reader;
    zqreader::RequestReader* requests = nullptr;
};

// "v7plot": the whole reader chain of a plot database family.
BuiltReader CreateV7plotReaderChain(const char* path);
BuiltReader CreateV7plotReaderChain(const wchar_t* path);

// "v7zqda": a converted plot archive family.
std::unique_ptr<V7plotReaderImp> CreateZqdaReader(const char* path);
std::unique_ptr<V7plotReaderImp> CreateZqdaReader(const std::wstring& path);

// "v7ispg", alone or as the companion of a plot database.
std::unique_ptr<V7plotReaderImp> CreateIspgReader(const std::string& path);
std::unique_ptr<V7plotReaderImp> CreateIspgReader(const std::wstring& path);

// True for the converted-archive reader ("v7zqda"), which refuses a null buffer itself with its
// own text and code.
bool RefusesNullBuffer(const V7plotReaderImp& reader);

// The bytes a true answer of length n of an archive reader writes, where the archive decides its
// width (an ISPG variable's stored element, one component of an archive's element variable); -1:
// the catalog's record times n.
long long AnswerBytes(V7plotReaderImp& reader, V7P_DataType type, const V7P_Parameter& param, long long n);

// "v7hdf5".
std::unique_ptr<V7plotReaderImp> CreateHdf5Reader(const char* path);
// The process's one turn at the HDF5 library (re-entrant), for a request's whole length.
void TakeHdf5Library();
void ReleaseHdf5Library();

// The two conversions of an open reader, read through `source` inside the turn the caller holds;
// true when the output was written.
bool RunZqdaWriter(zqreader::WriterSource& source, const char* outputPath, const char* configPath);
bool RunHdf5Writer(zqreader::WriterSource& source, const char* file, bool compress, bool reduce, float ratio);
