#include "v7plotreader_cxx/derived/part_nodes.h"

#include <algorithm>
#include <iterator>

void PartNodeLists::Enter(int geomState) {
    if (known_ && geomState_ == geomState) return;
    Clear();
    known_ = true;
    geomState_ = geomState;
}

void PartNodeLists::Clear() {
    known_ = false;
    shares_.clear();
    lastSet_.clear();
    Nodes().swap(lastSetNodes_);
}

void PartNodeLists::Normalise(Nodes& nodes) {
    // A share's nodes are mostly found in order already.
    if (!std::is_sorted(nodes.begin(), nodes.end())) std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
}

const PartNodeLists::Nodes& PartNodeLists::OfShare(const Share& share, int geomState,
                                                   const std::function<void(Nodes&)>& find) {
    Enter(geomState);
    const auto kept = shares_.find(share);
    if (kept != shares_.end()) return kept->second;
    // Filed only once found whole: a failure leaves nothing half made behind.
    Nodes nodes;
    find(nodes);
    Normalise(nodes);
    nodes.shrink_to_fit();
    return shares_.emplace(share, std::move(nodes)).first->second;
}

const PartNodeLists::Nodes& PartNodeLists::OfShares(const std::vector<Share>& shares, int geomState,
                                                    const std::function<void(const Share&, Nodes&)>& find) {
    Enter(geomState);
    if (shares.size() == 1) return OfShare(shares[0], geomState, [&](Nodes& out) { find(shares[0], out); });
    if (!lastSet_.empty() && lastSet_ == shares) return lastSetNodes_;
    Nodes merged;
    for (const Share& share : shares) {
        const Nodes& own = OfShare(share, geomState, [&](Nodes& out) { find(share, out); });
        Nodes both;
        both.reserve(merged.size() + own.size());
        std::set_union(merged.begin(), merged.end(), own.begin(), own.end(), std::back_inserter(both));
        merged.swap(both);
    }
    lastSet_.clear();
    lastSetNodes_ = std::move(merged);
    lastSet_ = shares;
    return lastSetNodes_;
}
