#pragma once
// What the precision adapter does with a double-precision request on a family of 4-byte words:
// one rule per data type, as a table of value ranges. A record is a list of field kinds.

namespace zqchain {

enum class WidenRule {
    Error,      // "DataType error" (code 2)
    Forward,    // texts, flags and answers already in 8 bytes: the caller's buffer, unchanged
    One,        // one record, asked into a zeroed temporary and widened
    Count64,    // one 8-byte count the chain answers already
    Records,    // n records (n = the type's length), widened field by field
    Control,    // 851
    UserCount,  // 893
    UserData,   // 894
    CpmState,   // 886
    CpmGeom,    // 888
    ByName,     // 408, 417, 420
    Domain,     // 472
};

struct WidenRow {
    int first, last;
    WidenRule rule;
    // Fields of one record: 'i' 4-byte int -> 8, 'f' float -> double, 's' 16 bytes and 't' 80
    // bytes of text copied as they are. The items a double request passes through or refuses
    // give the record they write in single precision, which may hold 'd' doubles and 'c'
    // characters.
    const char* fields;
};

// The row of a type; the Error row for values the table does not list.
const WidenRow& WidenRowOf(int type);

// Bytes of one single-precision record and of its widened form.
int NarrowRecordBytes(const char* fields);
int WideRecordBytes(const char* fields);

// Widens n records of `fields` from `in` to `out` (which must not overlap).
void WidenRecords(const char* fields, const void* in, void* out, long long n);

}  // namespace zqchain
