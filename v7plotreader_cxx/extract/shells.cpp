// Shell elements: count, connectivity with the midside nodes of 8-node shells, and the results of
// a state picked per shell. Shells of rigid materials and rigid-body parts have no record in the
// state block; every walk over the block skips them and answers 0 for them.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/connectivity_pieces.h"
#include "v7plotreader_cxx/extract/element_layouts.h"
#include "v7plotreader_cxx/extract/element_support.h"
#include "v7plotreader_cxx/extract/mesh_bodies.h"

namespace zqextract {
namespace {

const char* const kResultants =
    "V7P_SHELL_MX, V7P_SHELL_MY, V7P_SHELL_MXY, V7P_SHELL_QX, V7P_SHELL_QY, V7P_SHELL_NX, "
    "V7P_SHELL_NY, V7P_SHELL_NXY";

using ShellItem = ElementItem;

struct ShellState {
    int ist = 0;
    int shells = 0;
    StateRecord s{};
    ShellLayout L;
};

ShellLayout LayoutOf(const V7plotReaderImpRaw& r, const StateRecord& s) {
    ShellLayout L;
    L.width = s.shellWords;
    L.points = ShellRecordPoints(r, s);
    L.S = s.shellOutputFlags[0];
    L.P = s.shellOutputFlags[1];
    L.R = s.shellOutputFlags[2];
    L.T = s.shellOutputFlags[3];
    L.H = s.shellHistoryWords;
    L.t3 = RawAccess::SolidThermalStrainWords(r);
    L.oldStrainRule = L.T == 0 && RawAccess::Cw(r, cw::RELEASE) / 10000 < 5719;
    return L;
}

// Count, parameters, range and stored words, in the order every shell state item checks them.
ShellState Front(const ItemCall& c, const ShellItem& m) {
    V7plotReaderImpRaw& r = c.reader;
    RequireElements(c, V7P_NUM_SHELL, m.absent.c_str());
    const V7P_Parameter& p = c.param;
    CheckElementParams(c, m, p.ipt);
    ShellState st;
    st.ist = p.ist;
    st.s = RawAccess::State(r, p.ist);
    st.shells = st.s.numShells;
    st.L = LayoutOf(r, st.s);
    RequireStored(c);
    return st;
}

void CheckPoint(const ShellItem& m, const ShellState& st, int ipt) { CheckIndex(m, "ipt", ipt, st.L.points); }
void CheckHistory(const ShellItem& m, const ShellState& st, int ihv) { CheckIndex(m, "ihv", ihv, st.L.H); }

template <class P>
WordBlock<typename P::Real> ReadShellBlock(const ItemCall& c, const ShellState& st, const SkipList& skip) {
    const std::int64_t stored = StoredRecords(st.shells, skip.empty() ? nullptr : &skip);
    return LazyStateReals<P>(c.reader, st.ist, st.s.shellOffset, stored * st.L.width, "ReadStateShellStressData",
                             "state shell data");
}

// Reads the block and copies `w` of every shell with a record; zeros for the others.
template <class P>
void PickShells(const ItemCall& c, const ShellState& st, const RecordWindow& w) {
    using T = typename P::Real;
    const SkipList skip = RigidShellSkips(c, st.ist);
    const auto block = ReadShellBlock<P>(c, st, skip);
    FillBuffer<T>(c, st.shells * w.words, [&](T* out) {
        CheckPick(PickCopy(ForAnswer(block.data(), c.request), static_cast<long long>(block.size()), st.shells, w,
                           skip.empty() ? nullptr : &skip, out));
    });
}

}  // namespace

namespace {

// The midside nodes of a mesh's 8-node shells, kept as the file lists them (5 words a shell: its
// number, 1-based, then its four midside node numbers) so that the list needs no room beside the
// words read: ordered by shell and, for a shell listed twice, in list order (the later one stands).
template <class I>
struct MidsideNodes {
    std::vector<I> words;

