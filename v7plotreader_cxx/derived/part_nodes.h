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

#include <zqreader/datatypes.h>
#include <zqreader/records.h>

#include "v7plotreader_cxx/core/element_selection.h"
#include "v7plotreader_cxx/core/request.h"

class PartNodeLists {
public:
    // A part's share of one class's elements: (part number, element kind).
    using Share = std::pair<int, int>;
    // Node numbers (1-based), ascending, each once.
    using Nodes = std::vector<int>;
    // The nodes as kept: the numbers, and the runs of numbers that follow one another (0-based
    // first..last, inclusive, ascending), which a node item of the part reads and copies whole.
    struct List {
        Nodes nodes;
        std::vector<std::pair<int, int>> runs;
        // The stretches of the whole-model item a node item of these nodes asks the layers below
        // to read (see AnswerPartNodes), kept for the next request of the same record size and
        // stretch length: a part of thousands of runs asked state after state would otherwise
        // find them again at every request. Keyed (stretchKey) only once whole, with the records
        // of the longest of them, which sizes the request's piece room.
        mutable zqreader::ElementSelection stretches;
        mutable long long stretchKey = -1;
        mutable long long longestStretch = 0;
    };

    // The nodes of one share in mesh `geomState`, made by `find` when they are not kept.
    const List& OfShare(const Share& share, int geomState, const std::function<void(Nodes&)>& find);
    // The nodes of several shares together in mesh `geomState` (shares in a fixed order), made from
    // each share's nodes (`find` as above) when the same shares were not the last asked.
    const List& OfShares(const std::vector<Share>& shares, int geomState,
                         const std::function<void(const Share&, Nodes&)>& find);
    // Forgets every list.
    void Clear();

    // Sorts the numbers and drops repeats: a share's nodes as kept.
    static void Normalise(Nodes& nodes);

    // What every node answer of a part reuses, so that a request touches no fresh memory for it: the
    // room a piece of the item is picked from.
    std::vector<char>& PieceRoom() { return pieceRoom_; }

private:
    void Enter(int geomState);
    static void FindRuns(List& list);

    bool known_ = false;
    int geomState_ = 0;
    boost::unordered_map<Share, List, boost::hash<Share>> shares_;
    std::vector<Share> lastSet_;
    List lastSetNodes_;
    std::vector<char> pieceRoom_;
};

namespace zqderived {

// Where a part's node answer comes from: `ask` has the layers below answer the whole-model item
// into `room` under `request` (its selection and consumer: request.h), a room of the model's size
// that `room` lends (the reader's one whole-model room, kept: only the pages the item writes are
// touched); `kept`, where the filter keeps whole-model arrays for later parts, answers the item's
// (records of `recordBytes`), which is then picked instead.
struct NodeItemSource {
    std::function<void(char* room, const zqreader::Request& request)> ask;
    std::function<char*(size_t bytes)> room;
    std::function<const char*(int recordBytes)> kept;
};

// Answers node item `type` (or the node count) of the nodes in `list` into buf: each record as the
// whole model's answer holds it at that node. Only the stretches of the file that hold the part's
// records are read, each run of nodes that follow one another straight into its place in the answer
// where the layers below stream the item; a part of every node is the whole model's answer. A
// number above numNodes is refused.
void AnswerPartNodes(V7P_DataType type, const PartNodeLists::List& list, const V7P_Parameter& nodeParam, int numNodes,
                     char* buf, PartNodeLists& lists, const NodeItemSource& source);

}  // namespace zqderived
