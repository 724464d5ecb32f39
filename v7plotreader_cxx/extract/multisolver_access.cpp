#include "v7plotreader_cxx/extract/multisolver_access.h"

#include <cstring>

#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/extract/multisolver_items.h"

namespace zqextract {
namespace ms {
namespace {

// The reader core reads in the width of the reader's mode; each item reads in its own
// precision's, so the mode is set to match for the read and restored after it.
template <class P>
struct ModeFor : RawModeScope {
    explicit ModeFor(V7plotReaderImpRaw& r) : RawModeScope(r, P::kBytes == 8) {}
};

// The state to ask the reader core for: an item the type stores per state needs a valid ist;
// a geometry item is read from the geometry whatever ist names.
int StateFor(const V7plotReaderImpRaw& r, int item, int type, int ist) {
    if (IsStateItemExist4Solver(item, type) && !IsGeomItemExist4Solver(item, type)) {
        CheckStateIndex(r, ist);
        return ist;
    }
    return ist >= 0 && ist < RawAccess::NumStates(r) &&
                   ist < static_cast<int>(RawAccess::Multisolver(r).domainsStatesOffset.size())
               ? ist
               : -1;
}

// Items the type lists that no item answers from the file: the energy variable count (0), and
// particle lists, which have no place of their own. The energy group count is answered as
// stored: it sizes the group node list beside it.
bool WithoutPlace(int item) {
    return item == msitem::NUMBER_OF_OUTPUT_VARS_ENERGY || item == msitem::PARTICLE_LIST ||
           GetMSItemShape(item) == MsItemShape::None;
}

// The whole item, read by the reader core in P's width, into out (sized by the core).
template <class P, class T>
std::vector<T> ReadItem(V7plotReaderImpRaw& r, int item, int idx, int ist) {
    const int type = DomainType(r, idx);
    if (WithoutPlace(item)) return {};
    const int s = StateFor(r, item, type, ist);
    const ModeFor<P> mode(r);
    const std::int64_t bytes = GetMultisolverItemBytes(r, item, idx, s);
    std::vector<T> out(static_cast<std::size_t>(bytes > 0 ? bytes / static_cast<std::int64_t>(sizeof(T)) : 0));
    if (!out.empty()) GetMultisolverItem(r, item, out.data(), -1, s, type, idx);
    return out;
}

}  // namespace

int DomainIndex(const V7plotReaderImpRaw& r, const V7P_Parameter& p) { return CheckIndexMultisolver(r, p); }

int DomainType(const V7plotReaderImpRaw& r, int idx) {
    return RawAccess::Multisolver(r).domainsIds[static_cast<std::size_t>(idx)];
}

void CheckStateIndex(const V7plotReaderImpRaw& r, int ist) {
    V7P_Parameter p;
    p.ist = ist;
    CheckMultisolverIst(r, p);
}

int VarCode(const V7P_Parameter& p) { return CheckIdVarMultisolver(p); }

std::int64_t ItemInt(V7plotReaderImpRaw& r, int item, int idx, int ist) {
    const int type = DomainType(r, idx);
    if (!IsItemExist4Solver(item, type)) Fail("item do not exist for this domain!", 8);
    if (WithoutPlace(item) || GetMSItemShape(item) != MsItemShape::Count) return 0;
    return GetMultisolverItemCount(r, item, idx, StateFor(r, item, type, ist));
}

std::int64_t ItemRecords(V7plotReaderImpRaw& r, int item, int idx, int ist) {
    if (WithoutPlace(item)) return 0;
    return GetMultisolverItemRecords(r, item, idx, StateFor(r, item, DomainType(r, idx), ist));
}

int RecordWords(int item) { return GetMSItemRecordBytes(item) / 4; }

template <class P>
std::vector<typename P::Int> ItemInts(V7plotReaderImpRaw& r, int item, int idx, int ist, std::int64_t maxRecords) {
    std::vector<typename P::Int> out = ReadItem<P, typename P::Int>(r, item, idx, ist);
    const std::int64_t keep = maxRecords * RecordWords(item);
    if (maxRecords >= 0 && static_cast<std::int64_t>(out.size()) > keep) out.resize(static_cast<std::size_t>(keep));
    return out;
}

template <class P>
std::vector<typename P::Real> ItemReals(V7plotReaderImpRaw& r, int item, int idx, int ist) {
    return ReadItem<P, typename P::Real>(r, item, idx, ist);
}

template <class P>
void ItemToBuffer(const ItemCall& c, int item, const char* name, int idx, int ist) {
    V7plotReaderImpRaw& r = c.reader;
    const int type = DomainType(r, idx);
    if (!IsItemExist4Solver(item, type)) Fail(std::string(name) + " can be abtained for this domain!", 8);
    if (WithoutPlace(item)) return;
    if (GetMSItemShape(item) == MsItemShape::Count) return PutInt<P>(c, ItemInt(r, item, idx, ist));
    const int s = StateFor(r, item, type, ist);
    const ModeFor<P> mode(r);
    GetMultisolverItem(r, item, c.buffer, -1, s, type, idx);
}

template <class P>
void VarValues(V7plotReaderImpRaw& r, char* buf, int ist, int code, int idx) {
    const ModeFor<P> mode(r);
    GetVarValues(r, buf, ist, code, idx);
}

#define ZQ_MS_INSTANTIATE(P)                                                                    \
    template std::vector<P::Int> ItemInts<P>(V7plotReaderImpRaw&, int, int, int, std::int64_t); \
    template std::vector<P::Real> ItemReals<P>(V7plotReaderImpRaw&, int, int, int);             \
    template void ItemToBuffer<P>(const ItemCall&, int, const char*, int, int);                 \
    template void VarValues<P>(V7plotReaderImpRaw&, char*, int, int, int);
ZQ_MS_INSTANTIATE(SinglePrecision)
ZQ_MS_INSTANTIATE(DoublePrecision)
#undef ZQ_MS_INSTANTIATE

}  // namespace ms
}  // namespace zqextract
