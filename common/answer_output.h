#pragma once
// The room an answer may fill. The front class sets it for the request it runs, from the request's
// length and the width of the answer as asked, before the reader is asked; every store into the
// caller's buffer goes through the answer object here (Put, Zero, Read, the stores of
// word_stores.h), which checks it against the room before a byte is written and counts it once it
// is written; a span the caller fills itself right after claiming it (Claim) counts as claimed. The
// caller's buffer is known by its base alone: stores into it name that base and write at offsets
// from it; stores into any other buffer (a reader's own scratch, wherever the allocator put it) pass
// unchecked, and a store that names a place inside the room as its base is refused. A true answer
// must have written every byte of its room, and nothing past it.

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

class V7plotReaderImp;
struct V7P_Parameter;

namespace zqcommon {

// Which bytes of one buffer were claimed: written, or claimed before a bulk fill.
class ClaimedBytes {
public:
    // Bytes [offset, end) claimed.
    void Add(long long offset, long long end) {
        if (end > extent_) extent_ = end;
        Cover(offset, end);
    }

    // The highest byte claimed, plus one.
    long long Extent() const { return extent_; }
    // Whether every byte of [0, bytes) was claimed.
    bool Fills(long long bytes) const { return Merge() >= bytes; }
    // Whether exactly the bytes [0, bytes) were claimed: each of them, none past them.
    bool Exactly(long long bytes) const { return extent_ <= bytes && Fills(bytes); }
    // Bytes of [0, bytes) claimed.
    long long ClaimedOf(long long bytes) const {
        long long n = std::min(Merge(), bytes);
        for (const Span& s : loose_) n += std::max(0LL, std::min(s.second, bytes) - std::max(s.first, covered_));
        return std::max(0LL, n);
    }
    // Calls fn(first, end) for each stretch of [from, to) that no store claimed, in order.
    template <class Fn>
    void ForEachUnclaimed(long long from, long long to, Fn fn) const {
        long long at = std::max(from, Merge());
        // The merged claims are disjoint and ascending: the walk starts at the first that ends past
        // `at`, so that asking for many small stretches in turn costs no pass over all of them.
        auto s = loose_.begin() + static_cast<std::ptrdiff_t>(FirstEndingPast(at));
        for (; s != loose_.end(); ++s) {
            if (at >= to) break;
            if (s->second <= at) continue;
            if (s->first > at) fn(at, std::min(s->first, to));
            at = std::max(at, s->second);
        }
        next_ = static_cast<std::size_t>(s - loose_.begin());
        if (at < to) fn(at, to);
    }
    // Whether any byte was claimed.
    bool Touched() const { return extent_ > 0; }

private:
    using Span = std::pair<long long, long long>;  // [first, second)

    // Of the merged claims, the first that ends past `at`. Stretches are mostly asked in turn from
    // the lowest (a part's runs settled one by one): the search starts where the last walk stopped
    // and steps on a few claims before it halves the rest, so that thousands of runs asked in turn
    // cost a step each, not a search each.
    std::size_t FirstEndingPast(long long at) const {
        const auto endsBy = [at](const Span& s) { return s.second <= at; };
        std::size_t k = std::min(next_, loose_.size());
        if (k > 0 && !endsBy(loose_[k - 1]))
            return static_cast<std::size_t>(
                std::partition_point(loose_.begin(), loose_.begin() + static_cast<std::ptrdiff_t>(k), endsBy) -
                loose_.begin());
        for (int step = 0; step < 8; ++step, ++k)
            if (k == loose_.size() || !endsBy(loose_[k])) return k;
        return static_cast<std::size_t>(
            std::partition_point(loose_.begin() + static_cast<std::ptrdiff_t>(k), loose_.end(), endsBy) -
            loose_.begin());
    }

