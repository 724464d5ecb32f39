// Internal indexes of user ids, part membership, part counts and part records by part user id.

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/tool.h>

#include "common/word_stores.h"
#include "v7plotreader_cxx/derived/check_file_type.h"
#include "v7plotreader_cxx/derived/part_index.h"
#include "v7plotreader_cxx/derived/part_types.h"
#include "v7plotreader_cxx/core/datatype_names.h"
#include "v7plotreader_cxx/derived/processed_data.h"
#include "v7plotreader_cxx/core/element_classes.h"

namespace {

// The items that number the nodes or the elements of a class, and what the refusal of a request
// without iuser says after the id item's name.
struct IdClass {
    zqreader::ElementKind kind;
    V7P_DataType idType;
    V7P_DataType countType;
    V7P_DataType idsType;
    const char* needsIuser;
};

constexpr IdClass OfRow(const zqreader::ElementClassRow& row) {
    return {row.kind, row.internalId, row.count, row.ids, " needs iuser!"};
}

// Nodes first: a type of no row is looked up as a node id.
template <std::size_t... I>
constexpr std::array<IdClass, 1 + sizeof...(I)> IdClasses(std::index_sequence<I...>) {
    return {{{zqreader::kinds::Node, V7P_NODE_INTERNAL_ID, V7P_NUM_NODES, V7P_NODE_IDS, " needs correct iuser!"},
             OfRow(zqreader::kElementClasses[I])...}};
}

constexpr auto kIdClasses = IdClasses(std::make_index_sequence<zqreader::kClassCount>());

// The class asked by the membership and part-count types; the catalog routes only the class
// table's own types here.
zqreader::ElementKind ClassOfPartQuery(V7P_DataType type) {
    const auto& rows = zqreader::kElementClasses;
    const auto* row = std::find_if(std::begin(rows), std::end(rows), [type](const zqreader::ElementClassRow& r) {
        return type == r.isType || type == r.partCount;
    });
    assert(row != std::end(rows));
    return row->kind;
}

}  // namespace

int V7plotReaderProcessedData::AskInnerInt(V7P_DataType type, const V7P_Parameter& param) {
    int value = 0;
    inner_->GetData(type, reinterpret_cast<char*>(&value), param, false);
    return value;
}

// Adaptive families renumber their elements per mesh, so ids are kept per geometry state.
int V7plotReaderProcessedData::GeometryKey(const V7P_Parameter& param) {
    return zqderived::MeshOfRequest(*inner_, param);
}

V7plotReaderProcessedData::IdCache& V7plotReaderProcessedData::IdsOf(V7P_DataType type, int geomState) {
    return elementIds_[type][geomState];
}

PartProxy* V7plotReaderProcessedData::FrontPartProxy() {
    if (!partProxy_) throw V7plotException("Error: empty partproxy pointer!", 2);
    return partProxy_;
}

V7P_DataType V7plotReaderProcessedData::GetInternalIdType(V7P_DataType type) {
    // The facade hands every layer the one tool of the chain.
    const int kind = GetTool()->GetElementType(type);
    for (const IdClass& c : kIdClasses)
        if (c.kind == kind) return c.idType;
    throw V7plotException("Type error!", 2);
}

bool V7plotReaderProcessedData::InternalElementId(V7P_DataType type, char* buf, const V7P_Parameter& param) {
    const IdClass* cls = &kIdClasses[0];
    for (const IdClass& c : kIdClasses)
        if (c.idType == type) cls = &c;
    const std::string name = zqreader::DataTypeName(cls->idType);
    if (param.iuser < 0) throw V7plotException(name + cls->needsIuser, 3);

    IdCache& cache = IdsOf(type, GeometryKey(param));
    if (!cache.filled) {
        const int n = std::max(0, AskInnerInt(cls->countType, param));
        inner_->CheckStoredList(n);
        std::vector<int> ids(n);
        if (n > 0) inner_->GetData(cls->idsType, reinterpret_cast<char*>(ids.data()), param, false);
        // Ids need not be sorted: the range is that of the smallest and the largest.
        if (n > 0) {
            const auto bounds = std::minmax_element(ids.begin(), ids.end());
            cache.minId = *bounds.first;
            cache.maxId = *bounds.second;
        }
        for (int i = 0; i < n; ++i) cache.ids[ids[i]] = i;
        cache.filled = true;
    }
    // A refusal leaves the buffer as it was: no -1 is written before it.
    if (param.iuser < cache.minId || param.iuser > cache.maxId)
        throw V7plotException(name + ": iuser exceeds range!", 3);
    const auto found = cache.ids.find(param.iuser);
    if (found == cache.ids.end()) throw V7plotException(name + ": iuser is incorrect!", 3);
    zqcommon::Store<int>(buf, found->second);
    return true;
}

