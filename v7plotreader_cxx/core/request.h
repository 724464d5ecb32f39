#pragma once
// One request as it travels down the reader chain: the public parameter record and what the layer
// that made the request brings for the pick that writes its answer, whatever buffer that pick
// writes into: the elements a part filter will cut (element_selection.h), a consumer that takes the
// answer piece by piece (piece_sink.h), a pass that keeps the pick for one walk over its block
// (block_pass.h), and the width of the words answered. A layer that passes a
// request on hands the same record down (with its own parameter where it changes one); a layer
// that asks something else of the layers below makes a record of its own.

#include <cstddef>

#include <zqreader/datatypes.h>
#include <zqreader/readerimp.h>
#include <zqreader/records.h>

#include "v7plotreader_cxx/core/element_selection.h"
#include "v7plotreader_cxx/core/piece_sink.h"

namespace zqreader {

class BlockPass;

struct Request {
    explicit Request(const V7P_Parameter& p) : param(p) {}
    // The same request with another parameter record (a layer that clears fields before passing on).
    Request(const Request& r, const V7P_Parameter& p)
        : param(p), selection(r.selection), sink(r.sink), pass(r.pass), wordBytes(r.wordBytes) {}

    const V7P_Parameter& param;
    const ElementSelection* selection = nullptr;
    PieceSink* sink = nullptr;
    BlockPass* pass = nullptr;
    // Bytes of each word answered: 4 or 8; 0 answers as the reader stands (the public operations,
    // where the double mode brackets a call).
    int wordBytes = 0;

    // The selection for a pick that writes `elements` elements: only one that covers the same count.
    const ElementSelection* SelectionFor(long long elements) const {
        return selection && selection->elements == elements ? selection : nullptr;
    }
    // The sink for a pick of `elements` elements of `elementBytes` each: only one that takes an
    // answer of exactly that shape.
    PieceSink* SinkFor(long long elements, std::size_t elementBytes) const {
        if (!sink || elements < 0 || sink->elementBytes() != elementBytes ||
            static_cast<std::size_t>(elements) * elementBytes != sink->bytes())
            return nullptr;
        return sink;
    }
};

// The internal overload of the chain's layers and readers: a request with everything it carries.
// The public operation of such a reader is this one with a record of the parameter alone.
class RequestReader {
public:
    virtual bool GetData(V7P_DataType type, char* buf, const Request& request) = 0;

protected:
    ~RequestReader() = default;
};

// Hands a request to `reader` (whose internal overload is `requests`, or null): whole when it takes
// requests, else its parameter alone through the public operation, as a reader written against the
// public interface is asked; then the answer is written in full into `buf`. Whoever holds a reader
// is handed its overload with it when it is built: the chain's layers their neighbour's, the front
// class the chain's.
inline bool Pass(V7plotReaderImp& reader, RequestReader* requests, V7P_DataType type, char* buf,
                 const Request& request) {
    return requests ? requests->GetData(type, buf, request) : reader.GetData(type, buf, request.param, false);
}

}  // namespace zqreader