    // Claims come in ascending order nearly always (bulk stores, values by index): a claim that
    // starts at or before the end of the prefix claimed so far extends it. Any other is kept aside,
    // joined to the last one kept where they touch, and merged into the prefix when asked, or when
    // the list has doubled since it was last merged.
    void Cover(long long start, long long end) {
        if (start >= end) return;
        if (start <= covered_) {
            if (end > covered_) covered_ = end;
            return;
        }
        unmerged_ = true;
        if (!loose_.empty() && start <= loose_.back().second && end >= loose_.back().first) {
            loose_.back().first = std::min(loose_.back().first, start);
            loose_.back().second = std::max(loose_.back().second, end);
            const std::size_t n = loose_.size();
            if (n > 1 && loose_[n - 2].second >= loose_.back().first) ascending_ = false;
            return;
        }
        if (!loose_.empty() && start < loose_.back().second) ascending_ = false;
        loose_.emplace_back(start, end);
        if (loose_.size() >= merged_ * 2 + 16) Merge();
    }

    // Sorts and joins the claims kept aside, grows the prefix with those that reach it; the
    // prefix claimed.
    long long Merge() const {
        if (loose_.empty()) return covered_;
        if (!unmerged_) {
            // Claims merged and not added to since are sorted and joined already (a record asked
            // many times over, a part's runs settled one by one, is sorted once): only those the
            // prefix reached since are folded into it.
            std::size_t reached = 0;
            for (; reached < loose_.size() && loose_[reached].first <= covered_; ++reached)
                covered_ = std::max(covered_, loose_[reached].second);
            if (reached > 0) {
                loose_.erase(loose_.begin(), loose_.begin() + static_cast<std::ptrdiff_t>(reached));
                merged_ = loose_.size();
            }
            return covered_;
        }
        unmerged_ = false;
        // Claims kept aside in order (a part's runs, each claimed once) need no sort.
        if (!ascending_) std::sort(loose_.begin(), loose_.end());
        ascending_ = true;
        std::size_t kept = 0;
        for (const Span& s : loose_) {
            if (s.first <= covered_) {
                covered_ = std::max(covered_, s.second);
            } else if (kept > 0 && s.first <= loose_[kept - 1].second) {
                loose_[kept - 1].second = std::max(loose_[kept - 1].second, s.second);
            } else {
                loose_[kept++] = s;
            }
        }
        loose_.resize(kept);
        merged_ = kept;
        return covered_;
    }

    long long extent_ = 0;
    mutable long long covered_ = 0;  // [0, covered_) claimed
    mutable std::vector<Span> loose_;
    mutable std::size_t merged_ = 0;
    mutable bool unmerged_ = false;  // loose_ changed since it was last merged
    mutable bool ascending_ = true;  // each claim kept aside starts past the end of the one before
    mutable std::size_t next_ = 0;   // where the last walk over the merged claims stopped
};

// One buffer whose stores are checked against its room and claimed (ClaimedBytes), with the output
// that stores into any other buffer go on to (none: they pass unchecked). The current output of a
// thread is one of these: the answer to a request (AnswerOutput), or a scratch buffer a reader
// records in the middle of one (ScratchRecord), whose stores into other buffers go on to the answer.
class OutputBuffer {
public:
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // Bytes [offset, offset + bytes) of `base`, claimed: checked and counted when `base` is the
    // buffer. Only for a span the caller fills itself at once right after (a bulk read into it,
    // records written one after another): the claim counts as written.
    char* Claim(char* base, long long offset, long long bytes) {
        if (Answers(base)) claimed_.Add(offset, Check(offset, bytes));
        else if (outer_) return outer_->Claim(base, offset, bytes);
        return base + offset;
    }

    // Bytes [offset, offset + bytes) of `base` checked against the room, not counted: a span whose
    // stores follow, each counted as it is made.
    char* Reserve(char* base, long long offset, long long bytes) {
        if (Answers(base)) Check(offset, bytes);
        else if (outer_) return outer_->Reserve(base, offset, bytes);
        return base + offset;
    }

