// Multisolver item reads. Every array item goes through one routine, sized by records x words per
// record x word width; which records and how many comes from a table by item shape.

#include "v7plotreader_cxx/extract/multisolver_items.h"

#include "common/word_stores.h"
#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/extract/raw_access.h"
#include "v7plotreader_cxx/raw/checked_int.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

#include <zqreader/exceptions.h>

#include <cstring>
#include <vector>

namespace {

constexpr const char* kArrayCaller = "GetMultisolverItemArray";

void CheckDomain(const V7plotReaderImpRaw& r, int idx, int ist) {
    const MultisolverLayout& L = r.multisolver;
    if (idx < 0 || idx >= static_cast<int>(L.domainsIds.size()))
        throw V7plotException("index_multisolver exceeds the number of domains!", 3);
    if (ist >= static_cast<int>(L.domainsStatesOffset.size())) throw V7plotException("ist exceeds range!", 3);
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
        if (it != s.end()) return it->second.offset >= 0 ? &it->second : nullptr;
    }
    const auto& g = L.domainsInitOffset[idx];
    auto it = g.find(item);
    return it != g.end() && it->second.offset >= 0 ? &it->second : nullptr;
}

bool InState(const V7plotReaderImpRaw& r, int item, int idx, int ist) {
    if (ist < 0) return false;
    const auto& s = r.multisolver.domainsStatesOffset[ist][idx].itemOffset;
    auto it = s.find(item);
    return it != s.end() && it->second.offset >= 0;
}

// A geometry item is read from the geometry, whatever state the caller names.
int EffectiveState(const V7plotReaderImpRaw& r, int item, int idx, int ist) {
    return IsGeomItemExist4Solver(item, r.multisolver.domainsIds[idx]) ? -1 : ist;
}

// Where an item lies and how many words it has; rec null: the item has no case.
struct ItemPlan {
    const MSItemOffset* rec = nullptr;
    int ist = -1;  // the state holding the record; -1 for the geometry
    int64_t records = 0;
    int words = 1;  // per record
    bool isCount = false;
};

ItemPlan Located(const V7plotReaderImpRaw& r, int item, int idx, int ist, int64_t records, int words) {
    ItemPlan p;
    p.rec = FindRecord(r, item, idx, ist);
    if (!p.rec) NotStored(item);
    p.ist = InState(r, item, idx, ist) ? ist : -1;
    p.records = records;
    p.words = words;
    return p;
}

int64_t RelatedCount(const V7plotReaderImpRaw& r, int item, int idx, int ist) {
    const auto rel = r.multisolver.relateItemList.find(r.multisolver.domainsIds[idx]);
    if (rel == r.multisolver.relateItemList.end()) NotStored(item);
    auto it = rel->second.find(item);
    if (it == rel->second.end()) NotStored(item);
    return GetMultisolverItemCount(r, it->second, idx, ist);
}

using Planner = ItemPlan (*)(V7plotReaderImpRaw&, int item, int idx, int ist);

ItemPlan PlanCount(V7plotReaderImpRaw& r, int item, int idx, int ist) {
    ItemPlan p = Located(r, item, idx, ist, 1, 1);
    p.isCount = true;
    return p;
}
ItemPlan PlanArray(V7plotReaderImpRaw& r, int item, int idx, int ist) {
    return Located(r, item, idx, ist, RelatedCount(r, item, idx, ist), GetMSItemRecordBytes(item) / 4);
}
ItemPlan PlanEnergyGroups(V7plotReaderImpRaw& r, int item, int idx, int ist) {
    return Located(r, item, idx, -1, RelatedCount(r, item, idx, ist) + 1, 1);
}
ItemPlan PlanMeshHeader(V7plotReaderImpRaw& r, int item, int idx, int ist) { return Located(r, item, idx, ist, 10, 1); }
ItemPlan PlanEdgeDomainList(V7plotReaderImpRaw& r, int item, int idx, int ist);
ItemPlan PlanNothing(V7plotReaderImpRaw&, int, int, int) { return ItemPlan{}; }

struct ShapeRow {
    MsItemShape shape;
    Planner plan;
};
// Item 101 is a group the layout walk steps over; item 15 has no place in the file.
constexpr ShapeRow kShapes[] = {
    {MsItemShape::Count, PlanCount},
    {MsItemShape::Array, PlanArray},
    {MsItemShape::EnergyGroupNodes, PlanEnergyGroups},
    {MsItemShape::EdgeDomainList, PlanEdgeDomainList},
    {MsItemShape::MeshHeader, PlanMeshHeader},
    {MsItemShape::SolverFlagGroup, PlanNothing},
    {MsItemShape::None, PlanNothing},
};

