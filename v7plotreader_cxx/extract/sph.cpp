// SPH particles: count, node and material list, the flag list that lays out a particle's state
// words, and the particle quantities of a state.
#include <cmath>
#include <cstring>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/element_layouts.h"
#include "v7plotreader_cxx/extract/element_support.h"

namespace zqextract {
namespace {

// Entry k of the flag list; an absent list, or one shorter than k, stores nothing there.
long long Flag(const V7plotReaderImpRaw& r, int k) {
    return k < static_cast<int>(RawAccess::SphFlags(r).size()) ? RawAccess::SphFlags(r)[static_cast<std::size_t>(k)]
                                                               : 0;
}

// Entry 0 is the length of the list and counts itself: a value of 11 means that entries 1 to 10
// follow.
int ListLength(const V7plotReaderImpRaw& r) { return RawAccess::SphFlags(r).empty() ? 0 : RawAccess::SphFlags(r)[0]; }

// A count stored as a float; a value no int can hold (NaN included) answers 0.
template <class I, class T>
I TruncateToInt(T v) {
    const double d = std::trunc(static_cast<double>(v));
    return (d > -2147483648.0 && d < 2147483648.0) ? static_cast<I>(d) : I(0);
}

template <class P>
void NumVars(const ItemCall& c) {
    V7P_Parameter first(c.param);
    // The particle count is asked for state 0 whatever ist was given; the copy leaves the caller's
    // parameters as they are.
    first.ist = 0;
    long long n = 0;
    if (NestedInt(c.reader, V7P_NUM_SPH, first) > 0) {
        // One word is counted besides those the flags state. Entry 10 is added only for a list
        // length of exactly 11: entries 1 to 9 summing to 20 and an entry 10 of 1 give 22.
        n = 1;
        for (int k = 1; k <= 9; ++k) n += Flag(c.reader, k);
        if (ListLength(c.reader) == 11) n += Flag(c.reader, 10);
    }
    PutInt<P>(c, n);
}

template <class P>
void NodeMat(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    const int g = GeometryState(r, c.param.ist);
    const StateRecord& gs = RawAccess::State(r, g);
    const std::int64_t words = 2LL * ElementsOfMesh(r, g, kSphCount);
    // Without particles this returns with no error and nothing written.
    if (words <= 0) return;
    CheckBlockSize(r, words);
    const std::int64_t pos = ConnectivityStart(gs, MeshBlock::Sph);
    using I = typename P::Int;
    FillBuffer<I>(c, words,
                  [&](I* out) { ReadGeomInts<P>(r, g, pos, out, words, "ReadSPH", "Sph Node and Material List"); });
}

// The strain words of the flag list: strain alone (6), with its rate (12), or none.
Unstored StoredStrain(V7plotReaderImpRaw& r, int type, const V7P_Parameter&) {
    const long long code = Flag(r, 8);
    // Strain without its rate is refused for the rate item alone; the plain strain item still
    // passes with code 6.
    if (type == V7P_SPH_STRAIN_RATE && code == 6) return {"There is no sph_strain_rate!", 8};
    return Held(code != 0, "There is no sph_strain or sph_strain_rate!");
}

template <class P>
void Quantity(const ItemCall& c) {
    using T = typename P::Real;
    V7plotReaderImpRaw& r = c.reader;
    CheckIst(r, c.param.ist, kPlainIst);
    long long flags[11] = {};
    // Entries beyond the end of a short list come back as 0, so the layout sees those quantities
    // as absent. Slot 0, the list length, is left at 0.
    for (int k = 1; k <= 10; ++k) flags[k] = Flag(r, k);
    // The quantity's number is its distance from V7P_SPH_NODE_MAT, so the layout's numbering
    // depends on the order of the item ids.
    const int k = c.type - (V7P_SPH_NODE_MAT);
    RequireStored(c);
    const SphLayout L = SphLayout::FromFlags(RawAccess::SphWordsPerParticle(r), flags);
    const RecordWindow w = L.Quantity(k);
    // A quantity with no words in the layout ends here without an error and without touching the
    // buffer. The strain items have already passed StoredStrain by then.
    if (w.words <= 0) return;
    const StateRecord& s = RawAccess::State(r, c.param.ist);
    const std::int64_t n = s.numSph;
    const auto block =
        LazyStateReals<P>(r, c.param.ist, s.sphOffset, n * L.width, "ReadStateSphStressData", "state SPH data");
    const long long words = static_cast<long long>(block.size());
    // The neighbour count is stored as a real but answered as an integer, so the buffer is sized
    // and filled in P::Int and each value is converted on its way out.
    if (c.type == V7P_SPH_NUMBER_OF_PARTICLE_NEIGHBORS) {
        using I = typename P::Int;
        FillBuffer<I>(c, n * w.words, [&](I* out) {
            CheckPick(PickRecords(ForAnswer(block.data(), c.request), words, n, w, nullptr, out, w.words,
                                  [&](I* o, const T* in) {
                                      for (long long j = 0; j < w.words; ++j) o[j] = TruncateToInt<I>(in[j]);
                                  }));
        });
        return;
    }
    FillBuffer<T>(c, n * w.words,
                  [&](T* out) { CheckPick(PickCopy(ForAnswer(block.data(), c.request), words, n, w, nullptr, out)); });
}

template <class P>
void FlagList(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    if (RawAccess::Cw(r, cw::NUM_SPH) == 0) Fail("No sph element in database!", 9);
    // Takes off the length entry itself: a list length of 11 answers 10, and an absent list 0.
    const int stored = ListLength(r) > 0 ? ListLength(r) - 1 : 0;
    if (c.type == V7P_NUM_SPH_VARS_LIST) {
        PutInt<P>(c, stored);
        return;
    }
    // Entry k goes to slot k - 1, in the precision's integer width. If the stated length runs past
    // the list, Flag supplies zeros.
    for (int k = 1; k <= stored; ++k) {
        const typename P::Int v = static_cast<typename P::Int>(Flag(r, k));
        c.Put((k - 1) * sizeof v, &v, sizeof v);
    }
}

}  // namespace

template <class P>
void RegisterSphItems(ItemTable& t) {
    t.Set(V7P_NUM_SPH, &MeshCountItem<P, kSphCount>);
    t.Set(V7P_NUM_SPH_VARS, &NumVars<P>);
    t.Set(V7P_SPH_NODE_MAT, &NodeMat<P>);
    // One handler covers the whole id range; Quantity derives what to pick from the id.
    t.SetRange(V7P_SPH_RADIUS, V7P_SPH_MASS, &Quantity<P>);
    t.Set(V7P_NUM_SPH_VARS_LIST, &FlagList<P>);
    t.Set(V7P_SPH_VARS_LIST, &FlagList<P>);
    t.SetStored(V7P_SPH_STRAIN, V7P_SPH_STRAIN_RATE, &StoredStrain);
}

template void RegisterSphItems<SinglePrecision>(ItemTable&);
template void RegisterSphItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