    // `bytes` bytes of `src` stored at [offset, offset + bytes) of `base`: checked before and counted
    // after the store when `base` is the buffer.
    void Put(char* base, long long offset, const void* src, long long bytes) {
        if (bytes <= 0) return;
        if (!Answers(base)) {
            if (outer_) return outer_->Put(base, offset, src, bytes);
            std::memcpy(base + offset, src, static_cast<std::size_t>(bytes));
            return;
        }
        const long long end = Check(offset, bytes);
        std::memcpy(base + offset, src, static_cast<std::size_t>(bytes));
        claimed_.Add(offset, end);
    }

    // `bytes` zero bytes at [offset, offset + bytes) of `base`, as Put.
    void Zero(char* base, long long offset, long long bytes) {
        if (bytes <= 0) return;
        if (!Answers(base)) {
            if (outer_) return outer_->Zero(base, offset, bytes);
            std::memset(base + offset, 0, static_cast<std::size_t>(bytes));
            return;
        }
        const long long end = Check(offset, bytes);
        std::memset(base + offset, 0, static_cast<std::size_t>(bytes));
        claimed_.Add(offset, end);
    }

    // A read of at most `bytes` bytes into `base` + `offset`: `read(at)` stores them and answers
    // how many it delivered, which alone are counted (none when it throws).
    template <class ReadFn>
    long long Read(char* base, long long offset, long long bytes, ReadFn read) {
        OutputBuffer* out = this;
        while (!out->Answers(base) && out->outer_ != nullptr) out = out->outer_;
        if (!out->Answers(base)) return read(base + offset);
        out->Check(offset, bytes);
        const long long got = read(base + offset);
        if (got > 0) out->claimed_.Add(offset, offset + std::min(got, bytes));
        return got;
    }

    // The whole of what `base` is to hold, `bytes` from its start, claimed before one bulk store of
    // exactly those bytes: where `base` is an answer, fewer bytes than the answer's are refused
    // here, so that the buffer is left as it was.
    char* Whole(char* base, long long bytes) {
        OutputBuffer* out = this;
        while (base != out->buffer_ && out->outer_ != nullptr) out = out->outer_;
        if (base == out->buffer_) out->CheckWhole(bytes);
        return out->Claim(base, 0, bytes);
    }

    char* Buffer() const { return buffer_; }
    long long Room() const { return room_; }
    int Code() const { return code_; }
    // What was claimed of the buffer.
    const ClaimedBytes& Claimed() const { return claimed_; }

protected:
    // `room` bytes of `buffer`; `code` the reader's code for a damaged file; `outer` where stores
    // into other buffers go.
    OutputBuffer(char* buffer, long long room, int code, OutputBuffer* outer)
        : buffer_(buffer), room_(room), code_(code), outer_(outer) {}
    ~OutputBuffer() = default;

    // A store that would end at `end`, past the room: refused.
    [[noreturn]] virtual void Refuse(long long end) const {
        throw V7plotException("the answer would pass the " + std::to_string(room_) +
                                  " bytes of room its length gives (to byte " + std::to_string(end) +
                                  "): the file is damaged!",
                              code_);
    }
    // Before `bytes` bytes are claimed as the whole of the buffer.
    virtual void CheckWhole(long long /*bytes*/) const {}

private:
    // Whether `base` is the buffer. The buffer is known by its base alone: an address range cannot
    // tell it from a scratch block the allocator put right after it. A place inside its room is no
    // base of any other block, and no base of it either: a store made there would be neither
    // checked nor counted, so it is refused.
    bool Answers(const char* base) const {
        if (base == buffer_) return buffer_ != nullptr;
        const auto into = reinterpret_cast<std::uintptr_t>(base) - reinterpret_cast<std::uintptr_t>(buffer_);
        if (buffer_ != nullptr && room_ > 0 && into < static_cast<std::uintptr_t>(room_))
            Inside(static_cast<long long>(into));
        return false;
    }

