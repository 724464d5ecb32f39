// A class's connectivity answered a piece at a time: the stored records of one mesh are read
// through the reader's reused piece buffer and expanded into answer records while each piece is in
// cache. A part's request reads and writes the records of its runs alone (element_selection.h, read
// as reads_of_runs.h walks them), and a consumer of the answer (piece_sink.h) takes each piece
// instead of the answer buffer, so that a part index or a part's nodes never need room of the
// class's size.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/answer_output.h"
#include "platform/large_room.h"
#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/extract/raw_access.h"
#include "v7plotreader_cxx/extract/reads_of_runs.h"

namespace zqextract {

// The expansion of a class whose stored records are the answer's records word for word.
struct SameRecords {
    template <class I>
    void operator()(const I* file, std::int64_t, std::int64_t m, I* out) const {
        std::memcpy(out, file, static_cast<std::size_t>(m) * sizeof(I) * words);
    }
    int words;
};

// The room a whole class's stored records are read into before they are expanded: one per thread,
// kept for the thread's life (about 256 KB), so that a fresh reader's first request pages in none
// and no request allocates it anew. A part index reads its pieces through it too. Its pages are
// made present in one call when it is made: faulted in one at a time as the first piece was
// written, they cost a fresh process's first request about twice as much.
struct KeptRoom {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
};
inline KeptRoom& ConnectivityScratchRoom() {
    static thread_local KeptRoom held;
    return held;
}
inline char* ConnectivityScratch(std::size_t bytes) {
    KeptRoom& held = ConnectivityScratchRoom();
    if (held.size < bytes) {
        // The larger room replaces the old only once it is made: a refused allocation leaves the
        // old room and its size as they were.
        std::unique_ptr<char[]> grown(new char[bytes]);
        zqplatform::PopulateForWriting(grown.get(), bytes);
        held.bytes = std::move(grown);
        held.size = bytes;
    }
    return held.bytes.get();
}

// Writes the `n` answer records (of `outWords` ints of the precision's width) of the `n` stored
// records of `fileWords` words at `pos` of mesh g. expand(file, first, m, out) turns the stored
// records of elements [first, first + m) into answer records. A block that crosses members (or runs
// past them) is read whole, as the read layer joins and refuses it. `lastWordKept`: the answer
// record's last word (the part word) is the stored record's last word and expand reads nothing
// else, so that a part index (PieceSink::TakesPartWords) takes it from the stored records.
template <class P, class Expand>
void ConnectivityInPieces(const ItemCall& c, int g, std::int64_t n, std::int64_t pos, int fileWords, int outWords,
                          const char* caller, const char* array, Expand expand, bool lastWordKept = true) {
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
    // A whole class whose records are expanded is read about 256 KB of the file at a time into the
    // thread's scratch room, which stays in the nearer caches, and each read's records are expanded
    // from there straight into their places in the answer: the answer's bytes are written once,
    // and the stored ones are never written to memory that is not in cache (read into the
    // answer's tail, they were written there, copied out and overwritten again).
    if (inMember && !sink && !selection && aligned && n > 0) {
        I* out = reinterpret_cast<I*>(buffer);
        const std::int64_t wordBytes = std::max<std::int64_t>(4 * RawAccess::WordFactor(r), sizeof(I));
        const std::int64_t most = std::min(n, std::max<std::int64_t>(1, (256 << 10) / (fileWords * wordBytes)));
        I* const scratch =
            reinterpret_cast<I*>(ConnectivityScratch(static_cast<std::size_t>(most * fileWords) * sizeof(I)));
        for (std::int64_t first = 0; first < n; first += most) {
            const std::int64_t m = std::min(most, n - first);
            ReadGeomInts<P>(r, g, pos + fileBytes * first, scratch, fileWords * m, caller, array);
            expand(scratch, first, m, out + outWords * first);
        }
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
    const SelectedRuns all{{0, n - 1}};
    const SelectedRuns& runs = selection ? selection->runs : all;
    // About 256 KB of the file a read (its words are 8 bytes in a family of 8-byte words, whatever
    // the answer's width), and no more than the records asked: a larger piece saves no read worth
    // the pages it takes. A whole-model request reads full pieces from its first read. A part's
    // request (or a part index) on a fresh reader reads its first blocks in pieces of 16 KB,
    // doubled every second block read through the buffer up to full size: its first requests (a
    // part index, a small part's nodes) page in a few pages, and a reader asked again and again
    // soon reads full pieces.
    std::vector<char>& piece = RawAccess::PieceBuffer(r);
    int& pieceReads = RawAccess::PieceReads(r);
    const std::int64_t wordBytes = std::max<std::int64_t>(4 * RawAccess::WordFactor(r), sizeof(I));
    // A part index takes the part words straight from the stored records, read in full pieces
    // through the one buffer: a pass of the class's stored bytes, no answer record made.
    const bool partWords = sink != nullptr && !selection && lastWordKept && sink->TakesPartWords();
    const bool forParts = !partWords && (selection != nullptr || (sink != nullptr && sink->ForParts()));
    const std::int64_t freshLimit = std::int64_t(16 << 10) << std::min(4, pieceReads / 2);
    // A part index reads 64 KB a read, or as much as the thread's kept room already holds (a
    // whole-model request reads full pieces through it): on a class of a few megabytes the pages of
    // a full room cost a fresh process more than the reads they save, but each read costs a system
    // call, and at 64 KB a read the calls took as long again as the pass's copying. A class of 8 MB
    // or more of stored records saves more reads than the room's pages cost, and reads full pieces
    // from its first index on (the room, kept, serves every later one).
    const std::int64_t classBytes = n * fileWords * wordBytes;
    const std::int64_t pieceLimit =
        partWords ? (classBytes >= (std::int64_t(8) << 20)
                         ? std::int64_t(256 << 10)
                         : std::min<std::int64_t>(256 << 10, std::max<std::int64_t>(64 << 10, static_cast<std::int64_t>(ConnectivityScratchRoom().size))))
        : forParts ? std::min<std::int64_t>(256 << 10, std::max<std::int64_t>(freshLimit, static_cast<std::int64_t>(piece.size())))
                 : std::int64_t(256 << 10);
    const std::int64_t most = std::max<std::int64_t>(1, pieceLimit / (fileWords * wordBytes));
    // Records between two runs worth reading through rather than reaching the next by a read of
    // its own: about 16 KB.
    const std::int64_t closeGap = (16 << 10) / (fileWords * wordBytes) + 1;
    const std::vector<RunsRead> reads = ReadsOfRuns(runs, n, most, closeGap);
    std::int64_t asked = 1;
    for (const RunsRead& read : reads) asked = std::max<std::int64_t>(asked, read.last - read.first + 1);
    // A consumer takes the records in parts that stay in the nearest cache; one that takes stored
    // records where they were read takes those that are the answer's straight from the piece, and a
    // read of one run whole is read into its place (the answer itself, for a part's run) where the
    // consumer places records in memory of its own that it keeps anyway.
    const std::int64_t sinkRecords =
        std::max<std::int64_t>(1, std::min<std::int64_t>(64 << 10, pieceLimit) / (outWords * std::int64_t(sizeof(I))));
    const bool takesStored =
        sink && std::is_same<Expand, SameRecords>::value && fileWords == outWords && sink->TakesRecords();
    const bool placesStored = takesStored && sink->PlacesRecords();
    // The piece is sized at the first read through it: a request whose runs are all read into their
    // places pages in none of it.
    I* file = nullptr;
    const auto pieceFile = [&]() {
        if (file != nullptr) return file;
        const std::size_t pieceBytes = static_cast<std::size_t>(fileWords * std::min(asked, n)) * sizeof(I);
        pieceReads = std::min(pieceReads + 1, 8);
        // A part index reads through the thread's kept room (no larger than it): a fresh reader's
        // own piece would be pages of fresh memory for the one pass.
        if (partWords) return file = reinterpret_cast<I*>(ConnectivityScratch(pieceBytes));
        if (piece.size() < pieceBytes) piece.resize(pieceBytes);
        file = reinterpret_cast<I*>(piece.data());
        return file;
    };
    for (const RunsRead& read : reads) {
        // Of a selection out of order, only the records the class holds.
        const std::int64_t first = std::max<std::int64_t>(read.first, 0), last = std::min<std::int64_t>(read.last, n - 1);
        if (first > last) continue;
        const std::int64_t m = last - first + 1;
        if (placesStored && read.runEnd == read.run + 1 && runs[read.run].first <= first &&
            runs[read.run].second >= last) {
            I* at = static_cast<I*>(sink->Place(first, m));
            {
                // The consumer's room is its own wherever it lies (a run's place in the answer is no
                // block of its own): the answer's checks are not its.
                const zqcommon::OutputScope own(nullptr);
                ReadGeomInts<P>(r, g, pos + fileBytes * first, at, fileWords * m, caller, array);
            }
            sink->Done(first, m);
            continue;
        }
        ReadGeomInts<P>(r, g, pos + fileBytes * first, pieceFile(), fileWords * m, caller, array);
        EachRunOf(read, runs, n, [&](std::int64_t a, std::int64_t count, std::size_t) {
            const I* from = file + fileWords * (a - first);
            if (!sink) return expand(from, a, count, out + outWords * a);
            if (partWords) return sink->PartWords(from + (fileWords - 1), fileWords, a, count);
            if (takesStored) return sink->Records(from, fileWords, a, count);
            for (std::int64_t at = a; at < a + count; at += sinkRecords) {
                const std::int64_t k = std::min(sinkRecords, a + count - at);
                expand(from + fileWords * (at - a), at, k, static_cast<I*>(sink->Place(at, k)));
                sink->Done(at, k);
            }
        });
    }
}

}  // namespace zqextract
