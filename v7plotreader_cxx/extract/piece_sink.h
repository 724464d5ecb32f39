#pragma once
// A consumer of an element answer piece by piece. While one is in force for an answer buffer, a
// streamed pick that writes the whole of that answer writes each run of elements into the
// consumer's own piece instead and hands it over while it is still in cache; the answer buffer
// itself is then left untouched. Every other pick answers in the buffer as always, so a consumer
// that was not taken finds the whole answer there.

#include <cstddef>

namespace zqextract {

class PieceSink {
public:
    // A sink for the `bytes` bytes of `answer`, taken by picks of `elementBytes` per element.
    PieceSink(const void* answer, std::size_t bytes, std::size_t elementBytes)
        : answer_(answer), bytes_(bytes), elementBytes_(elementBytes) {}
    // Room for elements [first, first + n), valid until Done.
    virtual void* Place(long long first, long long n) = 0;
    // Elements [first, first + n) are written in the room of Place.
    virtual void Done(long long first, long long n) = 0;

    const void* answer() const { return answer_; }
    std::size_t bytes() const { return bytes_; }
    std::size_t elementBytes() const { return elementBytes_; }

protected:
    ~PieceSink() = default;

private:
    const void* answer_;
    std::size_t bytes_;
    std::size_t elementBytes_;
};

namespace detail {
inline PieceSink*& SinkSlot() {
    thread_local PieceSink* slot = nullptr;
    return slot;
}
}  // namespace detail

// Holds a sink for the life of the scope.
class SinkScope {
public:
    explicit SinkScope(PieceSink* s) : saved_(detail::SinkSlot()) { detail::SinkSlot() = s; }
    ~SinkScope() { detail::SinkSlot() = saved_; }
    SinkScope(const SinkScope&) = delete;
    SinkScope& operator=(const SinkScope&) = delete;

private:
    PieceSink* saved_;
};

// The sink for a pick of `elements` elements of `elementBytes` each into `answer`, taken once.
inline PieceSink* TakeSink(const void* answer, long long elements, std::size_t elementBytes) {
    PieceSink* s = detail::SinkSlot();
    if (!s || s->answer() != answer || s->elementBytes() != elementBytes || elements < 0 ||
        static_cast<std::size_t>(elements) * elementBytes != s->bytes())
        return nullptr;
    detail::SinkSlot() = nullptr;
    return s;
}

}  // namespace zqextract
