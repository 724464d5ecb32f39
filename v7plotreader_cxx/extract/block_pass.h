#pragma once
// Several element answers of one state block from one walk over it. A caller that asks for many
// items of the same block (the archive writer: every variable of a class in a state) names each
// answer buffer before asking. A streamed copy or surface mean into exactly that buffer is then
// kept instead of read; the request marked to run walks the block once, piece by piece, and fills
// its own answer and every kept answer of the same block while each piece is in cache. Answers a
// run did not fill (a pick that was not kept, another block, no run) stay the caller's to ask
// again without a pass. Every other pick answers at once, as always.

#include <cstddef>
#include <memory>
#include <vector>

#include "v7plotreader_cxx/extract/record_picker.h"

namespace zqextract {

class BlockPass {
public:
    // The next pick of exactly `bytes` bytes into `answer` is kept; with `run` it walks the block.
    void Expect(const void* answer, std::size_t bytes, bool run) {
        answer_ = answer;
        bytes_ = bytes;
        run_ = run;
    }
    // Whether a pick into `answer` was kept and no run has filled it.
    bool Unfilled(const void* answer) const {
        for (const auto& k : kept_)
            if (k->answer == answer) return true;
        return false;
    }
    // Forgets the expectation and every kept pick (their answers are left as they are).
    void Clear() {
        answer_ = nullptr;
        kept_.clear();
    }

    // The pass for a pick of `bytes` bytes into `answer`, and whether that pick runs; taken once.
    bool Takes(const void* answer, std::size_t bytes, bool& run) {
        if (answer_ == nullptr || answer_ != answer || bytes_ != bytes) return false;
        answer_ = nullptr;
        run = run_;
        return true;
    }

    // Keeps a checked walk (PickRecords' arguments); `emit` must not refer to anything that ends
    // with the request. With `run`, walks the block for it and every kept walk of the same block.
    template <class T, class Out, class Emit>
    void Keep(const PieceReader<T>& src, const RecordWindow& w, const SkipList* skip, long long elements, Out* out,
              long long outPer, Emit emit, bool run) {
        kept_.push_back(std::make_unique<WalkOf<T, Out, Emit>>(src.Key(), w, skip, elements, out, outPer, emit));
        if (run) Run(src, w.width);
    }

private:
    struct Walk {
        Walk(const BlockKey& key, long long width, long long stored, const void* answer)
            : key(key), width(width), stored(stored), answer(answer) {}
        virtual ~Walk() = default;
        // Stored records [first, first + n) of the block, of `width` words each.
        virtual void Feed(const void* piece, long long first, long long n) = 0;
        // Zeros for the skipped elements after the last stored record.
        virtual void Finish() = 0;
        BlockKey key;
        long long width, stored;
        const void* answer;
    };

    template <class T, class Out, class Emit>
    struct WalkOf final : Walk {
        WalkOf(const BlockKey& key, const RecordWindow& w, const SkipList* skip, long long elements, Out* out,
               long long outPer, Emit emit)
            : Walk(key, w.width, StoredRecords(elements, skip), out),
              w_(w),
              skip_(skip ? *skip : SkipList()),
              elements_(elements),
              out_(out),
              outPer_(outPer),
              emit_(emit) {}
        void Feed(const void* piece, long long first, long long n) override {
            const long long end = first + n < stored ? first + n : stored;
            const T* at = static_cast<const T*>(piece) + w_.first;
            const SkipList* skip = skip_.empty() ? nullptr : &skip_;
            for (long long r = first; r < end; ++next_) {
                Out* o = out_ + next_ * outPer_;
                if (IsSkipped(skip, next_)) {
                    for (long long c = 0; c < outPer_; ++c) o[c] = Out(0);
                    continue;
                }
                emit_(o, at);
                at += w_.width;
                ++r;
            }
        }
        void Finish() override {
            for (; next_ < elements_; ++next_)
                for (long long c = 0; c < outPer_; ++c) out_[next_ * outPer_ + c] = Out(0);
        }
        RecordWindow w_;
        SkipList skip_;
        long long elements_;
        Out* out_;
        long long outPer_;
        Emit emit_;
        long long next_ = 0;  // the next element to answer
    };

    template <class T>
    void Run(const PieceReader<T>& src, long long width) {
        const BlockKey key = src.Key();
        std::vector<std::unique_ptr<Walk>> group, rest;
        long long stored = 0;
        for (auto& k : kept_) {
            if (k->key == key && k->width == width) {
                if (k->stored > stored) stored = k->stored;
                group.push_back(std::move(k));
            } else {
                rest.push_back(std::move(k));
            }
        }
        kept_ = std::move(rest);
        const long long perPiece = src.PieceWords() / width > 0 ? src.PieceWords() / width : 1;
        for (long long first = 0; first < stored; first += perPiece) {
            const long long n = stored - first < perPiece ? stored - first : perPiece;
            const T* piece = src.Piece(first * width, n * width);
            for (auto& g : group) g->Feed(piece, first, n);
        }
        for (auto& g : group) g->Finish();
    }

    const void* answer_ = nullptr;
    std::size_t bytes_ = 0;
    bool run_ = false;
    std::vector<std::unique_ptr<Walk>> kept_;
};

namespace detail {
inline BlockPass*& PassSlot() {
    thread_local BlockPass* slot = nullptr;
    return slot;
}
}  // namespace detail

// Holds a pass for the life of the scope.
class PassScope {
public:
    explicit PassScope(BlockPass* p) : saved_(detail::PassSlot()) { detail::PassSlot() = p; }
    ~PassScope() { detail::PassSlot() = saved_; }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

private:
    BlockPass* saved_;
};

// Copies and means keep nothing that ends with the request, so a pass may keep them: a streamed,
// checked pick into the pass's expected answer is kept (and run when marked); any other is picked.
template <class T, class Out, class Emit>
PickStatus PickOrKeep(const T* block, long long blockWords, long long elements, const RecordWindow& w,
                      const SkipList* skip, Out* out, long long outPer, Emit emit) {
    return PickRecords(block, blockWords, elements, w, skip, out, outPer, emit);
}

template <class T, class Out, class Emit>
PickStatus PickOrKeep(BlockSource<T> block, long long blockWords, long long elements, const RecordWindow& w,
                      const SkipList* skip, Out* out, long long outPer, Emit emit) {
    BlockPass* pass = detail::PassSlot();
    bool run = false;
    if (pass && elements > 0 && CheckWindow(w, elements, skip, blockWords) == PickStatus::ok &&
        block.reader->Streams() &&
        pass->Takes(out, static_cast<std::size_t>(elements) * static_cast<std::size_t>(outPer) * sizeof(Out), run)) {
        pass->Keep(*block.reader, w, skip, elements, out, outPer, emit, run);
        return PickStatus::ok;
    }
    return PickRecords(block, blockWords, elements, w, skip, out, outPer, emit);
}

}  // namespace zqextract
