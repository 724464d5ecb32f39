#pragma once
// A consumer of an element answer piece by piece. A request that brings one (request.h) has the
// streamed pick that writes the whole of its answer write each run of elements into the consumer's
// own piece instead and hand it over while it is still in cache; the answer buffer itself is then
// left untouched. Every other pick answers in the buffer as always, so a consumer that was not
// taken finds the whole answer there. A pick that takes a selection with it (element_selection.h)
// hands over the selected runs alone; most picks take the selection and leave the consumer.

#include <cstddef>
#include <exception>
#include <functional>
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

    std::size_t bytes() const { return bytes_; }
    std::size_t elementBytes() const { return elementBytes_; }

protected:
    ~PieceSink() = default;

private:
    std::size_t bytes_;
    std::size_t elementBytes_;
};

// A consumer that takes an answer's records a piece at a time into a room of its own and hands each
// piece on, take(records, first, n), while it is in cache. What `take` throws is kept, and thrown
// again by Rethrow once the pick is done: the layers the pick runs in would wrap it as their own.
class RecordPieces final : public PieceSink {
public:
    using Take = std::function<void(const char* records, long long first, long long n)>;
    RecordPieces(long long elements, std::size_t recordBytes, Take take)
        : PieceSink(static_cast<std::size_t>(elements) * recordBytes, recordBytes), take_(std::move(take)) {}
    void* Place(long long, long long n) override {
        const std::size_t need = static_cast<std::size_t>(n) * elementBytes();
        if (piece_.size() < need) piece_.resize(need);
        return piece_.data();
    }
    void Done(long long first, long long n) override {
        covered_ += n;
        if (failure_) return;
        try {
            take_(piece_.data(), first, n);
        } catch (...) {
            failure_ = std::current_exception();
        }
    }
    // Records handed over so far.
    long long covered() const { return covered_; }
    void Rethrow() const {
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    Take take_;
    std::vector<char> piece_;
    long long covered_ = 0;
    std::exception_ptr failure_;
};

}  // namespace zqreader
