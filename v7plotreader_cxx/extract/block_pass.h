#pragma once
// The walks of a block pass (block_pass.h at the reader's floor): a streamed, checked pick that a
// request's pass expects is kept as a walk, and the run walks the block once for every kept walk
// of the same block. A walk the pass gives a sink of its answer's shape (piece_sink.h) hands the
// sink its answer a run of elements at a time, as the streamed pick does, and leaves the answer
// buffer untouched: a caller that asks many answers of one block need not hold them whole.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "v7plotreader_cxx/extract/core_names.h"
#include "v7plotreader_cxx/extract/record_picker.h"

namespace zqextract {

namespace detail {

struct BlockWalk : KeptWalk {
    BlockWalk(const BlockKey& key, long long width, long long stored, const void* answer, bool toSink)
        : KeptWalk(answer, toSink), key(key), width(width), stored(stored) {}
    // Stored records [first, first + n) of the block, of `width` words each.
    virtual void Feed(const void* piece, long long first, long long n) = 0;
    // Zeros for the skipped elements after the last stored record.
    virtual void Finish() = 0;
    BlockKey key;
    long long width, stored;
};

template <class T, class Out, class Emit>
struct WalkOf final : BlockWalk {
    WalkOf(const BlockKey& key, const RecordWindow& w, const SkipList* skip, long long elements, Out* out,
           long long outPer, Emit emit, PieceSink* sink)
        : BlockWalk(key, w.width, StoredRecords(elements, skip), out, sink != nullptr),
          w_(w),
          skip_(skip ? *skip : SkipList()),
          elements_(elements),
          out_(out),
          outPer_(outPer),
          emit_(emit),
          sink_(sink),
          // Parts small enough to stay in the nearest cache until the sink takes them.
          part_(sink ? std::max<long long>(1, (64 << 10) / static_cast<long long>(sizeof(Out) * outPer)) : elements) {}
    void Feed(const void* piece, long long first, long long n) override {
        const long long end = first + n < stored ? first + n : stored;
        const T* at = static_cast<const T*>(piece) + w_.first;
        const SkipList* skip = skip_.empty() ? nullptr : &skip_;
        for (long long r = first; r < end;) {
            const long long from = next_;
            const long long most = elements_ - from < part_ ? elements_ - from : part_;
            Out* o = sink_ ? static_cast<Out*>(sink_->Place(from, most)) : out_ + from * outPer_;
            for (; next_ < from + most && r < end; ++next_, o += outPer_) {
                if (IsSkipped(skip, next_)) {
                    for (long long c = 0; c < outPer_; ++c) o[c] = Out(0);
                    continue;
                }
                emit_(o, at);
                at += w_.width;
                ++r;
            }
            if (sink_) sink_->Done(from, next_ - from);
        }
    }
    void Finish() override {
        while (next_ < elements_) {
            const long long from = next_;
            const long long m = elements_ - from < part_ ? elements_ - from : part_;
            Out* o = sink_ ? static_cast<Out*>(sink_->Place(from, m)) : out_ + from * outPer_;
            for (long long i = 0; i < m * outPer_; ++i) o[i] = Out(0);
            next_ += m;
            if (sink_) sink_->Done(from, m);
        }
    }
    RecordWindow w_;
    SkipList skip_;
    long long elements_;
    Out* out_;
    long long outPer_;
    Emit emit_;
    PieceSink* sink_;
    long long part_;
    long long next_ = 0;  // the next element to answer
};

// Walks the block of `src` once for every kept walk of it (every kept walk is a BlockWalk: only
// Keep below files them).
template <class T>
void RunPass(BlockPass& pass, const PieceReader<T>& src, long long width) {
    const BlockKey key = src.Key();
    std::vector<std::unique_ptr<KeptWalk>> group, rest;
    long long stored = 0;
    for (auto& k : pass.Kept()) {
        const BlockWalk& walk = static_cast<const BlockWalk&>(*k);
        if (walk.key == key && walk.width == width) {
            if (walk.stored > stored) stored = walk.stored;
            group.push_back(std::move(k));
        } else {
            rest.push_back(std::move(k));
        }
    }
    pass.Kept() = std::move(rest);
    const long long perPiece = src.PieceWords() / width > 0 ? src.PieceWords() / width : 1;
    for (long long first = 0; first < stored; first += perPiece) {
        const long long n = stored - first < perPiece ? stored - first : perPiece;
        const T* piece = src.Piece(first * width, n * width);
        for (auto& g : group) static_cast<BlockWalk&>(*g).Feed(piece, first, n);
    }
    for (auto& g : group) static_cast<BlockWalk&>(*g).Finish();
}

// Keeps a checked walk (PickRecords' arguments); `emit` must not refer to anything that ends with
// the request. With `run`, walks the block for it and every kept walk of the same block.
template <class T, class Out, class Emit>
void KeepWalk(BlockPass& pass, const PieceReader<T>& src, const RecordWindow& w, const SkipList* skip,
              long long elements, Out* out, long long outPer, Emit emit, PieceSink* sink, bool run) {
    pass.Kept().push_back(
        std::make_unique<WalkOf<T, Out, Emit>>(src.Key(), w, skip, elements, out, outPer, emit, sink));
    if (run) RunPass(pass, src, w.width);
}

}  // namespace detail

// Copies and means keep nothing that ends with the request, so a pass may keep them: a streamed,
// checked pick of the size the request's pass expects is kept (and run when marked); any other is
// picked.
template <class T, class Out, class Emit>
PickStatus PickOrKeep(const T* block, long long blockWords, long long elements, const RecordWindow& w,
                      const SkipList* skip, Out* out, long long outPer, Emit emit) {
    return PickRecords(block, blockWords, elements, w, skip, out, outPer, emit);
}

template <class T, class Out, class Emit>
PickStatus PickOrKeep(BlockSource<T> block, long long blockWords, long long elements, const RecordWindow& w,
                      const SkipList* skip, Out* out, long long outPer, Emit emit) {
    BlockPass* pass = block.request ? block.request->pass : nullptr;
    bool run = false;
    PieceSink* sink = nullptr;
    const std::size_t elementBytes = static_cast<std::size_t>(outPer) * sizeof(Out);
    if (pass && elements > 0 && CheckWindow(w, elements, skip, blockWords) == PickStatus::ok &&
        block.reader->Streams() && pass->Takes(static_cast<std::size_t>(elements) * elementBytes, run, sink)) {
        // A sink of another shape is not this answer's: the walk writes the buffer.
        if (sink != nullptr && sink->elementBytes() != elementBytes) sink = nullptr;
        detail::KeepWalk(*pass, *block.reader, w, skip, elements, out, outPer, emit, sink, run);
        return PickStatus::ok;
    }
    return PickRecords(block, blockWords, elements, w, skip, out, outPer, emit);
}

}  // namespace zqextract
