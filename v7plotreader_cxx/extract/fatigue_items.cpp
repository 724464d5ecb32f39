// Fatigue families (file type 25): five stored values per integration point of every element
// class, and the expected number of cycles, the product of two of them. One body per kind, the
// class's texts and arithmetic as data.
#include <string>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/element_layouts.h"
#include "v7plotreader_cxx/extract/element_support.h"
#include "v7plotreader_cxx/extract/frequency_support.h"

namespace zqextract {
namespace {

// One row holds all that differs between the element classes, so Stored and Cycles have a single
// body. An iptLimit above 0 is itself the bound on ipt.
struct FatigueClass {
    int first;  // the class's cumulative damage ratio; cycles at first + 5
    ElementKind cls;
    const char* prefix;
    int iptLimit;  // -1: solid points, 0: beam points
};

// ClassOf and RegisterFatigueItems both take a row to own the six numbers first to first + 5, so a
// class's enumerators must stay consecutive.
const FatigueClass kClasses[] = {
    {V7P_FTG_SOLID_CUMULATIVE_DAMAGE_RATIO, kinds::Solid, "V7P_FTG_SOLID", -1},
    {V7P_FTG_TSHELL_CUMULATIVE_DAMAGE_RATIO, kinds::Tshell, "V7P_FTG_TSHELL", 3},
    {V7P_FTG_BEAM_CUMULATIVE_DAMAGE_RATIO, kinds::Beam, "V7P_FTG_BEAM", 0},
    {V7P_FTG_SHELL_CUMULATIVE_DAMAGE_RATIO, kinds::Shell, "V7P_FTG_SHELL", 3},
};

// The fallback row is not reached through the registered types, because registration walks the
// same ranges.
const FatigueClass& ClassOf(int type) {
    for (const FatigueClass& k : kClasses)
        if (type >= k.first && type <= k.first + 5) return k;
    return kClasses[0];
}

struct BeamPoints {
    long long points = 0;
    bool stored = false;
};

// The beam arithmetic of these families: the record is never halved and the test word differs
// from the frequency kinds'.
BeamPoints FatigueBeamPoints(const V7plotReaderImpRaw& r, long long width) {
    // The width is taken as 6 + 3h words plus h + 5 for each point. With h = 0 and width 21 that
    // gives 15 / 5 = 3 points and stored true; width 6 leaves 0 words, so stored is false. A zero
    // divisor yields no points.
    const long long h = RawAccess::BeamHistoryPerGroup(r);
    BeamPoints b;
    b.points = (h + 5) == 0 ? 0 : (width - 6 - 3 * h) / (h + 5);
    b.stored = width - 6 - 3 * h * b.points != 0;
    return b;
}

// The checks every item of the class makes, in their order, on the working copy.
V7P_Parameter Front(const ItemCall& c, const FatigueClass& k) {
    V7plotReaderImpRaw& r = c.reader;
    const std::string prefix = k.prefix;
    if (RawAccess::Cw(r, cw::FILE_TYPE) != 25) Fail(prefix + " data doesn't exist!", 8);
    V7P_Parameter p(c.param);
    // With one solid point the caller's ipt is ignored, and so is ist in a one-state family. Both
    // must be settled before the tests for -1 below, or a request that omits them would be
    // refused.
    if (k.cls == kinds::Solid && RawAccess::SolidPoints(r) == 1) p.ipt = 0;
    if (RawAccess::NumStates(r) == 1) p.ist = 0;
    if (k.cls != kinds::Beam) {
        if (p.ist == -1 || p.ipt == -1) Fail(prefix + " data needs ist, ipt!", 3);
        CheckIstRange(r, p.ist, prefix + ": ist exceeds range!");
        const long long limit = k.iptLimit < 0 ? RawAccess::SolidPoints(r) : k.iptLimit;
        if (p.ipt < 0 || p.ipt >= limit) Fail(prefix + ": ipt exceeds range!", 3);
        return p;
    }
    if (p.ist == -1) Fail(prefix + " data needs ist!", 3);
    CheckIstRange(r, p.ist, prefix + ": ist exceeds range!");
    // The beam width comes from the state's own record, so ist must have passed its range check
    // first.
    const BeamPoints b = FatigueBeamPoints(r, RawAccess::State(r, p.ist).beamWords);
    if (!b.stored) Fail("There is no beam data in v7ftg file!", 8);
    // A single point needs no ipt. With more points an omitted ipt is still -1 and is refused by
    // the range test below.
    if (b.points == 1) p.ipt = 0;
    if (p.ipt < 0 || p.ipt >= b.points) Fail(prefix + ": ipt exceeds range!", 3);
    return p;
}

template <class P>
void Stored(const ItemCall& c) {
    using T = typename P::Real;
    const FatigueClass& k = ClassOf(c.type);
    const V7P_Parameter p = Front(c, k);
    const FreqElements e = FrequencyElements(c, k.cls, p);
    // An empty class leaves the answer buffer untouched, whereas Cycles refuses it with code 9.
    if (e.elements == 0) return;
    const long long j = c.type - k.first;
    // Beam points lie five words apart from the start of the record: ipt 2 with j 3 is word 13.
    // Other classes step by the group, so with a group of 7 the same request is word 17.
    const long long first = k.cls == kinds::Beam ? 5LL * p.ipt + j : p.ipt * e.group + j;
    const RecordWindow w{e.width, first, 1};
    const SkipList* sk = e.skip.empty() ? nullptr : &e.skip;
    // The window is checked against the stored records before the block is read and before the
    // answer buffer is claimed.
    CheckPick(CheckWindow(w, e.elements, sk, StoredRecords(e.elements, sk) * e.width));
    const auto block = ReadFrequencyBlock<P>(c, e);
    FillBuffer<T>(c, e.elements, [&](T* out) {
        CheckPick(
            PickCopy(ForAnswer(block.data(), c.request), static_cast<long long>(block.size()), e.elements, w, sk, out));
    });
}

template <class P>
void Cycles(const ItemCall& c) {
    using T = typename P::Real;
    const FatigueClass& k = ClassOf(c.type);
    const V7P_Parameter p = Front(c, k);
    const std::int64_t n = NestedCount(c.reader, zqreader::ElementClass(k.cls).count, p);
    if (n <= 0) Fail(std::string(k.prefix) + ": no element in database!", 9);
    CheckBlockSize(c.reader, n);
    std::vector<T> life(static_cast<std::size_t>(n), T(0)), frequency(static_cast<std::size_t>(n), T(0));
    // Both factors are asked for with the working copy p, so they use the state and point that
    // Front settled.
    Nested(c.reader, k.first + 1, life.data(), p);
    Nested(c.reader, k.first + 2, frequency.data(), p);
    FillBuffer<T>(c, n, [&](T* out) {
        for (std::int64_t i = 0; i < n; ++i)
            out[i] = life[static_cast<std::size_t>(i)] * frequency[static_cast<std::size_t>(i)];
    });
}

}  // namespace

template <class P>
void RegisterFatigueItems(ItemTable& t) {
    for (const FatigueClass& k : kClasses) {
        t.SetRange(k.first, k.first + 4, &Stored<P>);
        t.Set(k.first + 5, &Cycles<P>);
    }
}

// The template body lives in this source file, so a further precision needs its own instantiation
// here.
template void RegisterFatigueItems<SinglePrecision>(ItemTable&);
template void RegisterFatigueItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
