// CPM particles: the presence flag, counts and the three variable lists the reader holds, and one
// named variable per particle group (geometry, state geometry) or per particle (state).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/element_support.h"
#include "v7plotreader_cxx/extract/stored_column.h"

namespace zqextract {
namespace {

using RA = RawAccess;

// The length is bounded by max because a stored name may fill its field with no terminator. Only
// spaces are stripped, and a text of spaces alone gives an empty string. For "  ab " the first
// kept index is 2 and the last is 3, so two characters are taken.
std::string Trimmed(const char* s, std::size_t max) {
    std::string t(s, strnlen(s, max));
    const std::size_t b = t.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

// Each count is 0 without CPM data.
template <class P>
void Count(const ItemCall& c) {
    const V7plotReaderImpRaw& r = c.reader;
    if (!RA::HasParticleInfo(r)) return PutInt<P>(c, 0);
    const ParticleInfo& p = RA::Particles(r);
    switch (c.type) {
    case V7P_NUM_CPM_PARTICLE_IN_GEOM: return PutInt<P>(c, p.numAirbags);
    case V7P_NUM_CPM_PARTICLE_IN_STATE: return PutInt<P>(c, p.numParticles);
    case V7P_NUM_CPM_VAR_IN_GEOM: return PutInt<P>(c, p.numGeomVars);
    case V7P_NUM_CPM_VAR_IN_STATE: return PutInt<P>(c, p.numParticleVars);
    // Count is registered for five types, so this case is reached by V7P_NUM_CPM_VAR_IN_STATE_GEOM
    // alone. A type newly registered for Count without its own case would get this number too.
    default: return PutInt<P>(c, p.numAirbagVars);
    }
}

const std::vector<NamedVar>& ListOf(const ParticleInfo& p, int listType) {
    return listType == V7P_CPM_VAR_LIST_IN_GEOM    ? p.geomVars
           : listType == V7P_CPM_VAR_LIST_IN_STATE ? p.particleVars
                                                   : p.airbagVars;
}

// The stored codes as kinds and the stored names as they are.
template <class P>
void List(const ItemCall& c) {
    if (!RA::HasParticleInfo(c.reader)) return;
    // A record is the kind at the answer's integer width, then 16 name bytes with no padding
    // between: 20 bytes with a 4-byte integer, 24 with an 8-byte one.
    constexpr std::size_t kRecord = sizeof(typename P::Int) + 16;
    const std::vector<NamedVar>& vars = ListOf(RA::Particles(c.reader), c.type);
    for (std::size_t i = 0; i < vars.size(); ++i) {
        const typename P::Int kind = vars[i].id;
        // Zeroed first, so that the bytes after a shorter name are zeros in the answer. A name of
        // 16 characters goes out without a terminator.
        char name[16] = {};
        std::memcpy(name, vars[i].name, strnlen(vars[i].name, sizeof vars[i].name));
        c.Put(kRecord * i, &kind, sizeof kind);
        c.Put(kRecord * i + sizeof kind, name, 16);
    }
}

// Returns the column of the wanted name within a record of `width` words. Both sides are compared
// trimmed, case counts, and the first of equal names wins. Nothing is returned after Fail, so this
// relies on Fail not returning.
int PositionOf(const std::vector<NamedVar>& vars, const std::string& wanted, std::int64_t width, const char* item) {
    for (std::size_t j = 0; j < vars.size(); ++j)
        if (Trimmed(vars[j].name, sizeof vars[j].name) == wanted) {
            // Version 4 keeps fewer words per particle than it lists variables: the last ones have none.
            if (static_cast<std::int64_t>(j) >= width) break;
            return static_cast<int>(j);
        }
    Fail(std::string(item) + ": error variable name!", 3);
}

template <class P>
void Named(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    // A null name and a blank one both become empty here, so the checks below refuse them alike.
    const std::string wanted = c.param.var_name ? Trimmed(c.param.var_name, 4096) : std::string();
    const bool geometry = c.type == V7P_CPM_GEOM_DATA;
    const bool stateGeometry = c.type == V7P_CPM_STATE_GEOM_DATA;
    const char* item = geometry        ? "V7P_CPM_GEOM_DATA"
                       : stateGeometry ? "V7P_CPM_STATE_GEOM_DATA"
                                       : "V7P_CPM_STATE_DATA";
    if (geometry) {
        if (RA::Adaptive(r) && c.param.ist == -1) Fail("Adaptive model needs ist!", 3);
        GeometryState(r, c.param.ist);
        if (wanted.empty()) Fail("V7P_CPM_GEOM_DATA needs var_name!", 3);
    } else {
        if (wanted.empty() || c.param.ist == -1) Fail(std::string(item) + " needs var_name, ist!", 3);
        CheckIstRange(r, c.param.ist, std::string(item) + ": ist exceeds range!");
    }
    // Tested after the request's own checks: a missing name or a bad ist fails even in a model
    // without particles, while a sound request there leaves the answer untouched.
    if (!RA::HasParticleInfo(r)) return;
    const ParticleInfo& p = RA::Particles(r);
    const std::int64_t k = std::max(0, p.numAirbags), A = std::max(0, p.numGeomVars),
                       B = std::max(0, p.numParticleVars), C = std::max(0, p.numParticles),
                       D = std::max(0, p.numAirbagVars);
    // With kind 4 and 14 listed variables a particle has 12 words, so the variables at positions
    // 12 and 13 are listed but cannot be asked for.
    const std::int64_t s = p.kind == 4 ? std::max<std::int64_t>(B - 2, 0) : B;
    const std::int64_t records = geometry || stateGeometry ? k : C;
    const std::int64_t width = geometry ? A : stateGeometry ? D : s;
    const std::vector<NamedVar>& vars = geometry ? p.geomVars : stateGeometry ? p.airbagVars : p.particleVars;
    // Looked up before the test for an empty block, so an unknown name fails even when there are
    // no records.
    const int j = PositionOf(vars, wanted, width, item);
    const std::int64_t words = records * width;
    if (words <= 0) return;
    CheckBlockSize(r, words);
    if (!geometry) {
        const StateRecord& st = RA::State(r, c.param.ist);
        // The state's particle block opens with the D words of each of the k groups, and the
        // particles' words follow. With k = 2 and D = 5 the particles start 10 words in, which is
        // 40 in positions that count 4 a word.
        const std::int64_t first = st.particleOffset + (stateGeometry ? 0 : D * k);
        return PickStoredColumn<P>(r, c.param.ist, st.stateStart + 4 * first, records, width, j, c.buffer,
                                   "particle state", stateGeometry ? "particle geometry" : "particle state");
    }
    // The span is checked before the buffer is sized from the stored counts.
    CheckGeomSpan(r, 0, RA::CpmAssociationStart(r), 4 * words);
    std::vector<char> block(static_cast<std::size_t>(P::kBytes * words));
    ReadGeom(r, 0, RA::CpmAssociationStart(r), block.data(), P::kBytes * words, "ReadParticle", "Particle Association");
    // Records lie one after another, so a column is picked by stride: with width 5 and j = 2,
    // record 3 takes word 17. The bytes are copied as read, without conversion.
    for (std::int64_t i = 0; i < records; ++i)
        c.Put(P::kBytes * i, block.data() + P::kBytes * (i * width + j), P::kBytes);
}

template <class P>
void HasCpm(const ItemCall& c) {
    AnswerFlag(c, RA::HasParticleInfo(c.reader));
}

}  // namespace

template <class P>
void RegisterCpmItems(ItemTable& t) {
    t.Set(V7P_HAS_CPM_DATA, &HasCpm<P>);
    for (int type : {V7P_NUM_CPM_PARTICLE_IN_GEOM, V7P_NUM_CPM_PARTICLE_IN_STATE, V7P_NUM_CPM_VAR_IN_GEOM,
                     V7P_NUM_CPM_VAR_IN_STATE, V7P_NUM_CPM_VAR_IN_STATE_GEOM})
        t.Set(type, &Count<P>);
    for (int type : {V7P_CPM_VAR_LIST_IN_GEOM, V7P_CPM_VAR_LIST_IN_STATE, V7P_CPM_VAR_LIST_IN_STATE_GEOM})
        t.Set(type, &List<P>);
    for (int type : {V7P_CPM_GEOM_DATA, V7P_CPM_STATE_DATA, V7P_CPM_STATE_GEOM_DATA}) t.Set(type, &Named<P>);
}

// The template's body is in this source file, so other units can link only to the precisions
// instantiated here.
template void RegisterCpmItems<SinglePrecision>(ItemTable&);
template void RegisterCpmItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