    [[noreturn]] void Inside(long long at) const {
        throw V7plotException("a store names byte " + std::to_string(at) +
                                  " of the answer as the start of a block of its own: the store is refused!",
                              code_);
    }

    // The end of [offset, offset + bytes), refused when it passes the room.
    long long Check(long long offset, long long bytes) const {
        long long end = 0;
        if (offset < 0 || bytes < 0 || __builtin_add_overflow(offset, bytes, &end) || end > room_) Refuse(end);
        return end;
    }

    char* buffer_;
    long long room_;
    int code_;
    OutputBuffer* outer_;
    ClaimedBytes claimed_;
};

// The answer to a request: the room the front gave it, and what a true answer must fill.
class AnswerOutput final : public OutputBuffer {
public:
    // `room` bytes of `buffer`; `code` the reader's code for a damaged file; `answer` the bytes a
    // true answer writes (-1: not known); `refusal`, where set, what a store past the room (and a
    // true answer that does not fill it) meets instead of the room's own refusal: the refusal of a
    // length the host could not be told, whose room is none.
    AnswerOutput(char* buffer, long long room, int code, long long answer = -1, std::exception_ptr refusal = nullptr)
        : OutputBuffer(buffer, room, code, nullptr), answer_(answer), refusal_(std::move(refusal)) {}


private:
    [[noreturn]] void Refuse(long long end) const override {
        if (refusal_) std::rethrow_exception(refusal_);
        OutputBuffer::Refuse(end);
    }

    // Fewer bytes than the answer's are refused.
    void CheckWhole(long long bytes) const override {
        if (answer_ < 0 || bytes >= answer_) return;
        if (refusal_) std::rethrow_exception(refusal_);
        throw V7plotException("the file holds " + std::to_string(bytes) + " of the " + std::to_string(answer_) +
                                  " bytes its length gives: the file is damaged!",
                              Code());
    }

