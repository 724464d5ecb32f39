/*
 * Both overloads allocate the raw reader with new, so the caller owns the returned pointer.
 */
#include "v7plotreader_cxx/derived/check_file_type.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

V7plotReaderImpRaw* OpenRawPlotReader(const std::string& path) { return new V7plotReaderImpRaw(path); }

V7plotReaderImpRaw* OpenRawPlotReader(const std::wstring& path) { return new V7plotReaderImpRaw(path); }
