#pragma once
// Reads of one multisolver domain item at the positions the layout walk recorded: counts, and
// arrays as records of 4-byte words as the read layer delivers them.

#include <cstdint>

class V7plotReaderImpRaw;

// The value of count item `item` of domain idx in state ist (-1: the geometry); a state without
// its own record answers the geometry's.
int64_t GetMultisolverItemCount(const V7plotReaderImpRaw& r, int item, int idx, int ist);
// Number of records of array item `item` of domain idx in state ist; bytes = records x
// GetMSItemRecordBytes(item).
int64_t GetMultisolverItemRecords(V7plotReaderImpRaw& r, int item, int idx, int ist);
// Reads the whole array into out (at least the bytes above); answers the bytes read.
int64_t ReadMultisolverItemArray(V7plotReaderImpRaw& r, int item, void* out, int idx, int ist);
