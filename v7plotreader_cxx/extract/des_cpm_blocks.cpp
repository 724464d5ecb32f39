// Raw blocks of the discrete-element (DES) groups and of the CPM particle section: the extended
// control words and variable lists the reader holds, each group's state block, the particle
// association block of the first mesh and the particle blocks of a state. Words are handed out
// as stored; in double precision the integer columns of the particle blocks become reals of the
// same value.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/cpm_columns.h"
#include "v7plotreader_cxx/extract/element_support.h"

namespace zqextract {
namespace {

using RA = RawAccess;

// ---- DES ----

int DesKind(const V7plotReaderImpRaw& r) { return RA::Cw(r, cw::PARTICLE_CODE) / 1000000; }

// The extended control words the family holds: 8 or 16 by the DES kind, none without a group read.
// Its count says the same, so that a buffer sized by it is filled whole.
std::int64_t DesExtendedWords(const V7plotReaderImpRaw& r) {
    const int kind = DesKind(r);
    const std::int64_t words = kind == 1 ? 8 : kind == 2 ? 16 : 0;
    return std::min<std::int64_t>(words, static_cast<std::int64_t>(RA::DesHeader(r).size()));
}

std::int64_t DesVarCount(const V7plotReaderImpRaw& r) {
    if (RA::DesHeader(r).size() < 8) return 0;
    const std::int64_t v =
        std::int64_t(RA::DesHeader(r)[4]) + RA::DesHeader(r)[5] + RA::DesHeader(r)[6] + RA::DesHeader(r)[7];
    // Never more than the lists the reader holds.
    return std::max<std::int64_t>(0, std::min<std::int64_t>(v, static_cast<std::int64_t>(RA::DesVarCodes(r).size())));
}

// The first n of a list the reader holds, never past its end.
template <class P>
void PutList(char* buffer, const std::vector<std::int32_t>& values, std::size_t n) {
    PutInts<P>(buffer, values.data(), std::min(n, values.size()));
}

template <class P>
void DesLists(const ItemCall& c) {
    const V7plotReaderImpRaw& r = c.reader;
    const std::int64_t v = DesVarCount(r);
    switch (c.type) {
    case V7P_NUM_DES_EXTENDED_CONTROL: return PutInt<P>(c, DesExtendedWords(r));
    case V7P_DES_EXTENDED_CONTROL: {
        const std::int64_t words = DesExtendedWords(r);
        if (words == 0) return;
        return PutList<P>(c.buffer, RA::DesHeader(r), static_cast<std::size_t>(words));
    }
    case V7P_NUM_DES_VAR_TYPE_LIST: return PutInt<P>(c, v);
    case V7P_DES_VAR_TYPE_LIST: return PutList<P>(c.buffer, RA::DesVarCodes(r), static_cast<std::size_t>(v));
    case V7P_NUM_DES_VAR_NAME_LIST: return PutInt<P>(c, 8 * v);
    default: return PutList<P>(c.buffer, RA::DesVarNames(r), static_cast<std::size_t>(8 * v));
    }
}

// The group of the request and where its state block starts among the DES blocks.
struct DesGroupBlock {
    std::int64_t a = 0, e = 0, p = 0, q = 0;  // parts, elements, words per part and element record
    std::int64_t before = 0;                  // words of the groups before it
    std::int64_t Words() const { return a * p + e * q; }
};

DesGroupBlock GroupOf(const ItemCall& c, const std::string& name) {
    const V7plotReaderImpRaw& r = c.reader;
    const int g = c.param.ides == -1 ? 0 : c.param.ides;
    if (g < 0) Fail(name + ": error ides!", 3);
    if (g >= static_cast<int>(RA::DesGroups(r).size())) Fail(name + ": ides exceeds range!", 3);
    DesGroupBlock b;
    for (int k = 0; k <= g; ++k) {
        const std::int32_t* h = RA::DesGroups(r)[static_cast<std::size_t>(k)].header;
        DesGroupBlock x;
        x.a = std::max(0, h[2]), x.e = std::max(0, h[3]), x.p = std::max(0, h[6]), x.q = std::max(0, h[7]);
        if (k < g)
            b.before += x.Words();
        else
            x.before = b.before, b = x;
    }
    return b;
}

template <class P>
void NumDesState(const ItemCall& c) {
    const DesGroupBlock b = GroupOf(c, "V7P_NUM_DES_STATE_DATA");
    const IdRange range = CheckIdRange(c.param, RangeRole::Count, [&] { return b.e; });
    PutInt<P>(c, range.given ? range.count * b.q : b.Words());
}

template <class P>
void DesState(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    const DesGroupBlock b = GroupOf(c, "V7P_DES_STATE_DATA");
    CheckIst(r, c.param.ist, {"V7P_DES_STATE_DATA: needs var_name, ist!", "V7P_DES_STATE_DATA: ist exceeds range!"});
    const IdRange range = CheckIdRange(c.param, RangeRole::Data, [&] { return b.e; });
    const StateRecord& s = RA::State(r, c.param.ist);
    std::int64_t first = s.desOffset + b.before, words = b.Words();
    if (range.given) first += b.a * b.p + b.q * range.first, words = range.count * b.q;
    if (words <= 0) return;
    CheckBlockSize(r, words);
    ReadState(r, c.param.ist, s.stateStart + 4 * first, c.buffer, P::kBytes * words, "ReadStateDesStressData",
              "des state data");
}

// ---- CPM ----

struct Cpm {
    std::int64_t k = 0, A = 0, B = 0, C = 0, D = 0, b = 0;
    int version = 0;
};

// The CPM record, or a refusal with `missing` (code 8); version 4 needs B of 2 or more.
Cpm CpmOf(const V7plotReaderImpRaw& r, const char* missing, bool needsB) {
    if (!RA::HasParticleInfo(r)) Fail(missing, 8);
    const ParticleInfo& p = RA::Particles(r);
    Cpm m;
    m.version = p.kind;
    m.k = std::max(0, p.numAirbags), m.A = std::max(0, p.numGeomVars), m.B = std::max(0, p.numParticleVars);
    m.C = std::max(0, p.numParticles), m.D = std::max(0, p.numAirbagVars);
    if (needsB && m.version == 4 && m.B < 2) Fail(missing, 8);
    m.b = m.version == 4 ? m.B - 2 : m.B;
    return m;
}

template <class P>
void NumCpmGeom(const ItemCall& c) {
    const Cpm m = CpmOf(c.reader, "V7P_NUM_CPM_GEOM_ALL_DATA: cannot read cpm data!", false);
    PutInt<P>(c, m.A * m.k);
}

// The association block of the first mesh, where the family scan found it.
template <class P>
void CpmGeom(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    if (RA::Adaptive(r) && c.param.ist == -1) Fail("Adaptive model needs ist!", 3);
    GeometryState(r, c.param.ist);
    const Cpm m = CpmOf(r, "V7P_CPM_GEOM_ALL_DATA: cannot read cpm data!", false);
    const std::int64_t words = m.A * m.k;
    if (words <= 0) return;
    CheckGeomSpan(r, 0, RA::CpmAssociationStart(r), 4 * words);
    ReadGeom(r, 0, RA::CpmAssociationStart(r), c.buffer, P::kBytes * words, "ReadParticle", "Particle Association");
}

template <class P>
void NumCpmState(const ItemCall& c) {
    if (!RA::HasParticleInfo(c.reader)) return PutInt<P>(c, 0);
    const bool state = c.type == V7P_NUM_CPM_STATE_ALL_DATA;
    const Cpm m = CpmOf(c.reader, "V7P_NUM_CPM_STATE_ALL_DATA: cannot read cpm data!", state);
    PutInt<P>(c, state ? m.b * m.C : m.D * m.k);
}

// Integer columns of each record replaced by reals of the same value (a family that stores
// integers as floats holds reals there already). Single precision hands the words out as stored:
// its callers, the widening of a chain answer to doubles among them, take the integer columns as
// integers.
template <class P, class IsInt>
void IntsToReals(const V7plotReaderImpRaw& r, char* buffer, std::int64_t records, std::int64_t width, IsInt isInt) {
    if (P::kBytes == 4 || RA::Tolvex(r) || width <= 0) return;
    for (std::int64_t j = 0; j < width; ++j) {
        if (!isInt(j)) continue;
        for (std::int64_t i = 0; i < records; ++i) {
            char* w = buffer + P::kBytes * (i * width + j);
            typename P::Int v;
            std::memcpy(&v, w, sizeof v);
            const typename P::Real x = static_cast<typename P::Real>(v);
            std::memcpy(w, &x, sizeof x);
        }
    }
}

template <class P>
void CpmState(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    const bool geometry = c.type == V7P_CPM_STATE_GEOM_ALL_DATA;
    CheckIst(
        r, c.param.ist,
        geometry
            ? IstMessages{"V7P_CPM_STATE_GEOM_DATA needs var_name, ist!", "V7P_CPM_STATE_GEOM_DATA: ist exceeds range!"}
            : IstMessages{"V7P_CPM_STATE_DATA needs var_name, ist!", "V7P_CPM_STATE_DATA: ist exceeds range!"});
    const Cpm m = CpmOf(r,
                        geometry ? "V7P_CPM_STATE_GEOM_ALL_DATA: cannot read cpm data!"
                                 : "V7P_CPM_STATE_ALL_DATA: cannot read cpm data!",
                        !geometry);
    const StateRecord& s = RA::State(r, c.param.ist);
    const std::int64_t records = geometry ? m.k : m.C;
    const std::int64_t width = geometry ? m.D : m.b;
    const std::int64_t words = records * width;
    if (words <= 0) return;
    CheckBlockSize(r, words);
    const std::int64_t first = s.particleOffset + (geometry ? 0 : m.D * m.k);
    ReadState(r, c.param.ist, s.stateStart + 4 * first, c.buffer, P::kBytes * words, "particle state",
              geometry ? "particle geometry" : "particle state");
    if (geometry) {
        const std::vector<NamedVar>& vars = RA::Particles(r).airbagVars;
        IntsToReals<P>(r, c.buffer, records, width, [&](std::int64_t j) {
            return static_cast<std::size_t>(j) < vars.size() && CpmVarIsInteger(vars[static_cast<std::size_t>(j)].id);
        });
    } else {
        const std::int64_t ints = m.version == 4 ? 1 : 3;
        IntsToReals<P>(r, c.buffer, records, width, [&](std::int64_t j) { return j < ints; });
    }
}

}  // namespace

template <class P>
void RegisterDesCpmBlockItems(ItemTable& t) {
    t.SetRange(V7P_NUM_DES_EXTENDED_CONTROL, V7P_DES_VAR_NAME_LIST, &DesLists<P>);
    t.Set(V7P_NUM_DES_STATE_DATA, &NumDesState<P>);
    t.Set(V7P_DES_STATE_DATA, &DesState<P>);
    t.Set(V7P_NUM_CPM_GEOM_ALL_DATA, &NumCpmGeom<P>);
    t.Set(V7P_CPM_GEOM_ALL_DATA, &CpmGeom<P>);
    t.Set(V7P_NUM_CPM_STATE_ALL_DATA, &NumCpmState<P>);
    t.Set(V7P_CPM_STATE_ALL_DATA, &CpmState<P>);
    t.Set(V7P_NUM_CPM_STATE_GEOM_ALL_DATA, &NumCpmState<P>);
    t.Set(V7P_CPM_STATE_GEOM_ALL_DATA, &CpmState<P>);
}

template void RegisterDesCpmBlockItems<SinglePrecision>(ItemTable&);
template void RegisterDesCpmBlockItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
