#pragma once
// Several element answers of one state block from one walk over it. A caller that asks for many
// items of the same block (the archive writer: every variable of a class in a state) hands each
// request a pass (request.h) that expects an answer of a given size. A streamed copy or surface
// mean that writes exactly that answer is then kept instead of read; the request marked to run
// walks the block once, piece by piece, and fills its own answer and every kept answer of the
// same block while each piece is in cache. Answers a run did not fill (a pick that was not kept,
// another block, no run) stay the caller's to ask again without a pass. Every other pick answers
// at once, as always. The walks themselves are the extraction layer's (extract/block_pass.h).
// An answer handed with a pass must be aligned for its words: an unaligned one is filled through a
// temporary that a kept walk would outlive.

#include <cstddef>
#include <memory>
#include <vector>

namespace zqreader {

// A pick kept for a later walk over its block.
class KeptWalk {
public:
    explicit KeptWalk(const void* answer) : answer_(answer) {}
    virtual ~KeptWalk() = default;
    const void* Answer() const { return answer_; }

private:
    const void* answer_;
};

class BlockPass {
public:
    // The next request's pick of exactly `bytes` bytes is kept; with `run` it walks the block.
    void Expect(std::size_t bytes, bool run) {
        bytes_ = bytes;
        run_ = run;
    }
    // Whether a pick into `answer` was kept and no run has filled it.
    bool Unfilled(const void* answer) const {
        for (const auto& k : kept_)
            if (k->Answer() == answer) return true;
        return false;
    }
    // The bytes the next request's pick is expected to write; 0: none expected.
    std::size_t Expected() const { return bytes_; }
    // Forgets the expectation and every kept pick (their answers are left as they are).
    void Clear() {
        bytes_ = 0;
        kept_.clear();
    }

    // Whether a pick of `bytes` bytes is the one expected, and whether it runs; taken once.
    bool Takes(std::size_t bytes, bool& run) {
        if (bytes_ == 0 || bytes_ != bytes) return false;
        bytes_ = 0;
        run = run_;
        return true;
    }
    std::vector<std::unique_ptr<KeptWalk>>& Kept() { return kept_; }

private:
    std::size_t bytes_ = 0;
    bool run_ = false;
    std::vector<std::unique_ptr<KeptWalk>> kept_;
};

}  // namespace zqreader
