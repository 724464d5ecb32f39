// Time-history families: the first mesh's shell count, connectivity and ids, and the histories
// of one plotted solid, shell or beam by user id over every state. One engine reads every
// element history; a table gives each item its class, words, place in the record and checks.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/element_support.h"
#include "v7plotreader_cxx/extract/mesh_bodies.h"
#include "v7plotreader_cxx/extract/time_history_support.h"

namespace zqextract {
namespace {

// ---- shell geometry of the first mesh ----

template <class P>
void NumShell(const ItemCall& c) {
    PutInt<P>(c, RawAccess::Cw(c.reader, cw::NUM_SHELLS));
}

template <class P>
void ShellConnectivity(const ItemCall& c) {
    RequireElements(c, V7P_NUM_SHELL, "V7P_SHELL_CONNECTIVITY_MAT: no shell element in database!");
    ShellConnectivityOfMesh<P>(c, 0);
}

template <class P>
void ShellIds(const ItemCall& c) {
    UserIdsOfMesh<P>(c, V7P_SHELL_IDS, 0);
}

// ---- element histories ----

// How an item's `ipt` is checked and named in its messages.
enum class Ipt { None, Point, BeamPoint, Surface };

// What the words of a history depend on in state s.
struct RecordContext {
    const V7plotReaderImpRaw& r;
    const StateRecord& st;
    int type;
    int ipt;
    // Words of one shell integration point in this state.
    std::int64_t PointWords() const {
        return 6LL * st.shellOutputFlags[0] + st.shellOutputFlags[1] + st.shellHistoryWords;
    }
    std::int64_t AfterPoints() const { return std::int64_t(ShellIntegrationPoints(r)) * PointWords(); }
};

using OffsetFn = std::int64_t (*)(const RecordContext&);
using FlagFn = bool (*)(const RecordContext&);

struct HistoryRow {
    int first, last;  // the item values the row answers
    ElementKind cls;
    int k;  // words read per state
    Ipt ipt;
    bool needsStrain;
    OffsetFn offset;        // first word read, within the element's record
    FlagFn stored;          // whether the records of a state hold the words, by the flag that
                            // announces them; null where none does
    const char* notStored;  // the refusal where they do not (code 8)
};

bool SolidStress(const RecordContext& x) { return RawAccess::SolidStressFlag(x.r) != 0; }
bool SolidEps(const RecordContext& x) { return RawAccess::SolidPlasticStrainFlag(x.r) != 0; }
bool ShellStressFlag(const RecordContext& x) { return x.st.shellOutputFlags[0] != 0; }
bool ShellEpsFlag(const RecordContext& x) { return x.st.shellOutputFlags[1] != 0; }
bool ShellResultantFlag(const RecordContext& x) { return x.st.shellOutputFlags[2] != 0; }

std::int64_t Zero(const RecordContext&) { return 0; }
std::int64_t SolidPlasticStrain(const RecordContext& x) { return 6LL * RawAccess::SolidStressFlag(x.r); }
std::int64_t SolidStrain(const RecordContext& x) { return std::int64_t(RawAccess::Cw(x.r, cw::SOLID_WORDS)) - 6; }
std::int64_t ShellStress(const RecordContext& x) { return x.ipt * x.PointWords(); }
std::int64_t ShellPlasticStrain(const RecordContext& x) {
    return x.ipt * x.PointWords() + 6LL * x.st.shellOutputFlags[0];
}
std::int64_t ShellStrain(const RecordContext& x) {
    return x.AfterPoints() + 8LL * x.st.shellOutputFlags[2] + 3LL * x.st.shellOutputFlags[3];
}
std::int64_t ShellResultant(const RecordContext& x) { return x.AfterPoints() + (x.type - V7T_SHELL_MX_HISTORY); }
std::int64_t BeamResultant(const RecordContext& x) { return x.type - V7T_BEAM_AXIAL_FORCE_HISTORY; }
std::int64_t BeamPoint(const RecordContext& x) { return 6 + 5LL * x.ipt + (x.type - V7T_BEAM_AXIAL_STRESS_HISTORY); }

const char* const kNoStrain = "No strain data in database!";

const HistoryRow kRows[] = {
    {V7T_SOLID_STRESS_HISTORY, V7T_SOLID_STRESS_HISTORY, kinds::Solid, 6, Ipt::None, false, &Zero, &SolidStress,
     " no solid stress in database!"},
    {V7T_SOLID_EFFECTIVE_PLASTIC_STRAIN_HISTORY, V7T_SOLID_EFFECTIVE_PLASTIC_STRAIN_HISTORY, kinds::Solid, 1, Ipt::None,
     false, &SolidPlasticStrain, &SolidEps, " no solid effective plastic strain in database!"},
    {V7T_SOLID_STRAIN_HISTORY, V7T_SOLID_STRAIN_HISTORY, kinds::Solid, 6, Ipt::None, true, &SolidStrain, nullptr,
     kNoStrain},
    {V7T_SHELL_STRESS_HISTORY, V7T_SHELL_STRESS_HISTORY, kinds::Shell, 6, Ipt::Point, false, &ShellStress,
     &ShellStressFlag, " no shell stress in database!"},
    {V7T_SHELL_EFFECTIVE_PLASTIC_STRAIN_HISTORY, V7T_SHELL_EFFECTIVE_PLASTIC_STRAIN_HISTORY, kinds::Shell, 1,
     Ipt::Point, false, &ShellPlasticStrain, &ShellEpsFlag, " no shell effective plastic strain in database!"},
    {V7T_SHELL_STRAIN_HISTORY, V7T_SHELL_STRAIN_HISTORY, kinds::Shell, 12, Ipt::Surface, true, &ShellStrain, nullptr,
     kNoStrain},
    {V7T_SHELL_MX_HISTORY, V7T_SHELL_NXY_HISTORY, kinds::Shell, 1, Ipt::None, false, &ShellResultant,
     &ShellResultantFlag, " no shell resultants in database!"},
    {V7T_BEAM_AXIAL_FORCE_HISTORY, V7T_BEAM_TORSIONAL_RESULTANT_HISTORY, kinds::Beam, 1, Ipt::None, false,
     &BeamResultant, nullptr, " no beam resultants in database!"},
    {V7T_BEAM_AXIAL_STRESS_HISTORY, V7T_BEAM_AXIAL_STRAIN_HISTORY, kinds::Beam, 1, Ipt::BeamPoint, false, &BeamPoint,
     nullptr, " no beam stresses in database!"},
};

const HistoryRow& RowOf(int type) {
    for (const HistoryRow& row : kRows)
        if (type >= row.first && type <= row.last) return row;
    return kRows[0];
}

// Words per record and the record block of a state.

std::int64_t RecordWords(const V7plotReaderImpRaw& r, ElementKind cls) {
    return RawAccess::Cw(r, cls == kinds::Solid   ? cw::SOLID_WORDS
                            : cls == kinds::Shell ? cw::SHELL_WORDS
                                                  : cw::BEAM_WORDS);
}

// First and one-past-last word of the class's records in state st: the records follow the
// leading word (and, for solids and shells, the 56 or 28 words per plotted element). The end is
// where the core placed the next block, so a record the counts put elsewhere is caught; the beam
// block ends where the shell records begin, after the shells' plotted words.
struct RecordBlock {
    std::int64_t first, end;
};

RecordBlock BlockOf(const StateRecord& st, ElementKind cls, std::int64_t plotted, std::int64_t shellsPlotted) {
    switch (cls) {
    case kinds::Solid: return {st.solidOffset + 56 * plotted + 1, st.tshellOffset};
    case kinds::Shell: return {st.shellOffset + 28 * plotted + 1, st.sphOffset};
    default: return {st.beamOffset + 1, st.shellOffset + (shellsPlotted > 0 ? 28 * shellsPlotted + 1 : 0)};
    }
}

// Whether the records of every state hold the history's words: the flag that announces them says
// so itself (words it places outside the record are the file's contradiction, refused when read);
// words no flag announces are held where they lie inside the record the control words state (at
// the first point).
Unstored StoredWords(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p) {
    const HistoryRow& row = RowOf(type);
    const int states = RawAccess::NumStates(r);
    if (row.needsStrain && states > 0 && !HasStrainData(r, p.ist < 0 ? 0 : p.ist)) return {kNoStrain, 8};
    const std::int64_t W = RecordWords(r, row.cls);
    for (int s = 0; s < states; ++s) {
        const StateRecord st = RawAccess::State(r, s);
        const RecordContext x{r, st, type, 0};
        const bool held = row.stored ? row.stored(x) : InsideRecord(RecordWindow{W, row.offset(x), row.k});
        if (!held) return {row.notStored, 8};
    }
    return {};
}

const char* const kSurfaceSelector =
    "needs ipt = 0, 1, 2\nipt = 0: mean\nipt = 1: inner surface strain\nipt = 2: outer surface strain";

// Byte positions of the item's words in every state, each window checked to lie in the element's
// record before anything is read: an `ipt` that moves it out is the caller's (3), control words
// that put it out are the file's (6).
std::vector<std::int64_t> WindowPositions(V7plotReaderImpRaw& r, const HistoryRow& row, int type, int ipt,
                                          std::int64_t q, std::int64_t states) {
    const std::int64_t W = RecordWords(r, row.cls);
    const std::int64_t plotted = PlotCount(r, row.cls);
    const std::int64_t shellsPlotted = row.cls == kinds::Beam ? PlotCount(r, kinds::Shell) : 0;
    CheckBlockSize(r, states);
    std::vector<std::int64_t> out(static_cast<std::size_t>(states));
    for (std::int64_t s = 0; s < states; ++s) {
        const StateRecord st = RawAccess::State(r, static_cast<int>(s));
        const RecordContext x{r, st, type, ipt};
        const std::int64_t offset = row.offset(x);
        if (W <= 0 || offset < 0 || offset + row.k > W) {
            const RecordContext first{r, st, type, 0};
            const std::int64_t atZero = row.offset(first);
            const bool iptMoves = row.ipt == Ipt::Point || row.ipt == Ipt::BeamPoint;
            if (iptMoves && W > 0 && atZero >= 0 && atZero + row.k <= W)
                Fail(row.ipt == Ipt::BeamPoint ? " ipt exceeds range!" : "ipt exceeds range!", 3);
            ThrowMalformed();
        }
        const RecordBlock block = BlockOf(st, row.cls, plotted, shellsPlotted);
        const std::int64_t record = block.first + q * W;
        if (record < block.first || record + W > block.end) ThrowMalformed();
        out[static_cast<std::size_t>(s)] = st.stateStart + 4 * (record + offset);
    }
    return out;
}

template <class P>
void ElementHistory(const ItemCall& c) {
    using T = typename P::Real;
    V7plotReaderImpRaw& r = c.reader;
    const V7P_Parameter p(c.param);
    const HistoryRow& row = RowOf(c.type);
    if (p.iuser < 0) Fail(" needs iuser!", 3);
    if (row.ipt != Ipt::None && p.ipt < 0) Fail(row.ipt == Ipt::BeamPoint ? " needs ipt!" : "needs ipt!", 3);
    RequireStored(c);
    bool found = false;
    const std::int64_t q = GetPlotIdIndex<P>(r, p.iuser, PlotCodeOf(row.cls), p, &found);
    if (!found) Fail(" iuser exceeds range!", 3);
    const std::int64_t states = NestedCount(r, V7T_NUM_STATES, p);
    if (states <= 0) return;
    if (row.ipt == Ipt::Surface && (p.ipt < 0 || p.ipt > 2)) Fail(kSurfaceSelector, 3);
    const int ipt = row.ipt == Ipt::None ? 0 : p.ipt;
    const std::vector<std::int64_t> at = WindowPositions(r, row, c.type, ipt, q, states);
    if (row.ipt != Ipt::Surface) return ReadHistoryRecords<P>(r, at, row.k, c.buffer);
    // Inner surface in words 0..5, outer in 6..11: the mean, the inner or the outer tensor.
    std::vector<T> words(static_cast<std::size_t>(12 * states));
    ReadHistoryRecords<P>(r, at, 12, reinterpret_cast<char*>(words.data()));
    for (std::int64_t s = 0; s < states; ++s) {
        const T* w = &words[static_cast<std::size_t>(12 * s)];
        T record[6];
        for (int j = 0; j < 6; ++j)
            record[j] = p.ipt == 0 ? T(T(0.5) * (w[j] + w[j + 6])) : w[j + (p.ipt == 2 ? 6 : 0)];
        c.Put(s * 6 * sizeof(T), record, sizeof record);
    }
}

}  // namespace

template <class P>
void RegisterElementHistoryItems(ItemTable& t) {
    t.Set(V7T_NUM_SHELL, &NumShell<P>);
    t.Set(V7T_SHELL_CONNECTIVITY_MAT, &ShellConnectivity<P>);
    t.Set(V7T_SHELL_IDS, &ShellIds<P>);
    // The first mesh's shell ids, as V7P_SHELL_IDS lists them.
    t.SetNothing(V7T_SHELL_IDS, V7T_SHELL_IDS,
                 [](V7plotReaderImpRaw& r, int, const V7P_Parameter&) { return ShellIdsWritten(r, 0) == 0; });
    t.SetLength(V7T_SHELL_IDS, V7T_SHELL_IDS,
                [](V7plotReaderImpRaw& r, int, const V7P_Parameter&) -> long long { return ShellIdsWritten(r, 0); });
    for (const HistoryRow& row : kRows) {
        t.SetRange(row.first, row.last, &ElementHistory<P>);
        t.SetStored(row.first, row.last, &StoredWords);
    }
}

template void RegisterElementHistoryItems<SinglePrecision>(ItemTable&);
template void RegisterElementHistoryItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