    std::size_t Count() const { return words.size() / 5; }
    // The 0-based shell of listed entry e.
    std::int64_t ShellOf(std::size_t e) const { return static_cast<std::int64_t>(words[5 * e]) - 1; }
    // Writes them over words 4..7 of the records of shells [first, first + n), record 0 at `out`.
    void Patch(std::int64_t first, std::int64_t n, I* out) const {
        std::size_t lo = 0, hi = Count();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (ShellOf(mid) < first)
                lo = mid + 1;
            else
                hi = mid;
        }
        for (std::size_t e = lo; e < Count() && ShellOf(e) < first + n; ++e)
            for (int k = 0; k < 4; ++k)
                out[static_cast<std::size_t>(9 * (ShellOf(e) - first) + 4 + k)] = words[5 * e + 1 + k];
    }
};

// The midside-node list of mesh g, read once for the whole answer (5 words per 8-node shell); a
// record that names no shell of the mesh's n is left out.
template <class P>
MidsideNodes<typename P::Int> ReadMidsideNodes(const ItemCall& c, int g, std::int64_t n) {
    V7plotReaderImpRaw& r = c.reader;
    const StateRecord& gs = RawAccess::State(r, g);
    using I = typename P::Int;
    MidsideNodes<I> nodes;
    const MeshExtras x = ExtrasOf(r, g);
    const std::int64_t m = x.shells8;
    if (m <= 0) return nodes;
    CheckBlockSize(r, 5 * m);
    std::vector<I>& w = nodes.words;
    w.resize(static_cast<std::size_t>(5 * m));
    const std::int64_t midPos = gs.geomExtraStart + (x.tenNodeSolids ? 4 * 2LL * gs.numSolids : 0);
    ReadGeomInts<P>(r, g, midPos, w.data(), 5 * m, "ReadShell", "Shell midside node Connectivity");
    std::size_t kept = 0;
    for (std::size_t j = 0; j < static_cast<std::size_t>(m); ++j) {
        if (w[5 * j] < 1 || w[5 * j] > n) continue;  // names no shell of this mesh
        if (kept != j) std::copy_n(&w[5 * j], 5, &w[5 * kept]);
        ++kept;
    }
    w.resize(5 * kept);
    // Mostly listed in shell order already.
    std::size_t e = 1;
    while (e < kept && nodes.ShellOf(e - 1) <= nodes.ShellOf(e)) ++e;
    if (e >= kept) return nodes;
    std::vector<std::size_t> order(kept);
    for (std::size_t k = 0; k < kept; ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&nodes](std::size_t a, std::size_t b) { return nodes.ShellOf(a) < nodes.ShellOf(b); });
    std::vector<I> sorted(w.size());
    for (std::size_t k = 0; k < kept; ++k) std::copy_n(&w[5 * order[k]], 5, &sorted[5 * k]);
    w.swap(sorted);
    return nodes;
}

// The 9-word record of a shell from its 5 stored words: nodes 1..4, no midside nodes, material.
template <class I>
void ExpandShellRecords(const I* file, std::int64_t n, I* out) {
    for (std::int64_t i = 0; i < n; ++i, file += 5, out += 9) {
        const I f[5] = {file[0], file[1], file[2], file[3], file[4]};
        for (int k = 0; k < 4; ++k) out[k] = f[k];
        for (int k = 4; k < 8; ++k) out[k] = 0;
        out[8] = f[4];
    }
}

}  // namespace

template <class P>
void ShellConnectivityOfMesh(const ItemCall& c, int g) {
    V7plotReaderImpRaw& r = c.reader;
    const StateRecord& gs = RawAccess::State(r, g);
    const std::int64_t n = RawAccess::Adaptive(r) ? gs.numShells : RawAccess::Cw(r, cw::NUM_SHELLS);
    CheckBlockSize(r, 5 * n);
    using I = typename P::Int;
    // Records of 9 ints of the precision's width: nodes 1..8, material (V7P_Shell in 4 bytes). The
    // midside nodes of the 8-node shells are patched over each piece as it is expanded, so that a
    // mesh with 8-node shells streams as one without.
    const MidsideNodes<I> midside = ReadMidsideNodes<P>(c, g, n);
    ConnectivityInPieces<P>(c, g, n, ConnectivityStart(gs, MeshBlock::Shells), 5, 9, "ReadShell",
                            "Shell element Connectivity", [&](const I* file, std::int64_t first, std::int64_t m, I* out) {
        ExpandShellRecords(file, m, out);
        if (midside.Count() != 0) midside.Patch(first, m, out);
    });
}

