// What the multisolver items ask of a domain: the request checks with their fixed texts, the
// domain's type, and its items read at the positions the layout walk recorded, in the width of
// the asking reader (4-byte words single, 8-byte words double).
#pragma once

#include <cstdint>
#include <vector>

#include <zqreader/records.h>

#include "v7plotreader_cxx/extract/item_support.h"
#include "v7plotreader_cxx/raw/multisolver_tables.h"

namespace zqextract {
namespace ms {

// index_multisolver, checked: below 0 or not below the number of domains (code 3).
int DomainIndex(const V7plotReaderImpRaw& r, const V7P_Parameter& p);
int DomainType(const V7plotReaderImpRaw& r, int idx);
// ist below 0 or at or beyond the number of states (code 3).
void CheckStateIndex(const V7plotReaderImpRaw& r, int ist);
// id_var_multisolver, checked: below 0 (code 3).
int VarCode(const V7P_Parameter& p);

// The value of an integer item the domain's type lists ("item do not exist for this domain!",
// code 8, when it does not). Items without a place in the file answer 0.
std::int64_t ItemInt(V7plotReaderImpRaw& r, int item, int idx, int ist);
// Records of an array item (the value of the count that sizes it) for the state.
std::int64_t ItemRecords(V7plotReaderImpRaw& r, int item, int idx, int ist);
// 4-byte-layout words of one record of an array item.
int RecordWords(int item);

// The first `maxRecords` records (all when negative) of an array item, as ints or reals of the
// precision's width.
template <class P>
std::vector<typename P::Int> ItemInts(V7plotReaderImpRaw& r, int item, int idx, int ist, std::int64_t maxRecords = -1);
template <class P>
std::vector<typename P::Real> ItemReals(V7plotReaderImpRaw& r, int item, int idx, int ist);

// An item the type must list (`name` + " can be abtained for this domain!", code 8), answered
// into the caller's buffer: an integer item as one int, an array item as its records, an item
// without a place in the file as nothing.
template <class P>
void ItemToBuffer(const ItemCall& c, int item, const char* name, int idx, int ist);

// The values of variable `code` of the domain in state ist (checked by the caller) into buf.
template <class P>
void VarValues(V7plotReaderImpRaw& r, char* buf, int ist, int code, int idx);

}  // namespace ms
}  // namespace zqextract
