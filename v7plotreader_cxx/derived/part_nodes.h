#pragma once

// The nodes of parts, found once per mesh and kept while that mesh is asked: every node item of a
// part (its data, its length, its node count) picks its records through them.
//
// What is kept is bounded by one mesh: the nodes of each part (and element class) asked in the
// mesh last asked, and the nodes of the last part set asked there. A request of another mesh drops
// them all before it finds its own.

#include <functional>
#include <utility>
#include <vector>

#include <boost/functional/hash.hpp>
#include <boost/unordered_map.hpp>

class PartNodeLists {
public:
    // A part's share of one class's elements: (part number, element kind).
    using Share = std::pair<int, int>;
    // Node numbers (1-based), ascending, each once.
    using Nodes = std::vector<int>;

    // The nodes of one share in mesh `geomState`, made by `find` when they are not kept.
    const Nodes& OfShare(const Share& share, int geomState, const std::function<void(Nodes&)>& find);
    // The nodes of several shares together in mesh `geomState` (shares in a fixed order), made from
    // each share's nodes (`find` as above) when the same shares were not the last asked.
    const Nodes& OfShares(const std::vector<Share>& shares, int geomState,
                          const std::function<void(const Share&, Nodes&)>& find);
    // Forgets every list.
    void Clear();

    // Sorts the numbers and drops repeats: a share's nodes as kept.
    static void Normalise(Nodes& nodes);

private:
    void Enter(int geomState);

    bool known_ = false;
    int geomState_ = 0;
    boost::unordered_map<Share, Nodes, boost::hash<Share>> shares_;
    std::vector<Share> lastSet_;
    Nodes lastSetNodes_;
};
