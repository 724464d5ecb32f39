#pragma once
// Where the multisolver domains of a family lie: every domain's type and geometry items, and per
// state the positions of its state items and variables. Built once by the constructor, right
// after the family scan, for a family whose control word 48 is the multisolver marker.

#include "multisolver_tables.h"

#include <cstdint>
#include <map>
#include <vector>

// Position (4-byte layout bytes) and, for a count, its value; -1 while unknown.
struct MSItemOffset {
    int64_t offset = -1;
    int32_t value = -1;
};

struct MSDomainStateOffset {
    std::map<int, MSItemOffset> itemOffset;  // the type's state items
    std::map<int, int64_t> varOffset;        // variable code -> position of its first value
};

struct MultisolverLayout {
    std::vector<int> domainsIds;
    std::vector<std::map<int, MSItemOffset>> domainsInitOffset;
    std::vector<std::vector<MSDomainStateOffset>> domainsStatesOffset;  // [state][domain]
    std::map<int, MSRelatedItems> relateItemList;
};

class V7plotReaderImpRaw;
// Walks the domain geometry from the end of the structural geometry, reads the title section
// that may follow it and rebuilds the state table. A count or type the layout cannot hold: code 6.
void CalculateMSStatePointerNewFormat(V7plotReaderImpRaw& reader, int numDomains);
