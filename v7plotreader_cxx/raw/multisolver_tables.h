#pragma once
// Constant tables of the multisolver domains: what each domain type stores, in which order, which
// count sizes each array, and the variables a domain may output. The file holds no directory, so
// every length of a multisolver block is derived from these rows.

#include <cstdint>
#include <map>
#include <string>

struct MultisolverItem {
    int item;                  // item code; -1 ends a list
    const char* sizeVariable;  // name of the count that sizes the item, or null
};

struct MultisolverDomainType {
    int code;
    int elementKind;   // 1 lines, 2 surfaces, 3 volumes, 4 thick shells, 14 nodes, 46 particles
    int dataLocation;  // 0 nodes, 1 elements; counts only when domainClass is not 0
    int domainClass;   // 0 on the structural mesh, 1/2 own mesh once, 3 own mesh in every state
    const char* name;
    const MultisolverItem* geometryItems;
    const MultisolverItem* stateItems;  // null when the type stores no per-state mesh
};

struct MultisolverVarInfo {
    const char* displayName;
    const char* symbolicId;
    int code;
};

template <class Row>
struct MultisolverTableRef {
    const Row* rows;
    int rowCount;
};

// Item codes the layout and the readers name.
namespace msitem {
enum : int {
    SIZE_VARIABLE_COMPONENT = 1,
    NUMBER_OF_NODES = 2,
    NUMBER_OF_ELEMENTS = 3,
    NUMBER_INTEGRATION_POINTS = 4,
    ELEMENT_CONNECTIVITY = 5,
    NUMBER_OF_OUTPUT_VARS = 6,
    ARRAY_OF_OUTPUT_VARS = 7,
    USER_NODE_NUMBERS = 8,
    NODAL_COORDINATES = 9,
    NUMBER_OF_PARTS = 10,
    ELEMENT_CONNECTIVITY_FACES = 11,
    ELEMENT_CONNECTIVITY_TETRA = 12,
    PARTS_LIST = 13,
    PARTICLE_LIST = 15,
    SURFACE_NODE_LIST = 16,
    ELEMENT_CONNECTIVITY_BEAM = 17,
    BEM_FLAG_MARKER = 20,
    NUMBER_OF_EDGES = 30,
    NUMBER_OF_EDGE_DOMAIN = 31,
    NODE_EDGE_CONNECTIVITY = 32,
    NUMBER_OF_EDGES_PER_DOMAIN = 33,
    EDGE_DOMAIN_LIST = 34,
    NUMBER_OF_ENERGY_GROUPS = 35,
    ARRAY_ENERGY_GROUP_NODES = 36,
    NUMBER_OF_OUTPUT_VARS_ENERGY = 37,
    ARRAY_OF_OUTPUT_VARS_ENERGY = 38,
    NUMBER_OF_TETRAHEDRAL_ELEMENTS = 50,
    NUMBER_OF_PYRAMID_ELEMENTS = 51,
    NUMBER_OF_WEDGE_ELEMENTS = 52,
    NUMBER_OF_HEXAHEDRAL_ELEMENTS = 53,
    ELEMENT_CONNECTIVITY_PYRAM = 54,
    ELEMENT_CONNECTIVITY_WEDGE = 55,
    ELEMENT_CONNECTIVITY_HEXA = 56,
    NUMBER_OF_NODES_SURFACE = 57,
    NUMBER_OF_SURFACE_ELEMENTS = 58,
    USER_ELEMENT_NUMBERS = 59,
    NODE_LIST = 60,
    NUMBER_OF_BEAM_ELEMENTS = 61,
    NUMBER_OF_TRIANGULAR_ELEMENTS = 62,
    NUMBER_OF_QUADRILATERAL_ELEMENTS = 63,
    ELEMENT_CONNECTIVITY_TRIA = 64,
    ELEMENT_CONNECTIVITY_QUAD = 65,
    ELEMENT_CONNECTIVITY_SHELL = 66,
    SOLVER_FLAG = 100,
    SOLVER_FLAG_GROUP = 101,
    RADIATION_MESH_HEADER = 102
};
}  // namespace msitem

// How an item occupies the file.
enum class MsItemShape { Count, Array, None, EnergyGroupNodes, EdgeDomainList, SolverFlagGroup, MeshHeader };
MsItemShape GetMSItemShape(int item);
// Bytes per record of an array item in the 4-byte layout; 0 for any other item.
int GetMSItemRecordBytes(int item);
// The identifier of an item code ("NODAL_COORDINATES"), or an empty text.
std::string GetMSItemName(int item);

MultisolverTableRef<MultisolverDomainType> GetMultisolverDomainTypeTable();
MultisolverTableRef<MultisolverVarInfo> GetMultisolverVarTable();
const MultisolverItem* GetBemEdgeList();

const MultisolverDomainType* FindMultisolverDomainType(int code);
bool IsAdaptiveDomain(int type);
bool IsItemExist4Solver(int item, int type);
bool IsGeomItemExist4Solver(int item, int type);
bool IsStateItemExist4Solver(int item, int type);
bool IsFollowSurfaceDomain(int type);
int GetDomainDataLocation(int type);  // row's location when its class is not 0, else -1; 0 without a row
int GetDomainElementKind(int type);   // throws "domain id do not match!" (3) without a row
std::string GetDomainName(int type);  // empty without a row

// Related items: item code -> the earlier count item that sizes it.
using MSRelatedItems = std::map<int, int>;
void AddRelatedItems(MSRelatedItems& related, const MultisolverItem* list);
// One map per domain type met; a type without a row gets none.
void BuildRelateItemList(std::map<int, MSRelatedItems>& relateItemList, int type);

// Number of 4-byte values of variable `code` over n entities.
int64_t GetMSVarSize(int code, int64_t n);
// Display name of a variable code, or an empty text.
std::string GetMSVarName(int code);
