#pragma once
// A consumer of an element answer piece by piece. A request that brings one (request.h) has the
// streamed pick that writes the whole of its answer write each run of elements into the consumer's
// own piece instead and hand it over while it is still in cache; the answer buffer itself is then
// left untouched. Every other pick answers in the buffer as always, so a consumer that was not
// taken finds the whole answer there. A pick that takes a selection with it (element_selection.h)
// hands over the selected runs alone; most picks take the selection and leave the consumer.
//
// There are exactly two sinks, and every new use is one of them:
//   RunsInAnswer (runs_in_answer.h) places a part's records straight into the host's answer, the
//     one place where the answer is the pieces themselves, and counts what it placed;
//   RecordPieces (below) hands each piece to a consumer that computes from it (a measure, a
//     widening, a node span, a part index), through a room of its own, a room kept between
//     requests, or the read's own buffer.
// A third shape would be a third set of rules for rooms, counts and a consumer's exceptions: add an
// operation to one of these instead.

#include <cstddef>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace zqreader {

class PieceSink {
public:
    // A sink for an answer of `bytes` bytes, taken by picks of `elementBytes` per element.
    PieceSink(std::size_t bytes, std::size_t elementBytes) : bytes_(bytes), elementBytes_(elementBytes) {}
    // Room for elements [first, first + n), valid until Done.
    virtual void* Place(long long first, long long n) = 0;
    // Elements [first, first + n) are written in the room of Place.
    virtual void Done(long long first, long long n) = 0;

    // Whether the sink reads a plain copy's records where the block piece holds them (Records)
    // rather than a copy of them in its own room.
    virtual bool TakesRecords() const { return false; }
    // Elements [first, first + n) of a plain copy: element i's words start at
    // `records` + (i - first) * `stride` words (of elementBytes / words each) of a block piece that
    // is valid for this call only.
    virtual void Records(const void* records, long long stride, long long first, long long n) {
        (void)records, (void)stride, (void)first, (void)n;
    }
    // Whether Place answers memory the sink keeps anyway (the answer, a caller's buffer), so that a
    // piece of a plain copy may be read straight there; a room of the sink's own is fresh memory a
    // read would page in beside the reader's piece.
    virtual bool PlacesRecords() const { return false; }

    // Whether the sink reads a whole class for a part's sake (a part index), as a part's own
    // request does: its pieces start small on a fresh reader. A whole-model request never pays
    // for that.
    bool ForParts() const { return forParts_; }
    void SetForParts() { forParts_ = true; }

    // Whether the sink takes each record's part word alone (a part index). A class whose answer
    // record ends with its stored record's last word, converted as every word is, hands those words
    // where the read holds the stored records (PartWords): no answer record is made for it.
    virtual bool TakesPartWords() const { return false; }
    // The part words of elements [first, first + n): element i's at `words` + (i - first) * `stride`
    // words (of the answer's width) of a block piece that is valid for this call only.
    virtual void PartWords(const void* words, long long stride, long long first, long long n) {
        (void)words, (void)stride, (void)first, (void)n;
    }

    std::size_t bytes() const { return bytes_; }
    std::size_t elementBytes() const { return elementBytes_; }

protected:
    ~PieceSink() = default;

private:
    std::size_t bytes_;
    std::size_t elementBytes_;
    bool forParts_ = false;
};

