#pragma once
// The one sink that places a part's records into its answer, where the answer is the records of the
// part's runs one run after another (element runs of a class, node runs of a mesh): nothing of the
// whole item's size is touched. A piece inside one run is read straight into its place; any other
// (a piece of runs joined across the records between them, a pick that streams more than the
// selection, or every piece where `inPlace` is false) goes to the room, and the records of the runs
// it holds are copied to their places. A sink told the width of the pick's words also takes a plain
// copy's records where the pick read them (Records), and copies the runs' records out of the pick's
// own piece. Pieces come in record order: one that goes back spoils the count, and the caller asks
// again another way.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "v7plotreader_cxx/core/piece_sink.h"

namespace zqreader {

// Copies `bytes` bytes (N <= bytes <= 2N) by two moves of N bytes from both ends, which may
// overlap; both are loaded before either is stored, so that neither load waits on a store.
template <std::size_t N>
inline void CopyEnds(char* to, const char* from, std::size_t bytes) {
    char head[N], tail[N];
    std::memcpy(head, from, N);
    std::memcpy(tail, from + bytes - N, N);
    std::memcpy(to, head, N);
    std::memcpy(to + bytes - N, tail, N);
}

// Copies one run's records. The runs of a scattered part are mostly a few records, for which a
// call into the library's copy costs more than the copy: up to 64 bytes are copied inline.
inline void CopyRun(char* to, const char* from, std::size_t bytes) {
    if (bytes > 64) {
        std::memcpy(to, from, bytes);
    } else if (bytes > 32) {
        CopyEnds<32>(to, from, bytes);
    } else if (bytes > 16) {
        CopyEnds<16>(to, from, bytes);
    } else if (bytes >= 8) {
        CopyEnds<8>(to, from, bytes);
    } else if (bytes >= 4) {
        CopyEnds<4>(to, from, bytes);
    } else {
        for (std::size_t i = 0; i < bytes; ++i) to[i] = from[i];
    }
}

template <class Run>  // a pair of the first and last record of a run, counted from 0
class RunsInAnswer final : public PieceSink {
public:
    using Runs = std::vector<Run>;
    // With `wordBytes`, the bytes of the words a pick strides its records in, the sink also takes a
    // plain copy's records where the pick's piece holds them (Records): they go from there straight
    // to their places, through no room.
    RunsInAnswer(const Runs& runs, long long records, std::size_t recordBytes, char* out, bool inPlace,
                 std::vector<char>& room, std::size_t wordBytes = 0)
        : PieceSink(static_cast<std::size_t>(records) * recordBytes, recordBytes), runs_(runs), out_(out),
          inPlace_(inPlace), room_(room), wordBytes_(wordBytes) {}

    void* Place(long long first, long long n) override {
        Enter(first, n);
        inRun_ = inPlace_ && !spoiled_ && n > 0 && run_ < runs_.size() && first >= runs_[run_].first &&
                 first + n - 1 <= runs_[run_].second;
        if (inRun_) return out_ + static_cast<std::size_t>(before_ + first - runs_[run_].first) * elementBytes();
        const std::size_t need = static_cast<std::size_t>(std::max(n, 1LL)) * elementBytes();
        if (room_.size() < need) room_.resize(need);
        return room_.data();
    }
    void Done(long long first, long long n) override {
        if (spoiled_ || n <= 0) return;
        placed_ += inRun_ ? n : PlaceRuns(room_.data(), elementBytes(), first, n);
    }
    bool TakesRecords() const override { return wordBytes_ > 0; }
    bool PlacesRecords() const override { return inPlace_; }
    // Records [first, first + n), `stride` words apart; the records of the runs among them are placed.
    void Records(const void* records, long long stride, long long first, long long n) override {
        Enter(first, n);
        inRun_ = false;
        // Records closer together than a record's bytes are no records of this answer.
        if (wordBytes_ == 0 || stride <= 0 || static_cast<std::size_t>(stride) * wordBytes_ < elementBytes())
            spoiled_ = true;
        if (spoiled_ || n <= 0) return;
        placed_ += PlaceRuns(static_cast<const char*>(records), static_cast<std::size_t>(stride) * wordBytes_, first, n);
    }
    // Whether any piece was handed over (a pick that does not stream answers in its buffer instead).
    bool Taken() const { return taken_; }
    // The records placed in the answer, or -1 once a piece came out of record order (the count then
    // tells nothing).
    long long PlacedOrSpoiled() const { return spoiled_ ? -1 : placed_; }

private:
    long long Length(const Run& run) const { return static_cast<long long>(run.second) - run.first + 1; }

