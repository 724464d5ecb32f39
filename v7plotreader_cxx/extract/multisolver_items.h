#pragma once
// Reads of one multisolver domain item at the positions the layout walk recorded. Counts are one
// 4-byte integer in both precisions. Arrays and variable values come in the reader's precision:
// 4-byte words, or, while the reader is in double mode, 8-byte words in machine form (integers as
// int64, reals as double).

#include <cstdint>
#include <string>

#include <zqreader/records.h>

class V7plotReaderImpRaw;

// The code of a variable the domains list among their outputs but never store: it has no values.
constexpr int kQualityIndexFactor = 201;

// --- sizes ----------------------------------------------------------------------------------

// Bytes of one delivered word: 8 in double mode, else 4.
int MultisolverWordBytes(const V7plotReaderImpRaw& r);
// The value of count item `item` of domain idx in state ist (-1: the geometry); a state without
// its own record answers the geometry's.
int64_t GetMultisolverItemCount(const V7plotReaderImpRaw& r, int item, int idx, int ist);
// Number of records of array item `item` of domain idx in state ist.
int64_t GetMultisolverItemRecords(V7plotReaderImpRaw& r, int item, int idx, int ist);
// Bytes GetMultisolverItem delivers for the item in the reader's current precision (4 for a
// count, 0 for a code without a case). Geometry items are sized from the geometry whatever ist.
int64_t GetMultisolverItemBytes(V7plotReaderImpRaw& r, int item, int idx, int ist);
// Number of values (words) GetVarValues delivers for variable varCode; 0 for code 201.
int64_t GetVarValueCount(V7plotReaderImpRaw& r, int ist, int varCode, int idx);

// --- reads ----------------------------------------------------------------------------------

// One item by code: a geometry item of domainId is read from the geometry whatever ist names;
// counts write one int32; arrays their records in the reader's precision; a code without a case
// leaves out unchanged. Answers the position after the item (its recorded position plus the
// bytes delivered), or curOff when nothing is read. Domain or state out of range: code 3; an
// item the domain does not store: code 8.
int64_t GetMultisolverItem(V7plotReaderImpRaw& r, int item, void* out, int64_t curOff, int ist, int domainId, int idx);

// --- request checks (code 3) -----------------------------------------------------------------
int CheckIndexMultisolver(const V7plotReaderImpRaw& r, const V7P_Parameter& p);
int CheckIdVarMultisolver(const V7P_Parameter& p);
int CheckMultisolverIst(const V7plotReaderImpRaw& r, const V7P_Parameter& p);

// Values of variable varCode of domain idx in state ist: GetVarValueCount words of 4 bytes, or
// 8 bytes in double mode. Code 201 leaves out unchanged. A variable the domain does not output
// in that state: code 8. Answers the bytes delivered.
int64_t GetVarValues(V7plotReaderImpRaw& r, void* out, int ist, int varCode, int idx);