bool V7plotReaderProcessedData::InternalSphId(char* buf, const V7P_Parameter& param) {
    if (param.iuser < 0) throw V7plotException("V7P_SPH_INTERNAL_ID needs iuser!", 3);
    IdCache& cache = IdsOf(V7P_SPH_INTERNAL_ID, GeometryKey(param));
    if (!cache.filled) {
        const int numSph = std::max(0, AskInnerInt(V7P_NUM_SPH, param));
        std::vector<int> particles(static_cast<size_t>(numSph) * 2);
        if (numSph > 0) inner_->GetData(V7P_SPH_NODE_MAT, reinterpret_cast<char*>(particles.data()), param, false);
        const int numNodes = std::max(0, AskInnerInt(V7P_NUM_NODES, param));
        inner_->CheckStoredList(numNodes);
        std::vector<int> nodeIds(numNodes);
        if (numNodes > 0) inner_->GetData(V7P_NODE_IDS, reinterpret_cast<char*>(nodeIds.data()), param, false);
        std::vector<int> node;
        for (int i = 0; i < numSph; ++i) {
            node.clear();
            zqderived::AppendNodeNumbers(zqreader::kinds::Sph, &particles[static_cast<size_t>(i) * 2], numNodes, node);
            if (!node.empty()) cache.ids[nodeIds[node[0] - 1]] = i;
        }
        cache.filled = true;
    }
    const auto found = cache.ids.find(param.iuser);
    if (found == cache.ids.end()) throw V7plotException("V7P_SPH_INTERNAL_ID: iuser is incorrect!", 3);
    zqcommon::Store<int>(buf, found->second);
    return true;
}

bool V7plotReaderProcessedData::InternalPartId(char* buf, const V7P_Parameter& param) {
    if (param.iuser < 0) throw V7plotException("V7P_PART_INTERNAL_ID needs iuser!", 3);
    if (partInternalIds_.empty()) {
        // The count is the sum of four control words: a damaged one must not size the list.
        const int n = std::max(0, AskInnerInt(V7P_NUM_PARTS, param));
        inner_->CheckStoredList(n);
        std::vector<int> ids(n);
        if (n > 0) inner_->GetData(V7P_PART_IDS, reinterpret_cast<char*>(ids.data()), param, false);
        for (int i = 0; i < n; ++i) partInternalIds_[ids[i]] = i;
    }
    const auto found = partInternalIds_.find(param.iuser);
    if (found == partInternalIds_.end()) throw V7plotException("Part ID is wrong!", 3);
    zqcommon::Store<int>(buf, found->second);
    return true;
}

bool V7plotReaderProcessedData::PartIsOfClass(V7P_DataType type, char* buf, const V7P_Parameter& param) {
    int partNumber = zqderived::PartNumberOfIndex(param.ipart);
    if (param.ipart_user > 0) {
        if (param.ipart >= 0) zqderived::WarnBothPartFields();
        V7P_Parameter byUser;
        byUser.iuser = param.ipart_user;
        int index = -1;
        GetData(V7P_PART_INTERNAL_ID, reinterpret_cast<char*>(&index), byUser, false);
        partNumber = index + 1;
    }
    if (partNumber < 1) throw V7plotException("ipart_user or ipart error", 3);

    const zqreader::ElementKind wanted = ClassOfPartQuery(type);
    // The class's own index of the request's mesh (a part may hold elements of several classes:
    // which class's index was built last says nothing of this one), built and kept where missing:
    // the next question of any part of the mesh is answered from it.
    const Part* part = FrontPartProxy()->IndexOf(wanted, param);
    bool answer = false;
    if (part != nullptr) answer = part->ranges.find(partNumber) != part->ranges.end();
    zqcommon::Store<char>(buf, answer ? 1 : 0);
    return true;
}

bool V7plotReaderProcessedData::NumPartsOfClass(V7P_DataType type, char* buf, const V7P_Parameter& param) {
    if (IsAdaptive() && param.ist < 0) throw V7plotException("adaptive model needs ist!", 3);
    const Part* part = FrontPartProxy()->IndexOf(ClassOfPartQuery(type), param);
    zqcommon::Store<int>(buf, part != nullptr ? static_cast<int>(part->ranges.size()) : 0);
    return true;
}

bool V7plotReaderProcessedData::PartRecordByUserId(V7P_DataType type, char* buf, const V7P_Parameter& param) {
    V7P_Parameter local(param);
    if (param.ipart_user > 0) {
        if (param.ipart >= 0) zqderived::WarnBothPartFields();
        // The part's index is this layer's own answer; the id alone names the part (the part
        // fields are not passed to an index lookup).
        V7P_Parameter byUser(param);
        byUser.iuser = param.ipart_user;
        byUser.ipart = -1;
        byUser.ipart_user = -1;
        GetData(V7P_PART_INTERNAL_ID, reinterpret_cast<char*>(&local.ipart), byUser, false);
    }
    return inner_->GetData(type, buf, local, false);
}
