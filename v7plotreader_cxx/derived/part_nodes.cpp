#include "v7plotreader_cxx/derived/part_nodes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include <zqreader/exceptions.h>

#include "common/answer_output.h"
#include "common/word_stores.h"
#include "v7plotreader_cxx/core/runs_in_answer.h"
#include "v7plotreader_cxx/derived/part_types.h"
#include "v7plotreader_cxx/derived/recorded_read.h"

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
    List().nodes.swap(lastSetNodes_.nodes);
    List().runs.swap(lastSetNodes_.runs);
}

void PartNodeLists::Normalise(Nodes& nodes) {
    // A share's nodes are mostly found in order already.
    if (!std::is_sorted(nodes.begin(), nodes.end())) std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
}

void PartNodeLists::FindRuns(List& list) {
    const Nodes& nodes = list.nodes;
    size_t count = 0;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (i == 0 || nodes[i] != nodes[i - 1] + 1) ++count;
    list.runs.clear();
    list.runs.reserve(count);
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (i == 0 || nodes[i] != nodes[i - 1] + 1)
            list.runs.emplace_back(nodes[i] - 1, nodes[i] - 1);
        else
            list.runs.back().second = nodes[i] - 1;
    }
}

const PartNodeLists::List& PartNodeLists::OfShare(const Share& share, int geomState,
                                                  const std::function<void(Nodes&)>& find) {
    Enter(geomState);
    const auto kept = shares_.find(share);
    if (kept != shares_.end()) return kept->second;
    // Filed only once found whole: a failure leaves nothing half made behind.
    List list;
    find(list.nodes);
    Normalise(list.nodes);
    list.nodes.shrink_to_fit();
    FindRuns(list);
    return shares_.emplace(share, std::move(list)).first->second;
}

const PartNodeLists::List& PartNodeLists::OfShares(const std::vector<Share>& shares, int geomState,
                                                   const std::function<void(const Share&, Nodes&)>& find) {
    Enter(geomState);
    if (shares.size() == 1) return OfShare(shares[0], geomState, [&](Nodes& out) { find(shares[0], out); });
    if (!lastSet_.empty() && lastSet_ == shares) return lastSetNodes_;
    List merged;
    for (const Share& share : shares) {
        const Nodes& own = OfShare(share, geomState, [&](Nodes& out) { find(share, out); }).nodes;
        Nodes both;
        both.reserve(merged.nodes.size() + own.size());
        std::set_union(merged.nodes.begin(), merged.nodes.end(), own.begin(), own.end(), std::back_inserter(both));
        merged.nodes.swap(both);
    }
    FindRuns(merged);
    lastSet_.clear();
    lastSetNodes_ = std::move(merged);
    lastSet_ = shares;
    return lastSetNodes_;
}

