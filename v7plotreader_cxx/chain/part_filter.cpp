/*
 * Cuts one part's elements or nodes out of whole-model plot answers and, while caching is on,
 * keeps the whole-model arrays so that later parts are copied from memory. GetData sorts requests
 * three ways: a part list goes to the part-set filter, a request naming no part goes to the inner
 * reader, and a single part goes through the base's CutOrPassOn, which calls back into
 * RequireParts and then ExtractElements or ExtractNodes. Those resolve the part to its number and
 * look it up in the index of its class. The kept arrays belong to m_rawCache until FreeCache
 * releases them.
 */
#include "v7plotreader_cxx/chain/part_filter.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <zqreader/exceptions.h>
#include <zqreader/tool.h>

#include "common/word_stores.h"

#include "v7plotreader_cxx/chain/facade.h"
#include "v7plotreader_cxx/chain/multi_part_filter.h"
#include "v7plotreader_cxx/derived/part_index.h"
#include "v7plotreader_cxx/derived/part_types.h"
#include "v7plotreader_cxx/derived/processed_data.h"

V7plotReaderPart::~V7plotReaderPart() { FreeCache(); }

// One text whether the request built the class's index or found it built: the same request is
// refused alike however often it is asked. A part asked by its index is named by its index, never
// as if the index were its id.
void V7plotReaderPart::NotOfClass(const NamedPart& named, zqreader::ElementKind cls) {
    throw V7plotException(std::string("The part whose ") + (named.byUserId ? "ID" : "index") + " is " +
                              std::to_string(named.id) + " is not " + zqreader::ElementClass(cls).name + " part!",
                          2);
}

// RawCacheBlock has no destructor, so clearing the map alone would leak the malloc'ed blocks.
// Pointers that WholeModel returned from the cache dangle afterwards.
void V7plotReaderPart::FreeCache() {
    for (auto& entry : m_rawCache) std::free(entry.second.rawBlock);
    m_rawCache.clear();
}

void V7plotReaderPart::StopCacheByPartRawData() {
    m_cacheOn = false;
    FreeCache();
}

bool V7plotReaderPart::GetData(V7P_DataType type, char* buf, const zqreader::Request& request) {
    const V7P_Parameter& param = request.param;
    // A list wins even when a single part is named as well.
    if (!param.ipart_set.empty()) return HandOver(type, buf, request);
    // Negative means unset: index 0 and user id 0 each name a part.
    if (param.ipart < 0 && param.ipart_user < 0) return PassOn(type, buf, request);
    return CutOrPassOn(type, buf, request, false, zqderived::AnsweredPerPartInside(type, false));
}

bool V7plotReaderPart::HandOver(V7P_DataType type, char* buf, const zqreader::Request& request) {
    return HandTo(m_facade->GetMultiPart(), type, buf, request);
}

// The user id wins over the index. If the reader answers internal id 4 for the user id, the part
// number is 5. `element` only enables the warning about both fields; RequireParts passes false, so
// an element request that is checked and then cut warns from here once.
V7plotReaderPart::NamedPart V7plotReaderPart::ResolvePart(const V7P_Parameter& param, bool element) {
    if (param.ipart_user >= 0) {
        if (element && param.ipart >= 0) zqderived::WarnBothPartFields();
        return {PartNumberOfUserId(param.ipart_user), param.ipart_user, true};
    }
    return {zqderived::PartNumberOfIndex(param.ipart), param.ipart, false};
}

bool V7plotReaderPart::ExtractElements(V7P_DataType type, char* buf, const V7P_Parameter& param,
                                       RequestGeometry& geom) {
    const NamedPart named = ResolvePart(param, true);
    const int partNumber = named.number;
    const zqreader::ElementKind cls = zqderived::ElementClassOfType(type);
    // RequireParts lets a type without an element class by, so it is refused here.
    if (cls == zqreader::kinds::None) throw V7plotException("Type error!", 2);

    const Part& part = PartOfClass(named, cls, param, geom);
    if (zqderived::IsCountType(type)) {
        // PartOfClass has already found the range, so `at` cannot throw; the count comes from the
        // index without reading any records.
        const int count = part.ranges.at(partNumber).count;
        zqcommon::Store<int>(buf, count);
        return true;
    }
    // The result carries nothing here: without a consumer the records end up in `buf` and
    // CutElements returns false.
    CutElements(type, cls, part, {partNumber}, param, buf);
    return true;
}

const Part& V7plotReaderPart::PartOfClass(const NamedPart& named, zqreader::ElementKind cls,
                                          const V7P_Parameter& param, RequestGeometry& geom) {
    const Part& part = IndexFor(cls, param, geom);
    if (part.ranges.find(named.number) == part.ranges.end()) NotOfClass(named, cls);
    return part;
}

