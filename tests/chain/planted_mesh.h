// A small mesh written element by element, for tests that judge a part's answers against the
// nodes and elements they planted.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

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

}  // namespace zqtest