    long long answer_;
    std::exception_ptr refusal_;
};

// A record of what a reader writes into a scratch buffer of the asker's own, in the middle of the
// request whose output is `outer` (null: none): stores into any other buffer go on to `outer`, as
// if this record were not there.
class ScratchRecord final : public OutputBuffer {
public:
    ScratchRecord(char* buffer, long long bytes, OutputBuffer* outer)
        : OutputBuffer(buffer, bytes, outer ? outer->Code() : 6, outer) {}
};

// The output of the request this thread is answering; null outside one, or for a request that is
// not bounded.
OutputBuffer*& CurrentOutput();

// Makes `output` the current one for a scope (requests nest: a getter asks a flag while it sizes).
class OutputScope {
public:
    explicit OutputScope(OutputBuffer* output) : saved_(CurrentOutput()) { CurrentOutput() = output; }
    ~OutputScope() { CurrentOutput() = saved_; }
    OutputScope(const OutputScope&) = delete;
    OutputScope& operator=(const OutputScope&) = delete;

private:
    OutputBuffer* saved_;
};

// How the front holds an answer that a reader asks of itself into a buffer of its own (the
// single-precision answer it widens) to what the same request asked by the host is held to. The
// front hands one down with each request it runs (CurrentHeldRule); a reader below it asks it
// while it holds its own buffer.
class HeldRule {
public:
    struct Held {
        long long answer = -1;       // the bytes a true answer must fill; -1: none
        std::exception_ptr refusal;  // the refusal of the request's length: no room at all
    };
    // The bytes a true answer of the request must fill, asked of `sizer` (-1: none), with the
    // refusal of a length that could not be given.
    virtual Held HeldOf(V7plotReaderImp& sizer, V7P_DataType type, const V7P_Parameter& param) const = 0;
    // The reader's code for a damaged file.
    virtual int Code() const = 0;
    // Refuses, as the front refuses the host's request, a true answer that left any byte of its
    // `answer` bytes unclaimed in `output`.
    virtual void CheckFilled(const AnswerOutput& output, V7P_DataType type, long long answer) const = 0;

protected:
    ~HeldRule() = default;
};

// The rule of the request this thread is answering; null outside one.
const HeldRule*& CurrentHeldRule();

// Makes `rule` the current one for a scope.
class HeldRuleScope {
public:
    explicit HeldRuleScope(const HeldRule* rule) : saved_(CurrentHeldRule()) { CurrentHeldRule() = rule; }
    ~HeldRuleScope() { CurrentHeldRule() = saved_; }
    HeldRuleScope(const HeldRuleScope&) = delete;
    HeldRuleScope& operator=(const HeldRuleScope&) = delete;

private:
    const HeldRule* saved_;
};

// An answer a reader asks of itself into `buffer` (`room` bytes) while the current rule holds:
// bounded by the buffer, its stores claimed, and once it answers true held to the rule's fill; a
// request whose length was refused has no room, and meets that refusal. Without a rule (a reader
// asked around the front) it is bounded alone.
class HeldAnswer {
public:
    HeldAnswer(V7plotReaderImp& sizer, V7P_DataType type, const V7P_Parameter& param, char* buffer, long long room,
               int code)
        : rule_(CurrentHeldRule()),
          type_(type),
          held_(rule_ ? rule_->HeldOf(sizer, type, param) : HeldRule::Held{}),
          output_(buffer, held_.refusal ? 0 : room, rule_ ? rule_->Code() : code, held_.answer, held_.refusal),
          scope_(&output_) {}
    // `answered`, a true answer once it is checked.
    bool Checked(bool answered) const {
        if (answered && held_.refusal) std::rethrow_exception(held_.refusal);
        if (answered && rule_ != nullptr && held_.answer >= 0) rule_->CheckFilled(output_, type_, held_.answer);
        return answered;
    }

private:
    const HeldRule* rule_;
    V7P_DataType type_;
    HeldRule::Held held_;
    AnswerOutput output_;
    OutputScope scope_;
};

// The whole answer in `base` (OutputBuffer::Whole), claimed from the current output.
inline char* ClaimWhole(char* base, long long bytes) {
    OutputBuffer* out = CurrentOutput();
    return out ? out->Whole(base, bytes) : base;
}

// Bytes [offset, offset + bytes) of an answer in `base`, claimed from the current output: for a
// span the caller fills at once right after.
inline char* Claim(char* base, long long offset, long long bytes) {
    OutputBuffer* out = CurrentOutput();
    return out ? out->Claim(base, offset, bytes) : base + offset;
}

// Bytes [offset, offset + bytes) of an answer in `base` checked against the current output's room,
// not counted.
inline char* Reserve(char* base, long long offset, long long bytes) {
    OutputBuffer* out = CurrentOutput();
    return out ? out->Reserve(base, offset, bytes) : base + offset;
}

// `bytes` bytes of `src` stored at `offset` of an answer in `base`, through the current output.
inline void Put(char* base, long long offset, const void* src, long long bytes) {
    if (OutputBuffer* out = CurrentOutput()) return out->Put(base, offset, src, bytes);
    if (bytes > 0) std::memcpy(base + offset, src, static_cast<std::size_t>(bytes));
}

// `bytes` zero bytes at `offset` of an answer in `base`, through the current output.
inline void Zero(char* base, long long offset, long long bytes) {
    if (OutputBuffer* out = CurrentOutput()) return out->Zero(base, offset, bytes);
    if (bytes > 0) std::memset(base + offset, 0, static_cast<std::size_t>(bytes));
}

// A read of at most `bytes` bytes into `base` + `offset` (OutputBuffer::Read), through the current
// output.
template <class ReadFn>
long long Read(char* base, long long offset, long long bytes, ReadFn read) {
    if (OutputBuffer* out = CurrentOutput()) return out->Read(base, offset, bytes, read);
    return read(base + offset);
}

}  // namespace zqcommon
