#pragma once
// Several element answers of one state block from one walk over it. A caller that asks for many
// items of the same block (the archive writer: every variable of a class in a state) hands each
// request a pass (request.h) that expects an answer of a given size. A streamed copy or surface
// mean that writes exactly that answer is then kept instead of read; the request marked to run
// walks the block once, piece by piece, and fills its own answer and every kept answer of the
// same block while each piece is in cache. Answers a run did not fill (a pick that was not kept,
// another block, no run) stay the caller's to ask again without a pass. Every other pick answers
// at once, as always. The walks themselves are the extraction layer's (extract/block_pass.h).
// A caller that expects a pick with a sink of the answer's shape (piece_sink.h) has the kept walk
// hand the answer to the sink a run at a time instead of writing its buffer: only a kept walk takes
// it, so that an answer given at once is in the buffer as always.
// A caller may also say which complete answers of the pass it holds: a measure of them asked under
// the same pass (the von Mises value of a stress it holds) is computed from them instead of walking
// their block again.
// An answer handed with a pass must be aligned for its words: an unaligned one is filled through a
// temporary that a kept walk would outlive.

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include <zqreader/records.h>

#include "v7plotreader_cxx/core/piece_sink.h"

namespace zqreader {

// A pick kept for a later walk over its block.
class KeptWalk {
public:
    KeptWalk(const void* answer, bool toSink) : answer_(answer), toSink_(toSink) {}
    virtual ~KeptWalk() = default;
    const void* Answer() const { return answer_; }
    // Whether the walk hands its answer to the request's sink rather than writing the buffer.
    bool ToSink() const { return toSink_; }

private:
    const void* answer_;
    bool toSink_;
};

class BlockPass {
public:
    // The next request's pick of exactly `bytes` bytes is kept; with `run` it walks the block.
    void Expect(std::size_t bytes, bool run, PieceSink* sink = nullptr) {
        bytes_ = bytes;
        run_ = run;
        sink_ = sink;
    }
    // Whether a pick into `answer` was kept and no run has filled it.
    bool Unfilled(const void* answer) const {
        for (const auto& k : kept_)
            if (k->Answer() == answer) return true;
        return false;
    }
    // Picks kept and not yet run.
    std::size_t KeptCount() const { return kept_.size(); }
    // The bytes the next request's pick is expected to write; 0: none expected.
    std::size_t Expected() const { return bytes_; }
    // Forgets the expectation, every kept pick (their answers are left as they are) and every
    // answer the caller said it holds.
    void Clear() {
        bytes_ = 0;
        sink_ = nullptr;
        kept_.clear();
        held_.clear();
    }

    // The caller holds the complete answer of type at param, `bytes` at `answer`, given by a request
    // of this pass: a measure of it asked under the pass takes it instead of reading its block
    // again. It must stay as it is until Clear.
    void Holds(int type, const V7P_Parameter& param, const void* answer, std::size_t bytes) {
        held_.push_back(Held{type, param, answer, bytes});
    }
    // The answer held for type at param, when it is exactly `bytes`; null otherwise.
    const void* HeldAnswer(int type, const V7P_Parameter& param, std::size_t bytes) const {
        for (const Held& h : held_)
            if (h.type == type && h.bytes == bytes && bytes != 0 && SameParameter(h.param, param)) return h.answer;
        return nullptr;
    }

    // Whether a pick of `bytes` bytes is the one expected, whether it runs, and the sink its walk
    // hands the answer to (null: its buffer); taken once.
    bool Takes(std::size_t bytes, bool& run, PieceSink*& sink) {
        if (bytes_ == 0 || bytes_ != bytes) return false;
        bytes_ = 0;
        run = run_;
        sink = sink_;
        sink_ = nullptr;
        return true;
    }
    std::vector<std::unique_ptr<KeptWalk>>& Kept() { return kept_; }

private:
    struct Held {
        int type;
        V7P_Parameter param;
        const void* answer;
        std::size_t bytes;
    };
    static bool SameText(const char* a, const char* b) {
        return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
    }
    static bool SameParameter(const V7P_Parameter& a, const V7P_Parameter& b) {
        return a.ist == b.ist && a.ipt == b.ipt && a.ipart == b.ipart && a.ipart_user == b.ipart_user &&
               a.i_rigid_wall == b.i_rigid_wall && a.ides == b.ides && a.ihv == b.ihv &&
               a.index_multisolver == b.index_multisolver && a.id_var_multisolver == b.id_var_multisolver &&
               a.iuser == b.iuser && a.ifieldpoint == b.ifieldpoint && a.ireserved0 == b.ireserved0 &&
               a.id_fluid_group == b.id_fluid_group && SameText(a.var_name, b.var_name) && a.icomp == b.icomp &&
               a.ipart_set == b.ipart_set && a.isurface == b.isurface && a.i_rigid_body == b.i_rigid_body &&
               a.idmin == b.idmin && a.idmax == b.idmax && a.index_var_inf == b.index_var_inf &&
               a.ireserved3 == b.ireserved3;
    }

    std::size_t bytes_ = 0;
    bool run_ = false;
    PieceSink* sink_ = nullptr;
    std::vector<std::unique_ptr<KeptWalk>> kept_;
    std::vector<Held> held_;
};

}  // namespace zqreader