void V7plotReaderPart::RequireParts(V7P_DataType type, const V7P_Parameter& param, RequestGeometry& geom) {
    const NamedPart named = ResolvePart(param, false);
    if (zqderived::IsNodeType(type)) {
        // Called for its refusal alone; the class is looked up again when the nodes are cut.
        NodeClassOf(named.number, param, geom);
        return;
    }
    const zqreader::ElementKind cls = zqderived::ElementClassOfType(type);
    if (cls != zqreader::kinds::None) PartOfClass(named, cls, param, geom);
}

int V7plotReaderPart::NodeClassOf(int partNumber, const V7P_Parameter& param, RequestGeometry& geom) {
    // The class that holds the part in the request's mesh, by the one rule of both part filters.
    const int cls = V7plotReaderPartFilterBase::NodeClassOf(partNumber, param, geom);
    if (cls == zqreader::kinds::None) throw V7plotException("error ipart or ipart_user!", 2);
    return cls;
}

bool V7plotReaderPart::ExtractNodes(V7P_DataType type, char* buf, const V7P_Parameter& param, RequestGeometry& geom) {
    const NamedPart named = ResolvePart(param, false);
    const int partNumber = named.number;
    const int cls = NodeClassOf(partNumber, param, geom);

    // `ipt` picks the layer of node temperatures stored in three, whatever the part's class: a
    // request without one is refused as the whole model's is, never answered from layer 0.
    V7P_Parameter nodeParam;
    // Only state and layer are copied. The part fields stay at their defaults, so the node count
    // and records are asked for the whole model.
    nodeParam.ist = param.ist;
    nodeParam.ipt = param.ipt;
    const int numNodes = AskInt(V7P_NUM_NODES, nodeParam);

    const Part& part = PartOfClass(named, static_cast<zqreader::ElementKind>(cls), param, geom);
    const PartNodeLists::List& nodes =
        m_partProxy->nodeLists.OfShare({partNumber, cls}, MeshOf(param, geom), [&](std::vector<int>& found) {
            FindShareNodes(cls, part, partNumber, param, numNodes, found);
        });
    zqderived::NodeItemSource source;
    source.ask = [&](char* room, const zqreader::Request& request) { PassOn(type, room, request); };
    source.room = [&](size_t bytes) { return m_partProxy->WholeModelRoom(bytes); };
    // Declared outside the lambda because `kept` may return a pointer into it, which has to
    // outlive the call to AnswerPartNodes.
    std::vector<char> scratch;
    if (KeepsWholeModel())
        source.kept = [&](int recordBytes) { return WholeModel(type, nodeParam, numNodes, recordBytes, scratch); };
    zqderived::AnswerPartNodes(type, nodes, nodeParam, numNodes, buf, m_partProxy->nodeLists, source);
    return true;
}

// The result points into the cache or into `scratch`, so callers must not free it. A cached block
// lasts until FreeCache, or until the same key is asked with a different size.
const char* V7plotReaderPart::WholeModel(V7P_DataType type, const V7P_Parameter& param, long long records,
                                         int recordBytes, std::vector<char>& scratch) {
    if (!m_cacheOn || records < 0)
        return V7plotReaderPartFilterBase::WholeModel(type, param, records, recordBytes, scratch);
    // Multiplied in 64 bits: 600,000,000 records of 4 bytes make 2,400,000,000, more than a 32-bit
    // int holds.
    const long long bytes = records * recordBytes;
    // The key names no part, which is what lets a second part reuse the array read for the first.
    const CacheKey key{type, param.ist, param.ipt, param.ihv};
    const auto found = m_rawCache.find(key);
    if (found != m_rawCache.end()) {
        if (found->second.rawBytes == bytes) return found->second.rawBlock;
        std::free(found->second.rawBlock);  // another geometry: read again
        m_rawCache.erase(found);
    }
    // Read into `scratch` before allocating, so a read that throws leaks no block and files no
    // entry.
    V7plotReaderPartFilterBase::WholeModel(type, param, records, recordBytes, scratch);
    // malloc(0) may return null, which would pass for exhausted memory, so an empty array still
    // gets one byte.
    char* block = static_cast<char*>(std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1));
    if (!block) throw std::bad_alloc();
    if (bytes > 0) std::memcpy(block, scratch.data(), static_cast<size_t>(bytes));
    try {
        m_rawCache[key] = RawCacheBlock{block, bytes};
    } catch (...) {
        std::free(block);  // not filed: the cache stays as it was
        throw;
    }
    return block;
}
