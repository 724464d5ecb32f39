#pragma once

// The archive library's error variable, report level and diagnostics. The error variable is
// process-wide (its address is part of the interface) and sticky: a success leaves it as it was.

#include <string>

namespace zqda {

// Error codes (the texts are those that zqda_perror prints).
enum ErrorCode {
    kNoError = 0,
    kErrMalloc = 1,
    kErrBadHandle = 2,
    kErrSeek = 3,
    kErrRead = 4,
    kErrWrite = 5,
    kErrTruncate = 6,
    kErrOpenDir = 7,
    kErrOpenFile = 8,
    kErrEmptyName = 9,
    kErrUnknownType = 10,
    kErrUnknownTypeId = 11,
    kErrCd = 12,
    kErrClose = 13,
    kErrNoVariable = 14,
    kErrNoBeginSymbolTable = 15,
    kErrQueryDir = 16,
};

void SetError(int code);
// The code set last, by any thread of the process.
int LastError();

// A diagnostic line, written only when the report level is above 0: along the message route of
// the request that reached the library, on standard error outside one.
void Diag(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Per-thread result buffers for texts that the interface returns as `const char*`: each stays valid
// until the same thread's next call that fills the same buffer.
std::string& ResultText();
std::string& NodePathText();

}  // namespace zqda
