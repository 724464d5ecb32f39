#include "v7plotreader_cxx/extract/multisolver_access.h"

#include <cstring>

#include "v7plotreader_cxx/extract/element_support.h"
#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/raw/multisolver_items.h"

namespace zqextract {
namespace ms {
namespace {

constexpr const char* kItemArray = "GetMultisolverItemArray";

// Where an item of domain idx lies for state ist: the state's own record when the state holds
// one, else the geometry's. Items the type stores per state need a valid ist.
struct Place {
  int ist = -1;  // the state to read, -1 for the geometry
  std::int64_t offset = -1;
};

// The state to ask the reader core for: a per-state item needs a valid ist; a geometry item
// is read whatever ist is.
int StateFor(const V7plotReaderImpRaw& r, int item, int type, int ist) {
  if (IsStateItemExist4Solver(item, type) && !IsGeomItemExist4Solver(item, type)) {
    CheckStateIndex(r, ist);
    return ist;
  }
  return ist >= 0 && ist < r.numStates &&
                 ist < static_cast<int>(r.multisolver.domainsStatesOffset.size())
             ? ist
             : -1;
}

Place Locate(const V7plotReaderImpRaw& r, int item, int idx, int ist) {
  const MultisolverLayout& L = r.multisolver;
  Place p;
  if (ist >= 0) {
    const auto& s = L.domainsStatesOffset[static_cast<std::size_t>(ist)][static_cast<std::size_t>(idx)].itemOffset;
    const auto it = s.find(item);
    if (it != s.end() && it->second.offset >= 0) {
      p.ist = ist;
      p.offset = it->second.offset;
      return p;
    }
  }
  const auto& g = L.domainsInitOffset[static_cast<std::size_t>(idx)];
  const auto it = g.find(item);
  if (it != g.end()) p.offset = it->second.offset;
  return p;
}

// Items the type lists but the file gives no place of their own.
bool WithoutPlace(int item) {
  return item == msitem::NUMBER_OF_ENERGY_GROUPS || item == msitem::NUMBER_OF_OUTPUT_VARS_ENERGY ||
         item == msitem::PARTICLE_LIST || GetMSItemShape(item) == MsItemShape::None;
}

}  // namespace

int DomainIndex(const V7plotReaderImpRaw& r, const V7P_Parameter& p) {
  if (p.index_multisolver < 0) Fail("V7P_MS_DOMAIN_ID needs index_multisolver!", 3);
  if (p.index_multisolver >= static_cast<int>(r.multisolver.domainsIds.size()))
    Fail("index_multisolver exceeds the number of domains!", 3);
  return p.index_multisolver;
}

int DomainType(const V7plotReaderImpRaw& r, int idx) {
  return r.multisolver.domainsIds[static_cast<std::size_t>(idx)];
}

void CheckStateIndex(const V7plotReaderImpRaw& r, int ist) {
  if (ist < 0) Fail("V7P_MS_DOMAIN_ID needs ist!", 3);
  if (ist >= r.numStates || ist >= static_cast<int>(r.multisolver.domainsStatesOffset.size()))
    Fail("ist execced the number of states!", 3);
}

int VarCode(const V7P_Parameter& p) {
  if (p.id_var_multisolver < 0) Fail("V7P_MS_DOMAIN_ID needs id_var_multisolver!", 3);
  return p.id_var_multisolver;
}

std::int64_t ItemInt(V7plotReaderImpRaw& r, int item, int idx, int ist) {
  const int type = DomainType(r, idx);
  if (!IsItemExist4Solver(item, type)) Fail("item do not exist for this domain!", 8);
  if (WithoutPlace(item) || GetMSItemShape(item) != MsItemShape::Count) return 0;
  return GetMultisolverItemCount(r, item, idx, StateFor(r, item, type, ist));
}

std::int64_t ItemRecords(V7plotReaderImpRaw& r, int item, int idx, int ist) {
  const int type = DomainType(r, idx);
  if (WithoutPlace(item)) return 0;
  return GetMultisolverItemRecords(r, item, idx, StateFor(r, item, type, ist));
}

int RecordWords(int item) { return GetMSItemRecordBytes(item) / 4; }

template <class P>
std::vector<typename P::Int> ItemInts(V7plotReaderImpRaw& r, int item, int idx, int ist, std::int64_t maxRecords) {
  const int type = DomainType(r, idx);
  if (WithoutPlace(item)) return {};
  const int s = StateFor(r, item, type, ist);
  std::int64_t n = GetMultisolverItemRecords(r, item, idx, s);
  if (maxRecords >= 0 && n > maxRecords) n = maxRecords;
  const std::int64_t words = n * RecordWords(item);
  std::vector<typename P::Int> out(static_cast<std::size_t>(words > 0 ? words : 0));
  if (out.empty()) return out;
  const Place at = Locate(r, item, idx, s);
  if (at.ist >= 0)
    ReadStateInts<P>(r, at.ist, at.offset, out.data(), words, kItemArray, kItemArray);
  else
    ReadGeomInts<P>(r, 0, at.offset, out.data(), words, kItemArray, kItemArray);
  return out;
}

template <class P>
std::vector<typename P::Real> ItemReals(V7plotReaderImpRaw& r, int item, int idx, int ist) {
  const int type = DomainType(r, idx);
  const int s = StateFor(r, item, type, ist);
  const std::int64_t words = GetMultisolverItemRecords(r, item, idx, s) * RecordWords(item);
  std::vector<typename P::Real> out(static_cast<std::size_t>(words > 0 ? words : 0));
  if (out.empty()) return out;
  const Place at = Locate(r, item, idx, s);
  if (at.ist >= 0)
    ReadStateRealsTo<P>(r, at.ist, at.offset, out.data(), words, kItemArray, kItemArray);
  else
    ReadGeomReals<P>(r, 0, at.offset, out.data(), words, kItemArray, kItemArray);
  return out;
}

template <class P>
void ItemToBuffer(const ItemCall& c, int item, const char* name, int idx, int ist) {
  const int type = DomainType(c.reader, idx);
  if (!IsItemExist4Solver(item, type)) Fail(std::string(name) + " can be abtained for this domain!", 8);
  if (WithoutPlace(item)) return;
  if (GetMSItemShape(item) == MsItemShape::Count) return PutInt<P>(c, ItemInt(c.reader, item, idx, ist));
  if (item == msitem::NODAL_COORDINATES) {
    const std::vector<typename P::Real> v = ItemReals<P>(c.reader, item, idx, ist);
    if (!v.empty()) std::memcpy(c.buffer, v.data(), v.size() * sizeof v[0]);
    return;
  }
  const std::vector<typename P::Int> v = ItemInts<P>(c.reader, item, idx, ist);
  if (!v.empty()) std::memcpy(c.buffer, v.data(), v.size() * sizeof v[0]);
}

template <class P>
void VarValues(V7plotReaderImpRaw& r, char* buf, int ist, int code, int idx) {
  if (code == 201) return;  // a variable without stored values
  const auto& offsets =
      r.multisolver.domainsStatesOffset[static_cast<std::size_t>(ist)][static_cast<std::size_t>(idx)].varOffset;
  const auto it = offsets.find(code);
  if (it == offsets.end() || it->second < 0) Fail("the variable is not stored for this domain in this state!", 8);
  const std::int64_t n = GetMSVarSize(code, ItemInt(r, msitem::SIZE_VARIABLE_COMPONENT, idx, ist));
  using T = typename P::Real;
  FillBuffer<T>(buf, n, [&](T* out) { ReadStateRealsTo<P>(r, ist, it->second, out, n, "GetVarValues", "GetVarValues"); });
}

#define ZQ_MS_INSTANTIATE(P)                                                                                   \
  template std::vector<P::Int> ItemInts<P>(V7plotReaderImpRaw&, int, int, int, std::int64_t);                  \
  template std::vector<P::Real> ItemReals<P>(V7plotReaderImpRaw&, int, int, int);                              \
  template void ItemToBuffer<P>(const ItemCall&, int, const char*, int, int);                                  \
  template void VarValues<P>(V7plotReaderImpRaw&, char*, int, int, int);
ZQ_MS_INSTANTIATE(SinglePrecision)
ZQ_MS_INSTANTIATE(DoublePrecision)
#undef ZQ_MS_INSTANTIATE

}  // namespace ms
}  // namespace zqextract
