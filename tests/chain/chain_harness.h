#pragma once

// The whole plot chain built on a FakePlotReader, and small helpers to ask it.

#include <memory>
#include <vector>

#include "chain/fake_plot_reader.h"
#include "v7plotreader_cxx/derived/check_file_type.h"
#include "v7plotreader_cxx/chain/facade.h"
#include "v7plotreader_cxx/derived/processed_data.h"
#include "fixtures/request_params.h"

struct FakeChain {
    FakePlotReader* raw = new FakePlotReader;  // owned by the chain
    std::unique_ptr<V7plotReaderFacade> facade{
        new V7plotReaderFacade(new V7plotReaderProcessedData(new V7plotReaderCheckFileType(raw)))};

    int Int(V7P_DataType type, const V7P_Parameter& p = V7P_Parameter()) {
        int v = -7;
        facade->GetData(type, reinterpret_cast<char*>(&v), p, false);
        return v;
    }
    // An array sized by the chain's own length.
    template <class T>
    std::vector<T> Array(V7P_DataType type, const V7P_Parameter& p, int valuesPerRecord) {
        const long long n = facade->GetDataLength(type, p);
        std::vector<T> out(static_cast<size_t>(n) * valuesPerRecord);
        facade->GetData(type, reinterpret_cast<char*>(out.data()), p, false);
        return out;
    }
};

using zqtest::At;

// The records of the given elements picked out of a whole-model answer.
inline std::vector<float> Pick(const std::vector<float>& whole, const std::vector<int>& elements, int width) {
    std::vector<float> out;
    for (int e : elements) out.insert(out.end(), whole.begin() + e * width, whole.begin() + (e + 1) * width);
    return out;
}

// The fake reader's values of the given nodes, `comps` per node, shifted by `offset`.
inline std::vector<float> NodeRecords(int ist, const std::vector<int>& nodes, int comps, int offset = 0) {
    std::vector<float> out;
    for (int n : nodes)
        for (int c = 0; c < comps; ++c) out.push_back(FakePlotReader::NodeValue(ist, n, c) + offset);
    return out;
}