    // A piece of records [first, first + n) comes: one that goes back spoils the count. The runs are
    // walked once: those that end before the piece are passed.
    void Enter(long long first, long long n) {
        taken_ = true;
        if (first < next_) spoiled_ = true;
        next_ = first + std::max(n, 0LL);
        while (run_ < runs_.size() && runs_[run_].second < first) before_ += Length(runs_[run_++]);
    }

    // `count` records of `bytes` bytes, `stride` bytes apart at `from`, one after another at `to`:
    // a run at once where they lie one after another, else a record at a time, by copies of fixed
    // size for the usual records (a value, a vector, a tensor).
    static void CopyRecords(char* to, const char* from, long long count, std::size_t bytes, std::size_t stride) {
        if (stride == bytes) return CopyRun(to, from, static_cast<std::size_t>(count) * bytes);
        switch (bytes) {
        case 4: return CopyEach<4>(to, from, count, stride);
        case 12: return CopyEach<12>(to, from, count, stride);
        case 24: return CopyEach<24>(to, from, count, stride);
        default:
            for (; count > 0; --count, to += bytes, from += stride) CopyRun(to, from, bytes);
        }
    }
    template <std::size_t Bytes>
    static void CopyEach(char* to, const char* from, long long count, std::size_t stride) {
        for (; count > 0; --count, to += Bytes, from += stride) std::memcpy(to, from, Bytes);
    }

    // Copies the records of the runs that records [first, first + n) hold, record i at
    // `piece` + (i - first) * `stride`, to their places; answers how many. Thousands of runs of a
    // few records each: the walk keeps what it needs in locals, as the copies might otherwise be
    // taken to change the members it reads, and the runs the piece holds whole take a loop of
    // their own.
    long long PlaceRuns(const char* piece, std::size_t stride, long long first, long long n) const {
        const long long last = first + n - 1;
        const std::size_t bytes = elementBytes();
        if (bytes == 0) return 0;
        const Run* run = runs_.data() + run_;
        const Run* const end = runs_.data() + runs_.size();
        char* to = out_ + static_cast<std::size_t>(before_) * bytes;
        long long placed = 0;
        // A run that begins before the piece (Enter passed those that end before it).
        if (run != end && run->first < first) {
            const long long b = std::min<long long>(last, run->second);
            CopyRecords(to + static_cast<std::size_t>(first - run->first) * bytes, piece, b - first + 1, bytes, stride);
            placed += b - first + 1;
            if (run->second > last) return placed;
            to += static_cast<std::size_t>(Length(*run)) * bytes;
            ++run;
        }
        // The runs the piece holds whole: a loop of their own, whose count is known before it.
        const Run* const whole = std::partition_point(run, end, [last](const Run& r) { return r.second <= last; });
        char* const wholeFrom = to;
        if (stride == bytes) {
            for (; run != whole; ++run) {
                const std::size_t length = static_cast<std::size_t>(Length(*run)) * bytes;
                CopyRun(to, piece + static_cast<std::size_t>(run->first - first) * bytes, length);
                to += length;
            }
        } else {
            for (; run != whole; ++run) {
                const long long length = Length(*run);
                CopyRecords(to, piece + static_cast<std::size_t>(run->first - first) * stride, length, bytes, stride);
                to += static_cast<std::size_t>(length) * bytes;
            }
        }
        placed += static_cast<long long>(static_cast<std::size_t>(to - wholeFrom) / bytes);
        // A run that goes on past the piece.
        if (run != end && run->first <= last) {
            CopyRecords(to, piece + static_cast<std::size_t>(run->first - first) * stride, last - run->first + 1, bytes,
                        stride);
            placed += last - run->first + 1;
        }
        return placed;
    }

    const Runs& runs_;
    char* out_;
    bool inPlace_;
    std::vector<char>& room_;
    std::size_t wordBytes_;
    std::size_t run_ = 0;   // the first run that does not end before the last piece
    long long before_ = 0;  // records of the runs before it
    long long next_ = 0;    // one past the last piece
    bool inRun_ = false, spoiled_ = false, taken_ = false;
    long long placed_ = 0;
};

}  // namespace zqreader
