/*
 * Hands out a string literal, so callers must not free it.
 */
#include <zqreader/version.h>

const char* GetZQReaderVersion() { return "0.1.86"; }
