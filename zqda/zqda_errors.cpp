#include "zqda/zqda_errors.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include <zqreader/zqda.h>

#include "v7plotreader_cxx/core/messages.h"

namespace zqda {

namespace {
// One variable for the whole process, at one address for its whole life (the host reads and
// resets it through _zqda_errno), so it cannot be per thread. The library's own accesses are
// atomic, so that calls on several threads at once never race on it; which code a thread reads
// after a failure is still whatever was set last in the process.
int g_errno = 0;
std::atomic<int> g_reportLevel{0};

}  // namespace

void SetError(int code) { __atomic_store_n(&g_errno, code, __ATOMIC_RELAXED); }

int LastError() { return __atomic_load_n(&g_errno, __ATOMIC_RELAXED); }

void Diag(const char* format, ...) {
    va_list args;
    va_start(args, format);
    zqreader::SayDiagnostic(g_reportLevel.load(std::memory_order_relaxed) > 0, format, args);
    va_end(args);
}

std::string& ResultText() {
    thread_local std::string text;
    return text;
}

std::string& NodePathText() {
    thread_local std::string text;
    return text;
}

}  // namespace zqda

extern "C" {

ZQREADER_API int* _zqda_errno(void) {
    // The address is handed out once and stays valid: no lock needed for it.
    return &zqda::g_errno;
}

ZQREADER_API void zqda_perror(const char* prefix) {
    const int code = zqda::LastError();
    std::fprintf(stderr, "%s : ", prefix ? prefix : "");
    switch (code) {
    case 0: std::fputs("No error\n", stderr); break;
    case 1: std::fputs("Malloc failed\n", stderr); break;
    case 2: std::fputs("Attempt to reopen non-existant file\n", stderr); break;
    case 3: std::fputs("Fseek failed\n", stderr); break;
    case 4: std::fputs("Read error\n", stderr); break;
    case 5: std::fputs("Write error\n", stderr); break;
    case 6: std::fputs("Attempt to truncate file at invalid location\n", stderr); break;
    case 7: std::fputs("Error opening directory for file operation\n", stderr); break;
    case 8: std::fputs("Error opening file\n", stderr); break;
    case 9:
        std::fputs("Write with empty variable name when\n", stderr);
        std::fputs("last file operation was not a write\n", stderr);
        break;
    case 10: std::fputs("Write attempt with unknown variable type\n", stderr); break;
    case 11: std::fputs("Read unknown type id from file\n", stderr); break;
    case 12:
        std::fputs("Illegal directory change\n", stderr);
        std::fputs("Most likely a component in the specified path", stderr);
        std::fputs("already exists as a\n variable\n", stderr);
        break;
    case 13: std::fputs("Error closing file\n", stderr); break;
    case 14: std::fputs("Attempt to read on non-existant variable\n", stderr); break;
    case 15: std::fputs("Error: missing BEGINSYMBOLTABLE\n", stderr); break;
    case 16: std::fputs("Error opening directory for query\n", stderr); break;
    default: std::fprintf(stderr, "Unknown error %d\n", code); break;
    }
    zqda::SetError(0);
}

ZQREADER_API void zqda_setreportlevel(int level) { zqda::g_reportLevel.store(level, std::memory_order_relaxed); }

}  // extern "C"
