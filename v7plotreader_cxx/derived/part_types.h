#pragma once

// What the two part filters and the part index share: which data types are cut per part and
// with which record size, part and node numbers of connectivity records, and the wrapping of
// extraction failures. Element classes are the tool's element kinds, described by the class table.

#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/readerimp.h>

#include "v7plotreader_cxx/core/element_classes.h"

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

// The part number of each of the `count` elements of a class (none for a count of 0 or below), in
// internal order, from the class's connectivity as `reader` answers it. A count the family could
// not hold (damaged control words) is refused before the connectivity is given memory.
std::vector<int> PartNumbersOf(V7plotReaderImp& reader, const ElementClassRow& row, int count,
                               const V7P_Parameter& param);

// Appends the node numbers (1-based) of one connectivity record of the class `kind`, as its row's
// node shape picks them. Words of 0 or below (unused slots of degenerate elements) are skipped; a
// number above numNodes throws V7plotException code 3.
void AppendNodeNumbers(int kind, const int* record, int numNodes, std::vector<int>& out);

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
