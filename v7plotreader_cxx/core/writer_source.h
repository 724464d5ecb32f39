#pragma once

// What a writer reads its source through. The front class hands one to a writer while the write
// holds the reader's turn: each request is refused, routed, bounded and checked as the public
// operation's is, without asking for the turn again.

#include <zqreader/datatypes.h>
#include <zqreader/records.h>

#include "v7plotreader_cxx/core/messages.h"

#include <string>
#include <vector>

class V7plotReaderImp;
namespace zqreader {
struct Request;
}

namespace zqreader {

class WriterSource {
public:
    // GetData in single precision.
    virtual bool GetData(V7P_DataType type, char* buffer, const V7P_Parameter& param) = 0;
    // With everything a request record carries (a block pass, for one).
    virtual bool GetData(V7P_DataType type, char* buffer, const zqreader::Request& request) = 0;
    virtual long long GetDataLength(V7P_DataType type, const V7P_Parameter& param) = 0;
    // Refuses n records of `recordBytes` that the files behind the source could not hold.
    virtual void CheckRoom(V7P_DataType type, long long n, long long recordBytes) const = 0;

    virtual int MessageLevel() const = 0;
    virtual void SetMessageLevel(int level) = 0;
    // Drops the reader's own console notes while set; returns the previous setting.
    virtual bool SetQuiet(bool quiet) = 0;
    // Where the texts of a request go now.
    virtual MessageRoute Messages() const = 0;
    // The host's progress callback.
    virtual void PrintMessage(const char* text, float value) = 0;

    // The files the source reads, so that a writer never writes onto them.
    virtual std::vector<std::string> SourceFiles() const = 0;
    // The reader that answers (null for none).
    virtual V7plotReaderImp* Reader() const = 0;
    // Whether the reader reads a plot database family (the plot chain, or a reader made elsewhere
    // that answers as one), as against the reader of one of its conversions or of an ISPG archive.
    virtual bool IsPlotDatabase() const = 0;
    // The type text the reader was opened with ("v7plot", "v7zqda", ...); empty for one made
    // elsewhere.
    virtual std::string Kind() const = 0;

protected:
    ~WriterSource() = default;
};

}  // namespace zqreader
