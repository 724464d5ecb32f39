#pragma once
// The one walk over the runs of a selection (element_selection.h) that every reader of a part's
// records takes: the runs are read in a few positioned reads, each holding runs close together and
// the records between them, and each run is handed on out of the read that holds it. A part
// scattered in thousands of runs then costs about as many reads as its records fill pieces, not a
// read per run: a read costs far more than the records between two runs that it reads through.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zqextract {

using SelectedRuns = std::vector<std::pair<long long, long long>>;

// Whether the runs ascend and none touches the one before (each first past the last before).
inline bool RunsAscend(const SelectedRuns& runs) {
    for (std::size_t k = 0; k < runs.size(); ++k)
        if (runs[k].first > runs[k].second || (k > 0 && runs[k].first <= runs[k - 1].second)) return false;
    return true;
}

// Whether the runs ascend and lie within records [0, n): the runs a read may join.
inline bool RunsInOrder(const SelectedRuns& runs, long long n) {
    return RunsAscend(runs) && (runs.empty() || (runs.front().first >= 0 && runs.back().second < n));
}

// One read of records [first, last], holding the runs [run, runEnd) of the selection, each whole
// or (a run longer than a read) the part of it within the read.
struct RunsRead {
    std::int64_t first, last;
    std::size_t run, runEnd;
};

// The reads that cover `runs` of a class of `n` records. Runs in order (RunsInOrder) share a read
// of at most `most` records where at most `closeGap` records lie between them; a run longer than
// `most` is read in reads of its own. Any other selection is read run by run as it stands, in
// reads of at most `most`, in the order of its runs.
inline std::vector<RunsRead> ReadsOfRuns(const SelectedRuns& runs, long long n, std::int64_t most,
                                         std::int64_t closeGap) {
    std::vector<RunsRead> reads;
    const bool ordered = RunsInOrder(runs, n);
    for (std::size_t k = 0; k < runs.size();) {
        RunsRead read{runs[k].first, runs[k].second, k, k + 1};
        if (!ordered || read.last - read.first + 1 > most) {
            for (std::int64_t first = read.first; first <= read.last; first += most)
                reads.push_back({first, std::min<std::int64_t>(read.last, first + most - 1), k, k + 1});
            ++k;
            continue;
        }
        while (read.runEnd < runs.size() && runs[read.runEnd].first - read.last - 1 <= closeGap &&
               runs[read.runEnd].second - read.first + 1 <= most)
            read.last = runs[read.runEnd++].second;
        reads.push_back(read);
        k = read.runEnd;
    }
    return reads;
}

// Calls fn(first, count, k) for the records of each run k that `read` holds, cut to records
// [0, n) of the class (nothing for a run that holds none of them).
template <class Fn>
void EachRunOf(const RunsRead& read, const SelectedRuns& runs, long long n, Fn fn) {
    const std::int64_t from = std::max<std::int64_t>(read.first, 0), to = std::min<std::int64_t>(read.last, n - 1);
    for (std::size_t k = read.run; k < read.runEnd; ++k) {
        const std::int64_t a = std::max<std::int64_t>(runs[k].first, from);
        const std::int64_t b = std::min<std::int64_t>(runs[k].second, to);
        if (a <= b) fn(a, b - a + 1, k);
    }
}

}  // namespace zqextract
