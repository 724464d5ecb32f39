// Multisolver variables (their list, names, kinds and values in a state) and the raw items of a
// domain by item code: counts through the integer accessor, arrays through the array accessor,
// which names the item in its refusal.
#include <algorithm>
#include <cstring>
#include <string>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/multisolver_access.h"
#include "v7plotreader_cxx/extract/multisolver_items.h"
#include "v7plotreader_cxx/extract/precision.h"

namespace zqextract {
namespace {

using namespace msitem;

// ---- variables ----

template <class P>
void VarCount(const ItemCall& c) {
    const int idx = ms::DomainIndex(c.reader, c.param);
    PutInt<P>(c, ms::ItemInt(c.reader, NUMBER_OF_OUTPUT_VARS, idx, c.param.ist));
}

template <class P>
void VarList(const ItemCall& c) {
    const int idx = ms::DomainIndex(c.reader, c.param);
    if (ms::ItemInt(c.reader, NUMBER_OF_OUTPUT_VARS, idx, c.param.ist) <= 0) return;
    ms::ItemToBuffer<P>(c, ARRAY_OF_OUTPUT_VARS, "VARIABLE_LIST", idx, c.param.ist);
}

void VarName(const ItemCall& c) {
    const std::string name = GetMSVarName(ms::VarCode(c.param));
    PutText(c, name.data(), std::min<std::size_t>(name.size(), 79), 80);
}

void VarKind(const ItemCall& c) {
    const int code = ms::VarCode(c.param);
    const bool vector = code >= 1000 && code <= 1999;
    const bool tensor = code >= 2000 && code <= 2999;
    bool answer = !vector && !tensor;
    if (c.type == V7P_MS_VAR_IS_VECTOR) answer = vector;
    if (c.type == V7P_MS_VAR_IS_TENSOR) answer = tensor;
    AnswerFlag(c, answer);
}

template <class P>
void VarLength(const ItemCall& c) {
    const int idx = ms::DomainIndex(c.reader, c.param);
    if (IsAdaptiveDomain(ms::DomainType(c.reader, idx)) && c.param.ist < 0) Fail("Adaptive model needs ist!", 3);
    PutInt<P>(c, ms::ItemInt(c.reader, SIZE_VARIABLE_COMPONENT, idx, c.param.ist));
}

// A variable the domains list but never store: the file holds no values for it.
bool NoVarValues(V7plotReaderImpRaw&, int, const V7P_Parameter& param) {
    return ms::VarCode(param) == kQualityIndexFactor;
}

template <class P>
void VarValues(const ItemCall& c) {
    const int idx = ms::DomainIndex(c.reader, c.param);
    ms::CheckStateIndex(c.reader, c.param.ist);
    const int code = ms::VarCode(c.param);
    if (NoVarValues(c.reader, c.type, c.param)) return;
    ms::VarValues<P>(c.reader, c.buffer, c.param.ist, code, idx);
}

// ---- raw items ----

// Items read through the integer accessor.
int CountItem(int type) {
    switch (type) {
    case V7P_MS_NUM_ENERGY_VAR: return NUMBER_OF_OUTPUT_VARS_ENERGY;
    case V7P_MS_NUM_TETRA: return NUMBER_OF_TETRAHEDRAL_ELEMENTS;
    case V7P_MS_NUM_PYRAM: return NUMBER_OF_PYRAMID_ELEMENTS;
    case V7P_MS_NUM_WEDGE: return NUMBER_OF_WEDGE_ELEMENTS;
    case V7P_MS_NUM_TRIA: return NUMBER_OF_TRIANGULAR_ELEMENTS;
    case V7P_MS_NUM_QUAD: return NUMBER_OF_QUADRILATERAL_ELEMENTS;
    default: return NUMBER_OF_HEXAHEDRAL_ELEMENTS;
    }
}

template <class P>
void CountAccessor(const ItemCall& c) {
    const int idx = ms::DomainIndex(c.reader, c.param);
    PutInt<P>(c, ms::ItemInt(c.reader, CountItem(c.type), idx, c.param.ist));
}

// The array accessor family: the item each value reads and the name its refusal gives.
struct NamedItem {
    int type, item;
    const char* name;
};
constexpr NamedItem kNamedItems[] = {
    {V7P_MS_ELEMENT_CONNECTIVITY_TETRA, ELEMENT_CONNECTIVITY_TETRA, "ELEMENT_CONNECTIVITY_TETRA"},
    {V7P_MS_ELEMENT_CONNECTIVITY, ELEMENT_CONNECTIVITY, "ELEMENT_CONNECTIVITY"},
    {V7P_MS_ELEMENT_CONNECTIVITY_BEAM, ELEMENT_CONNECTIVITY_BEAM, "ELEMENT_CONNECTIVITY_BEAM"},
    {V7P_MS_ELEMENT_CONNECTIVITY_FACES, ELEMENT_CONNECTIVITY_FACES, "ELEMENT_CONNECTIVITY_FACES"},
    {V7P_MS_ELEMENT_CONNECTIVITY_PYRAM, ELEMENT_CONNECTIVITY_PYRAM, "ELEMENT_CONNECTIVITY_PYRAM"},
    {V7P_MS_ELEMENT_CONNECTIVITY_WEDGE, ELEMENT_CONNECTIVITY_WEDGE, "ELEMENT_CONNECTIVITY_WEDGE"},
    {V7P_MS_ELEMENT_CONNECTIVITY_HEXA, ELEMENT_CONNECTIVITY_HEXA, "ELEMENT_CONNECTIVITY_HEXA"},
    {V7P_MS_SOLVER_FLAG, SOLVER_FLAG, "SOLVER_FLAG"},
    {V7P_MS_ELEMENT_CONNECTIVITY_TRIA, ELEMENT_CONNECTIVITY_TRIA, "ELEMENT_CONNECTIVITY_TRIA"},
    {V7P_MS_ELEMENT_CONNECTIVITY_SHELL, ELEMENT_CONNECTIVITY_SHELL, "ELEMENT_CONNECTIVITY_SHELL"},
    {V7P_MS_ELEMENT_CONNECTIVITY_QUAD, ELEMENT_CONNECTIVITY_QUAD, "ELEMENT_CONNECTIVITY_QUAD"},
    // The count word a "Radiation transport FULL" domain (type 4) stores in its geometry before its
    // group node list, which it sizes; no other type stores one, and they are refused.
    {V7P_MS_NUMBER_OF_ENERGY_GROUPS, NUMBER_OF_ENERGY_GROUPS, "NUMBER_OF_ENERGY_GROUPS"},
    {V7P_MS_ARRAY_ENERGY_GROUP_NODES, ARRAY_ENERGY_GROUP_NODES, "ARRAY_ENERGY_GROUP_NODES"},
    {V7P_MS_NUMBER_INTEGRATION_POINTS, NUMBER_INTEGRATION_POINTS, "NUMBER_INTEGRATION_POINTS"},
    {V7P_MS_NUMBER_OF_EDGES, NUMBER_OF_EDGES, "NUMBER_OF_EDGES"},
    {V7P_MS_NUMBER_OF_EDGE_DOMAIN, NUMBER_OF_EDGE_DOMAIN, "NUMBER_OF_EDGE_DOMAIN"},
    {V7P_MS_NUMBER_OF_EDGES_PER_DOMAIN, NUMBER_OF_EDGES_PER_DOMAIN, "NUMBER_OF_EDGES_PER_DOMAIN"},
    {V7P_MS_NODE_EDGE_CONNECTIVITY, NODE_EDGE_CONNECTIVITY, "NODE_EDGE_CONNECTIVITY"},
    {V7P_MS_EDGE_DOMAIN_LIST, EDGE_DOMAIN_LIST, "EDGE_DOMAIN_LIST"},
    {V7P_MS_NUMBER_OF_PARTS, NUMBER_OF_PARTS, "NUMBER_OF_PARTS"},
    {V7P_MS_PARTS_LIST, PARTS_LIST, "PARTS_LIST"},
    {V7P_MS_NODE_LIST, NODE_LIST, "NODE_LIST"},
    {V7P_MS_NUMBER_OF_NODES_SURFACE, NUMBER_OF_NODES_SURFACE, "NUMBER_OF_NODES_SURFACE"},
};

const NamedItem& NamedOf(int type) {
    return *std::find_if(std::begin(kNamedItems), std::end(kNamedItems),
                         [&](const NamedItem& x) { return x.type == type; });
}

template <class P>
void ArrayAccessor(const ItemCall& c) {
    const NamedItem& n = NamedOf(c.type);
    const int idx = ms::DomainIndex(c.reader, c.param);
    ms::ItemToBuffer<P>(c, n.item, n.name, idx, c.param.ist);
}

// The element records an accessor writes, found as it finds them (the state asked where the item
// is stored per state, else the domain's geometry): the state's element count is not its length
// where the request names no state, or one the item does not read.
long long AccessorRecords(V7plotReaderImpRaw& r, int type, const V7P_Parameter& param) {
    const int item = NamedOf(type).item;
    const int idx = ms::DomainIndex(r, param);
    if (!IsItemExist4Solver(item, ms::DomainType(r, idx))) return -1;  // refused by the item
    return ms::ItemRecords(r, item, idx, param.ist);
}

// The energy variables have no place of their own in the file: nothing is written.
void EnergyVarList(const ItemCall& c) { ms::DomainIndex(c.reader, c.param); }

// Particle lists have no place of their own in the file either.
void ParticleList(const ItemCall& c) {
    const int idx = ms::DomainIndex(c.reader, c.param);
    if (!IsItemExist4Solver(PARTICLE_LIST, ms::DomainType(c.reader, idx)))
        Fail("PARTICLE_LIST do not exist for this domain", 3);
}

template <class P>
void NumPartNames(const ItemCall& c) {
    PutInt<P>(c, RawAccess::NumPartTitles(c.reader));
}

}  // namespace

template <class P>
void RegisterMultisolverVariableItems(ItemTable& t) {
    t.Set(V7P_MS_DOMAIN_VAR_NUM, &VarCount<P>);
    t.Set(V7P_MS_DOMAIN_VARS_LIST, &VarList<P>);
    t.Set(V7P_MS_VAR_NAME, &VarName);
    t.SetRange(V7P_MS_VAR_IS_VECTOR, V7P_MS_VAR_IS_TENSOR, &VarKind);
    t.Set(V7P_MS_DOMAIN_VAR_LENGTH, &VarLength<P>);
    t.Set(V7P_MS_DOMAIN_DATA_IN_STATE, &VarValues<P>);
    t.SetNothing(V7P_MS_DOMAIN_DATA_IN_STATE, V7P_MS_DOMAIN_DATA_IN_STATE, &NoVarValues);
    t.Set(V7P_MS_NUM_ENERGY_VAR, &CountAccessor<P>);
    t.Set(V7P_MS_ENERGY_VAR_LIST, &EnergyVarList);
    t.SetRange(V7P_MS_NUM_TETRA, V7P_MS_NUM_HEXA, &CountAccessor<P>);
    for (const NamedItem& n : kNamedItems) t.Set(n.type, &ArrayAccessor<P>);
    t.SetLength(V7P_MS_ELEMENT_CONNECTIVITY, V7P_MS_ELEMENT_CONNECTIVITY_FACES, &AccessorRecords);
    t.Set(V7P_MS_PARTICLE_LIST, &ParticleList);
    t.Set(V7P_MS_NUM_PART_NAME, &NumPartNames<P>);
}

template void RegisterMultisolverVariableItems<SinglePrecision>(ItemTable&);
template void RegisterMultisolverVariableItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