namespace {

template <class P>
void Connectivity(const ItemCall& c) {
    RequireElements(c, V7P_NUM_SHELL, "V7P_SHELL_CONNECTIVITY_MAT: no shell element in database!");
    ShellConnectivityOfMesh<P>(c, GeometryState(c.reader, c.param.ist));
}

const ShellItem kStress{"V7P_SHELL_STRESS",
                        "V7P_SHELL_STRESS: no shell element in database!",
                        "V7P_SHELL_STRESS needs ist, ipt!",
                        "V7P_SHELL_STRESS: no shell stress in database!",
                        true,
                        false};
const ShellItem kEps{"V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN",
                     "V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN: no shell element in database!",
                     "V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN needs ist, ipt!",
                     "V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN: no shell effective plastic strain in database!",
                     true,
                     false};
const ShellItem kHistory{"V7P_SHELL_HISTORY_VAR",
                         "V7P_SHELL_HISTORY_VAR: no shell element in database!",
                         "V7P_SHELL_HISTORY_VAR needs ist, ipt, ihv!",
                         "V7P_SHELL_HISTORY_VAR: no shell history var in database!",
                         true,
                         true};
const ShellItem kStrain{"V7P_SHELL_STRAIN",
                        "V7P_SHELL_STRAIN: no shell element in database!",
                        "V7P_SHELL_STRAIN needs ist, ipt!",
                        "No strain data in database!",
                        true,
                        false};
const ShellItem kPlastic{"V7P_SHELL_PLASTIC_STRAIN",
                         "V7P_SHELL_PLASTIC_STRAIN: no shell element in database!",
                         "V7P_SHELL_PLASTIC_STRAIN needs ist, ipt!",
                         "No plastic strain in database!",
                         true,
                         false};
const ShellItem kThermal{"V7P_SHELL_THERMAL_STRAIN",
                         "V7P_SHELL_THERMAL_STRAIN: no shell element in database!",
                         "V7P_SHELL_THERMAL_STRAIN needs ist!",
                         "No thermal strain in database!",
                         false,
                         false};
const ShellItem kThickness{"V7P_SHELL_THICKNESS",
                           "V7P_SHELL_THICKNESS: no shell element in database!",
                           "V7P_SHELL_THICKNESS needs ist!",
                           "No thickness in database!",
                           false,
                           false};
const ShellItem kDependent{"V7P_SHELL_ELEMENT_DEPENDENT_VAR",
                           "V7P_SHELL_ELEMENT_DEPENDENT_VAR: no shell element in database!",
                           "V7P_SHELL_ELEMENT_DEPENDENT_VAR needs ist!",
                           "V7P_SHELL_ELEMENT_DEPENDENT_VAR: no element dependent variable in database!",
                           false,
                           false};
const ShellItem kResultant{kResultants,
                           std::string(kResultants) + ": no shell element in database!",
                           std::string(kResultants) + " need ist!",
                           std::string(kResultants) + ": no shell V7P_SHELL_M(N)_X(Y, XY) in database!",
                           false,
                           false};
const ShellItem kEnergy{"V7P_SHELL_INTERNAL_ENERGY_DENSITY",
                        "V7P_SHELL_INTERNAL_ENERGY_DENSITY: no shell element in database!",
                        "V7P_SHELL_INTERNAL_ENERGY_DENSITY need ist!",
                        "V7P_SHELL_INTERNAL_ENERGY_DENSITY: no shell internal energy density in database!",
                        false,
                        false};

// Whether the records of the request's state hold the words a shell result reads. A flag or digit
// of the control block says so itself (words it places outside the record are the file's
// contradiction, refused when picked); the strains, which no flag announces, are held only where
// their words lie inside the record the file states, before the words that close it.
Unstored StoredWords(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p) {
    if (Unstored other = OtherQuantitiesInRecords(r, zqreader::kinds::Shell, p.ist)) return other;
    const std::optional<StateRecord> s = RequestedState(r, p.ist);
    if (!s) return {};
    const ShellLayout L = LayoutOf(r, *s);
    switch (type) {
    case V7P_SHELL_STRESS: return Held(L.S, kStress);
    case V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN: return Held(L.P, kEps);
    case V7P_SHELL_HISTORY_VAR: return Held(L.H, kHistory);
    case V7P_SHELL_STRAIN:
        return Held(HasStrainData(r, p.ist) &&
                        L.StrainBeforeTheClosingWords(GetDecimalDigit(s->nodalOutputDigits, 2) ? 18 : 0),
                    kStrain);
    case V7P_SHELL_PLASTIC_STRAIN: return Held(GetDecimalDigit(s->nodalOutputDigits, 2), kPlastic);
    case V7P_SHELL_THERMAL_STRAIN: return Held(GetDecimalDigit(s->nodalOutputDigits, 3), kThermal);
    case V7P_SHELL_THICKNESS:
    case V7P_SHELL_ELEMENT_DEPENDENT_VAR_1:
    case V7P_SHELL_ELEMENT_DEPENDENT_VAR_2:
        return Held(L.T && RawAccess::Cw(r, cw::NUM_SHELLS) != 0, type == V7P_SHELL_THICKNESS ? kThickness : kDependent);
    case V7P_SHELL_INTERNAL_ENERGY_DENSITY: return Held(L.T, kEnergy);
    default: return Held(L.R, kResultant);
    }
}

template <class P>
void Stress(const ItemCall& c) {
    const ShellState st = Front(c, kStress);
    CheckPoint(kStress, st, c.param.ipt);
    PickShells<P>(c, st, st.L.Stress(c.param.ipt));
}

template <class P>
void EffectivePlastic(const ItemCall& c) {
    const ShellState st = Front(c, kEps);
    if (st.L.width != 1) CheckPoint(kEps, st, c.param.ipt);
    PickShells<P>(c, st, st.L.EffectivePlastic(c.param.ipt));
}

template <class P>
void History(const ItemCall& c) {
    const ShellState st = Front(c, kHistory);
    CheckPoint(kHistory, st, c.param.ipt);
    CheckHistory(kHistory, st, c.param.ihv);
    PickShells<P>(c, st, st.L.History(c.param.ipt, c.param.ihv));
}

template <class P>
void Resultant(const ItemCall& c) {
    const ShellState st = Front(c, kResultant);
    PickShells<P>(c, st, st.L.Resultant(c.type - V7P_SHELL_MX));
}

template <class P>
void ThicknessOrDependent(const ItemCall& c) {
    const ShellState st = Front(c, c.type == V7P_SHELL_THICKNESS ? kThickness : kDependent);
    PickShells<P>(c, st, st.L.Thickness(c.type - V7P_SHELL_THICKNESS));
}

template <class P>
void Energy(const ItemCall& c) {
    const ShellState st = Front(c, kEnergy);
    PickShells<P>(c, st, st.L.Energy());
}

template <class P>
void Strain(const ItemCall& c) {
    using T = typename P::Real;
    const ShellState st = Front(c, kStrain);
    const SkipList skip = RigidShellSkips(c, st.ist);
    const SkipList* sk = skip.empty() ? nullptr : &skip;
    const int ipt = c.param.ipt;
    // A model whose shells are all rigid answers zeros whatever ipt is.
    if (ipt > 2 && StoredRecords(st.shells, sk) > 0)
        Fail(
            "V7P_SHELL_STRAIN needs ipt = 0, 1, 2\nipt = 0: mean\nipt = 1: inner surface strain\n"
            "ipt = 2: outer surface strain",
            3);
    const auto block = ReadShellBlock<P>(c, st, skip);
    RecordWindow w = st.L.Strain();
    FillBuffer<T>(c, 6LL * st.shells, [&](T* out) {
        const long long n = static_cast<long long>(block.size());
        if (ipt == 0) {
            CheckPick(PickSurfaceMean(ForAnswer(block.data(), c.request), n, st.shells, w, sk, out));
            return;
        }
        CheckPick(CheckWindow(w, st.shells, sk, n));
        w.first += ipt == 2 ? 6 : 0;
        w.words = 6;
        CheckPick(PickCopy(ForAnswer(block.data(), c.request), n, st.shells, w, sk, out));
    });
}

template <class P>
void PlasticTensor(const ItemCall& c) {
    const ShellState st = Front(c, kPlastic);
    const int ipt = c.param.ipt;
    if (ipt > 2) Fail("V7P_SHELL_STRAIN needs ipt = 0, 1, 2\nipt = 0: mean\nipt = 1: lower \nipt = 2: upper", 3);
    static const int kTensor[3] = {1, 0, 2};  // middle is stored second of the three
    PickShells<P>(c, st, st.L.PlasticTensor(kTensor[ipt]));
}

template <class P>
void ThermalTensor(const ItemCall& c) {
    const ShellState st = Front(c, kThermal);
    PickShells<P>(c, st, st.L.ThermalTensor());
}

template <class P>
void MaxInt(const ItemCall& c) {
    RequireElements(c, V7P_NUM_SHELL, "V7P_SHELL_MAXINT: no shell element in database!");
    PutInt<P>(c, ShellIntegrationPoints(c.reader));
}

template <class P>
void HistoryNum(const ItemCall& c) {
    RequireElements(c, V7P_NUM_SHELL, "V7P_SHELL_HISTORY_VAR_NUM: no shell element in database!");
    const int g = GeometryState(c.reader, c.param.ist);
    PutInt<P>(c, GetShellHistoryVarNum(c.reader, g));
}

}  // namespace

