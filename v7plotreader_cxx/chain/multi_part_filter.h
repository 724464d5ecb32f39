#pragma once

// Front of the plot chain while a request carries a list of part user ids: cuts the listed
// parts' share out of the whole-model answer; hands a request without a list back to the
// single-part filter.

#include <utility>
#include <vector>

#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>

#include "v7plotreader_cxx/chain/part_filter_base.h"

class V7plotReaderMultiPart : public V7plotReaderPartFilterBase {
public:
    V7plotReaderMultiPart() = default;
    V7plotReaderMultiPart(const V7plotReaderMultiPart&) = delete;
    V7plotReaderMultiPart& operator=(const V7plotReaderMultiPart&) = delete;

    using V7plotReaderPartFilterBase::GetData;
    bool GetData(V7P_DataType type, char* buf, const zqreader::Request& request) override;

private:
    bool SwitchBack(V7P_DataType type, char* buf, const zqreader::Request& request);
    bool ExtractElements(V7P_DataType type, char* buf, const V7P_Parameter& param, RequestGeometry& geom) override;
    bool ExtractNodes(V7P_DataType type, char* buf, const V7P_Parameter& param, RequestGeometry& geom) override;
};
