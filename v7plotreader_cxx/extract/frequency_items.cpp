// Frequency-domain result families: the frequency list, and the nodal and element responses of
// one frequency step. A complex family stores every result twice, real half first; the caller's
// option (`ireserved0`) picks the half. One body per kind of item, the texts and windows as data.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/element_layouts.h"
#include "v7plotreader_cxx/extract/element_support.h"
#include "v7plotreader_cxx/extract/frequency_support.h"
#include "v7plotreader_cxx/core/von_mises.h"

namespace zqextract {

// Fatigue families, type 25, are not among these, so the nodal and element responses here refuse
// them.
bool IsFrequencyFamily(const V7plotReaderImpRaw& r) {
    const int ft = RawAccess::Cw(r, cw::FILE_TYPE);
    return ft == 21 || ft == 22 || ft == 23 || ft == 24 || ft == 32;
}

// Where this returns 0 the caller's ist is ignored, even -1. It therefore has to run before the
// checks on ist, or a request without ist would be refused for families that need none.
int FrequencyState(const V7plotReaderImpRaw& r, int ist) {
    const int ft = RawAccess::Cw(r, cw::FILE_TYPE);
    return (ft == 24 || ft == 32 || RawAccess::NumStates(r) == 1) ? 0 : ist;
}

// Applied to real families too, though the option changes nothing there. Options 0 and 1 both read
// the real half.
void CheckOption(const V7P_Parameter& p, const std::string& prefix) {
    if (p.ireserved0 < 0 || p.ireserved0 > 2) Fail(prefix + ": option exceeds range!", 3);
}

// Option 2 on a family that is not complex is no error: the answer is then the real values.
bool ImaginaryHalf(const V7plotReaderImpRaw& r, const V7P_Parameter& p) {
    return IsComplexV7ssd(r) && p.ireserved0 == 2;
}

namespace {

// ---- frequencies ----

// Distinct state times in the order of their first appearance (the field-point kind repeats
// every frequency once per point).
std::vector<float> Frequencies(const V7plotReaderImpRaw& r) {
    std::vector<float> out;
    const int ft = RawAccess::Cw(r, cw::FILE_TYPE);
    // Only type 27 drops repeats, so times 10, 10, 20, 20 become 10, 20. For the other kinds the
    // list keeps one entry per state, and an index into it is also a state index.
    const bool distinct = ft == 27;
    // This is the same set of kinds that ListsFrequencies tests; the two must change together, or
    // the count and the list would disagree with NoFrequencies.
    if (!(ft == 11 || (ft >= 21 && ft <= 32))) return out;
    for (int i = 0; i < RawAccess::NumStates(r); ++i) {
        const float t = RawAccess::Time(r, i);
        bool seen = false;
        if (distinct)
            for (float u : out) seen = seen || u == t;
        if (!seen) out.push_back(t);
    }
    return out;
}

bool ListsFrequencies(const V7plotReaderImpRaw& r) {
    const int ft = RawAccess::Cw(r, cw::FILE_TYPE);
    return ft == 11 || (ft >= 21 && ft <= 32);
}

// A family of another kind lists no frequencies.
bool NoFrequencies(V7plotReaderImpRaw& r, int, const V7P_Parameter&) { return !ListsFrequencies(r); }

template <class P>
void NumFrequency(const ItemCall& c) {
    // One count whatever the family: it lists none, or its list.
    PutInt<P>(c, NoFrequencies(c.reader, c.type, c.param) ? 0 : static_cast<std::int64_t>(Frequencies(c.reader).size()));
}

template <class P>
void FrequencyList(const ItemCall& c) {
    // No length is passed in, so the buffer must have room for as many values as NumFrequency
    // reports.
    if (!c.buffer || NoFrequencies(c.reader, c.type, c.param)) return;
    using T = typename P::Real;
    std::size_t i = 0;
    for (float f : Frequencies(c.reader)) zqcommon::StoreAt<T>(c.buffer, i++, f);
}

// ---- nodal responses ----

struct NodeItem {
    int type;
    const char* name;
    int quantity;  // 0 displacements, 1 velocities, 2 accelerations
    bool wide;     // always 8-byte answers
};

// The name column is the text that messages print, not the enumerator's spelling: the plain types
// print a _SINGLE suffix and the _DOUBLE types print none.
const NodeItem kNodeItems[] = {
    {V7P_FREQUENCY_NODE_DISPLACEMENTS, "V7P_FREQUENCY_NODE_DISPLACEMENTS_SINGLE", 0, false},
    {V7P_FREQUENCY_NODE_VELOCITIES, "V7P_FREQUENCY_NODE_VELOCITIES_SINGLE", 1, false},
    {V7P_FREQUENCY_NODE_ACCELERATIONS, "V7P_FREQUENCY_NODE_ACCELERATIONS_SINGLE", 2, false},
    {V7P_FREQUENCY_NODE_DISPLACEMENTS_DOUBLE, "V7P_FREQUENCY_NODE_DISPLACEMENTS", 0, true},
    {V7P_FREQUENCY_NODE_VELOCITIES_DOUBLE, "V7P_FREQUENCY_NODE_VELOCITIES", 1, true},
    {V7P_FREQUENCY_NODE_ACCELERATIONS_DOUBLE, "V7P_FREQUENCY_NODE_ACCELERATIONS", 2, true},
};

const NodeItem& NodeItemOf(int type) {
    for (const NodeItem& m : kNodeItems)
        if (m.type == type) return m;
    return kNodeItems[0];
}

// n values of T from the state (or, g >= 0, the geometry) at `pos`: 4-byte words as they are in
// the single reader's own width, otherwise through the normalising 8-byte read.
template <class P, class T>
void ReadValues(V7plotReaderImpRaw& r, int ist, int g, std::int64_t pos, T* out, std::int64_t n, const char* caller) {
    // Words are copied raw only if both the reader and the answer are 4 bytes wide; a wide answer
    // from the single reader takes the 8-byte route. The raw reads take a length in bytes, 4 * n,
    // and the other reads a count of values, n.
    if (sizeof(T) == 4 && P::kBytes == 4) {
        if (g >= 0)
            ReadGeom(r, g, pos, out, 4 * n, caller, "");
        else
            ReadState(r, ist, pos, out, 4 * n, caller, "");
    } else if (g >= 0) {
        ReadGeomDoubles(r, g, pos, out, n, caller, "");
    } else {
        ReadStateDoubles(r, ist, pos, out, n, caller, "");
    }
}

// Answers three components per node for the requested id range. State, option and storage are
// settled first, then the byte position of the first node, and only then is the buffer claimed.
template <class P, class T>
void NodeVector(const ItemCall& c, const NodeItem& m) {
    V7plotReaderImpRaw& r = c.reader;
    const std::string name = m.name;
    if (!IsFrequencyFamily(r)) Fail(name + " doesn't exist!", 8);
    V7P_Parameter p(c.param);
    p.ist = FrequencyState(r, p.ist);
    CheckIst(r, p.ist, NamedIst(m.name));
    CheckOption(p, name);
    // A quantity the family does not store is not an error here; the buffer is left as it was.
    if (!RawAccess::NodeBlockStored(r, m.quantity)) return;
    // The total is asked for with the id limits reset to -1, so that the range being checked does
    // not narrow the count it is checked against.
    const IdRange range = CheckIdRange(p, RangeRole::Data, [&] {
        V7P_Parameter whole(p);
        whole.idmin = whole.idmax = -1;
        return NestedInt(r, V7P_NUM_NODES, whole);
    });
    const StateRecord s = RawAccess::State(r, p.ist);
    const std::int64_t nodes = s.numNodes;
    const std::int64_t first = range.given ? range.first : 0;
    // The range is clipped to the nodes of this state: with 100 nodes, first 90 and count 20, only
    // 10 nodes are answered.
    const std::int64_t count = range.given ? std::min<std::int64_t>(range.count, nodes - first) : nodes;
    if (count <= 0) return;
    const std::int64_t offset = m.quantity == 0   ? s.coordOffset
                                : m.quantity == 1 ? s.velocityOffset
                                                  : s.accelerationOffset;
    const bool imaginary = ImaginaryHalf(r, p);
    // A node takes three 4-byte words, 12 bytes, and the imaginary vectors follow the real vectors
    // of all nodes. With 100 nodes and first 10, the imaginary values start 1200 + 120 = 1320
    // bytes past the block's offset.
    const std::int64_t pos = s.stateStart + 4 * offset + (imaginary ? 12 * nodes : 0) + 12 * first;
    const int ft = RawAccess::Cw(r, cw::FILE_TYPE);
    // Only the real half of displacements in types 21 and 23 holds positions; the imaginary half
    // is answered as stored.
    const bool relative = m.quantity == 0 && (ft == 21 || ft == 23) && !imaginary;
    const char* caller = m.quantity == 0 && (ft == 21 || ft == 23) ? "ReadStateNodalData" : "ReadNode";
    FillBuffer<T>(c, 3 * count, [&](T* out) {
        if (!relative) return ReadValues<P, T>(r, p.ist, -1, pos, out, 3 * count, caller);
        // Displacements of these kinds are the stored positions less the initial coordinates.
        const int g = GeometryState(r, p.ist);
        // The initial coordinates cover the same node window as the answer, so index i names the
        // same node and component in both. A stored 10.5 over an initial 10.0 gives 0.5.
        std::vector<T> initial(static_cast<std::size_t>(3 * count));
        const std::int64_t gpos = std::abs(RawAccess::State(r, g).geomDataStart) + 12 * first;
        ReadValues<P, T>(r, p.ist, g, gpos, initial.data(), 3 * count, caller);
        ReadValues<P, T>(r, p.ist, -1, pos, out, 3 * count, caller);
        for (std::int64_t i = 0; i < 3 * count; ++i) out[i] -= initial[static_cast<std::size_t>(i)];
    });
}

template <class P>
void NodeItemBody(const ItemCall& c) {
    // Wide items write 8-byte values even for the single reader, so their buffer needs 24 bytes
    // per node whatever the precision.
    const NodeItem& m = NodeItemOf(c.type);
    if (m.wide)
        NodeVector<P, double>(c, m);
    else
        NodeVector<P, typename P::Real>(c, m);
}

// ---- element responses ----

enum class Kind { Stress, VonMises, SolidStrain, SurfaceStrain, BeamResultant, BeamPoint };

// A row covers the types first to last. Where it spans several, the offset of the type within the
// row selects the word of the record.
struct ElemItem {
    int first, last;  // values sharing the body
    ElementKind cls;
    Kind kind;
    const char* prefix;
    int absentCode;
    bool needsIpt;  // ipt -1 refused with the "needs ist, ipt!" text
    // A positive value is itself the bound. Rows with 0 either have their ipt checked later in the
    // body, as beam points and surface strains do, or do not use it.
    int iptLimit;   // 0: ipt not range-checked here; -1: solid points
};

const ElemItem kElemItems[] = {
    {V7P_FREQUENCY_SOLID_STRESS, V7P_FREQUENCY_SOLID_STRESS, kinds::Solid, Kind::Stress, "V7P_FREQUENCY_SOLID_STRESS",
     8, true, -1},
    {V7P_FREQUENCY_SOLID_VON_MISES_STRESS, V7P_FREQUENCY_SOLID_VON_MISES_STRESS, kinds::Solid, Kind::VonMises,
     "V7P_FREQUENCY_SOLID_VON_MISES_STRESS", 8, true, -1},
    {V7P_FREQUENCY_SOLID_STRAIN, V7P_FREQUENCY_SOLID_STRAIN, kinds::Solid, Kind::SolidStrain,
     "V7P_FREQUENCY_SOLID_STRAIN", 2, false, -1},
    {V7P_FREQUENCY_TSHELL_STRESS, V7P_FREQUENCY_TSHELL_STRESS, kinds::Tshell, Kind::Stress,
     "V7P_FREQUENCY_TSHELL_STRESS", 8, true, 3},
    {V7P_FREQUENCY_TSHELL_VON_MISES_STRESS, V7P_FREQUENCY_TSHELL_VON_MISES_STRESS, kinds::Tshell, Kind::VonMises,
     "V7P_FREQUENCY_TSHELL_VON_MISES_STRESS", 8, true, 3},
    {V7P_FREQUENCY_TSHELL_STRAIN, V7P_FREQUENCY_TSHELL_STRAIN, kinds::Tshell, Kind::SurfaceStrain,
     "V7P_FREQUENCY_TSHELL_STRAIN", 8, false, 0},
    {V7P_FREQUENCY_BEAM_AXIAL_FORCE, V7P_FREQUENCY_BEAM_TORSIONAL_RESULTANT, kinds::Beam, Kind::BeamResultant,
     "Frequency domain beam stress data", 8, false, 0},
    {V7P_FREQUENCY_BEAM_AXIAL_STRESS, V7P_FREQUENCY_BEAM_AXIAL_STRAIN, kinds::Beam, Kind::BeamPoint,
     "Frequency domain beam data", 8, false, 0},
    {V7P_FREQUENCY_SHELL_STRESS, V7P_FREQUENCY_SHELL_STRESS, kinds::Shell, Kind::Stress, "V7P_FREQUENCY_SHELL_STRESS",
     8, true, 3},
    {V7P_FREQUENCY_SHELL_VON_MISES_STRESS, V7P_FREQUENCY_SHELL_VON_MISES_STRESS, kinds::Shell, Kind::VonMises,
     "V7P_FREQUENCY_SHELL_VON_MISES_STRESS", 8, true, 3},
    {V7P_FREQUENCY_SHELL_STRAIN, V7P_FREQUENCY_SHELL_STRAIN, kinds::Shell, Kind::SurfaceStrain,
     "V7P_FREQUENCY_SHELL_STRAIN", 3, true, 0},
};

const ElemItem& ElemItemOf(int type) {
    for (const ElemItem& m : kElemItems)
        if (type >= m.first && type <= m.last) return m;
    return kElemItems[0];
}

// Checks run from family to state to point, then the record layout gives a window of words, which
// is picked from the records of the class. The order decides which message and code a request with
// several faults receives.
template <class P>
void ElementItemBody(const ItemCall& c) {
    using T = typename P::Real;
    V7plotReaderImpRaw& r = c.reader;
    const ElemItem& m = ElemItemOf(c.type);
    const std::string prefix = m.prefix;
    V7P_Parameter p(c.param);
    const bool strain = m.kind == Kind::SolidStrain || m.kind == Kind::SurfaceStrain;
    // An omitted ipt means the first point for solid strain, while solid stress refuses it when
    // there are several points.
    if (m.kind == Kind::SolidStrain && p.ipt == -1) p.ipt = 0;
    if (strain) {
        // ist has not been range-checked yet, so an unusable value looks at state 0 instead; the
        // proper refusal of ist follows below. Because this comes before the family test, a
        // database without strains gets the strain message whatever its kind.
        const int ist = (p.ist < 0 || p.ist >= RawAccess::NumStates(r)) ? 0 : p.ist;
        if (!HasStrainData(r, ist)) Fail("No strain data in database!", 8);
    }
    if (!IsFrequencyFamily(r)) Fail(prefix + " doesn't exist!", m.absentCode);
    p.ist = FrequencyState(r, p.ist);
    // Solid strain is left out, so an explicit ipt of 2 is still refused there when solids have
    // one point.
    if (m.cls == kinds::Solid && m.kind != Kind::SolidStrain && RawAccess::SolidPoints(r) == 1) p.ipt = 0;
    if (p.ist == -1 || (m.needsIpt && p.ipt == -1)) Fail(prefix + (m.needsIpt ? " needs ist, ipt!" : " needs ist!"), 3);
    CheckIstRange(r, p.ist, prefix + ": ist exceeds range!");
    const long long ipLimit = m.iptLimit < 0 ? RawAccess::SolidPoints(r) : m.iptLimit;
    if (m.iptLimit != 0 && (p.ipt < 0 || p.ipt >= ipLimit)) Fail(prefix + ": ipt exceeds range!", 3);
    CheckOption(p, prefix);

    // This reads the state record of p.ist, so it has to follow the range check.
    const FreqElements e = FrequencyElements(c, m.cls, p);
    long long ipt = p.ipt;
    if (m.kind == Kind::BeamPoint) {
        // The layout is given the half width, so the imaginary half of a complex record is not
        // counted as further points.
        const BeamLayout L{e.half, RawAccess::BeamHistoryPerGroup(r), 0};
        const long long points = L.Points();
        if (!L.HasPointWords()) Fail("There is no beam stresses in this file!", 8);
        // An omitted ipt is accepted only when there is exactly one point to mean.
        if (ipt == -1) {
            if (points != 1) Fail("Frequency domain beam data needs ipt!", 3);
            ipt = 0;
        }
        if (ipt < 0 || ipt >= points) Fail("Frequency domain beam data: ipt exceeds range!", 3);
    }
    // The surface number is judged only when there are elements; an empty class returns just below
    // with the buffer untouched.
    if (m.kind == Kind::SurfaceStrain && (ipt < 0 || ipt > 2) && e.elements > 0) {
        if (m.cls == kinds::Tshell)
            Fail(
                "V7P_FREQUENCY_TSHELL_STRAIN needs ipt = 0,1,2\nipt = 0: mean strain\nipt = 1: inner surface strain\n"
                "ipt = 2: outer surface strain",
                3);
        Fail(
            "V7P_FREQUENCY_SHELL_STRAIN needs ipt = 0, 1, 2\nipt = 0: mean\nipt = 1: inner surface strain\n"
            "ipt = 2: outer surface strain",
            3);
    }

    if (e.elements == 0) return;
    // The window within the real half; it must stay there, then moves to the chosen half.
    RecordWindow w{e.width, 0, 1};
    const long long G = e.group;
    switch (m.kind) {
    // With a group of 7, the stresses of point 2 are words 14 to 19.
    case Kind::Stress: w = {e.width, ipt * G, 6}; break;
    case Kind::VonMises:
        // Type 21 takes the six stresses and computes the value during the pick. The other kinds
        // store it right after the stresses: point 1 with a group of 7 is word 13.
        w = RawAccess::Cw(r, cw::FILE_TYPE) == 21 ? RecordWindow{e.width, ipt * G, 6}
                                                  : RecordWindow{e.width, ipt * G + 6, 1};
        break;
    case Kind::SolidStrain: w = {e.width, e.solid.Strain(ipt).first, 6}; break;
    // The inner surface comes first, then the outer, six words each. With strainFirst 21, ipt 1
    // reads words 21 to 26, ipt 2 reads 27 to 32, and the mean needs all twelve.
    case Kind::SurfaceStrain: w = {e.width, e.strainFirst + (ipt == 2 ? 6 : 0), ipt == 0 ? 12 : 6}; break;
    case Kind::BeamResultant: w = {e.width, c.type - V7P_FREQUENCY_BEAM_AXIAL_FORCE, 1}; break;
    // Five words per point follow the six resultants, so the third value of point 1 is word 6 + 5
    // + 2 = 13.
    case Kind::BeamPoint: w = {e.width, 6 + 5 * ipt + (c.type - V7P_FREQUENCY_BEAM_AXIAL_STRESS), 1}; break;
    }
    // The bound is the half and not the full width, or a real window could run into imaginary
    // words: in a complex record of 24 words, six words from word 7 end at 13, past the half of
    // 12.
    if (w.first < 0 || w.first + w.words > e.half) ThrowMalformed();
    // The shift must come after the bound test, which holds only for positions within the real
    // half.
    if (ImaginaryHalf(r, p)) w.first += e.width / 2;

    // Values answered per element, which can differ from the words picked: a computed von Mises
    // value turns six words into one, and a surface mean turns twelve into six.
    const long long perElement = m.kind == Kind::VonMises || w.words == 1 ? 1 : 6;
    const auto block = ReadFrequencyBlock<P>(c, e);
    const SkipList* sk = e.skip.empty() ? nullptr : &e.skip;
    const long long n = static_cast<long long>(block.size());
    FillBuffer<T>(c, perElement * e.elements, [&](T* out) {
        if (m.kind == Kind::VonMises && w.words == 6) {
            CheckPick(PickRecords(ForAnswer(block.data(), c.request), n, e.elements, w, sk, out, 1,
                                  [](T* o, const T* in) { *o = zqreader::VonMises<T, double>(in); }));
        } else if (m.kind == Kind::SurfaceStrain && ipt == 0) {
            CheckPick(PickSurfaceMean(ForAnswer(block.data(), c.request), n, e.elements, w, sk, out));
        } else {
            CheckPick(PickCopy(ForAnswer(block.data(), c.request), n, e.elements, w, sk, out));
        }
    });
}

}  // namespace

template <class P>
void RegisterFrequencyItems(ItemTable& t) {
    // The ranges below cover consecutive enumerators. A type inside one of them without a row in
    // its table would be answered from the first row, so a new item needs its row as well.
    t.Set(V7P_NUM_FREQUENCY, &NumFrequency<P>);
    t.Set(V7P_FREQUENCIES, &FrequencyList<P>);
    t.SetNothing(V7P_FREQUENCIES, V7P_FREQUENCIES, &NoFrequencies);
    t.SetRange(V7P_FREQUENCY_NODE_DISPLACEMENTS, V7P_FREQUENCY_NODE_ACCELERATIONS_DOUBLE, &NodeItemBody<P>);
    t.SetRange(V7P_FREQUENCY_SOLID_STRESS, V7P_FREQUENCY_SHELL_STRAIN, &ElementItemBody<P>);
}

template void RegisterFrequencyItems<SinglePrecision>(ItemTable&);
template void RegisterFrequencyItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
