#pragma once

// What the two part filters and the part index share: which data types are cut per part and
// with which record size, part and node numbers of connectivity records, and the wrapping of
// extraction failures. Element classes are the tool's element kinds, described by the class table.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/exceptions.h>
#include <zqreader/readerimp.h>

#include "v7plotreader_cxx/core/element_classes.h"

namespace zqreader {
class RequestReader;
}

namespace zqderived {

using zqreader::ElementClassRow;
using zqreader::ElementKind;

// Element class of a data type routed to element extraction (its catalog row); kinds::None for
// any other type.
ElementKind ElementClassOfType(V7P_DataType type);

bool IsNodeType(int type);     // cut per part as node records
bool IsElementType(int type);  // cut per part as element records
bool IsCountType(int type);    // 236, 270, 298, 319, 367
// Items whose length the tool counts per part but that no filter can cut: refused with a part.
bool IsUncuttableWithPart(int type);
// Types the layers below answer for the part named in the request (partSet: for a part set).
bool AnsweredPerPartInside(int type, bool partSet);

// Bytes of one node record of a node type; one element record of an element type (0: the type
// has no record that can be cut).
int NodeRecordBytes(int type);
int ElementRecordBytes(int type);

// Hands `take` the part number of each of the `count` elements of a class (none for a count of 0
// or below), in internal order, a run at a time: take(numbers, stride, first, n) for elements
// [first, first + n), element first + i's number at numbers[i * stride] (taken where the read holds
// the records), runs ascending. They come from the class's connectivity as `reader` (with
// `requests`, its internal overload, or null) answers it, read a piece at a time where the reader
// streams it. A count the family could not hold (damaged control words) is refused before the
// connectivity is asked. Where `again` is given, it is asked after each pass whether the caller
// wants the numbers once more, and they are handed again as often as it answers true (read again
// where the reader streams them, from the room it answered in otherwise: again(inRoom) is told
// which, inRoom true where the next pass reads nothing).
using PartNumberTake = std::function<void(const int* numbers, size_t stride, long long first, long long n)>;
void ForEachPartNumber(V7plotReaderImp& reader, zqreader::RequestReader* requests, const ElementClassRow& row,
                       int count, const V7P_Parameter& param, const PartNumberTake& take,
                       const std::function<bool(bool inRoom)>& again = {});

// Connectivity naming a node the mesh lacks is damage in the file, never the caller's mistake: the
// malformed-file code, whichever item meets it.
[[noreturn]] inline void RefuseNodeBeyondMesh() {
    throw V7plotException("Connectivity names a node beyond the number of nodes!", 6);
}

// Calls use(node) for the node numbers (1-based) of one connectivity record of a class (by its row,
// or by its element kind), as the row's node shape picks them. Every word the shape picks names a
// node the element needs: one of 0 or below, or above numNodes, is refused (RefuseNodeBeyondMesh),
// as the measures refuse it; only a solid's -1 past its fourth word (a tetrahedron or pyramid closed
// so, which the measures read as its fourth node) names none.
template <class Use>
void ForEachNodeNumber(const ElementClassRow& row, const int* record, int numNodes, Use use) {
    int words[10];
    const int count = zqreader::ShapeNodeWords(row, record, zqreader::NodeUse::NodeList, words);
    for (int i = 0; i < count; ++i) {
        const int node = record[words[i]];
        if (node >= 1 && node <= numNodes) {
            use(node);
            continue;
        }
        if (node == -1 && row.shape == zqreader::NodeShape::Solid && words[i] >= 4) continue;
        RefuseNodeBeyondMesh();
    }
}

template <class Use>
void ForEachNodeNumber(int kind, const int* record, int numNodes, Use use) {
    if (const ElementClassRow* row = zqreader::ElementClassOf(kind)) ForEachNodeNumber(*row, record, numNodes, use);
}

// Appends the node numbers of one connectivity record, as ForEachNodeNumber finds them.
void AppendNodeNumbers(int kind, const int* record, int numNodes, std::vector<int>& out);

// The nodes of some elements of a model of numNodes nodes, each once: a mark per node while records
// are added (ForEachNodeNumber's checks), listed ascending at the end. The marks are kept a page at
// a time, each made at its first mark: a small part's nodes touch a page or two of fresh memory,
// not marks for the whole model.
class NodeSet {
public:
    explicit NodeSet(int numNodes);
    // `count` connectivity records of the class `kind`, one after another.
    void AddRecords(int kind, const int* records, long long count);
    // The same, record i at `records` + i * `stride` ints.
    void AddRecords(int kind, const int* records, long long count, size_t stride);
    // Appends the marked node numbers, ascending.
    void AppendTo(std::vector<int>& out) const;

private:
    static constexpr size_t kPageWords = 512;  // 4 KB of marks: 32,768 nodes
    void Mark(int node);

    int numNodes_;
    std::vector<std::unique_ptr<uint64_t[]>> pages_;
};

// The mesh a request's state names, the key of what is kept per mesh: the one mesh (0) outside
// adaptive families, whatever the state and whether the family holds any; in an adaptive family the
// geometry state of `ist`, asked of `reader` once the state is known to be one of the family's. A
// state that is not is refused in words that fit any item asked ("Adaptive model needs ist!",
// "ist exceeds range!", code 3): the host never reads of the geometry state it did not ask.
int MeshOfRequest(V7plotReaderImp& reader, const V7P_Parameter& param);

// The warning printed when a request names its part both ways.
void WarnBothPartFields();

// Part number (1-based) of a 0-based part index. The last int index stays at INT_MAX, a number no
// part of a readable file reaches, so it is refused as any other index past the parts.
int PartNumberOfIndex(int index);

// Rethrows the exception in flight wrapped as a part filter's failure: the single-part form
// (kinds 3 to 6) or the part-set form (kinds 7, 9, 10). Returns false for a derived-results
// failure of another kind, which ends the request with false; wrapped part failures of nested
// requests pass unchanged.
bool RethrowAsPartFailure(const std::string& typeName, bool partSet);

}  // namespace zqderived
