// Multisolver item reads: one routine for every array item, sized by its related count.

#include "multisolver_items.h"

#include "v7plotreaderimp_raw.h"

#include <zqreader/exceptions.h>

#include <vector>

namespace {

// Must run before FindRecord and InState, which index by ist and idx without a check. A negative
// ist passes, since it stands for the geometry; the state table may then even be empty.
void CheckDomain(const V7plotReaderImpRaw& r, int idx, int ist) {
    const MultisolverLayout& L = r.multisolver;
    if (idx < 0 || idx >= static_cast<int>(L.domainsIds.size()))
        throw V7plotException("index_multisolver exceeds the number of domains!", 3);
    if (ist >= static_cast<int>(L.domainsStatesOffset.size()))
        throw V7plotException("ist exceeds range!", 3);
}

[[noreturn]] void NotStored(int item) {
    throw V7plotException(GetMSItemName(item) + " is not stored for this domain!", 8);
}

// The record of an item: the state's own when it has one, else the geometry's.
const MSItemOffset* FindRecord(const V7plotReaderImpRaw& r, int item, int idx, int ist) {
    const MultisolverLayout& L = r.multisolver;
    if (ist >= 0) {
        const auto& s = L.domainsStatesOffset[ist][idx].itemOffset;
        auto it = s.find(item);
        // A state that lists the item but has no position for it ends the search with null; the
        // geometry's record is not used in its place.
        if (it != s.end()) return it->second.offset >= 0 ? &it->second : nullptr;
    }
    const auto& g = L.domainsInitOffset[idx];
    auto it = g.find(item);
    return it != g.end() && it->second.offset >= 0 ? &it->second : nullptr;
}

// Has to agree with FindRecord on whose record is used, because ReadAt picks the seek by this
// answer: a state's offset counts from the start of its own member, a geometry offset goes through
// the initial seek.
bool InState(const V7plotReaderImpRaw& r, int item, int idx, int ist) {
    if (ist < 0) return false;
    const auto& s = r.multisolver.domainsStatesOffset[ist][idx].itemOffset;
    auto it = s.find(item);
    return it != s.end() && it->second.offset >= 0;
}

int64_t ReadAt(V7plotReaderImpRaw& r, bool state, int ist, int64_t offset, void* out, int64_t bytes) {
    if (bytes == 0) return 0;
    if (state) {
        const int fd = r.MySpecialSeek(ist, offset, "GetMultisolverItemArray");
        return r.MySpecialRead(ist, fd, out, bytes, "GetMultisolverItemArray");
    }
    const int fd = r.MyInitialSeek(0, offset, "GetMultisolverItemArray");
    return r.MyInitialRead(0, fd, out, bytes, "GetMultisolverItemArray");
}

}  // namespace

int64_t GetMultisolverItemCount(const V7plotReaderImpRaw& r, int item, int idx, int ist) {
    CheckDomain(r, idx, ist);
    if (GetMSItemShape(item) != MsItemShape::Count) NotStored(item);
    const MSItemOffset* rec = FindRecord(r, item, idx, ist);
    if (!rec) NotStored(item);
    return rec->value;
}

int64_t GetMultisolverItemRecords(V7plotReaderImpRaw& r, int item, int idx, int ist) {
    CheckDomain(r, idx, ist);
    if (!FindRecord(r, item, idx, ist)) NotStored(item);
    const int type = r.multisolver.domainsIds[idx];
    switch (GetMSItemShape(item)) {
    case MsItemShape::MeshHeader:
        return 10;
    case MsItemShape::EdgeDomainList: {
        // The walk checked every value against the member; the sum fits.
        const int64_t domains = GetMultisolverItemCount(r, msitem::NUMBER_OF_EDGE_DOMAIN, idx, ist);
        std::vector<int32_t> counts(static_cast<size_t>(domains));
        // This read calls back into the present function for item 33, whose length is the plain
        // count in item 31, so the recursion ends one level down. Counts of 2 and 3 edges give 5
        // records.
        ReadMultisolverItemArray(r, msitem::NUMBER_OF_EDGES_PER_DOMAIN, counts.data(), idx, ist);
        int64_t sum = 0;
        for (int32_t c : counts) sum += c;
        return sum;
    }
    case MsItemShape::Array:
    case MsItemShape::EnergyGroupNodes: {
        const auto& rel = r.multisolver.relateItemList.at(type);
        auto it = rel.find(item);
        if (it == rel.end()) NotStored(item);
        const int64_t c = GetMultisolverItemCount(r, it->second, idx, ist);
        // Energy group nodes hold one word more than there are groups: 3 groups give 4 records.
        return GetMSItemShape(item) == MsItemShape::EnergyGroupNodes ? c + 1 : c;
    }
    default:
        NotStored(item);
    }
}

int64_t ReadMultisolverItemArray(V7plotReaderImpRaw& r, int item, void* out, int idx, int ist) {
    // Also proves the record exists, since a missing one throws here; rec is therefore not null
    // below. For item 9 with 100 nodes this is 100 x 12 = 1200 bytes.
    const int64_t bytes = GetMultisolverItemRecords(r, item, idx, ist) * GetMSItemRecordBytes(item);
    const MSItemOffset* rec = FindRecord(r, item, idx, ist);
    return ReadAt(r, InState(r, item, idx, ist), ist, rec->offset, out, bytes);
}
