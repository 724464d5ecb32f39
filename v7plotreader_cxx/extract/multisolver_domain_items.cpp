// Multisolver domains: how many there are, each domain's type, name and kind, where its results
// lie, and its mesh (parts, nodes, coordinates, elements, connectivity) in one state. The named
// mesh items choose the state and forward to their `_IN_STATE` twins.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>

#include "v7plotreader_cxx/extract/element_support.h"
#include "v7plotreader_cxx/extract/multisolver_access.h"
#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/raw/element_record_conversion.h"

namespace zqextract {
namespace {

using namespace msitem;

// Refusal codes that differ between the readers: a surface list or connectivity asked of a
// domain of the wrong kind.
struct MsRefusalCodes {
    int notSurfaceList;  // 474
    int wrongClass;      // 476 to 478
};
template <class P>
constexpr MsRefusalCodes kCodes = P::kBytes == 4 ? MsRefusalCodes{8, 8} : MsRefusalCodes{3, 3};

[[noreturn]] void BadLayout(const char* what) { Fail(std::string("multisolver domains: ") + what, 6); }

bool IsVolumeWithCellKinds(int type) { return type == 15 || type == 18 || type == 20; }

void PutFlag(const ItemCall& c, bool v) { AnswerFlag(c, v); }

// ---- what a domain is ----

template <class P>
void NumDomains(const ItemCall& c) {
    const bool multisolver = RawAccess::Cw(c.reader, cw::CFD_FLAGS_1) == cw::MULTISOLVER_MARKER;
    PutInt<P>(c, multisolver ? RawAccess::Cw(c.reader, cw::CFD_FLAGS_2) : 0);
}

template <class P>
void DomainId(const ItemCall& c) {
    PutInt<P>(c, ms::DomainType(c.reader, ms::DomainIndex(c.reader, c.param)));
}

void DomainName(const ItemCall& c) {
    const std::string name = GetDomainName(ms::DomainType(c.reader, ms::DomainIndex(c.reader, c.param)));
    PutText(c, name.data(), std::min<std::size_t>(name.size(), 79), 80);
}

void TypeFlag(const ItemCall& c) {
    const int type = ms::DomainType(c.reader, ms::DomainIndex(c.reader, c.param));
    const MultisolverDomainType* row = FindMultisolverDomainType(type);
    const int kind = row ? row->elementKind : -1;
    const int location = GetDomainDataLocation(type);
    switch (c.type) {
    case V7P_MS_DOMAIN_IS_FOLLOW_SURFACE_METHOD: return PutFlag(c, IsFollowSurfaceDomain(type));
    case V7P_MS_DOMAIN_IS_ADAPTIVE: return PutFlag(c, IsAdaptiveDomain(type));
    // Node sets on the structure keep their results on the structure's nodes, not elements.
    case V7P_MS_DOMAIN_DATA_IS_ON_STRUCTURE_ELEMENT: return PutFlag(c, location == -1 && kind != 14);
    case V7P_MS_DOMAIN_DATA_IS_ON_STRUCTURE_NODE: return PutFlag(c, location == -1 && kind == 14);
    case V7P_MS_DOMAIN_DATA_IS_ON_MS_NODE: return PutFlag(c, location == 0);
    default: return PutFlag(c, location == 1);
    }
}

void Reserved(const ItemCall& c) { AnswerFlag(c, false); }

// ---- class tests ----

struct ClassStart {
    int idx, type, kind, ist;
};

// A missing state reads state 0; the domain's kind comes from its type.
ClassStart StartClass(const ItemCall& c) {
    V7plotReaderImpRaw& r = c.reader;
    ClassStart s{};
    s.ist = c.param.ist < 0 ? 0 : c.param.ist;
    s.idx = ms::DomainIndex(r, c.param);
    ms::CheckStateIndex(r, s.ist);
    s.type = ms::DomainType(r, s.idx);
    s.kind = GetDomainElementKind(s.type);
    return s;
}

// The first record of an array item (empty when it has none).
template <class P>
std::vector<typename P::Int> First(V7plotReaderImpRaw& r, int item, const ClassStart& s) {
    return ms::ItemInts<P>(r, item, s.idx, s.ist, 1);
}

// Triangles stored as tetrahedra repeat their third node.
template <class P>
bool TetrahedraAreTriangles(V7plotReaderImpRaw& r, const ClassStart& s) {
    if (ms::ItemInt(r, NUMBER_OF_TETRAHEDRAL_ELEMENTS, s.idx, s.ist) == 0) return false;
    const auto tet = First<P>(r, ELEMENT_CONNECTIVITY_TETRA, s);
    return tet.size() >= 4 && tet[2] == tet[3];
}

// Line segments stored as faces repeat their second node.
template <class P>
bool FacesAreLines(V7plotReaderImpRaw& r, const ClassStart& s) {
    const auto f = First<P>(r, ELEMENT_CONNECTIVITY_FACES, s);
    return f.size() >= 4 && f[1] == f[2] && f[2] == f[3];
}

template <class P>
bool IsSolid(const ItemCall& c) {
    const ClassStart s = StartClass(c);
    if (s.kind != 3) return false;
    return !(IsVolumeWithCellKinds(s.type) && TetrahedraAreTriangles<P>(c.reader, s));
}

template <class P>
bool IsShell(const ItemCall& c) {
    const ClassStart s = StartClass(c);
    bool shell = s.kind == 2;
    if (IsFollowSurfaceDomain(s.type) && ms::ItemInt(c.reader, NUMBER_OF_SURFACE_ELEMENTS, s.idx, s.ist) > 0 &&
        FacesAreLines<P>(c.reader, s))
        shell = false;
    if (IsVolumeWithCellKinds(s.type) && TetrahedraAreTriangles<P>(c.reader, s)) shell = true;
    return shell;
}

template <class P>
bool IsBeam(const ItemCall& c) {
    const ClassStart s = StartClass(c);
    if (s.kind == 1) return true;
    if (s.kind == 3 || !IsFollowSurfaceDomain(s.type)) return false;
    if (ms::ItemInt(c.reader, NUMBER_OF_SURFACE_ELEMENTS, s.idx, s.ist) <= 0) return false;
    if (!IsItemExist4Solver(ELEMENT_CONNECTIVITY_FACES, s.type))
        Fail("ELEMENT_CONNECTIVITY_FACES can be abtained for this domain!", 8);
    return FacesAreLines<P>(c.reader, s);
}

template <class P>
void ClassFlag(const ItemCall& c) {
    switch (c.type) {
    case V7P_MS_DOMAIN_IS_SOLID: return PutFlag(c, IsSolid<P>(c));
    case V7P_MS_DOMAIN_IS_SHELL: return PutFlag(c, IsShell<P>(c));
    default: return PutFlag(c, IsBeam<P>(c));
    }
}

// ---- named mesh items: the state chosen, then the `_IN_STATE` twin ----

int InStateTwin(int type) {
    switch (type) {
    case V7P_MS_DOMAIN_NUM_NODE: return V7P_MS_DOMAIN_NUM_NODE_IN_STATE;
    case V7P_MS_DOMAIN_NODE_IDS: return V7P_MS_DOMAIN_NODE_IDS_IN_STATE;
    case V7P_MS_DOMAIN_NUM_NODE_ON_SURFACE: return V7P_MS_DOMAIN_NUM_NODE_ON_SURFACE_IN_STATE;
    case V7P_MS_DOMAIN_NODE_IDS_ON_SURFACE: return V7P_MS_DOMAIN_NODE_IDS_ON_SURFACE_IN_STATE;
    case V7P_MS_DOMAIN_NODE_COORDINATES: return V7P_MS_DOMAIN_NODE_COORDINATES_IN_STATE;
    case V7P_MS_DOMAIN_NUM_ELEM: return V7P_MS_DOMAIN_NUM_ELEM_IN_STATE;
    case V7P_MS_DOMAIN_ELEM_IDS: return V7P_MS_DOMAIN_ELEM_IDS_IN_STATE;
    case V7P_MS_SOLID_CONNECTIVITY_MAT: return V7P_MS_SOLID_CONNECTIVITY_MAT_IN_STATE;
    case V7P_MS_SHELL_CONNECTIVITY_MAT: return V7P_MS_SHELL_CONNECTIVITY_MAT_IN_STATE;
    default: return V7P_MS_BEAM_CONNECTIVITY_MAT_IN_STATE;
    }
}

// A fixed mesh is the same in every state: state 0 is read, whatever ist names (as the plain
// geometry items of a fixed mesh do).
void MeshOfState(const ItemCall& c) {
    const int idx = ms::DomainIndex(c.reader, c.param);
    V7P_Parameter p(c.param);
    if (!IsAdaptiveDomain(ms::DomainType(c.reader, idx)))
        p.ist = 0;
    else if (p.ist < 0)
        Fail("Adaptive model needs ist!", 3);
    Nested(c.reader, InStateTwin(c.type), c.buffer, p);
}

void PartCount(const ItemCall& c) { Nested(c.reader, V7P_MS_NUMBER_OF_PARTS, c.buffer, c.param); }

template <class P>
void PartHalf(const ItemCall& c) {
    const std::int64_t n = NestedCount(c.reader, V7P_MS_NUMBER_OF_PARTS, c.param);
    if (n <= 0) return;
    const std::vector<std::int64_t> list = NestedInts(c.reader, V7P_MS_PARTS_LIST, 2 * n, c.param);
    const std::size_t first = c.type == V7P_MS_DOMAIN_PART_MAT ? 0 : static_cast<std::size_t>(n);
    for (std::int64_t i = 0; i < n; ++i) {
        const typename P::Int v = static_cast<typename P::Int>(list[first + static_cast<std::size_t>(i)]);
        c.Put(sizeof v * static_cast<std::size_t>(i), &v, sizeof v);
    }
}

// ---- `_IN_STATE` items ----

// The common start: a state is required, then the domain, then the state must exist (items
// read from the domain's geometry would otherwise answer any state).
int StartInState(const ItemCall& c) {
    if (c.param.ist < 0) Fail("needs ist!", 3);
    const int idx = ms::DomainIndex(c.reader, c.param);
    ms::CheckStateIndex(c.reader, c.param.ist);
    return idx;
}

// The domain whose nodes a surface domain uses: the one before it.
int VolumeOf(const V7plotReaderImpRaw& r, int idx) {
    if (idx <= 0 || !IsItemExist4Solver(NUMBER_OF_NODES, ms::DomainType(r, idx - 1)))
        BadLayout("a surface domain does not follow the domain whose surface it is");
    return idx - 1;
}

// A domain's own node count: the ids it lists, where its type lists them (their count and that of
// its coordinates is one; its node count word may count the mesh it bounds, as type 27's does).
// Particle domains store coordinates without a node count: their count is that of the
// coordinates, so a buffer sized by it holds them.
std::int64_t NodeCount(V7plotReaderImpRaw& r, int idx, int ist) {
    const int type = ms::DomainType(r, idx);
    if (IsItemExist4Solver(USER_NODE_NUMBERS, type)) return ms::ItemRecords(r, USER_NODE_NUMBERS, idx, ist);
    if (IsItemExist4Solver(NUMBER_OF_NODES, type)) return ms::ItemInt(r, NUMBER_OF_NODES, idx, ist);
    if (IsItemExist4Solver(NODAL_COORDINATES, type)) return ms::ItemRecords(r, NODAL_COORDINATES, idx, ist);
    return 0;
}

// The nodes a surface domain lists: its surface node list where its type counts one; type 42
// lists its own node ids instead. The surface node count, the surface node list and the node ids
// of a surface domain all answer this list. Item -1: the domain lists none.
struct NodeList {
    int item;
    std::int64_t records;
};
NodeList SurfaceNodes(V7plotReaderImpRaw& r, int idx, int ist) {
    const int type = ms::DomainType(r, idx);
    if (IsItemExist4Solver(NUMBER_OF_NODES_SURFACE, type))
        return {SURFACE_NODE_LIST, ms::ItemInt(r, NUMBER_OF_NODES_SURFACE, idx, ist)};
    if (type == 42 && IsItemExist4Solver(USER_NODE_NUMBERS, type))
        return {USER_NODE_NUMBERS, ms::ItemRecords(r, USER_NODE_NUMBERS, idx, ist)};
    return {-1, 0};
}

template <class P>
void NumSurfaceNodes(const ItemCall& c) {
    const int idx = StartInState(c);
    const int type = ms::DomainType(c.reader, idx);
    if (!IsFollowSurfaceDomain(type)) Fail("this domain is not a surface domain!", 8);
    PutInt<P>(c, SurfaceNodes(c.reader, idx, c.param.ist).records);
}

template <class P>
void SurfaceNodeIds(const ItemCall& c) {
    const int idx = StartInState(c);
    const int type = ms::DomainType(c.reader, idx);
    if (!IsFollowSurfaceDomain(type)) Fail("this domain is not a surface domain!", kCodes<P>.notSurfaceList);
    const NodeList list = SurfaceNodes(c.reader, idx, c.param.ist);
    if (list.item >= 0) ms::ItemToBuffer<P>(c, list.item, GetMSItemName(list.item).c_str(), idx, c.param.ist);
}

template <class P>
void NumElements(const ItemCall& c) {
    const int idx = StartInState(c);
    const int type = ms::DomainType(c.reader, idx);
    std::int64_t sum = 0;
    // Triangles and quadrilaterals count too: domains made of them (types 24 to 27, 33) would
    // otherwise report no elements while their connectivity holds records.
    for (int item : {NUMBER_OF_ELEMENTS, NUMBER_OF_TETRAHEDRAL_ELEMENTS, NUMBER_OF_PYRAMID_ELEMENTS,
                     NUMBER_OF_WEDGE_ELEMENTS, NUMBER_OF_HEXAHEDRAL_ELEMENTS, NUMBER_OF_SURFACE_ELEMENTS,
                     NUMBER_OF_BEAM_ELEMENTS, NUMBER_OF_TRIANGULAR_ELEMENTS, NUMBER_OF_QUADRILATERAL_ELEMENTS})
        if (IsItemExist4Solver(item, type)) sum += ms::ItemInt(c.reader, item, idx, c.param.ist);
    PutInt<P>(c, sum);
}

template <class P>
void NumNodes(const ItemCall& c) {
    int idx = ms::DomainIndex(c.reader, c.param);
    if (c.param.ist < 0) Fail("needs ist!", 3);
    ms::CheckStateIndex(c.reader, c.param.ist);
    if (IsFollowSurfaceDomain(ms::DomainType(c.reader, idx))) idx = VolumeOf(c.reader, idx);
    PutInt<P>(c, NodeCount(c.reader, idx, c.param.ist));
}

struct ConnectivityClass {
    int type;  // the connectivity item
    int test;  // its class test
    const char* refusal;
    ConnectivityRequest request;
};

constexpr ConnectivityClass kClasses[] = {
    {V7P_MS_SOLID_CONNECTIVITY_MAT_IN_STATE, V7P_MS_DOMAIN_IS_SOLID, "this domain type is not solid!",
     ConnectivityRequest::Solids},
    {V7P_MS_SHELL_CONNECTIVITY_MAT_IN_STATE, V7P_MS_DOMAIN_IS_SHELL, "this domain type is not shell!",
     ConnectivityRequest::Shells},
    {V7P_MS_BEAM_CONNECTIVITY_MAT_IN_STATE, V7P_MS_DOMAIN_IS_BEAM, "this domain type is not beam!",
     ConnectivityRequest::Beams},
};

const ConnectivityClass& ClassOf(int inStateType) {
    return *std::find_if(std::begin(kClasses), std::end(kClasses),
                         [&](const ConnectivityClass& x) { return x.type == inStateType; });
}

// Whether the domain's element kind `item` has records in state ist: the answer holds them.
bool HoldsRecords(V7plotReaderImpRaw& r, int item, int idx, int ist) {
    return IsItemExist4Solver(item, ms::DomainType(r, idx)) && ms::ItemRecords(r, item, idx, ist) > 0;
}

// The records the class's connectivity item writes: those of the element kinds of the class the
// domain has records of in the state. The domain's element count also counts kinds no record of
// the class holds, so it is not the length.
long long ConnectivityLength(V7plotReaderImpRaw& r, int type, const V7P_Parameter& param) {
    const int inState = type == V7P_MS_SOLID_CONNECTIVITY_MAT || type == V7P_MS_SHELL_CONNECTIVITY_MAT
                            ? InStateTwin(type)
                            : type;
    V7P_Parameter p(param);
    const int idx = ms::DomainIndex(r, p);
    if (inState != type && !IsAdaptiveDomain(ms::DomainType(r, idx))) p.ist = 0;  // as MeshOfState asks
    if (p.ist < 0) return -1;  // refused by the item
    ms::CheckStateIndex(r, p.ist);
    long long n = 0;
    for (const ConnectivitySource* src = MultisolverConnectivityOrder(ClassOf(inState).request); src->item >= 0; ++src)
        if (HoldsRecords(r, src->item, idx, p.ist)) n += ms::ItemRecords(r, src->item, idx, p.ist);
    return n;
}

// Every element kind of the class the domain has with records in the state, in the class's
// order (ConnectivityLength counts the same).
template <class P>
void Connectivity(const ItemCall& c) {
    const int idx = StartInState(c);
    const ConnectivityClass& k = ClassOf(c.type);
    if (!NestedFlag(c.reader, k.test, c.param)) Fail(k.refusal, kCodes<P>.wrongClass);
    using I = typename P::Int;
    std::vector<I> records;
    for (const ConnectivitySource* src = MultisolverConnectivityOrder(k.request); src->item >= 0; ++src) {
        if (!HoldsRecords(c.reader, src->item, idx, c.param.ist)) continue;
        const std::vector<I> stored = ms::ItemInts<P>(c.reader, src->item, idx, c.param.ist);
        const std::int64_t n = static_cast<std::int64_t>(stored.size()) / ElementInputWords(src->shape);
        const std::size_t at = records.size();
        records.resize(at + static_cast<std::size_t>(n * ElementOutputWords(src->shape)));
        ConvertElementRecords<I>(src->shape, records.data() + at, stored.data(), n);
    }
    if (!records.empty()) c.Put(0, records.data(), static_cast<long long>(records.size() * sizeof(I)));
}

template <class P>
void CopyReals(const ItemCall& c, const std::vector<typename P::Real>& v) {
    if (!v.empty()) c.Put(0, v.data(), v.size() * sizeof v[0]);
}

// Structure-surface domains: their nodes are the structure's. Node p of the domain is structure
// node ids[p] where the type lists node ids, else node p + 1; every node the domain counts is
// answered, whether an element names it or not.
template <class P>
void StructureCoordinates(const ItemCall& c, int idx) {
    V7plotReaderImpRaw& r = c.reader;
    using Real = typename P::Real;
    const std::int64_t M = NestedCount(r, V7P_NUM_NODES, c.param);
    CheckBlockSize(r, 3 * M);  // a damaged node count allocates nothing
    const std::int64_t m = NestedCount(r, V7P_MS_DOMAIN_NUM_NODE_IN_STATE, c.param);
    if (m <= 0) return;
    if (m > M) BadLayout("a structure surface domain counts more nodes than the structure");
    const bool hasIds = IsItemExist4Solver(USER_NODE_NUMBERS, ms::DomainType(r, idx));
    const std::vector<std::int64_t> ids =
        hasIds ? NestedInts(r, V7P_MS_DOMAIN_NODE_IDS_IN_STATE, m, c.param) : std::vector<std::int64_t>();
    for (std::int64_t p = 0; p < m && hasIds; ++p) {
        const std::int64_t k = ids[static_cast<std::size_t>(p)];
        if (k < 1 || k > M) BadLayout("a structure surface domain names a node the structure lacks");
    }
    std::vector<Real> X(static_cast<std::size_t>(3 * M));
    Nested(r, V7P_NODE_COORDINATES, X.data(), c.param);
    FillBuffer<Real>(c, 3 * m, [&](Real* out) {
        for (std::int64_t p = 0; p < m; ++p) {
            const std::int64_t k = hasIds ? ids[static_cast<std::size_t>(p)] : p + 1;
            std::copy_n(&X[static_cast<std::size_t>(3 * (k - 1))], 3, out + 3 * p);
        }
    });
}

// The nodes of a domain without coordinates of its own, of its volume (a surface that follows
// one) or of the structure (types 33 and 34) have none in the file.
bool NoNodeCoordinates(V7plotReaderImpRaw& r, int, const V7P_Parameter& param) {
    const int idx = ms::DomainIndex(r, param);
    const int type = ms::DomainType(r, idx);
    if (IsItemExist4Solver(NODAL_COORDINATES, type)) return false;
    if (IsFollowSurfaceDomain(type)) return !IsItemExist4Solver(NODAL_COORDINATES, ms::DomainType(r, VolumeOf(r, idx)));
    return type != 33 && type != 34;
}

template <class P>
void NodeCoordinates(const ItemCall& c) {
    const int idx = StartInState(c);
    if (NoNodeCoordinates(c.reader, c.type, c.param)) return;
    const int type = ms::DomainType(c.reader, idx);
    if (IsItemExist4Solver(NODAL_COORDINATES, type))
        return CopyReals<P>(c, ms::ItemReals<P>(c.reader, NODAL_COORDINATES, idx, c.param.ist));
    if (IsFollowSurfaceDomain(type))
        return CopyReals<P>(c, ms::ItemReals<P>(c.reader, NODAL_COORDINATES, VolumeOf(c.reader, idx), c.param.ist));
    StructureCoordinates<P>(c, idx);
}

// A surface domain's ids are the nodes it lists, its length their count (the surface node count,
// where any other domain's is its node count): never more than the nodes of its volume.
template <class P>
void NodeIds(const ItemCall& c) {
    const int idx = StartInState(c);
    const int type = ms::DomainType(c.reader, idx);
    if (!IsFollowSurfaceDomain(type))
        return ms::ItemToBuffer<P>(c, USER_NODE_NUMBERS, GetMSItemName(USER_NODE_NUMBERS).c_str(), idx, c.param.ist);
    const NodeList list = SurfaceNodes(c.reader, idx, c.param.ist);
    if (list.item < 0) Fail(GetMSItemName(SURFACE_NODE_LIST) + " can be abtained for this domain!", 8);
    if (list.records > NodeCount(c.reader, VolumeOf(c.reader, idx), c.param.ist))
        BadLayout("a surface holds more nodes than the domain whose surface it is");
    ms::ItemToBuffer<P>(c, list.item, GetMSItemName(list.item).c_str(), idx, c.param.ist);
}

template <class P>
void ElementIds(const ItemCall& c) {
    const int idx = StartInState(c);
    ms::ItemToBuffer<P>(c, USER_ELEMENT_NUMBERS, "USER_ELEMENT_NUMBERS", idx, c.param.ist);
}

}  // namespace

template <class P>
void RegisterMultisolverDomainItems(ItemTable& t) {
    t.Set(V7P_MS_NUM_DOMAINS, &NumDomains<P>);
    t.Set(V7P_MS_DOMAIN_ID, &DomainId<P>);
    t.Set(V7P_MS_DOMAIN_NAME, &DomainName);
    t.Set(V7P_MS_DOMAIN_IS_FOLLOW_SURFACE_METHOD, &TypeFlag);
    t.SetRange(V7P_MS_DOMAIN_IS_SOLID, V7P_MS_DOMAIN_IS_BEAM, &ClassFlag<P>);
    t.Set(V7P_MS_DOMAIN_IS_TSHELL, &Reserved);
    t.Set(V7P_MS_DOMAIN_NUM_PART, &PartCount);
    t.SetRange(V7P_MS_DOMAIN_PART_MAT, V7P_MS_DOMAIN_PART_IDS, &PartHalf<P>);
    t.Set(V7P_MS_DOMAIN_IS_ADAPTIVE, &TypeFlag);
    t.SetRange(V7P_MS_DOMAIN_NUM_NODE, V7P_MS_DOMAIN_ELEM_IDS, &MeshOfState);
    t.SetRange(V7P_MS_DOMAIN_DATA_IS_ON_STRUCTURE_ELEMENT, V7P_MS_DOMAIN_DATA_IS_ON_MS_ELEMENT, &TypeFlag);
    t.SetRange(V7P_MS_SOLID_CONNECTIVITY_MAT, V7P_MS_BEAM_CONNECTIVITY_MAT, &MeshOfState);
    t.Set(V7P_MS_DOMAIN_NUM_NODE_ON_SURFACE_IN_STATE, &NumSurfaceNodes<P>);
    t.Set(V7P_MS_DOMAIN_NODE_IDS_ON_SURFACE_IN_STATE, &SurfaceNodeIds<P>);
    t.Set(V7P_MS_DOMAIN_NUM_ELEM_IN_STATE, &NumElements<P>);
    t.SetRange(V7P_MS_SOLID_CONNECTIVITY_MAT_IN_STATE, V7P_MS_BEAM_CONNECTIVITY_MAT_IN_STATE, &Connectivity<P>);
    t.SetLength(V7P_MS_SOLID_CONNECTIVITY_MAT, V7P_MS_SHELL_CONNECTIVITY_MAT, &ConnectivityLength);
    t.SetLength(V7P_MS_SOLID_CONNECTIVITY_MAT_IN_STATE, V7P_MS_SHELL_CONNECTIVITY_MAT_IN_STATE, &ConnectivityLength);
    t.Set(V7P_MS_DOMAIN_NUM_NODE_IN_STATE, &NumNodes<P>);
    t.Set(V7P_MS_DOMAIN_NODE_COORDINATES_IN_STATE, &NodeCoordinates<P>);
    t.SetNothing(V7P_MS_DOMAIN_NODE_COORDINATES, V7P_MS_DOMAIN_NODE_COORDINATES, &NoNodeCoordinates);
    t.SetNothing(V7P_MS_DOMAIN_NODE_COORDINATES_IN_STATE, V7P_MS_DOMAIN_NODE_COORDINATES_IN_STATE, &NoNodeCoordinates);
    t.Set(V7P_MS_DOMAIN_NODE_IDS_IN_STATE, &NodeIds<P>);
    t.Set(V7P_MS_DOMAIN_ELEM_IDS_IN_STATE, &ElementIds<P>);
}

template void RegisterMultisolverDomainItems<SinglePrecision>(ItemTable&);
template void RegisterMultisolverDomainItems<DoublePrecision>(ItemTable&);

}  // namespace zqextract