ItemPlan Plan(V7plotReaderImpRaw& r, int item, int idx, int ist) {
    CheckDomain(r, idx, ist);
    const MsItemShape shape = GetMSItemShape(item);
    for (const ShapeRow& row : kShapes)
        if (row.shape == shape) return row.plan(r, item, idx, ist);
    return ItemPlan{};
}

// Which words of an item are reals (the rest are integers).
bool IsRealWord(int item, int64_t word) {
    if (item == msitem::NODAL_COORDINATES) return true;
    if (item == msitem::RADIATION_MESH_HEADER) return word >= 3 && word <= 8;  // 3 ints, 6 reals, 1 int
    return false;
}
constexpr int kValues = -1;  // pseudo item: variable values, all reals

bool IsReal(int item, int64_t word) { return item == kValues || IsRealWord(item, word); }

// The one read of `words` words at a recorded position, in the reader's precision. In double mode
// a family of 8-byte words delivers its words put in machine form; a family of 4-byte words is
// read as such and widened in place.
int64_t ReadItemWords(V7plotReaderImpRaw& r, int item, int ist, int64_t offset, void* out, int64_t words,
                      const char* caller) {
    if (words <= 0) return 0;
    zqcommon::Claim(static_cast<char*>(out), 0, words * (r.wordMode.Width() == 4 ? 4 : 8));
    const bool mesh = ist < 0;
    const int at = mesh ? 0 : ist;
    if (r.wordMode.Width() == 4) {
        r.ReadAt(at, offset, out, words * 4, caller, caller, mesh);
        return words * 4;
    }
    auto* bytes = static_cast<unsigned char*>(out);
    if (r.Words().wordFactor == 2) {
        r.ReadAt(at, offset, out, words * 8, caller, caller, mesh);
        zqextract::NormalizeWords8(out, static_cast<size_t>(words), r.Words().byteSwap, r.Words().wordOrder, 0);
        if (r.Words().wordKind == 1) {
            for (int64_t i = 0; i < words; ++i) {
                if (!IsReal(item, i)) continue;
                uint64_t w;
                std::memcpy(&w, bytes + 8 * i, 8);
                const double d = zqextract::CrayWordToDouble(w);
                std::memcpy(bytes + 8 * i, &d, 8);
            }
        }
        return words * 8;
    }
    {
        RawModeScope single(r, false);
        r.ReadAt(at, offset, out, words * 4, caller, caller, mesh);
    }
    // From the last word to the first, so no narrow word is overwritten before it is read.
    for (int64_t i = words; i-- > 0;) {
        if (IsReal(item, i)) {
            float f;
            std::memcpy(&f, bytes + 4 * i, 4);
            const double d = f;
            std::memcpy(bytes + 8 * i, &d, 8);
        } else {
            int32_t v;
            std::memcpy(&v, bytes + 4 * i, 4);
            const int64_t w = v;
            std::memcpy(bytes + 8 * i, &w, 8);
        }
    }
    return words * 8;
}

int64_t ReadPlanned(V7plotReaderImpRaw& r, int item, const ItemPlan& p, void* out) {
    return ReadItemWords(r, item, p.ist, p.rec->offset, out, p.records * p.words, kArrayCaller);
}

// Item 34 holds as many words as the values of item 33 sum to.
ItemPlan PlanEdgeDomainList(V7plotReaderImpRaw& r, int item, int idx, int ist) {
    const ItemPlan counts = PlanArray(r, msitem::NUMBER_OF_EDGES_PER_DOMAIN, idx, ist);
    const int w = MultisolverWordBytes(r);
    std::vector<unsigned char> buf(static_cast<size_t>(counts.records) * static_cast<size_t>(w));
    ReadPlanned(r, msitem::NUMBER_OF_EDGES_PER_DOMAIN, counts, buf.data());
    int64_t sum = 0;
    for (int64_t k = 0; k < counts.records; ++k) {
        int64_t v;
        if (w == 8) {
            std::memcpy(&v, buf.data() + 8 * k, 8);
        } else {
            int32_t v4;
            std::memcpy(&v4, buf.data() + 4 * k, 4);
            v = v4;
        }
        // The walk checked the values it read; a file changed since reads no further.
        if (v < 0 || v > INT32_MAX || sum > INT64_MAX / 16 - v) v7raw::ThrowMalformed();
        sum += v;
    }
    return Located(r, item, idx, ist, sum, 1);
}

}  // namespace

