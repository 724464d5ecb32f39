// Element deletion: one word per element after the shell block, solids, thick shells, shells
// (rigid ones included) and beams in turn; a word equal to 0 marks a deleted element. Families
// with one word per node or none, and time-history families, answer no flag and no words.
#include <cstring>
#include <vector>

#include <zqreader/datatypes.h>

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

template <class P>
void Words(const ItemCall& c) {
    using T = typename P::Real;
    const bool all = c.type == V7P_ALL_DELETION;
    CheckIst(c.reader, c.param.ist, all ? NamedIst("V7P_ALL_DELETION") : kClassIst);
    if (NoWords(c.reader, c.type, c.param)) return;
    const StateRecord& s = RawAccess::State(c.reader, c.param.ist);
    const Slice sl = all ? Slice{0, BlockWords(s)} : ClassSlice(s, c.type - V7P_SOLID_DELETION);
    if (sl.count <= 0) return;
    const auto block = ReadDeletion<P>(c);
    c.Put(0, block.data() + sl.first, static_cast<std::size_t>(sl.count) * sizeof(T));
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
