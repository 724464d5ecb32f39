// Discrete-element (DES) data sets: counts, the four variable lists, the element geometry records
// of the first mesh and one named element variable of a state. Each set has its own header and
// list; the state blocks of the sets follow one another.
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

// The enumerator texts of 395..408, which the refusals start with.
std::string ItemName(int type) {
    static const char* const kNames[] = {"V7P_NUM_DES_PART_IN_GEOM",
                                         "V7P_NUM_DES_ELEM_IN_GEOM",
                                         "V7P_NUM_DES_PART_IN_STATE",
                                         "V7P_NUM_DES_ELEM_IN_STATE",
                                         "V7P_NUM_DES_PART_VAR_IN_GEOM",
                                         "V7P_DES_PART_VAR_LIST_IN_GEOM",
                                         "V7P_NUM_DES_ELEM_VAR_IN_GEOM",
                                         "V7P_DES_ELEM_VAR_LIST_IN_GEOM",
                                         "V7P_NUM_DES_PART_VAR_IN_STATE",
                                         "V7P_DES_PART_VAR_LIST_IN_STATE",
                                         "V7P_NUM_DES_ELEM_VAR_IN_STATE",
                                         "V7P_DES_ELEM_VAR_LIST_IN_STATE",
                                         "V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA",
                                         "V7P_DES_DATA_IN_STATE"};
    return kNames[type - V7P_NUM_DES_PART_IN_GEOM];
}

// The set a request names: ides -1 is set 0; below 0, or past the sets the family holds, is
// refused with the item's own text.
const DesGroup& SetOf(const ItemCall& c, const std::string& name) {
    const int g = c.param.ides == -1 ? 0 : c.param.ides;
    if (g < 0 || g >= static_cast<int>(RA::DesGroups(c.reader).size())) Fail(name + ": error ides!", 3);
    return RA::DesGroups(c.reader)[static_cast<std::size_t>(g)];
}

int SetIndex(const ItemCall& c) { return c.param.ides == -1 ? 0 : c.param.ides; }

std::int64_t Word(const DesGroup& s, int k) { return std::max(0, s.header[k]); }

// The entries of list group `group` (0 part geometry, 1 element geometry, 2 part state,
// 3 element state), each with its stored position; entries the name parser drops are left out.
struct ParsedVar {
    V7P_VAR var;
    int position;
};
std::vector<ParsedVar> ParsedGroup(const DesGroup& s, int group) {
    std::int64_t first = 0;
    for (int k = 0; k < group; ++k) first += Word(s, 4 + k);
    const std::int64_t n = Word(s, 4 + group);
    std::vector<ParsedVar> out;
    for (std::int64_t i = 0; i < n && first + i < static_cast<std::int64_t>(s.vars.size()); ++i) {
        const NamedVar& v = s.vars[static_cast<std::size_t>(first + i)];
        DesVarEntry in{};
        in.code = v.id;
        std::memcpy(in.name, v.name, 7);
        ParsedVar p{};
        p.var.type = 0;  // units digits other than 1, 2, 5 and 6 name no kind
        p.position = static_cast<int>(i);
        if (ParseDesVarName(in, p.var) == 0) out.push_back(p);
    }
    return out;
}

// V7P_VAR in the request's width: the kind as P::Int, then the 16 name bytes.
template <class P>
void PutVars(char* buffer, const std::vector<ParsedVar>& vars) {
    constexpr std::size_t kRecord = sizeof(typename P::Int) + 16;
    char* out = zqcommon::Claim(buffer, 0, static_cast<long long>(kRecord * vars.size()));
    for (std::size_t i = 0; i < vars.size(); ++i) {
        const typename P::Int kind = vars[i].var.type;
        std::memcpy(out + kRecord * i, &kind, sizeof kind);
        std::memcpy(out + kRecord * i + sizeof kind, vars[i].var.name, 16);
    }
}

template <class P>
void HasDes(const ItemCall& c) {
    AnswerFlag(c, RA::Cw(c.reader, cw::PARTICLE_CODE) / 1000000 > 0);
}

template <class P>
void NumSets(const ItemCall& c) {
    PutInt<P>(c, static_cast<std::int64_t>(RA::DesGroups(c.reader).size()));
}

// 395..398: one header word of the set.
template <class P>
void HeaderWord(const ItemCall& c) {
    PutInt<P>(c, SetOf(c, ItemName(c.type)).header[c.type - V7P_NUM_DES_PART_IN_GEOM]);
}

// The list group of a variable count or list: 399/400 part variables of the geometry, 401/402
// element variables of the geometry, 403/404 part and 405/406 element variables of a state.
int ListGroup(int type) { return (type - V7P_NUM_DES_PART_VAR_IN_GEOM) / 2; }

// 399, 401, 403, 405: the records their list writes. The header word also counts the entries the
// lists leave out ("Cosine_"), which no list writes: a buffer sized by it would be filled in part.
template <class P>
void NumVars(const ItemCall& c) {
    PutInt<P>(c, static_cast<std::int64_t>(ParsedGroup(SetOf(c, ItemName(c.type)), ListGroup(c.type)).size()));
}