namespace zqderived {
namespace {

using Runs = std::vector<std::pair<int, int>>;

// Records between two runs that are read through rather than reached by a read of their own, and
// the most a stretch of several runs holds (its piece is picked from the reused room). A reader
// whose room is still smaller starts its stretches at kFirstStretchBytes and doubles them stretch
// after stretch, up to a sixteenth of the part's answer or twice the room it has (whichever is more):
// a fresh reader's first request of a small or scattered part pages in a room in proportion to its
// answer, not the longest stretch's, and the room grows to full size request after request.
constexpr long long kGapBytes = 8 << 10;
constexpr long long kStretchBytes = 64 << 10;
constexpr long long kFirstStretchBytes = 4 << 10;

// The longest stretch a request reads: from kFirstStretchBytes up to kStretchBytes, as above.
long long StretchLimit(long long answerBytes, long long roomBytes) {
    return std::min(kStretchBytes, std::max({kFirstStretchBytes, answerBytes / 16, 2 * roomBytes}));
}

// The stretches of the whole-model item the layers below are asked to read: runs close together
// as one stretch, no longer than the stretch length then reached (from `startBytes` up to
// `mostBytes`); a longer run alone, which is read straight into its place in the answer, or where
// it cannot be (`inPlace` false), in stretches of that length.
void FindStretches(const Runs& runs, long long recordBytes, bool inPlace, long long startBytes, long long mostBytes,
                   std::vector<std::pair<long long, long long>>& out) {
    const long long gap = std::max(1LL, kGapBytes / recordBytes);
    long long limitBytes = std::min(startBytes, mostBytes);
    long long most = std::max(1LL, limitBytes / recordBytes);
    const auto grow = [&] {
        if (limitBytes >= mostBytes) return;
        limitBytes = std::min(2 * limitBytes, mostBytes);
        most = std::max(1LL, limitBytes / recordBytes);
    };
    out.clear();
    for (const auto& run : runs) {
        if (!out.empty() && run.first - out.back().second - 1 <= gap && run.second - out.back().first + 1 <= most) {
            out.back().second = run.second;
            continue;
        }
        if (!out.empty()) grow();
        if (inPlace) {
            out.emplace_back(run.first, run.second);
            continue;
        }
        for (long long first = run.first; first <= run.second; first += most) {
            if (first > run.first) grow();
            out.emplace_back(first, std::min<long long>(first + most - 1, run.second));
        }
    }
}

// The list's stretches for records of `recordBytes`, found again only where the kept ones were
// found for another record size, placement, start or longest stretch.
const zqreader::ElementSelection& StretchesOf(const PartNodeLists::List& list, int numNodes, long long recordBytes,
                                              bool inPlace, long long startBytes, long long mostBytes) {
    // Each field in bits of its own: the start and the longest (each at most kStretchBytes) below
    // the record size.
    static_assert(kStretchBytes < (1LL << 18), "the start's and the longest's fields hold every length");
    const long long start = std::min(startBytes, mostBytes);
    const long long key = (((((recordBytes << 18) | start) << 18) | mostBytes) << 1) | (inPlace ? 1 : 0);
    if (list.stretchKey == key && list.stretches.elements == numNodes) return list.stretches;
    list.stretchKey = -1;  // until the stretches are whole again
    list.stretches.elements = numNodes;
    FindStretches(list.runs, recordBytes, inPlace, start, mostBytes, list.stretches.runs);
    list.longestStretch = 0;
    for (const auto& stretch : list.stretches.runs)
        list.longestStretch = std::max(list.longestStretch, stretch.second - stretch.first + 1);
    list.stretchKey = key;
    return list.stretches;
}

// Copies each run's records out of a whole-model array into the answer, one after another.
void CopyRuns(const Runs& runs, const char* whole, size_t recordBytes, char* out) {
    for (const auto& run : runs) {
        const size_t bytes = static_cast<size_t>(run.second - run.first + 1) * recordBytes;
        std::memcpy(out, whole + static_cast<size_t>(run.first) * recordBytes, bytes);
        out += bytes;
    }
}

}  // namespace

void AnswerPartNodes(V7P_DataType type, const PartNodeLists::List& list, const V7P_Parameter& nodeParam, int numNodes,
                     char* buf, PartNodeLists& lists, const NodeItemSource& source) {
    const PartNodeLists::Nodes& nodes = list.nodes;
    if (type == V7P_NUM_NODES) return zqcommon::Store<int>(buf, nodes.size());
    if (!nodes.empty() && nodes.back() > numNodes) zqderived::RefuseNodeBeyondMesh();
    const size_t recordBytes = static_cast<size_t>(NodeRecordBytes(type));
    const long long bytes = static_cast<long long>(nodes.size() * recordBytes);
    if (numNodes <= 0) {
        zqcommon::Claim(buf, 0, 0);
        return;
    }
    if (source.kept) {
        const char* whole = source.kept(static_cast<int>(recordBytes));
        // The share is claimed whole before its first record is copied (common/answer_output.h).
        CopyRuns(list.runs, whole, recordBytes, zqcommon::Claim(buf, 0, bytes));
        return;
    }
    // Checked against the answer's room before a record is placed; claimed once whole, so that a
    // request refused on the way has stored nothing.
    char* out = zqcommon::Reserve(buf, 0, bytes);
    if (static_cast<long long>(nodes.size()) == numNodes) {
        // Every node: the part's answer is the whole model's. What the item does not write reads as
        // zeros, as in the whole-model array a part is cut from.
        RecordedRead read(out, static_cast<size_t>(bytes));
        read([&] { source.ask(out, zqreader::Request(nodeParam)); });
        read.ZeroUnwritten();
        zqcommon::Claim(buf, 0, bytes);
        return;
    }
    // Records land in the answer only where it is aligned for the widest value the layers below
    // convert in place.
    const bool inPlace = reinterpret_cast<std::uintptr_t>(buf) % alignof(double) == 0;
    std::vector<char>& pieceRoom = lists.PieceRoom();
    const long long pieceBytes = static_cast<long long>(pieceRoom.size());
    const long long mostBytes = StretchLimit(bytes, pieceBytes);
    const long long startBytes = std::max(kFirstStretchBytes, pieceBytes);
    const zqreader::ElementSelection& selection =
        StretchesOf(list, numNodes, static_cast<long long>(recordBytes), inPlace, startBytes, mostBytes);
    // The room is given the longest stretch's size at once, so that stretches growing one after
    // another take it in place rather than fresh memory at each size (only the pages a stretch
    // fills are touched).
    pieceRoom.reserve(
        static_cast<size_t>(std::min(list.longestStretch * static_cast<long long>(recordBytes), mostBytes)));
    zqreader::RunsInAnswer<Runs::value_type> sink(list.runs, numNodes, recordBytes, out, inPlace, pieceRoom);
    // The whole-model room, for an item that does not hand its pieces over: then only the stretches
    // it reads are written (and given memory), or the whole when it reads everything.
    const size_t roomBytes = static_cast<size_t>(numNodes) * recordBytes;
    char* room = source.room(roomBytes);
    RecordedRead read(room, roomBytes);
    zqreader::Request request(nodeParam);
    request.selection = &selection;
    request.sink = &sink;
    read([&] { source.ask(room, request); });
    if (sink.PlacedOrSpoiled() == static_cast<long long>(nodes.size())) {
        zqcommon::Claim(buf, 0, bytes);
        return;
    }
    if (sink.Taken()) {
        // Pieces that left the runs: the item is asked again, whole, into the room alone.
        RecordedRead again(room, roomBytes);
        again([&] { source.ask(room, zqreader::Request(nodeParam)); });
        again.ZeroUnwritten();
    } else {
        for (const auto& stretch : selection.runs)
            read.ZeroUnwritten(static_cast<size_t>(stretch.first) * recordBytes,
                        static_cast<size_t>(stretch.second + 1) * recordBytes);
    }
    CopyRuns(list.runs, room, recordBytes, zqcommon::Claim(buf, 0, bytes));
}

}  // namespace zqderived
