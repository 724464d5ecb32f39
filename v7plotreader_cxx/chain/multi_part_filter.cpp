/*
 * Answers requests that name a set of parts by cutting the whole model's records down to those
 * parts. A request with an empty set goes back to the facade's single-part filter. Elements and
 * nodes take separate paths, but both first turn the user ids of the set into part numbers and
 * then look these up in the index of an element class. Node lists and the room for whole-model
 * answers live in the shared part proxy.
 */
#include "v7plotreader_cxx/chain/multi_part_filter.h"

#include <algorithm>
#include <cstring>

#include <zqreader/exceptions.h>
#include <zqreader/tool.h>

#include "common/part_set.h"
#include "common/word_stores.h"

#include "v7plotreader_cxx/chain/facade.h"
#include "v7plotreader_cxx/chain/part_filter.h"
#include "v7plotreader_cxx/derived/part_index.h"
#include "v7plotreader_cxx/derived/part_types.h"
#include "v7plotreader_cxx/derived/processed_data.h"

namespace {

// Drops the part numbers the index does not hold (another class), keeping the order.
void KeepIndexed(std::vector<int>& numbers, const Part* part) {
    // A null index drops every number. The order of the rest matters, as the elements are later
    // cut from the parts in list order.
    numbers.erase(std::remove_if(numbers.begin(), numbers.end(),
                                 [part](int n) { return !part || part->ranges.find(n) == part->ranges.end(); }),
                  numbers.end());
}

}  // namespace

bool V7plotReaderMultiPart::GetData(V7P_DataType type, char* buf, const zqreader::Request& request) {
    if (request.param.ipart_set.empty()) return SwitchBack(type, buf, request);
    return CutOrPassOn(type, buf, request, true, zqderived::AnsweredPerPartInside(type, true));
}

bool V7plotReaderMultiPart::SwitchBack(V7P_DataType type, char* buf, const zqreader::Request& request) {
    return HandTo(m_facade->GetPart(), type, buf, request);
}

bool V7plotReaderMultiPart::ExtractElements(V7P_DataType type, char* buf, const V7P_Parameter& param,
                                            RequestGeometry& geom) {
    std::vector<int> elementParts;
    for (int userId : zqcommon::DistinctParts(param.ipart_set)) elementParts.push_back(PartNumberOfUserId(userId));
    const zqreader::ElementKind cls = zqderived::ElementClassOfType(type);
    // Thrown before an index is asked for, since a type without an element class has none to cut
    // from.
    if (cls == zqreader::kinds::None) throw V7plotException("Type error!", 2);

    const Part& part = IndexFor(cls, param, geom);
    // Must run before the count below, where ranges.at would throw for a part of another class.
    KeepIndexed(elementParts, &part);
    // No part of the set holds an element of the class: nothing is read that would check the
    // request, so the whole model's request checks it.
    if (elementParts.empty()) RequireAsWholeModel(type, zqreader::Request(param));
    if (zqderived::IsCountType(type)) {
        int count = 0;
        // Parts of 120 and 30 elements give 150; with no part left the count stays 0.
        for (int number : elementParts) count += part.ranges.at(number).count;
        zqcommon::Store<int>(buf, count);
        return true;
    }
    CutElements(type, cls, part, elementParts, param, buf);
    return true;
}

bool V7plotReaderMultiPart::ExtractNodes(V7P_DataType type, char* buf, const V7P_Parameter& param,
                                         RequestGeometry& geom) {
    std::vector<int> nodeParts;
    for (int userId : zqcommon::DistinctParts(param.ipart_set)) nodeParts.push_back(PartNumberOfUserId(userId));

    // A part with no elements in the request's mesh is left out.
    std::vector<int> byClass[zqreader::kKindCount];
    for (int number : nodeParts) {
        const int cls = NodeClassOf(number, param, geom);
        // None must not reach byClass, which it is not meant to index.
        if (cls != zqreader::kinds::None) byClass[cls].push_back(number);
    }
    // Shares follow the membership order of the classes, and the set's order within a class: parts
    // 4, 9, 2, with 4 and 2 in the earlier class, become 4, 2, 9.
    std::vector<PartNodeLists::Share> shares;
    for (zqreader::ElementKind cls : zqreader::kMembershipOrder)
        for (int number : byClass[cls]) shares.emplace_back(number, cls);

    // Only these two fields are carried over, so the part set stays empty and both the node count
    // and the item are asked for the whole model.
    V7P_Parameter nodeParam;
    nodeParam.ist = param.ist;
    nodeParam.ipt = param.ipt;
    const int numNodes = AskInt(V7P_NUM_NODES, nodeParam);
    const PartNodeLists::List& nodes = m_partProxy->nodeLists.OfShares(
        shares, MeshOf(param, geom), [&](const PartNodeLists::Share& share, std::vector<int>& found) {
            // A share is a part number followed by its class, hence the swapped order here.
            FindShareNodes(share.second, IndexFor(share.second, param, geom), share.first, param, numNodes, found);
        });
    // The callbacks refer to this call's locals, so `source` must not be used after it returns.
    zqderived::NodeItemSource source;
    source.ask = [&](char* room, const zqreader::Request& request) { PassOn(type, room, request); };
    source.room = [&](size_t bytes) { return m_partProxy->WholeModelRoom(bytes); };
    zqderived::AnswerPartNodes(type, nodes, nodeParam, numNodes, buf, m_partProxy->nodeLists, source);
    return true;
}
