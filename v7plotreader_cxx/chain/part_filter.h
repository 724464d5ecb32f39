#pragma once

// Front of the plot chain: passes whole-model requests on, cuts one part's share out of the
// whole-model answer, and hands requests with a part list to the part-set filter.

#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>

#include "v7plotreader_cxx/chain/part_filter_base.h"
#include "v7plotreader_cxx/core/element_classes.h"

// One whole-model array kept while the host extracts part after part.
struct RawCacheBlock {
    char* rawBlock = nullptr;  // malloc'ed
    long long rawBytes = 0;
};

class V7plotReaderPart : public V7plotReaderPartFilterBase {
public:
    V7plotReaderPart() = default;
    ~V7plotReaderPart() override;
    V7plotReaderPart(const V7plotReaderPart&) = delete;
    V7plotReaderPart& operator=(const V7plotReaderPart&) = delete;

    using V7plotReaderPartFilterBase::GetData;
    bool GetData(V7P_DataType type, char* buf, const zqreader::Request& request) override;
    void CacheByPartRawData() override { m_cacheOn = true; }
    void StopCacheByPartRawData() override;

protected:
    bool KeepsWholeModel() const override { return m_cacheOn; }
    const char* WholeModel(V7P_DataType type, const V7P_Parameter& param, long long records, int recordBytes,
                           std::vector<char>& scratch) override;

private:
    // A cached array depends on the type and on the state, point and history variable asked.
    struct CacheKey {
        int type, ist, ipt, ihv;
        bool operator==(const CacheKey& o) const {
            return type == o.type && ist == o.ist && ipt == o.ipt && ihv == o.ihv;
        }
        friend size_t hash_value(const CacheKey& k) {
            size_t seed = 0;
            boost::hash_combine(seed, k.type);
            boost::hash_combine(seed, k.ist);
            boost::hash_combine(seed, k.ipt);
            boost::hash_combine(seed, k.ihv);
            return seed;
        }
    };

    bool HandOver(V7P_DataType type, char* buf, const zqreader::Request& request);
    // The part a request names: its part number and the id the caller gave (the part user id, or
    // else the index), which the refusals quote.
    struct NamedPart {
        int number;
        int id;
        bool byUserId;  // `id` is the part's user id; otherwise its index
    };
    NamedPart ResolvePart(const V7P_Parameter& param, bool element);
    bool ExtractElements(V7P_DataType type, char* buf, const V7P_Parameter& param, RequestGeometry& geom) override;
    bool ExtractNodes(V7P_DataType type, char* buf, const V7P_Parameter& param, RequestGeometry& geom) override;
    void RequireParts(V7P_DataType type, const V7P_Parameter& param, RequestGeometry& geom) override;
    // The index of class `cls` of the request's mesh, which holds the part; refused otherwise.
    const Part& PartOfClass(const NamedPart& named, zqreader::ElementKind cls, const V7P_Parameter& param,
                            RequestGeometry& geom);
    // The class whose nodes a part's node items answer in the request's mesh; refused when none
    // holds the part.
    int NodeClassOf(int partNumber, const V7P_Parameter& param, RequestGeometry& geom);
    void FreeCache();
    // Refuses a part the index of class `cls` does not hold, named as the request named it.
    [[noreturn]] static void NotOfClass(const NamedPart& named, zqreader::ElementKind cls);

    boost::unordered_map<CacheKey, RawCacheBlock> m_rawCache;
    bool m_cacheOn = false;
};