// Hands an answer's records to a consumer a piece at a time, while they are in cache:
// take(records, first, n) for the records of elements [first, first + n), one after another.
//
// Where the pick writes a piece (one operation each, none: a room of the sink's own):
//   UseRoom(room)     a room kept by the caller between requests, grown as pieces need;
//   PlaceInto(out, claim)  straight at the piece's place in `out`, the buffer the request reads
//                     into, where claim(out, offset, bytes) answers it (the output's claim, so
//                     that the read's record counts it written);
//   TakeInPlace(w)    besides, a plain copy's records are read where the block piece holds them:
//                     the consumer is then called take(records, strideBytes, first, n), element
//                     first + i's record at records + i * strideBytes (`w` bytes a word).
//   TakePartWords(w, k)  a consumer of part words alone (a part index; TakeInPlace with it): it is
//                     then handed records + k * w of every answer record (its part word, word k),
//                     and a stored record's part word where a class hands those (PartWords).
//
// What the consumer throws is kept, no later piece is handed to it, and Rethrow throws it once the
// pick is done: thrown inside the pick, the layers it runs in would wrap it as their own failure.
// The pick's own failures pass through as always.
template <class Take>
class RecordPieces final : public PieceSink {
public:
    // Claims `bytes` bytes at `offset` of `base` in the output that holds it, and answers where they lie.
    using Claim = char* (*)(char* base, long long offset, long long bytes);

    RecordPieces(long long elements, std::size_t recordBytes, Take take)
        : PieceSink(static_cast<std::size_t>(elements) * recordBytes, recordBytes), take_(std::move(take)) {}
    RecordPieces(const RecordPieces&) = delete;
    RecordPieces& operator=(const RecordPieces&) = delete;

    void UseRoom(std::vector<char>& room) { room_ = &room; }
    void PlaceInto(char* out, Claim claim) {
        out_ = out;
        claim_ = claim;
    }
    void TakeInPlace(std::size_t wordBytes) { wordBytes_ = wordBytes; }
    void TakePartWords(std::size_t wordBytes, std::size_t partWord) {
        wordBytes_ = wordBytes;
        partWordBytes_ = partWord * wordBytes;
        partWords_ = true;
    }

    void* Place(long long first, long long n) override {
        const std::size_t need = static_cast<std::size_t>(n) * elementBytes();
        if (out_ != nullptr) {
            const auto at = static_cast<long long>(static_cast<std::size_t>(first) * elementBytes());
            return claim_(out_, at, static_cast<long long>(need));
        }
        if (room_->size() < need) room_->resize(need);
        return room_->data();
    }
    void Done(long long first, long long n) override {
        const char* piece = out_ != nullptr ? out_ + static_cast<std::size_t>(first) * elementBytes() : room_->data();
        Hand(piece + partWordBytes_, elementBytes(), first, n);
    }
    bool TakesRecords() const override { return wordBytes_ != 0; }
    bool PlacesRecords() const override { return out_ != nullptr; }
    void Records(const void* records, long long stride, long long first, long long n) override {
        Hand(static_cast<const char*>(records) + partWordBytes_, static_cast<std::size_t>(stride) * wordBytes_, first,
             n);
    }
    bool TakesPartWords() const override { return partWords_; }
    void PartWords(const void* words, long long stride, long long first, long long n) override {
        Hand(static_cast<const char*>(words), static_cast<std::size_t>(stride) * wordBytes_, first, n);
    }

    // Records handed over so far (to a consumer that failed too).
    long long covered() const { return covered_; }
    // Whether the pick handed over any piece (one that does not stream answers in its buffer).
    bool Taken() const { return taken_; }
    void Rethrow() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    static constexpr bool kStrided =
        std::is_invocable<Take&, const char*, std::size_t, long long, long long>::value;

    void Hand(const char* records, std::size_t strideBytes, long long first, long long n) {
        taken_ = true;
        covered_ += n;
        if (failure_) return;
        try {
            if constexpr (kStrided)
                take_(records, strideBytes, first, n);
            else
                take_(records, first, n);
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    Take take_;
    std::vector<char> ownRoom_;
    std::vector<char>* room_ = &ownRoom_;
    char* out_ = nullptr;
    Claim claim_ = nullptr;
    std::size_t wordBytes_ = 0;
    std::size_t partWordBytes_ = 0;
    bool partWords_ = false;
    long long covered_ = 0;
    bool taken_ = false;
    std::exception_ptr failure_;
};

// A consumer of whole records, as a function: what a caller that hands its consumer on takes.
using RecordTake = std::function<void(const char* records, long long first, long long n)>;

}  // namespace zqreader