template <class P>
void RegisterShellItems(ItemTable& t) {
    t.Set(V7P_NUM_SHELL, &MeshCountItem<P, kShellCount>);
    t.Set(V7P_SHELL_CONNECTIVITY_MAT, &Connectivity<P>);
    t.Set(V7P_SHELL_STRESS, &Stress<P>);
    t.Set(V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, &EffectivePlastic<P>);
    t.Set(V7P_SHELL_STRAIN, &Strain<P>);
    t.Set(V7P_SHELL_PLASTIC_STRAIN, &PlasticTensor<P>);
    t.Set(V7P_SHELL_THERMAL_STRAIN, &ThermalTensor<P>);
    t.SetRange(V7P_SHELL_THICKNESS, V7P_SHELL_ELEMENT_DEPENDENT_VAR_2, &ThicknessOrDependent<P>);
    t.Set(V7P_SHELL_HISTORY_VAR, &History<P>);
    t.Set(V7P_SHELL_MAXINT, &MaxInt<P>);
    t.SetRange(V7P_SHELL_MX, V7P_SHELL_NXY, &Resultant<P>);
    t.Set(V7P_SHELL_INTERNAL_ENERGY_DENSITY, &Energy<P>);
    t.Set(V7P_SHELL_HISTORY_VAR_NUM, &HistoryNum<P>);
    for (int type : {V7P_SHELL_STRESS, V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, V7P_SHELL_STRAIN, V7P_SHELL_PLASTIC_STRAIN,
                     V7P_SHELL_THERMAL_STRAIN, V7P_SHELL_HISTORY_VAR, V7P_SHELL_INTERNAL_ENERGY_DENSITY})
        t.SetStored(type, type, &StoredWords);
    t.SetStored(V7P_SHELL_THICKNESS, V7P_SHELL_ELEMENT_DEPENDENT_VAR_2, &StoredWords);
    t.SetStored(V7P_SHELL_MX, V7P_SHELL_NXY, &StoredWords);
}

template void RegisterShellItems<SinglePrecision>(ItemTable&);
template void RegisterShellItems<DoublePrecision>(ItemTable&);

template void ShellConnectivityOfMesh<SinglePrecision>(const ItemCall&, int);
template void ShellConnectivityOfMesh<DoublePrecision>(const ItemCall&, int);

}  // namespace zqextract