int MultisolverWordBytes(const V7plotReaderImpRaw& r) { return r.wordMode.Width(); }

int64_t GetMultisolverItemCount(const V7plotReaderImpRaw& r, int item, int idx, int ist) {
    CheckDomain(r, idx, ist);
    if (GetMSItemShape(item) != MsItemShape::Count) NotStored(item);
    const MSItemOffset* rec = FindRecord(r, item, idx, ist);
    if (!rec) NotStored(item);
    return rec->value;
}

int64_t GetMultisolverItemRecords(V7plotReaderImpRaw& r, int item, int idx, int ist) {
    const ItemPlan p = Plan(r, item, idx, ist);
    if (!p.rec || p.isCount) NotStored(item);
    return p.records;
}

int64_t GetMultisolverItemBytes(V7plotReaderImpRaw& r, int item, int idx, int ist) {
    CheckDomain(r, idx, ist);
    const ItemPlan p = Plan(r, item, idx, EffectiveState(r, item, idx, ist));
    if (!p.rec) return 0;
    if (p.isCount) return 4;
    return p.records * p.words * MultisolverWordBytes(r);
}

int64_t GetMultisolverItem(V7plotReaderImpRaw& r, int item, void* out, int64_t curOff, int ist, int domainId, int idx) {
    CheckDomain(r, idx, ist);
    if (IsGeomItemExist4Solver(item, domainId)) ist = -1;
    const ItemPlan p = Plan(r, item, idx, ist);
    if (!p.rec) return curOff;
    if (p.isCount) {
        zqcommon::Store<int32_t>(static_cast<char*>(out), p.rec->value);
        return p.rec->offset + 4;
    }
    return p.rec->offset + ReadPlanned(r, item, p, out);
}

int CheckIndexMultisolver(const V7plotReaderImpRaw& r, const V7P_Parameter& p) {
    const int i = p.index_multisolver;
    if (i < 0) throw V7plotException("V7P_MS_DOMAIN_ID needs index_multisolver!", 3);
    if (i >= static_cast<int>(r.multisolver.domainsIds.size()))
        throw V7plotException("index_multisolver exceeds the number of domains!", 3);
    return i;
}

int CheckIdVarMultisolver(const V7P_Parameter& p) {
    if (p.id_var_multisolver < 0) throw V7plotException("V7P_MS_DOMAIN_ID needs id_var_multisolver!", 3);
    return p.id_var_multisolver;
}

int CheckMultisolverIst(const V7plotReaderImpRaw& r, const V7P_Parameter& p) {
    if (p.ist < 0) throw V7plotException("V7P_MS_DOMAIN_ID needs ist!", 3);
    if (p.ist >= r.numStates) throw V7plotException("ist execced the number of states!", 3);
    return p.ist;
}

namespace {
int64_t VarPosition(const V7plotReaderImpRaw& r, int ist, int varCode, int idx) {
    CheckDomain(r, idx, ist);
    if (ist < 0) throw V7plotException("V7P_MS_DOMAIN_ID needs ist!", 3);
    const auto& vars = r.multisolver.domainsStatesOffset[ist][idx].varOffset;
    auto it = vars.find(varCode);
    if (it == vars.end()) throw V7plotException("id_var_multisolver is not stored for this domain!", 8);
    return it->second;
}
}  // namespace

int64_t GetVarValueCount(V7plotReaderImpRaw& r, int ist, int varCode, int idx) {
    if (varCode == kQualityIndexFactor) return 0;
    VarPosition(r, ist, varCode, idx);
    int32_t n = 0;
    GetMultisolverItem(r, msitem::SIZE_VARIABLE_COMPONENT, &n, -1, ist, r.multisolver.domainsIds[idx], idx);
    return GetMSVarSize(varCode, n);
}

int64_t GetVarValues(V7plotReaderImpRaw& r, void* out, int ist, int varCode, int idx) {
    if (varCode == kQualityIndexFactor) return 0;
    const int64_t at = VarPosition(r, ist, varCode, idx);
    return ReadItemWords(r, kValues, ist, at, out, GetVarValueCount(r, ist, varCode, idx), "GetVarValues");
}

