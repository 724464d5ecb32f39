#pragma once

#include <zqreader/export.h>

// The library's version text, in static storage.
extern "C++" ZQREADER_API const char* GetZQReaderVersion();
