// Shell elements: count, connectivity with the midside nodes of 8-node shells, and the results of
// a state picked per shell. Shells of rigid materials and rigid-body parts have no record in the
// state block; every walk over the block skips them and answers 0 for them.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <optional>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>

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

// Whether element e lies in one of the ascending runs.
bool InRuns(const std::vector<std::pair<long long, long long>>& runs, std::int64_t e) {
    const auto after = std::upper_bound(runs.begin(), runs.end(), e,
                                        [](std::int64_t v, const std::pair<long long, long long>& run) { return v < run.first; });
    return after != runs.begin() && e <= std::prev(after)->second;
}

// The midside nodes of the 8-node shells, written over words 4..7 of the records they name (of the
// selection's runs alone where there is one).
template <class P>
void PatchMidsideNodes(const ItemCall& c, int g, std::int64_t n, const zqreader::ElementSelection* selection,
                       typename P::Int* out) {
    V7plotReaderImpRaw& r = c.reader;
    const StateRecord& gs = RawAccess::State(r, g);
    using I = typename P::Int;
    const MeshExtras x = ExtrasOf(r, g);
    const std::int64_t m = x.shells8;
    if (m <= 0) return;
    CheckBlockSize(r, 5 * m);
    std::vector<I> mid(static_cast<std::size_t>(5 * m));
    const std::int64_t midPos = gs.geomExtraStart + (x.tenNodeSolids ? 4 * 2LL * gs.numSolids : 0);
    ReadGeomInts<P>(r, g, midPos, mid.data(), 5 * m, "ReadShell", "Shell midside node Connectivity");
    for (std::int64_t j = 0; j < m; ++j) {
        const I* f = &mid[static_cast<std::size_t>(5 * j)];
        if (f[0] < 1 || f[0] > n) continue;  // names no shell of this mesh
        if (selection && !InRuns(selection->runs, static_cast<std::int64_t>(f[0] - 1))) continue;
        for (int k = 0; k < 4; ++k) out[static_cast<std::size_t>(9 * (f[0] - 1) + 4 + k)] = f[1 + k];
    }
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
    const std::int64_t pos = ConnectivityStart(gs, MeshBlock::Shells);
    // Records of 9 ints of the precision's width: nodes 1..8, material (V7P_Shell in 4 bytes).
    const std::size_t outBytes = static_cast<std::size_t>(9 * n) * sizeof(I);
    const zqreader::ElementSelection* selection = c.request.SelectionFor(n);
    I* out = nullptr;
    if (n > 0 && RawAccess::BytesInMember(r, g, pos, true) >= 20 * n) {
        // The stored words a piece at a time through the reader's reused buffer, each piece expanded
        // straight into the answer while it is in cache; a part's request reads and writes only the
        // records of its runs. A consumer of the answer takes each piece (of the runs alone, with a
        // selection) in parts that stay in cache, and the answer is left unwritten; the midside
        // nodes are patched over the answer afterwards, so a mesh with 8-node shells answers in
        // the buffer.
        zqreader::PieceSink* sink = ExtrasOf(r, g).shells8 > 0 ? nullptr : c.request.SinkFor(n, 9 * sizeof(I));
        if (!sink) out = reinterpret_cast<I*>(c.Whole(static_cast<long long>(outBytes)));
        const std::vector<std::pair<long long, long long>> all{{0, n - 1}};
        const auto& runs = selection ? selection->runs : all;
        constexpr std::int64_t kPieceRecords = (1 << 20) / (5 * sizeof(I));
        constexpr std::int64_t kSinkRecords = (64 << 10) / (9 * sizeof(I));
        std::vector<char>& piece = RawAccess::PieceBuffer(r);
        if (piece.size() < static_cast<std::size_t>(5 * kPieceRecords) * sizeof(I))
            piece.resize(static_cast<std::size_t>(5 * kPieceRecords) * sizeof(I));
        I* file = reinterpret_cast<I*>(piece.data());
        for (const auto& run : runs) {
            for (std::int64_t first = run.first; first <= run.second; first += kPieceRecords) {
                const std::int64_t m = std::min<std::int64_t>(kPieceRecords, run.second + 1 - first);
                ReadGeomInts<P>(r, g, pos + 20 * first, file, 5 * m, "ReadShell", "Shell element Connectivity");
                if (!sink) {
                    ExpandShellRecords(file, m, out + 9 * first);
                    continue;
                }
                for (std::int64_t from = 0; from < m; from += kSinkRecords) {
                    const std::int64_t k = std::min(kSinkRecords, m - from);
                    ExpandShellRecords(file + 5 * from, k, static_cast<I*>(sink->Place(first + from, k)));
                    sink->Done(first + from, k);
                }
            }
        }
        if (sink) return;
    } else {
        // A block across members (or past them) is read whole, as the read layer joins and refuses it.
        std::vector<I> file(static_cast<std::size_t>(5 * n));
        ReadGeomInts<P>(r, g, pos, file.data(), 5 * n, "ReadShell", "Shell element Connectivity");
        std::vector<I> whole(static_cast<std::size_t>(9 * n));
        ExpandShellRecords(file.data(), n, whole.data());
        out = whole.data();
        PatchMidsideNodes<P>(c, g, n, nullptr, out);
        std::memcpy(c.Whole(static_cast<long long>(outBytes)), out, outBytes);
        return;
    }
    PatchMidsideNodes<P>(c, g, n, selection, out);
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
