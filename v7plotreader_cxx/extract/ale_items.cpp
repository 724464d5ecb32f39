// ALE fluid groups: the group and material counts, the ALE material ids, and the per-element
// fluid results stored after the history words of solids and 2-D shells. Elements of other
// materials answer 0; rigid shells have no record in a state and answer 0 as well.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/element_support.h"

namespace zqextract {
namespace {

// The sign of control word 52 only says whether species masses are stored; a hostile INT_MIN
// saturates (no record holds that many words, so the record checks refuse it).
int FluidGroups(const V7plotReaderImpRaw& r) {
    const int w = RawAccess::Cw(r, cw::ALE_FLUID_GROUPS);
    if (w == INT_MIN) return INT_MAX;
    return w < 0 ? -w : w;
}

template <class P>
void NumGroups(const ItemCall& c) {
    PutInt<P>(c, FluidGroups(c.reader));
}

template <class P>
void NumMaterials(const ItemCall& c) {
    PutInt<P>(c, RawAccess::Cw(c.reader, cw::NUM_ALE_MATS));
}

template <class P>
void MaterialIds(const ItemCall& c) {
    const auto& ids = RawAccess::AleMaterialIds(c.reader);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const typename P::Int v = ids[i];
        c.Put(sizeof v * i, &v, sizeof v);
    }
}

// The texts and word of one fluid item.
struct AleItem {
    const char* name;     // prefix of the range texts
    const char* missing;  // ist (or ipt) not given
    const char* range;    // ist out of range
    const char* noGroup;  // id_fluid_group below 1; null when the item reads no group
    int word;             // 0 density, 1 volume fraction, 2 dominant material, 3 species mass
};

const AleItem kItems[8] = {
    {"V7P_ALE_DENSITY", "needs ist, ipt!", "ist exceeds range!", nullptr, 0},
    {"V7P_ALE_VOLUME_FRACTION", "V7P_ALE_VOLUME_FRACTION needs ist, ipt!",
     "V7P_ALE_VOLUME_FRACTION: ist exceeds range!", "V7P_ALE_VOLUME_FRACTION needs fluid group id!", 1},
    {"V7P_ALE_DONIMANT_MATERIAL", "V7P_ALE_DONIMANT_MATERIAL needs ist, ipt!",
     "V7P_ALE_DONIMANT_MATERIAL: ist exceeds range!", nullptr, 2},
    {"V7P_ALE_SPECIES_MASS", "V7P_ALE_SPECIES_MASS needs ist, ipt!", "V7P_ALE_SPECIES_MASS: ist exceeds range!",
     "V7P_ALE_SPECIES_MASS needs fluid group id!", 3},
    {"V7P_2D_ALE_DENSITY", "needs ist, ipt!", "ist exceeds range!", nullptr, 0},
    {"V7P_2D_ALE_VOLUME_FRACTION", "needs ist, ipt!", "ist exceeds range!", "needs id_fluid_group(starts from 1)", 1},
    {"V7P_2D_ALE_DOMINANT_MATERIAL", "needs ist, ipt!", "ist exceeds range!", nullptr, 2},
    {"V7P_2D_ALE_SPECIES_MASS", "needs ist, ipt!", "ist exceeds range!", "needs id_fluid_group(starts from 1)", 3},
};

// The word of the item after the first ALE word of an integration point.
long long WordAfter(const AleItem& m, int groups, int group) {
    switch (m.word) {
    case 0: return 0;
    case 1: return group;
    case 2: return static_cast<long long>(groups) + 1;
    default: return static_cast<long long>(groups) + 1 + group;
    }
}

// Group and species checks shared by both forms, after the item's own order of checks.
void CheckGroup(const V7plotReaderImpRaw& r, const AleItem& m, int group) {
    if (m.noGroup && group > FluidGroups(r)) Fail(std::string(m.name) + ": id_fluid_group exceeds range!", 3);
    // Without stored species masses these words are other results.
    if (m.word == 3 && RawAccess::Cw(r, cw::ALE_FLUID_GROUPS) >= 0)
        Fail(std::string(m.name) + ": no species mass in database!", 8);
}

// The material (last word) of each record of a connectivity item.
template <class P>
std::vector<std::int64_t> Materials(V7plotReaderImpRaw& r, int countType, int listType, int width,
                                    const V7P_Parameter& p) {
    const std::int64_t n = NestedCount(r, countType, p);
    std::vector<std::int64_t> mats;
    if (n <= 0) return mats;
    CheckBlockSize(r, n * width);
    std::vector<typename P::Int> records(static_cast<std::size_t>(n * width));
    Nested(r, listType, records.data(), p);
    mats.resize(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i)
        mats[static_cast<std::size_t>(i)] = records[static_cast<std::size_t>(i * width + width - 1)];
    return mats;
}

// The material (word 8 of 9) of each solid of the mesh of state ist, read straight from the solid
// connectivity in pieces of about 1 MiB: the same words the connectivity item hands out last,
// without building its 11-word records for a million solids.
template <class P>
std::vector<std::int64_t> SolidMaterials(V7plotReaderImpRaw& r, const V7P_Parameter& p) {
    using I = typename P::Int;
    const int g = GeometryState(r, p.ist);
    const StateRecord& gs = RawAccess::State(r, g);
    const std::int64_t m = ElementsOfMesh(r, g, kSolidCount);
    std::vector<std::int64_t> mats;
    if (m <= 0) return mats;
    CheckBlockSize(r, 9 * m);
    mats.resize(static_cast<std::size_t>(m));
    const std::int64_t perPiece = (std::int64_t(1) << 20) / (9 * static_cast<std::int64_t>(sizeof(I)));
    std::vector<I> piece(static_cast<std::size_t>(9 * std::min(perPiece, m)));
    const std::int64_t start = ConnectivityStart(gs, MeshBlock::Solids);
    for (std::int64_t done = 0; done < m;) {
        const std::int64_t n = std::min(perPiece, m - done);
        ReadGeomInts<P>(r, g, start + 4 * 9 * done, piece.data(), 9 * n, "ReadSolid", "Solid element Connectivity");
        for (std::int64_t i = 0; i < n; ++i)
            mats[static_cast<std::size_t>(done + i)] = piece[static_cast<std::size_t>(9 * i + 8)];
        done += n;
    }
    return mats;
}

// The ALE material numbers, sorted for lookup.
std::vector<std::int64_t> AleIds(const V7plotReaderImpRaw& r) {
    std::vector<std::int64_t> ale(RawAccess::AleMaterialIds(r).begin(), RawAccess::AleMaterialIds(r).end());
    std::sort(ale.begin(), ale.end());
    return ale;
}

bool IsAle(const std::vector<std::int64_t>& ale, const std::vector<std::int64_t>& mats, long long e) {
    return static_cast<std::size_t>(e) < mats.size() &&
           std::binary_search(ale.begin(), ale.end(), mats[static_cast<std::size_t>(e)]);
}

// Only ALE elements have fluid words: when no element with a record is ALE, the answer is all
// zeros and the records (which need hold no fluid words at all) are not read. True when written.
template <class P>
bool ZerosWithoutAle(const ItemCall& c, long long elements, const std::vector<std::int64_t>& ale,
                     const std::vector<std::int64_t>& mats, const SkipList* skip) {
    for (long long e = 0; e < elements; ++e)
        if (!IsSkipped(skip, e) && IsAle(ale, mats, e)) return false;
    const std::size_t bytes = static_cast<std::size_t>(elements) * sizeof(typename P::Real);
    c.Zero(0, static_cast<long long>(bytes));
    return true;
}

// Copies word `w` of each stored record, 0 for elements outside the ALE materials and for the
// elements the skip list leaves out.
template <class P>
void PickAle(const ItemCall& c, const WordBlock<typename P::Real>& block, long long elements, long long width,
             long long w, const std::vector<std::int64_t>& ale, const std::vector<std::int64_t>& mats,
             const SkipList* skip) {
    using T = typename P::Real;
    long long e = 0;
    FillBuffer<T>(c, elements, [&](T* out) {
        CheckPick(PickRecords(ForAnswer(block.data(), c.request), static_cast<long long>(block.size()), elements,
                              RecordWindow{width, w, 1}, skip, out, 1, [&](T* o, const T* in) {
                                  while (IsSkipped(skip, e)) ++e;
                                  *o = IsAle(ale, mats, e) ? *in : T(0);
                                  ++e;
                              }));
    });
}

template <class P>
void Solids(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    const AleItem& m = kItems[c.type - V7P_ALE_DENSITY];
    const int ipt = RawAccess::SolidPoints(r) == 1 ? 0 : c.param.ipt;
    if (c.param.ist == -1 || ipt < 0) Fail(m.missing, 3);
    CheckIstRange(r, c.param.ist, m.range);
    if (m.noGroup && c.param.id_fluid_group < 1) Fail(m.noGroup, 3);
    if (ipt >= RawAccess::SolidPoints(r)) Fail(std::string(m.name) + ": ipt exceeds range!", 3);
    CheckGroup(r, m, c.param.id_fluid_group);
    const StateRecord& s = RawAccess::State(r, c.param.ist);
    const long long point = 6LL * RawAccess::SolidStressFlag(r) + RawAccess::SolidPlasticStrainFlag(r);
    const long long o = ipt * (point + s.solidHistoryWords) + point + GetSolidHistoryVarNum(r, c.param.ist);
    const long long w = o + WordAfter(m, FluidGroups(r), c.param.id_fluid_group);
    const std::int64_t n = s.numSolids;
    if (n <= 0) return;
    const std::vector<std::int64_t> ale = AleIds(r);
    const std::vector<std::int64_t> mats = ale.empty() ? std::vector<std::int64_t>() : SolidMaterials<P>(r, c.param);
    if (ZerosWithoutAle<P>(c, n, ale, mats, nullptr)) return;
    const auto block = LazyStateReals<P>(r, c.param.ist, s.solidOffset, n * s.solidWords, "ReadStateSolidStressData",
                                         "state solid data");
    PickAle<P>(c, block, n, s.solidWords, w, ale, mats, nullptr);
}

template <class P>
void Shells(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    const AleItem& m = kItems[c.type - V7P_ALE_DENSITY];
    if (c.param.ist == -1) Fail(m.missing, 3);
    if (m.noGroup && c.param.id_fluid_group < 1) Fail(m.noGroup, 3);
    CheckIstRange(r, c.param.ist, m.range);
    CheckGroup(r, m, c.param.id_fluid_group);
    const StateRecord& s = RawAccess::State(r, c.param.ist);
    const std::int64_t n = s.numShells;
    if (n <= 0) return;
    const long long history = NestedInt(r, V7P_SHELL_HISTORY_VAR_NUM, V7P_Parameter());
    const long long o = 6LL * s.shellOutputFlags[0] + s.shellOutputFlags[1] + history;
    const long long w = o + WordAfter(m, FluidGroups(r), c.param.id_fluid_group);
    const std::vector<std::int64_t> ale = AleIds(r);
    const std::vector<std::int64_t> mats = ale.empty()
                                               ? std::vector<std::int64_t>()
                                               : Materials<P>(r, V7P_NUM_SHELL, V7P_SHELL_CONNECTIVITY_MAT, 9, c.param);
    const SkipList skip = RigidShellSkips(c, c.param.ist);
    const SkipList* sk = skip.empty() ? nullptr : &skip;
    if (ZerosWithoutAle<P>(c, n, ale, mats, sk)) return;
    const auto block = LazyStateReals<P>(r, c.param.ist, s.shellOffset, StoredRecords(n, sk) * s.shellWords,
                                         "ReadStateShellStressData", "state shell data");
    PickAle<P>(c, block, n, s.shellWords, w, ale, mats, sk);
}

}  // namespace

template <class P>
void RegisterAleItems(ItemTable& t) {
    t.Set(V7P_ALE_NUM_FLUID_GROUP, &NumGroups<P>);
    t.Set(V7P_ALE_NUM_FLUID_PART, &NumMaterials<P>);
    t.Set(V7P_ALE_MATERIAL_IDS, &MaterialIds<P>);
    t.SetRange(V7P_ALE_DENSITY, V7P_ALE_SPECIES_MASS, &Solids<P>);
    t.SetRange(V7P_2D_ALE_DENSITY, V7P_2D_ALE_SPECIES_MASS, &Shells<P>);
}

template void RegisterAleItems<SinglePrecision>(ItemTable&);
template void RegisterAleItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
