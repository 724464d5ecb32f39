// Element deletion: one word per element after the shell block, solids, thick shells, shells
// (rigid ones included) and beams in turn; a word equal to 0 marks a deleted element. Families
// with one word per node or none, and time-history families, answer no flag and no words.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/core/messages.h"
#include "v7plotreader_cxx/extract/element_support.h"

namespace zqextract {
namespace {

const IstMessages kClassIst{
    "V7P_SOLID_DELETION, V7P_TSHELL_DELETION, V7P_BEAM_DELETION, V7P_SHELL_DELETION need ist!",
    "V7P_SOLID_DELETION, V7P_TSHELL_DELETION, V7P_BEAM_DELETION, V7P_SHELL_DELETION: ist exceeds range!"};

struct Slice {
    std::int64_t first = 0;
    std::int64_t count = 0;
};

// The whole block, or one class's words of it (c = 0 solids, 1 thick shells, 2 shells, 3 beams).
Slice ClassSlice(const StateRecord& s, int c) {
    const std::int64_t counts[4] = {s.numSolids, s.numTshells, s.numShells, s.numBeams};
    Slice out;
    for (int k = 0; k < c; ++k) out.first += counts[k];
    out.count = counts[c];
    return out;
}

std::int64_t BlockWords(const StateRecord& s) {
    return static_cast<std::int64_t>(s.numSolids) + s.numTshells + s.numShells + s.numBeams;
}

// A short read throws (code 4): unread words must never read as "deleted".
template <class P>
WordBlock<typename P::Real> ReadDeletion(const ItemCall& c) {
    const StateRecord& s = RawAccess::State(c.reader, c.param.ist);
    return LazyStateReals<P>(c.reader, c.param.ist, s.deletionOffset, BlockWords(s), "ReadStateElementDeletion",
                             "element deletion");
}

// Families with one word per node or none hold no deletion words, nor do time-history families,
// whose states hold the plotted records alone.
bool NoWords(V7plotReaderImpRaw& r, int, const V7P_Parameter&) {
    return RawAccess::DeletionKind(r) != 2 || RawAccess::HasPlotRanges(r);
}

template <class P>
void HasDeletion(const ItemCall& c) {
    CheckIst(c.reader, c.param.ist, NamedIst("V7P_HAS_DELETION"));
    char flag = 0;
    if (!NoWords(c.reader, c.type, c.param)) {
        for (const auto w : ReadDeletion<P>(c))
            if (static_cast<double>(w) == 0.0) {  // -0.0 too, a NaN never
                flag = 1;
                break;
            }
    }
    AnswerFlag(c, flag != 0);
}

// Words [first, first + n) of a class's slice that starts at `pos` of state ist, read into `out`.
template <class T>
void ReadSliceWords(const ItemCall& c, std::int64_t pos, std::int64_t first, std::int64_t n, void* out) {
    ReadStateWords<T>(c.reader, c.param.ist, pos + 4 * first, static_cast<T*>(out), n, "ReadStateElementDeletion",
                      "element deletion");
}

// The whole block of state ist (at `block`, `words` words) as the reader keeps it for parts, or
// null where a part reads its own words. Parts asking the same state twice running have the block
// copied in one read and are answered out of it: a loop that asks every part of a state before the
// next state reads each state's block once, while a loop that asks one part state after state
// never asks a state twice running and keeps reading the part's own words. A copy that fails to
// read is not kept, nor is its failure: the request reads its own words as if none had been tried
// (a member cut after the reader opened it). The caller asks only of a block that the member it
// starts in holds whole, by the member's length when it was opened.
template <class T>
const T* KeptBlock(const ItemCall& c, std::int64_t block, std::int64_t words) {
    auto& kept = RawAccess::KeptDeletion(c.reader);
    const int ist = c.param.ist;
    if (kept.state == ist && kept.width == static_cast<int>(sizeof(T)))
        return reinterpret_cast<const T*>(kept.words.data());
    const bool again = kept.asked == ist;
    kept.asked = ist;
    if (!again) return nullptr;
    kept.state = -1;
    try {
        // A copy that fails tells the host nothing: the request's own read tells what it meets.
        const zqreader::MessageScope silent(zqreader::MessageRoute{nullptr, 0, true});
        kept.words.resize(static_cast<std::size_t>(words) * sizeof(T));
        ReadStateWords<T>(c.reader, ist, block, reinterpret_cast<T*>(kept.words.data()), words,
                          "ReadStateElementDeletion", "element deletion");
    } catch (const std::exception&) {
        std::vector<char>().swap(kept.words);
        return nullptr;
    }
    kept.state = ist;
    kept.width = static_cast<int>(sizeof(T));
    return reinterpret_cast<const T*>(kept.words.data());
}

// A class's words (or the whole block's) straight into the answer: of a part's request those of its
// runs alone (element_selection.h), handed to its consumer where one takes them (piece_sink.h),
// never the other classes' words.
template <class P>
void Words(const ItemCall& c) {
    using T = typename P::Real;
    const bool all = c.type == V7P_ALL_DELETION;
    // The class items' texts are kept: a part asked state after state builds no strings for them.
    if (all)
        CheckIst(c.reader, c.param.ist, NamedIst("V7P_ALL_DELETION"));
    else
        CheckIst(c.reader, c.param.ist, kClassIst);
    if (NoWords(c.reader, c.type, c.param)) return;
    const StateRecord& s = RawAccess::State(c.reader, c.param.ist);
    const std::int64_t blockWords = BlockWords(s);
    CheckBlockSize(c.reader, blockWords);
    const Slice sl = all ? Slice{0, blockWords} : ClassSlice(s, c.type - V7P_SOLID_DELETION);
    if (sl.count <= 0) return;
    const std::int64_t block = s.stateStart + 4 * s.deletionOffset;
    // A block that the member it starts in does not hold whole is read whole, as the read layer joins
    // the members (or refuses the block) in that read alone: any class of it is refused alike.
    if (RawAccess::BytesInMember(c.reader, c.param.ist, block, false) < 4 * blockWords) {
        const auto words = ReadDeletion<P>(c);
        c.Put(0, words.begin() + sl.first, static_cast<long long>(sl.count) * sizeof(T));
        return;
    }
    const std::int64_t pos = block + 4 * sl.first;
    const zqreader::ElementSelection* selection = c.request.SelectionFor(sl.count);
    if (!selection) {
        FillBuffer<T>(c, sl.count, [&](T* out) { ReadSliceWords<T>(c, pos, 0, sl.count, out); });
        return;
    }
    zqreader::PieceSink* sink = c.request.SinkFor(sl.count, sizeof(T));
    // Runs close together are read as one stretch (of at most kStretch words) and handed out of it;
    // a run far from the next straight into its place, in pieces that keep a consumer's room small.
    // Each run is cut to the class at both ends: words outside it are never read nor handed. The
    // stretch is read into the reader's reused piece buffer, so a part asked state after state
    // takes no fresh memory for it.
    constexpr std::int64_t kPiece = 1 << 16, kStretch = 1 << 14, kGap = 1 << 12;
    const auto& runs = selection->runs;
    const std::int64_t lastWord = sl.count - 1;
    const auto cut = [lastWord](const std::pair<long long, long long>& run) {
        return std::make_pair(std::max<std::int64_t>(run.first, 0), std::min<std::int64_t>(run.second, lastWord));
    };
    const auto pieceOf = [&](std::int64_t n) {
        std::vector<char>& room = RawAccess::PieceBuffer(c.reader);
        const std::size_t need = static_cast<std::size_t>(n) * sizeof(T);
        if (room.size() < need) room.resize(need);
        return reinterpret_cast<T*>(room.data());
    };
    const auto hand = [&](std::int64_t first, std::int64_t n, const T* words) {
        if (sink) {
            std::memcpy(sink->Place(first, n), words, static_cast<std::size_t>(n) * sizeof(T));
            sink->Done(first, n);
        } else {
            c.Put(static_cast<long long>(first) * sizeof(T), words, static_cast<long long>(n) * sizeof(T));
        }
    };
    if (const T* kept = KeptBlock<T>(c, block, blockWords)) {
        // A sink that takes records where they lie places its own out of the copy, through no room.
        const bool inPlace = sizeof(T) == 4 && sink && sink->TakesRecords();
        for (const auto& run : runs) {
            const auto own = cut(run);
            if (own.first > own.second) continue;
            const std::int64_t n = own.second - own.first + 1;
            if (inPlace)
                sink->Records(kept + sl.first + own.first, 1, own.first, n);
            else
                hand(own.first, n, kept + sl.first + own.first);
        }
        return;
    }
    for (std::size_t k = 0; k < runs.size();) {
        const auto own = cut(runs[k]);
        const std::int64_t from = own.first;
        std::int64_t to = own.second;  // inclusive
        std::size_t next = k + 1;
        if (from > to) {
            k = next;
            continue;
        }
        while (next < runs.size()) {
            const auto more = cut(runs[next]);
            if (more.first > more.second) {  // nothing of the class: passed over
                ++next;
                continue;
            }
            if (more.first <= to || more.first - to > kGap || more.second - from >= kStretch) break;
            to = more.second;
            ++next;
        }
        if (next > k + 1) {
            T* piece = pieceOf(to - from + 1);
            ReadSliceWords<T>(c, pos, from, to - from + 1, piece);
            for (std::size_t j = k; j < next; ++j) {
                const auto run = cut(runs[j]);
                const std::int64_t first = std::max<std::int64_t>(run.first, from);
                const std::int64_t last = std::min<std::int64_t>(run.second, to);
                if (last >= first) hand(first, last - first + 1, piece + (first - from));
            }
            k = next;
            continue;
        }
        for (std::int64_t first = from; first <= to; first += kPiece) {
            const std::int64_t n = std::min<std::int64_t>(kPiece, to + 1 - first);
            if (sink) {
                void* room = sink->Place(first, n);
                {
                    // The consumer's room is its own wherever it lies (a run's place in the answer
                    // is no block of its own): the answer's checks are not its.
                    const zqcommon::OutputScope own(nullptr);
                    ReadSliceWords<T>(c, pos, first, n, room);
                }
                sink->Done(first, n);
                continue;
            }
            const long long bytes = static_cast<long long>(n) * sizeof(T);
            zqcommon::Read(c.buffer, static_cast<long long>(first) * sizeof(T), bytes, [&](char* at) {
                if (reinterpret_cast<std::uintptr_t>(at) % alignof(T) == 0) {
                    ReadSliceWords<T>(c, pos, first, n, at);
                } else {
                    T* piece = pieceOf(n);
                    ReadSliceWords<T>(c, pos, first, n, piece);
                    std::memcpy(at, piece, static_cast<std::size_t>(bytes));
                }
                return bytes;
            });
        }
        k = next;
    }
}

}  // namespace

template <class P>
void RegisterDeletionItems(ItemTable& t) {
    t.Set(V7P_HAS_DELETION, &HasDeletion<P>);
    t.SetRange(V7P_ALL_DELETION, V7P_BEAM_DELETION, &Words<P>);
    t.SetNothing(V7P_ALL_DELETION, V7P_BEAM_DELETION, &NoWords);
}

template void RegisterDeletionItems<SinglePrecision>(ItemTable&);
template void RegisterDeletionItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
