#pragma once
// The one sink that places a part's records into its answer, where the answer is the records of the
// part's runs one run after another (element runs of a class, node runs of a mesh): nothing of the
// whole item's size is touched. A piece inside one run is read straight into its place; any other
// (a piece of runs joined across the records between them, a pick that streams more than the
// selection, or every piece where `inPlace` is false) goes to the room, and the records of the runs
// it holds are copied to their places. Pieces come in record order: one that goes back spoils the
// count, and the caller asks again another way.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "v7plotreader_cxx/core/piece_sink.h"

namespace zqreader {

// Copies one run's records. The runs of a scattered part are mostly a few records, for which a
// call into the library's copy costs more than the copy: up to 64 bytes are copied inline, by
// fixed-size moves from both ends that may overlap.
inline void CopyRun(char* to, const char* from, std::size_t bytes) {
    if (bytes > 64) {
        std::memcpy(to, from, bytes);
    } else if (bytes > 32) {
        std::memcpy(to, from, 32);
        std::memcpy(to + bytes - 32, from + bytes - 32, 32);
    } else if (bytes > 16) {
        std::memcpy(to, from, 16);
        std::memcpy(to + bytes - 16, from + bytes - 16, 16);
    } else if (bytes >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + bytes - 8, from + bytes - 8, 8);
    } else if (bytes >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + bytes - 4, from + bytes - 4, 4);
    } else {
        for (std::size_t i = 0; i < bytes; ++i) to[i] = from[i];
    }
}

template <class Run>  // a pair of the first and last record of a run, counted from 0
class RunsInAnswer final : public PieceSink {
public:
    using Runs = std::vector<Run>;
    RunsInAnswer(const Runs& runs, long long records, std::size_t recordBytes, char* out, bool inPlace,
                 std::vector<char>& room)
        : PieceSink(static_cast<std::size_t>(records) * recordBytes, recordBytes), runs_(runs), out_(out),
          inPlace_(inPlace), room_(room) {}

    void* Place(long long first, long long n) override {
        taken_ = true;
        if (first < next_) spoiled_ = true;
        next_ = first + std::max(n, 0LL);
        // The runs are walked once: those that end before the piece are passed.
        while (run_ < runs_.size() && runs_[run_].second < first) {
            before_ += Length(run_);
            ++run_;
        }
        inRun_ = inPlace_ && !spoiled_ && n > 0 && run_ < runs_.size() && first >= runs_[run_].first &&
                 first + n - 1 <= runs_[run_].second;
        if (inRun_) return AnswerAt(run_, before_, first);
        const std::size_t need = static_cast<std::size_t>(std::max(n, 1LL)) * elementBytes();
        if (room_.size() < need) room_.resize(need);
        return room_.data();
    }
    void Done(long long first, long long n) override {
        if (spoiled_ || n <= 0) return;
        if (inRun_) {
            placed_ += n;
            return;
        }
        // Thousands of runs of a few records each: the walk keeps what it needs in locals, as the
        // copies might otherwise be taken to change the members it reads.
        const long long last = first + n - 1;
        const std::size_t bytes = elementBytes();
        const char* const piece = room_.data();
        char* const out = out_;
        long long before = before_, placed = 0;
        for (const Run *run = runs_.data() + run_, *end = runs_.data() + runs_.size(); run != end && run->first <= last;
             ++run) {
            const long long a = std::max<long long>(first, run->first);
            const long long b = std::min<long long>(last, run->second);
            if (a <= b) {
                CopyRun(out + static_cast<std::size_t>(before + a - run->first) * bytes,
                        piece + static_cast<std::size_t>(a - first) * bytes, static_cast<std::size_t>(b - a + 1) * bytes);
                placed += b - a + 1;
            }
            before += static_cast<long long>(run->second) - run->first + 1;
        }
        placed_ += placed;
    }
    // Whether any piece was handed over (a pick that does not stream answers in its buffer instead).
    bool Taken() const { return taken_; }
    // The records placed in the answer, or -1 once a piece came out of record order (the count then
    // tells nothing).
    long long PlacedOrSpoiled() const { return spoiled_ ? -1 : placed_; }

private:
    long long Length(std::size_t k) const { return static_cast<long long>(runs_[k].second) - runs_[k].first + 1; }
    // Where record `at` of run k, after `before` records of the runs before it, lies in the answer.
    char* AnswerAt(std::size_t k, long long before, long long at) const {
        return out_ + static_cast<std::size_t>(before + at - runs_[k].first) * elementBytes();
    }

    const Runs& runs_;
    char* out_;
    bool inPlace_;
    std::vector<char>& room_;
    std::size_t run_ = 0;   // the first run that does not end before the last piece
    long long before_ = 0;  // records of the runs before it
    long long next_ = 0;    // one past the last piece
    bool inRun_ = false, spoiled_ = false, taken_ = false;
    long long placed_ = 0;
};

}  // namespace zqreader
