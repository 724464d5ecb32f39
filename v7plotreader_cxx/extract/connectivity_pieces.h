// A class's connectivity answered a piece at a time: the stored records of one mesh are read
// through the reader's reused piece buffer and expanded into answer records while each piece is in
// cache. A part's request reads and writes the records of its runs alone (element_selection.h), and a
// consumer of the answer (piece_sink.h) takes each piece instead of the answer buffer, so that a
// part index or a part's nodes never need room of the class's size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/raw_access.h"

namespace zqextract {

// Writes the `n` answer records (of `outWords` ints of the precision's width) of the `n` stored
// records of `fileWords` words at `pos` of mesh g. expand(file, first, m, out) turns the stored
// records of elements [first, first + m) into answer records. A block that crosses members (or runs
// past them) is read whole, as the read layer joins and refuses it.
template <class P, class Expand>
void ConnectivityInPieces(const ItemCall& c, int g, std::int64_t n, std::int64_t pos, int fileWords, int outWords,
                          const char* caller, const char* array, Expand expand) {
    V7plotReaderImpRaw& r = c.reader;
    using I = typename P::Int;
    const std::size_t outBytes = static_cast<std::size_t>(outWords * n) * sizeof(I);
    const std::int64_t fileBytes = 4LL * fileWords;
    const bool inMember = n > 0 && RawAccess::BytesInMember(r, g, pos, true) >= fileBytes * n;
    zqreader::PieceSink* sink =
        inMember ? c.request.SinkFor(n, static_cast<std::size_t>(outWords) * sizeof(I)) : nullptr;
    char* buffer = sink ? nullptr : c.Whole(static_cast<long long>(outBytes));
    if (!inMember || (buffer && reinterpret_cast<std::uintptr_t>(buffer) % alignof(I) != 0)) {
        std::vector<I> file(static_cast<std::size_t>(fileWords * n));
        ReadGeomInts<P>(r, g, pos, file.data(), fileWords * n, caller, array);
        std::vector<I> whole(static_cast<std::size_t>(outWords * n));
        if (n > 0) expand(file.data(), std::int64_t(0), n, whole.data());
        if (outBytes > 0) std::memcpy(buffer, whole.data(), outBytes);
        return;
    }
    const zqreader::ElementSelection* selection = c.request.SelectionFor(n);
    I* out = reinterpret_cast<I*>(buffer);
    const std::vector<std::pair<long long, long long>> all{{0, n - 1}};
    const auto& runs = selection ? selection->runs : all;
    // About 256 KB of the file a piece (its words are 8 bytes in a family of 8-byte words, whatever
    // the answer's width), and no more than the records asked: a fresh reader's first part request
    // pages in the whole piece buffer, and a larger piece saves no read worth that.
    const std::int64_t wordBytes = std::max<std::int64_t>(4 * RawAccess::WordFactor(r), sizeof(I));
    std::int64_t asked = 0;
    for (const auto& run : runs) asked = std::max<std::int64_t>(asked, run.second + 1 - run.first);
    const std::int64_t pieceRecords =
        std::max<std::int64_t>(1, std::min<std::int64_t>(asked, (256 << 10) / (fileWords * wordBytes)));
    // A consumer takes the records in parts that stay in the nearest cache.
    const std::int64_t sinkRecords = std::max<std::int64_t>(1, (64 << 10) / (outWords * std::int64_t(sizeof(I))));
    std::vector<char>& piece = RawAccess::PieceBuffer(r);
    const std::size_t pieceBytes = static_cast<std::size_t>(fileWords * pieceRecords) * sizeof(I);
    if (piece.size() < pieceBytes) piece.resize(pieceBytes);
    I* file = reinterpret_cast<I*>(piece.data());
    for (const auto& run : runs) {
        for (std::int64_t first = run.first; first <= run.second; first += pieceRecords) {
            const std::int64_t m = std::min<std::int64_t>(pieceRecords, run.second + 1 - first);
            ReadGeomInts<P>(r, g, pos + fileBytes * first, file, fileWords * m, caller, array);
            if (!sink) {
                expand(file, first, m, out + outWords * first);
                continue;
            }
            for (std::int64_t from = 0; from < m; from += sinkRecords) {
                const std::int64_t k = std::min(sinkRecords, m - from);
                expand(file + fileWords * from, first + from, k, static_cast<I*>(sink->Place(first + from, k)));
                sink->Done(first + from, k);
            }
        }
    }
}

}  // namespace zqextract
