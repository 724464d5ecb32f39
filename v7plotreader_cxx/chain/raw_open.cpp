#include <zqreader/exceptions.h>

#include "v7plotreader_cxx/chain/check_file_type.h"

// Until the raw reader is part of the build the plot chain cannot open a family.
V7plotReaderImp* OpenRawPlotReader(const std::string&) {
    throw V7plotException("reader not available", 2);
}

V7plotReaderImp* OpenRawPlotReader(const std::wstring&) {
    throw V7plotException("reader not available", 2);
}
