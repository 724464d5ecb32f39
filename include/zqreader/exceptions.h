#pragma once

// The library's exceptions. Each derives directly from std::runtime_error (none from another), so
// a handler for one never catches the others. Codes: 2 type/usage and HDF5, 3 parameter, 4 file
// access, 5 compressed format, 6 unrecognised file, 7 path not found, 8 not stored, 9 class absent,
// 10 archive, writer, configuration and ISPG.

#include <zqreader/export.h>

#include <stdexcept>
#include <string>
#include <utility>

// What the host receives from a failed query.
class ZQREADER_API V7plotException : public std::runtime_error {
public:
    V7plotException(const std::string& message, int errorCode) : std::runtime_error(message), code(errorCode) {}
    ~V7plotException() override;
    int GetCode() const { return code; }

    int code;
};

// A failure of a type the derived-results layer only forwards.
class ZQREADER_API V7plotExceptionRaw : public std::runtime_error {
public:
    V7plotExceptionRaw(const std::string& message, int errorCode) : std::runtime_error(message), code(errorCode) {}
    ~V7plotExceptionRaw() override;
    int GetCode() const { return code; }

    int code;
};

// Failures wrapped by the decorator chain: the message is the account of every layer passed, the
// traceback the account of the innermost failure.
class ZQREADER_API V7plotExceptionProcess : public std::runtime_error {
public:
    V7plotExceptionProcess(const std::string& message, int errorCode, int errorKind, std::string trace)
        : std::runtime_error(message), code(errorCode), kind(errorKind), traceback(std::move(trace)) {}
    ~V7plotExceptionProcess() override;
    int GetCode() const { return code; }
    int GetKind() const { return kind; }
    std::string GetTraceback() const { return traceback; }

    int code;
    int kind;
    std::string traceback;
};

class ZQREADER_API V7plotExceptionSinglePart : public std::runtime_error {
public:
    V7plotExceptionSinglePart(const std::string& message, int errorCode, int errorKind, std::string trace)
        : std::runtime_error(message), code(errorCode), kind(errorKind), traceback(std::move(trace)) {}
    ~V7plotExceptionSinglePart() override;
    int GetCode() const { return code; }
    std::string GetTraceback() const { return traceback; }

    int code;
    int kind;
    std::string traceback;
};

class ZQREADER_API V7plotExceptionMultiPart : public std::runtime_error {
public:
    V7plotExceptionMultiPart(const std::string& message, int errorCode, int errorKind, std::string trace)
        : std::runtime_error(message), code(errorCode), kind(errorKind), traceback(std::move(trace)) {}
    ~V7plotExceptionMultiPart() override;
    int GetCode() const { return code; }
    std::string GetTraceback() const { return traceback; }

    int code;
    int kind;
    std::string traceback;
};

// Failures of the archive reader, the archive writer and its configuration (code 10).
class ZQREADER_API ZQDAWriterException : public std::runtime_error {
public:
    ZQDAWriterException(const std::string& message, int errorCode) : std::runtime_error(message), code(errorCode) {}
    ~ZQDAWriterException() override;
    int GetCode() const { return code; }

    int code;
};

// Failures of the ISPG reader (code 10).
class ZQREADER_API V7ISPGReaderException : public std::runtime_error {
public:
    V7ISPGReaderException(const std::string& message, int errorCode) : std::runtime_error(message), code(errorCode) {}
    ~V7ISPGReaderException() override;
    int GetCode() const { return code; }

    int code;
};

// What the binout reader's constructor throws ("Filename Not Found!", "File Open Failure!",
// "Memory Allocation Failure!"); it carries no code.
class ZQREADER_API BinoutException : public std::runtime_error {
public:
    explicit BinoutException(const std::string& message) : std::runtime_error(message) {}
    ~BinoutException() override;
};