template <class P>
void VarList(const ItemCall& c) {
    PutVars<P>(c.buffer, ParsedGroup(SetOf(c, ItemName(c.type)), ListGroup(c.type)));
}

// 407: node, material, radius, mass and inertia of each element; records of fewer than five
// words give 0 for the words they lack.
template <class P>
void ElementGeometry(const ItemCall& c) {
    using I = typename P::Int;
    using T = typename P::Real;
    V7plotReaderImpRaw& r = c.reader;
    if (RA::Adaptive(r) && c.param.ist == -1) Fail("Adaptive model needs ist!", 3);
    GeometryState(r, c.param.ist);
    const DesGroup& s = SetOf(c, ItemName(c.type));
    const int g = SetIndex(c);
    const std::int64_t e = Word(s, 1), q = Word(s, 5), words = e * q;
    if (e <= 0) return;
    if (static_cast<std::size_t>(g) >= RA::DesElemGeomStart(r).size()) Fail("ReadDiscreteGeom: no geometry", 6);
    const std::int64_t pos = RA::DesElemGeomStart(r)[static_cast<std::size_t>(g)];
    std::vector<I> ints;
    std::vector<T> reals;
    if (words > 0) {
        CheckBlockSize(r, words);
        CheckGeomSpan(r, 0, pos, 4 * words);
        ints.resize(static_cast<std::size_t>(words));
        reals.resize(static_cast<std::size_t>(words));
        ReadGeomInts<P>(r, 0, pos, ints.data(), words, "ReadDiscreteGeom", "ReadDiscreteGeom");
        ReadGeomReals<P>(r, 0, pos, reals.data(), words, "ReadDiscreteGeom", "ReadDiscreteGeom");
    }
    const std::size_t record = 2 * sizeof(I) + 3 * sizeof(T);
    char* answer = c.Out(0, static_cast<long long>(record) * e);
    for (std::int64_t i = 0; i < e; ++i) {
        I head[2] = {0, 0};
        T tail[3] = {0, 0, 0};
        for (std::int64_t j = 0; j < std::min<std::int64_t>(q, 5); ++j) {
            const std::size_t at = static_cast<std::size_t>(i * q + j);
            if (j < 2)
                head[j] = ints[at];
            else
                tail[j - 2] = reals[at];
        }
        char* out = answer + record * static_cast<std::size_t>(i);
        std::memcpy(out, head, sizeof head);
        std::memcpy(out + sizeof head, tail, sizeof tail);
    }
}

// 408: word j of every element record of the set's block in state ist, as stored (integer
// variables stay integer words).
template <class P>
void NamedStateVar(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    const DesGroup& s = SetOf(c, "V7P_DES_DATA_IN_STATE");
    const char* name = c.param.var_name;
    if (c.param.ist == -1 || !name || !*name) Fail("V7P_DES_DATA_IN_STATE needs var_name, ist!", 3);
    CheckIstRange(r, c.param.ist, "V7P_DES_DATA_IN_STATE: ist exceeds range!");
    int j = -1;
    for (const ParsedVar& v : ParsedGroup(s, 3))
        if (std::strncmp(v.var.name, name, 16) == 0 && std::strlen(name) < 16) {
            j = v.position;
            break;
        }
    if (j < 0) Fail("V7P_DES_DATA_IN_STATE: error var_name!", 3);
    const std::int64_t a = Word(s, 2), e = Word(s, 3), p = Word(s, 6), q = Word(s, 7);
    if (e <= 0 || q <= 0) return;
    std::int64_t before = 0;
    for (int k = 0; k < SetIndex(c); ++k) {
        const DesGroup& o = RA::DesGroups(r)[static_cast<std::size_t>(k)];
        before += Word(o, 2) * Word(o, 6) + Word(o, 3) * Word(o, 7);
    }
    // The element records only; the part words before them are not needed.
    const std::int64_t words = e * q;
    CheckBlockSize(r, words);
    const StateRecord& st = RA::State(r, c.param.ist);
    const std::int64_t first = st.desOffset + before + a * p;
    PickStoredColumn<P>(r, c.param.ist, st.stateStart + 4 * first, e, q, j, c.buffer, "ReadStateDesStressData",
                        "des state data");
}

}  // namespace

template <class P>
void RegisterDesItems(ItemTable& t) {
    t.Set(V7P_HAS_DES_DATA, &HasDes<P>);
    t.Set(V7P_NUM_DES_DATA, &NumSets<P>);
    t.SetRange(V7P_NUM_DES_PART_IN_GEOM, V7P_NUM_DES_ELEM_IN_STATE, &HeaderWord<P>);
    for (int count = V7P_NUM_DES_PART_VAR_IN_GEOM; count <= V7P_NUM_DES_ELEM_VAR_IN_STATE; count += 2) {
        t.Set(count, &NumVars<P>);
        t.Set(count + 1, &VarList<P>);
    }
    t.Set(V7P_DES_NODAL_MAT_RADIUS_MASS_INERTIA, &ElementGeometry<P>);
    t.Set(V7P_DES_DATA_IN_STATE, &NamedStateVar<P>);
}

template void RegisterDesItems<SinglePrecision>(ItemTable&);
template void RegisterDesItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
