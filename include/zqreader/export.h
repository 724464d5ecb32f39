#pragma once

/* Symbols marked ZQREADER_API are the library's exported interface; everything else is hidden.
 * C comments only: zqda.h includes this header and compiles as C. */
#if defined(_WIN32)
#if defined(ZQREADER_BUILDING)
#define ZQREADER_API __declspec(dllexport)
#else
#define ZQREADER_API __declspec(dllimport)
#endif
#else
#define ZQREADER_API __attribute__((visibility("default")))
#endif
