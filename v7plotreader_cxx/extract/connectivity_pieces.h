// A class's connectivity answered a piece at a time: the stored records of one mesh are read
// through the reader's reused piece buffer and expanded into answer records while each piece is in
// cache. A part's request reads and writes the records of its runs alone (element_selection.h), and a
// consumer of the answer (piece_sink.h) takes each piece instead of the answer buffer, so that a
// part index or a part's nodes never need room of the class's size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/raw_access.h"

namespace zqextract {

// The expansion of a class whose stored records are the answer's records word for word.
struct SameRecords {
    template <class I>
    void operator()(const I* file, std::int64_t, std::int64_t m, I* out) const {
        std::memcpy(out, file, static_cast<std::size_t>(m) * sizeof(I) * words);
    }
    int words;
};

// Runs of a selection read together: records [first, last] of the file, holding the runs
// [run, runEnd) of the selection.
struct ConnectivityRead {
    std::int64_t first, last;
    std::size_t run, runEnd;
};

// The reads that cover `runs` (ascending, disjoint, within [0, n)): runs close together share one
// read of at most `most` records that reads through the records between them, so that a part
// scattered in thousands of runs costs about as many reads as its records fill pieces; a run
// longer than a piece is read a piece at a time.
inline std::vector<ConnectivityRead> ReadsOfRuns(const std::vector<std::pair<long long, long long>>& runs,
                                                 std::int64_t most, std::int64_t closeGap) {
    std::vector<ConnectivityRead> reads;
    for (std::size_t k = 0; k < runs.size();) {
        ConnectivityRead read{runs[k].first, runs[k].second, k, k + 1};
        if (read.last - read.first + 1 > most) {
            // A long run alone, in pieces of its own.
            for (std::int64_t first = read.first; first <= read.last; first += most)
                reads.push_back({first, std::min<std::int64_t>(read.last, first + most - 1), k, k + 1});
            ++k;
            continue;
        }
        while (read.runEnd < runs.size() && runs[read.runEnd].first - read.last - 1 <= closeGap &&
               runs[read.runEnd].second - read.first + 1 <= most)
            read.last = runs[read.runEnd++].second;
        reads.push_back(read);
        k = read.runEnd;
    }
    return reads;
}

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
    const zqreader::ElementSelection* selection = c.request.SelectionFor(n);
    char* buffer = sink ? nullptr : c.Whole(static_cast<long long>(outBytes));
    const bool aligned = buffer && reinterpret_cast<std::uintptr_t>(buffer) % alignof(I) == 0;
    // Where the stored records are the answer's, the whole class is read straight into the answer.
    if (std::is_same<Expand, SameRecords>::value && fileWords == outWords && !sink && !selection && aligned) {
        ReadGeomInts<P>(r, g, pos, reinterpret_cast<I*>(buffer), fileWords * n, caller, array);
        return;
    }
    if (!inMember || (buffer && !aligned)) {
        std::vector<I> file(static_cast<std::size_t>(fileWords * n));
        ReadGeomInts<P>(r, g, pos, file.data(), fileWords * n, caller, array);
        std::vector<I> whole(static_cast<std::size_t>(outWords * n));
        if (n > 0) expand(file.data(), std::int64_t(0), n, whole.data());
        if (outBytes > 0) std::memcpy(buffer, whole.data(), outBytes);
        return;
    }
    I* out = reinterpret_cast<I*>(buffer);
    // Runs out of order or past the class are read one by one, as they stand.
    std::vector<std::pair<long long, long long>> all{{0, n - 1}};
    const auto& runs = selection ? selection->runs : all;
    bool ordered = true;
    for (std::size_t k = 0; k < runs.size() && ordered; ++k)
        ordered = runs[k].first >= 0 && runs[k].first <= runs[k].second && runs[k].second < n &&
                  (k == 0 || runs[k].first > runs[k - 1].second);
    // About 256 KB of the file a piece (its words are 8 bytes in a family of 8-byte words, whatever
    // the answer's width), and no more than the records asked: a fresh reader's first part request
    // pages in the whole piece buffer, and a larger piece saves no read worth that. A reader whose
    // piece buffer is smaller reads pieces of twice its size (16 KB at least): its first requests
    // (a part index, a small part's nodes) page in a few pages, and the pieces grow to full size
    // request after request.
    std::vector<char>& piece = RawAccess::PieceBuffer(r);
    const std::int64_t wordBytes = std::max<std::int64_t>(4 * RawAccess::WordFactor(r), sizeof(I));
    const std::int64_t pieceLimit =
        std::min<std::int64_t>(256 << 10, std::max<std::int64_t>(16 << 10, 2 * static_cast<std::int64_t>(piece.size())));
    const std::int64_t most = std::max<std::int64_t>(1, pieceLimit / (fileWords * wordBytes));
    // Records between two runs worth reading through rather than reaching the next by a read of
    // its own: about 16 KB.
    const std::int64_t closeGap = (16 << 10) / (fileWords * wordBytes) + 1;
    std::vector<ConnectivityRead> reads;
    if (ordered) {
        reads = ReadsOfRuns(runs, most, closeGap);
    } else {
        for (std::size_t k = 0; k < runs.size(); ++k)
            for (std::int64_t first = runs[k].first; first <= runs[k].second; first += most)
                reads.push_back({first, std::min<std::int64_t>(runs[k].second, first + most - 1), k, k + 1});
    }
    std::int64_t asked = 1;
    for (const ConnectivityRead& read : reads) asked = std::max<std::int64_t>(asked, read.last - read.first + 1);
    // A consumer takes the records in parts that stay in the nearest cache.
    const std::int64_t sinkRecords =
        std::max<std::int64_t>(1, std::min<std::int64_t>(64 << 10, pieceLimit) / (outWords * std::int64_t(sizeof(I))));
    const std::size_t pieceBytes = static_cast<std::size_t>(fileWords * asked) * sizeof(I);
    if (piece.size() < pieceBytes) piece.resize(pieceBytes);
    I* file = reinterpret_cast<I*>(piece.data());
    for (const ConnectivityRead& read : reads) {
        ReadGeomInts<P>(r, g, pos + fileBytes * read.first, file, fileWords * (read.last - read.first + 1), caller,
                        array);
        for (std::size_t k = read.run; k < read.runEnd; ++k) {
            // The records of the run that this read holds.
            const std::int64_t a = std::max<std::int64_t>(runs[k].first, read.first);
            const std::int64_t b = std::min<std::int64_t>(runs[k].second, read.last);
            const I* from = file + fileWords * (a - read.first);
            if (!sink) {
                if (b >= a) expand(from, a, b - a + 1, out + outWords * a);
                continue;
            }
            for (std::int64_t first = a; first <= b; first += sinkRecords) {
                const std::int64_t m = std::min(sinkRecords, b + 1 - first);
                expand(from + fileWords * (first - a), first, m, static_cast<I*>(sink->Place(first, m)));
                sink->Done(first, m);
            }
        }
    }
}

}  // namespace zqextract
