// A small mesh written element by element, for tests that judge a part's answers against the
// nodes and elements they planted.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include <zqreader/zqreader.h>

namespace zqtest {

// One element: its nodes as stored (1-based; a shell of eight has its midside nodes last) and its
// part number.
struct Planted {
    std::vector<int> nodes;
    int part;
};

// Builder classes: 0 solid, 1 thick shell, 2 beam, 3 shell.
struct PlantedMesh {
    int numNodes;
    std::map<int, std::vector<Planted>> byClass;
};

inline int PlantedCount(const PlantedMesh& mesh, int cls) {
    const auto found = mesh.byClass.find(cls);
    return found == mesh.byClass.end() ? 0 : static_cast<int>(found->second.size());
}

// The connectivity words of the planted elements, part word included, for the family builder. The
// mesh must outlive the family's writing.
inline std::function<int32_t(int, int, int)> PlantedConnectivity(const PlantedMesh& mesh) {
    return [&mesh](int cls, int e, int w) -> int32_t {
        static const int partSlot[4] = {8, 8, 5, 4};
        const Planted& element = mesh.byClass.at(cls)[static_cast<size_t>(e)];
        if (w == partSlot[cls]) return element.part;
        if (cls == 2 && w >= 2) return w == 2 ? element.nodes[0] : 0;  // orientation node, two spare words
        return element.nodes[static_cast<size_t>(w)];
    };
}

// A part (numbers from 1) or a part set (by the parts' ids) at a state.
inline V7P_Parameter PartsAsked(int ist, const std::vector<int>& parts, const std::vector<int>& ids) {
    V7P_Parameter p;
    p.ist = ist;
    if (parts.size() == 1)
        p.ipart = parts[0] - 1;
    else
        for (int number : parts) p.ipart_set.push_back(ids[static_cast<size_t>(number - 1)]);
    return p;
}

// An answer as the host reads it: the room its length asks (one record at least: a buffer).
inline std::vector<char> AnswerRecords(V7plotReader& r, V7P_DataType type, const V7P_Parameter& p, size_t recordBytes) {
    const size_t records = static_cast<size_t>(std::max(0LL, r.GetDataLength(type, p)));
    std::vector<char> out(std::max<size_t>(records, 1) * recordBytes);
    EXPECT_TRUE(r.GetData(type, out.data(), p, false)) << type;
    out.resize(records * recordBytes);
    return out;
}

// The records at the positions given (from 0) of a whole model's answer.
inline std::vector<char> PickRecords(const std::vector<char>& whole, const std::vector<int>& positions,
                                     size_t recordBytes) {
    std::vector<char> out;
    for (int k : positions) {
        const auto at = whole.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(k) * recordBytes);
        out.insert(out.end(), at, at + static_cast<std::ptrdiff_t>(recordBytes));
    }
    return out;
}

}  // namespace zqtest
