#pragma once
// One picker for every per-element item: a state block holds fixed-width records, the item wants
// a window of words at the same place in each record. Bounds are checked once, before anything is
// written, so a layout that a file's control words get wrong never reads past the block.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "common/answer_output.h"
#include "v7plotreader_cxx/extract/core_names.h"
#include "v7plotreader_cxx/extract/reads_of_runs.h"

namespace zqextract {

// Where the wanted words lie in each record of a block.
struct RecordWindow {
    long long width = 0;  // words per stored record
    long long first = 0;  // first word of the window within a record (may be computed negative)
    long long words = 0;  // words in the window
};

// Whether every word of the window lies in the record the width states.
inline bool InsideRecord(const RecordWindow& w) {
    return w.width > 0 && w.words > 0 && w.first >= 0 && w.first + w.words <= w.width;
}

// Elements whose record is absent from the block (rigid shells): answered as zeros, no stride.
using SkipList = std::vector<std::uint8_t>;

enum class PickStatus {
    ok,
    windowOutsideRecord,  // first < 0 or first + words > width
    blockTooShort,        // fewer stored words than the kept records need
};

// Number of elements that have a record in the block.
inline long long StoredRecords(long long elements, const SkipList* skip) {
    if (!skip) return elements;
    long long kept = 0;
    for (long long i = 0; i < elements && i < static_cast<long long>(skip->size()); ++i)
        if (!(*skip)[static_cast<std::size_t>(i)]) ++kept;
    // Elements past the end of the list are taken as stored.
    if (elements > static_cast<long long>(skip->size())) kept += elements - static_cast<long long>(skip->size());
    return kept;
}

inline PickStatus CheckWindow(const RecordWindow& w, long long elements, const SkipList* skip, long long blockWords) {
    if (!InsideRecord(w)) return PickStatus::windowOutsideRecord;
    const long long stored = StoredRecords(elements, skip);
    if (stored > 0 && (blockWords < 0 || stored > blockWords / w.width)) return PickStatus::blockTooShort;
    return PickStatus::ok;
}

// The `outPer` values of `elements` records from `out`, claimed once before the walk's first store
// (common/answer_output.h).
template <class Out>
void ClaimWalk(Out* out, long long elements, long long outPer) {
    long long bytes = 0;
    if (elements <= 0 || outPer <= 0) return;
    if (__builtin_mul_overflow(elements, outPer, &bytes) ||
        __builtin_mul_overflow(bytes, static_cast<long long>(sizeof(Out)), &bytes))
        bytes = __LONG_LONG_MAX__;
    zqcommon::Claim(reinterpret_cast<char*>(out), 0, bytes);
}

// The elements a sink is handed at a time by a pick that writes into its room: few enough to stay
// in the nearest cache between the pick and the sink's own pass.
template <class Out>
long long SinkPart(long long outPer) {
    return std::max<long long>(1, (64 << 10) / static_cast<long long>(sizeof(Out) * outPer));
}

// Elements [e, e + m) picked into the sink's room, `at` the window of e's record, and handed over
// part by part.
template <class T, class Out, class Emit>
void PickIntoSink(PieceSink* sink, const T* at, long long e, long long m, long long width, long long outPer,
                  Emit& emit) {
    const long long part = SinkPart<Out>(outPer);
    for (long long from = e; from < e + m; from += part) {
        const long long k = e + m - from < part ? e + m - from : part;
        Out* o = static_cast<Out*>(sink->Place(from, k));
        for (long long i = 0; i < k; ++i, o += outPer, at += width) emit(o, at);
        sink->Done(from, k);
    }
}

inline bool IsSkipped(const SkipList* skip, long long i) {
    return skip && i < static_cast<long long>(skip->size()) && (*skip)[static_cast<std::size_t>(i)];
}

// Which block of a family a piece reader reads: readers of equal keys read the same words.
struct BlockKey {
    const void* source = nullptr;
    int ist = 0;
    std::int64_t pos = 0;
    std::int64_t words = 0;
    std::size_t wordBytes = 0;
    bool operator==(const BlockKey& o) const {
        return source == o.source && ist == o.ist && pos == o.pos && words == o.words && wordBytes == o.wordBytes;
    }
};

// A block that may be read piece by piece, so that each piece is picked while it is in cache.
template <class T>
class PieceReader {
public:
    virtual BlockKey Key() const = 0;
    // Whether Piece may be used; otherwise Whole answers the block.
    virtual bool Streams() const = 0;
    // Words [first, first + words) of the block, valid until the next call; about PieceWords()
    // words at a time, whole records, in order.
    virtual const T* Piece(long long first, long long words) const = 0;
    virtual long long PieceWords() const = 0;
    virtual const T* Whole() const = 0;

protected:
    ~PieceReader() = default;
};

// What a block hands to the pickers: read in pieces by them, read whole when used as words.
template <class T>
struct BlockSource {
    const PieceReader<T>* reader;
    // The request whose answer the pick writes (its selection and sink apply); none for a pick
    // that writes anything else.
    const Request* request = nullptr;
    operator const T*() const { return reader->Whole(); }
    template <class I>
    const T* operator+(I i) const {
        return reader->Whole() + i;
    }
};

// The block, for the pick that writes the whole answer of `request`, in whatever buffer.
template <class T>
BlockSource<T> ForAnswer(BlockSource<T> block, const Request& request) {
    block.request = &request;
    return block;
}

// The emit of a plain copy of the window (N words, or `words` when N is 0): a sink that reads
// records where the block holds them may take them in its stead.
template <class T, long long N = 0>
struct CopyWindow {
    long long words = N;
    void operator()(T* o, const T* in) const {
        std::memcpy(o, in, static_cast<std::size_t>(N > 0 ? N : words) * sizeof(T));
    }
};
template <class Emit>
struct IsWindowCopy : std::false_type {};
template <class T, long long N>
struct IsWindowCopy<CopyWindow<T, N>> : std::true_type {};

// Walks `elements` elements over `block`; for each stored one calls emit(outPtr, windowPtr), for
// each skipped one writes `outPer` zeros. `emit` must write exactly `outPer` values. Nothing is
// written unless the whole walk fits.
template <class T, class Out, class Emit>
PickStatus PickRecords(const T* block, long long blockWords, long long elements, const RecordWindow& w,
                       const SkipList* skip, Out* out, long long outPer, Emit emit) {
    const PickStatus st = CheckWindow(w, elements, skip, blockWords);
    if (st != PickStatus::ok) return st;
    ClaimWalk(out, elements, outPer);
    long long at = w.first;
    for (long long i = 0; i < elements; ++i, out += outPer) {
        if (IsSkipped(skip, i)) {
            for (long long c = 0; c < outPer; ++c) out[c] = Out(0);
            continue;
        }
        emit(out, block + at);
        at += w.width;
    }
    return PickStatus::ok;
}

template <class T, class Out, class Emit>
PickStatus PickRecords(BlockSource<T> block, long long blockWords, long long elements, const RecordWindow& w,
                       const SkipList* skip, Out* out, long long outPer, Emit emit);

// The walk of a selection (element_selection.h): only the selected runs, each element's answer at
// its whole-model place, their records read as reads_of_runs.h walks them. Where every element
// has its record, a sink (piece_sink.h) is handed the runs' records instead, and nothing is written
// to `out`. Runs that go back take the whole walk; runs that pass the class are cut to it. Elements
// without a record (`skip`) answer zeros in `out`, and the stored records of the others are read in
// stretches of their own.
template <class T, class Out, class Emit>
PickStatus PickSelected(const PieceReader<T>& src, const ElementSelection& sel, PieceSink* sink, long long blockWords,
                        long long elements, const RecordWindow& w, const SkipList* skip, Out* out, long long outPer,
                        Emit emit) {
    for (std::size_t k = 1; k < sel.runs.size(); ++k)
        if (sel.runs[k].first <= sel.runs[k - 1].second)  // not in order: the whole walk instead
            return PickRecords(BlockSource<T>{&src}, blockWords, elements, w, skip, out, outPer, emit);
    const SelectedRuns* runs = &sel.runs;
    SelectedRuns cut;
    if (!RunsInOrder(sel.runs, elements)) {
        for (const auto& run : sel.runs) {
            const long long a = run.first < 0 ? 0 : run.first;
            const long long b = run.second < elements ? run.second : elements - 1;
            if (a <= b) cut.emplace_back(a, b);
        }
        runs = &cut;
    }
    const long long perPiece = src.PieceWords() / w.width > 0 ? src.PieceWords() / w.width : 1;
    const long long closeGap = (1 << 14) / w.width + 1;  // records worth reading through
    // Calls take(window, s, m, k) for stored records [s, s + m) of run k of `stored`, read in pieces.
    const auto walk = [&](const SelectedRuns& stored, long long storedCount, auto take) {
        for (const RunsRead& read : ReadsOfRuns(stored, storedCount, perPiece, closeGap)) {
            const long long first = read.first < 0 ? 0 : read.first;
            const long long last = read.last < storedCount ? read.last : storedCount - 1;
            if (first > last) continue;
            const T* piece = src.Piece(first * w.width, (last - first + 1) * w.width) + w.first;
            EachRunOf(read, stored, storedCount, [&](long long s, long long m, std::size_t k) {
                take(piece + (s - first) * w.width, s, m, k);
            });
        }
    };
    const auto pick = [&](const T* at, long long e, long long m) {
        Out* o = out + e * outPer;
        for (long long i = 0; i < m; ++i, o += outPer, at += w.width) emit(o, at);
    };
    if (!skip || skip->empty()) {
        // A sink takes the runs as the whole walk hands it every element: a plain copy's records
        // where the piece holds them, any other pick through its room. Nothing is written to `out`,
        // which may be a scratch of the class's size that the runs alone would page in.
        const bool direct = sink && IsWindowCopy<Emit>::value && std::is_same<Out, T>::value && sink->TakesRecords();
        walk(*runs, elements, [&](const T* at, long long e, long long m, std::size_t) {
            if (direct)
                sink->Records(at, w.width, e, m);
            else if (sink)
                PickIntoSink<T, Out>(sink, at, e, m, w.width, outPer, emit);
            else
                pick(at, e, m);
        });
        return PickStatus::ok;
    }
    // Zeros for the elements without a record; the stored records of the others in stretches of
    // the block, each with the element of its first record.
    SelectedRuns stored;
    std::vector<long long> elementOf;
    long long counted = 0, skippedBefore = 0;  // skipped elements among [0, counted)
    for (const auto& run : *runs) {
        for (long long i = run.first; i <= run.second; ++i) {
            for (; counted < i; ++counted)
                if (IsSkipped(skip, counted)) ++skippedBefore;
            if (IsSkipped(skip, i)) {
                for (long long c = 0; c < outPer; ++c) out[i * outPer + c] = Out(0);
                continue;
            }
            const long long s = i - skippedBefore;
            if (!stored.empty() && stored.back().second + 1 == s && elementOf.back() + s - stored.back().first == i) {
                ++stored.back().second;
            } else {
                stored.emplace_back(s, s);
                elementOf.push_back(i);
            }
        }
    }
    walk(stored, StoredRecords(elements, skip), [&](const T* at, long long s, long long m, std::size_t k) {
        pick(at, elementOf[k] + s - stored[k].first, m);
    });
    return PickStatus::ok;
}

// The same walk over a block read in pieces of whole records. The checks are those above, made
// before the first piece is read.
template <class T, class Out, class Emit>
PickStatus PickRecords(BlockSource<T> block, long long blockWords, long long elements, const RecordWindow& w,
                       const SkipList* skip, Out* out, long long outPer, Emit emit) {
    const PickStatus st = CheckWindow(w, elements, skip, blockWords);
    if (st != PickStatus::ok) return st;
    ClaimWalk(out, elements, outPer);
    const PieceReader<T>& src = *block.reader;
    if (!src.Streams()) return PickRecords(src.Whole(), blockWords, elements, w, skip, out, outPer, emit);
    const Request* request = block.request;
    PieceSink* sink = request ? request->SinkFor(elements, static_cast<std::size_t>(outPer) * sizeof(Out)) : nullptr;
    if (const ElementSelection* sel = request ? request->SelectionFor(elements) : nullptr)
        return PickSelected(src, *sel, sink, blockWords, elements, w, skip, out, outPer, emit);
    const long long stored = StoredRecords(elements, skip);
    const long long perPiece = src.PieceWords() / w.width > 0 ? src.PieceWords() / w.width : 1;
    // A plain copy of every element's record: the sink reads each piece where it was read.
    const bool inPlace =
        sink && !skip && IsWindowCopy<Emit>::value && std::is_same<Out, T>::value && sink->TakesRecords();
    long long read = 0, left = 0;
    const T* at = nullptr;
    // Runs of up to a piece of elements; a sink takes each run in parts small enough to stay in the
    // nearest cache between the pick and the sink's own pass.
    const long long part = sink ? SinkPart<Out>(outPer) : perPiece;
    for (long long first = 0; first < elements; first += perPiece) {
        const long long n = elements - first < perPiece ? elements - first : perPiece;
        if (!skip) at = src.Piece(first * w.width, n * w.width) + w.first;
        if (inPlace) {
            sink->Records(at, w.width, first, n);
            continue;
        }
        for (long long from = first; from < first + n; from += part) {
            const long long m = first + n - from < part ? first + n - from : part;
            Out* o = sink ? static_cast<Out*>(sink->Place(from, m)) : out + from * outPer;
            if (!skip) {
                // Every element has its record: a tight loop over the piece.
                for (long long r = 0; r < m; ++r, o += outPer, at += w.width) emit(o, at);
            } else {
                for (long long i = from; i < from + m; ++i, o += outPer) {
                    if (IsSkipped(skip, i)) {
                        for (long long c = 0; c < outPer; ++c) o[c] = Out(0);
                        continue;
                    }
                    if (left == 0) {
                        left = stored - read < perPiece ? stored - read : perPiece;
                        at = src.Piece(read * w.width, left * w.width) + w.first;
                        read += left;
                    }
                    emit(o, at);
                    at += w.width;
                    --left;
                }
            }
            if (sink) sink->Done(from, m);
        }
    }
    return PickStatus::ok;
}

// PickRecords, or for a block read in pieces, kept by a block pass (block_pass.h).
template <class T, class Out, class Emit>
PickStatus PickOrKeep(const T* block, long long blockWords, long long elements, const RecordWindow& w,
                      const SkipList* skip, Out* out, long long outPer, Emit emit);
template <class T, class Out, class Emit>
PickStatus PickOrKeep(BlockSource<T> block, long long blockWords, long long elements, const RecordWindow& w,
                      const SkipList* skip, Out* out, long long outPer, Emit emit);

// The common case: copy the window as it stands. Tensors and single words, the usual windows,
// get copies of fixed length. `Block` is a word pointer or a BlockSource.
template <class Block, class T>
PickStatus PickCopy(const Block& block, long long blockWords, long long elements, const RecordWindow& w,
                    const SkipList* skip, T* out) {
    const long long n = w.words;
    // Fixed-size copies become a few vector moves (the window and the answer never overlap).
    if (n == 1) return PickOrKeep(block, blockWords, elements, w, skip, out, 1, CopyWindow<T, 1>{});
    if (n == 6) return PickOrKeep(block, blockWords, elements, w, skip, out, 6, CopyWindow<T, 6>{});
    if (n == 3) return PickOrKeep(block, blockWords, elements, w, skip, out, 3, CopyWindow<T, 3>{});
    return PickOrKeep(block, blockWords, elements, w, skip, out, n, CopyWindow<T>{n});
}

// Two surface tensors stored one after the other; the mean is taken in the value type.
template <class Block, class T>
PickStatus PickSurfaceMean(const Block& block, long long blockWords, long long elements, RecordWindow w,
                           const SkipList* skip, T* out) {
    w.words = 12;
    return PickOrKeep(block, blockWords, elements, w, skip, out, 6, [](T* o, const T* in) {
        for (int c = 0; c < 6; ++c) o[c] = T(0.5) * (in[c] + in[c + 6]);
    });
}

}  // namespace zqextract

#include "v7plotreader_cxx/extract/block_pass.h"  // the definitions of PickOrKeep
