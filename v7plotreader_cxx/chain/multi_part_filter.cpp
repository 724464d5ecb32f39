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
    if (cls == zqreader::kinds::None) throw V7plotException("Type error!", 2);

    bool built = false;
    const Part* part = IndexFor(cls, param, &built, geom);
    KeepIndexed(elementParts, part);
    if (zqderived::IsCountType(type)) {
        int count = 0;
        for (int number : elementParts) count += part->ranges.at(number).count;
        zqcommon::Store<int>(buf, count);
        return true;
    }
    CutElements(type, cls, *part, elementParts, param, buf);
    return true;
}

bool V7plotReaderMultiPart::ExtractNodes(V7P_DataType type, char* buf, const V7P_Parameter& param,
                                         RequestGeometry& geom) {
    std::vector<int> nodeParts;
    for (int userId : zqcommon::DistinctParts(param.ipart_set)) nodeParts.push_back(PartNumberOfUserId(userId));

    // Class of each listed part; a part the index has not met yet is looked for in every class
    // that has elements, each class indexed at most once per request.
    bool builtThisRequest[zqreader::kKindCount] = {};
    std::vector<int> byClass[zqreader::kKindCount];
    for (int number : nodeParts) {
        auto known = m_partProxy->partClasses.find(number);
        if (known == m_partProxy->partClasses.end()) {
            V7P_Parameter countParam;
            countParam.ist = param.ist;
            for (zqreader::ElementKind cls : zqreader::kIndexingOrder) {
                if (builtThisRequest[cls] || AskInt(zqreader::ElementClass(cls).count, countParam) <= 0) continue;
                m_partProxy->BuildIndex(cls, param);
                builtThisRequest[cls] = true;
                known = m_partProxy->partClasses.find(number);
                if (known != m_partProxy->partClasses.end()) break;
            }
        }
        if (known != m_partProxy->partClasses.end()) byClass[known->second].push_back(number);
    }

    V7P_Parameter nodeParam;
    nodeParam.ist = param.ist;
    nodeParam.ipt = param.ipt;
    const int numNodes = AskInt(V7P_NUM_NODES, nodeParam);
    std::vector<int> nodes;
    for (zqreader::ElementKind cls : zqreader::kMembershipOrder)
        if (!byClass[cls].empty()) CollectNodes(cls, byClass[cls], param, numNodes, nodes, geom);
    if ((type == V7P_NODE_TEMPERATURE || type == V7P_NODE_TEMPERATURE_DIVIDE_TIME) && param.ipt < 0 &&
        !byClass[zqreader::kinds::Shell].empty() && AskInt(V7P_NUM_TEMPERATURE, V7P_Parameter()) == 3)
        throw V7plotException("V7P_NUM_TEMPERATURE: shell nodes need ipt!", 2);
    AnswerNodes(type, nodes, nodeParam, numNodes, buf);
    return true;
}
