// Thick-shell elements: count, connectivity and the results of a state. Their records are built
// like a shell's integration-point part, with no rigid elements.
#include <cstring>
#include <optional>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/connectivity_pieces.h"
#include "v7plotreader_cxx/extract/element_layouts.h"
#include "v7plotreader_cxx/extract/element_support.h"

namespace zqextract {
namespace {

// Thick shells share the shells' output flags and history count; only the record width is their
// own. The caller passes the point count, as it comes from a separate field of the state.
ShellLayout LayoutOf(const StateRecord& s, int points) {
    ShellLayout L;
    L.width = s.tshellWords;
    L.points = points;
    L.S = s.shellOutputFlags[0];
    L.P = s.shellOutputFlags[1];
    L.H = s.shellHistoryWords;
    return L;
}

// Nine stored words per element become eleven in the answer. The count and the start both come
// from the geometry state g that belongs to the requested ist, so they describe the same mesh.
template <class P>
void Connectivity(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    RequireElements(c, V7P_NUM_TSHELL, "V7P_TSHELL_CONNECTIVITY_MAT: no tshell element in database!");
    const int g = GeometryState(r, c.param.ist);
    const StateRecord& gs = RawAccess::State(r, g);
    const std::int64_t n = ElementsOfMesh(r, g, kTshellCount);
    // Bounds the nine words per element before the pieces are read, so that a damaged count stops
    // here.
    CheckBlockSize(r, 9 * n);
    using I = typename P::Int;
    // Records of 11 ints of the precision's width (V7P_Tshell in 4 bytes).
    ConnectivityInPieces<P>(c, g, n, ConnectivityStart(gs, MeshBlock::ThickShells), 9, 11, "ReadTShell",
                            "Shell element Connectivity", [](const I* f, std::int64_t, std::int64_t m, I* o) {
        // The stored records and the answer's never share memory: the node words go as one block.
        for (std::int64_t i = 0; i < m; ++i, f += 9, o += 11) {
            std::memcpy(o, f, 8 * sizeof(I));
            // The answer has two words the file does not store. They are cleared, and the ninth
            // stored word goes behind them: nodes 1 to 8 followed by 7 become 1 to 8, 0, 0, 7.
            o[8] = o[9] = 0;
            o[10] = f[8];
        }
    });
}

const ElementItem kStress{"V7P_TSHELL_STRESS",
                          "no tshell element in database!",
                          "needs ist, ipt!",
                          "no tshell stress in database!",
                          true,
                          false,
                          "ist exceeds range!"};
const ElementItem kEps{"V7P_TSHELL_EFFECTIVE_PLASTIC_STRAIN",
                       "V7P_TSHELL_EFFECTIVE_PLASTIC_STRAIN: no tshell element in database!",
                       "V7P_TSHELL_EFFECTIVE_PLASTIC_STRAIN needs ist, ipt!",
                       "V7P_TSHELL_EFFECTIVE_PLASTIC_STRAIN: no tshell effective plastic strain in database!",
                       true,
                       false};
// Here ipt names a surface and not an integration point, so Strain checks it against 2 and not
// against the point count.
const ElementItem kStrain{"V7P_TSHELL_STRAIN",
                          "V7P_TSHELL_STRAIN: no tshell element in database!",
                          "V7P_TSHELL_STRAIN needs ist, ipt!\nipt = 0: mean strain\nipt = 1: inner suface strain\n"
                          "ipt = 2: outer surface strain",
                          "There is no strain data in v7plot",
                          true,
                          false};
// The only one of the four items with the last flag set, and the only one whose message also asks
// for ihv.
const ElementItem kHistory{"V7P_TSHELL_HISTORY_VAR",
                           "V7P_TSHELL_HISTORY_VAR: no tshell element in database!",
                           "V7P_TSHELL_HISTORY_VAR needs ist, ipt, ihv!",
                           "V7P_TSHELL_HISTORY_VAR: no tshell history var in database!",
                           true,
                           true};

// Whether the records of the request's state hold the words a thick-shell result reads: the
// shells' flags say so themselves; the strain, which the shells' records announce, only where its
// words lie inside the thick-shell record the file states.
Unstored StoredWords(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p) {
    // A record that holds other quantities is turned down first, because the flags looked at below
    // would then describe words that are not there.
    if (Unstored other = OtherQuantitiesInRecords(r, zqreader::kinds::Tshell, p.ist)) return other;
    const std::optional<StateRecord> s = RequestedState(r, p.ist);
    // With no such state there is nothing to judge, so an empty result is returned and a bad ist
    // is left to the parameter checks.
    if (!s) return {};
    const ShellLayout L = LayoutOf(*s, s->shellIptCode);
    switch (type) {
    case V7P_TSHELL_STRESS: return Held(L.S, kStress);
    case V7P_TSHELL_EFFECTIVE_PLASTIC_STRAIN: return Held(L.P, kEps);
    // A missing history variable is a parameter error of this item.
    case V7P_TSHELL_HISTORY_VAR: return Held(L.H, kHistory, 3);
    // Reached by the strain only, since the registration below names just these four types. Both
    // tests are needed: the first rests on the shells' records, the second on the width of the
    // thick-shell record.
    default: return Held(HasStrainData(r, p.ist) && InsideRecord(L.TshellStrain()), kStrain);
    }
}

struct TshellState {
    int ist = 0;
    std::int64_t n = 0;
    StateRecord s{};
    ShellLayout L;
};

// Common start of the four state results. The order decides which error a host sees: no elements,
// then bad parameters, then words that are not stored. The state is looked up by ist only after
// the parameters were checked.
TshellState Front(const ItemCall& c, const ElementItem& m) {
    RequireElements(c, V7P_NUM_TSHELL, m.absent.c_str());
    CheckElementParams(c, m, c.param.ipt);
    TshellState st;
    st.ist = c.param.ist;
    st.s = RawAccess::State(c.reader, st.ist);
    st.n = st.s.numTshells;
    st.L = LayoutOf(st.s, st.s.shellIptCode);
    RequireStored(c);
    return st;
}

// Covers the full records of all elements, n times the record width; the callers then cut their
// window out of each record. With 50 elements of 26 words the block is 1300 words.
template <class P>
WordBlock<typename P::Real> ReadBlock(const ItemCall& c, const TshellState& st) {
    return LazyStateReals<P>(c.reader, st.ist, st.s.tshellOffset, st.n * st.L.width, "ReadStateTShellStressData",
                             "state tshell data");
}

// Copies the same window out of each of the n records, so the answer holds n * w.words values in
// element order. The callback refers to the block, which therefore has to live until FillBuffer
// returns.
template <class P>
void Pick(const ItemCall& c, const TshellState& st, const RecordWindow& w) {
    using T = typename P::Real;
    const auto block = ReadBlock<P>(c, st);
    FillBuffer<T>(c, st.n * w.words, [&](T* out) {
        CheckPick(
            PickCopy(ForAnswer(block.data(), c.request), static_cast<long long>(block.size()), st.n, w, nullptr, out));
    });
}

template <class P>
void Stress(const ItemCall& c) {
    const TshellState st = Front(c, kStress);
    // Checked before the window is built, because the window's place in the record is computed
    // from ipt.
    CheckIndex(kStress, "ipt", c.param.ipt, st.L.points);
    Pick<P>(c, st, st.L.Stress(c.param.ipt));
}

template <class P>
void EffectivePlastic(const ItemCall& c) {
    const TshellState st = Front(c, kEps);
    CheckIndex(kEps, "ipt", c.param.ipt, st.L.points);
    Pick<P>(c, st, st.L.EffectivePlastic(c.param.ipt));
}

// Needs two indices within range before the window is built: the integration point against the
// point count, and the variable against the number of history words.
template <class P>
void History(const ItemCall& c) {
    const TshellState st = Front(c, kHistory);
    CheckIndex(kHistory, "ipt", c.param.ipt, st.L.points);
    CheckIndex(kHistory, "ihv", c.param.ihv, st.L.H);
    Pick<P>(c, st, st.L.History(c.param.ipt, c.param.ihv));
}

// Answers six values per element whichever ipt is asked for. The strain window spans both
// surfaces: 0 averages them, 1 takes the first six words and 2 the next six.
template <class P>
void Strain(const ItemCall& c) {
    using T = typename P::Real;
    const TshellState st = Front(c, kStrain);
    const int ipt = c.param.ipt;
    if (ipt > 2)
        Fail(
            "V7P_TSHELL_STRAIN needs ipt = 0, 1, 2\nipt = 0: mean strain\nipt = 1: inner surface strain\n"
            "ipt = 2: outer surface strain",
            3);
    const auto block = ReadBlock<P>(c, st);
    RecordWindow w = st.L.TshellStrain();
    const long long words = static_cast<long long>(block.size());
    FillBuffer<T>(c, 6 * st.n, [&](T* out) {
        if (ipt == 0) {
            CheckPick(PickSurfaceMean(ForAnswer(block.data(), c.request), words, st.n, w, nullptr, out));
            return;
        }
        // The window is checked while it still spans both surfaces. After the narrowing below, a
        // record that ends inside the second surface would go unnoticed for ipt = 1.
        CheckPick(CheckWindow(w, st.n, nullptr, words));
        // For a window that starts at word 40, ipt = 1 copies words 40 to 45 and ipt = 2 copies
        // words 46 to 51.
        w.first += ipt == 2 ? 6 : 0;
        w.words = 6;
        CheckPick(PickCopy(ForAnswer(block.data(), c.request), words, st.n, w, nullptr, out));
    });
}

template <class P>
void MaxInt(const ItemCall& c) {
    RequireElements(c, V7P_NUM_TSHELL, "V7P_TSHELL_MAXINT: no tshell element in database!");
    PutInt<P>(c, ShellIntegrationPoints(c.reader));
}

// The number is taken from the geometry state of the requested ist, whereas MaxInt asks the reader
// as a whole and ignores ist.
template <class P>
void HistoryNum(const ItemCall& c) {
    RequireElements(c, V7P_NUM_TSHELL, "V7P_TSHELL_HISTORY_VAR_NUM: no tshell element in database!");
    const int g = GeometryState(c.reader, c.param.ist);
    PutInt<P>(c, GetShellHistoryVarNum(c.reader, g));
}

}  // namespace

template <class P>
void RegisterThickShellItems(ItemTable& t) {
    t.Set(V7P_NUM_TSHELL, &MeshCountItem<P, kTshellCount>);
    t.Set(V7P_TSHELL_CONNECTIVITY_MAT, &Connectivity<P>);
    t.Set(V7P_TSHELL_STRESS, &Stress<P>);
    t.Set(V7P_TSHELL_EFFECTIVE_PLASTIC_STRAIN, &EffectivePlastic<P>);
    t.Set(V7P_TSHELL_STRAIN, &Strain<P>);
    t.Set(V7P_TSHELL_HISTORY_VAR, &History<P>);
    t.Set(V7P_TSHELL_MAXINT, &MaxInt<P>);
    t.Set(V7P_TSHELL_HISTORY_VAR_NUM, &HistoryNum<P>);
    // Only the results read from state records get the stored-words test; counts and connectivity
    // do not depend on the output flags.
    for (int type : {V7P_TSHELL_STRESS, V7P_TSHELL_EFFECTIVE_PLASTIC_STRAIN, V7P_TSHELL_STRAIN, V7P_TSHELL_HISTORY_VAR})
        t.SetStored(type, type, &StoredWords);
}

template void RegisterThickShellItems<SinglePrecision>(ItemTable&);
template void RegisterThickShellItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
