#pragma once
// The widening rules: for each rule of the catalog's widen column, what a single-precision
// request of its rows writes and how the precision adapter widens that answer for a
// double-precision request on a family of 4-byte words. A record is a list of field kinds.

#include <cstddef>
#include <functional>

#include <zqreader/datatypes.h>
#include <zqreader/records.h>

#include "v7plotreader_cxx/core/written_size.h"

namespace zqreader {

struct DataTypeRow;
class NarrowAnswers;

enum class WidenRule {
    Error,      // "DataType error" (code 2)
    Forward,    // texts, flags and answers already in 8 bytes: the caller's buffer, unchanged
    One,        // one record, asked into a zeroed temporary and widened
    Count64,    // one 8-byte count the chain answers already
    Records,    // n records (n = the type's length), widened field by field
    Control,    // the control block: 64 words, one of them a float
    UserCount,  // a count of bytes, doubled
    UserData,   // n bytes of 4-byte ints
    CpmState,   // particle values, ints or floats by the variable list and the particle count
    CpmGeom,    // particle values, ints or floats by the variable list
    DesByName,  // the values of the variable var_name, ints or floats by the units of its code
    CpmByName,  // the values of the variable var_name, ints or floats by its code
    Domain,     // a domain variable's values, as many floats per entity as its shape holds
};

// The row's list column when the rule needs no variable list.
constexpr int kNoList = -1;

struct WidenRow {
    WidenRule rule;
    // Fields of one record: 'i' 4-byte int -> 8, 'f' float -> double, 's' 16 bytes and 't' 80
    // bytes of text copied as they are. The items a double request passes through or refuses
    // give the record they write in single precision, which may hold 'd' doubles and 'c'
    // characters.
    const char* fields;
    int list;  // the variable list that tells ints from floats, or kNoList
};

// Answers a flag item of the request being sized.
using FlagAsk = std::function<bool(V7P_DataType)>;

// One rule, shared by every row that names it.
class Widening {
public:
    // What a single-precision request of `row` writes for n records (n > 0).
    virtual zqreader::Written Writes(const zqreader::DataTypeRow& row, long long n, const FlagAsk& askFlag) const = 0;
    // Whether the row's fields are the records the item writes in single precision.
    virtual bool WritesFields() const { return false; }
    // What the double-precision answer of `row` writes for n records, for a rule whose records
    // are not the row's fields widened; not known where the rule does not say.
    virtual zqreader::Written WritesWide(const zqreader::DataTypeRow&, long long, const FlagAsk&) const {
        return zqreader::kUnknown;
    }
    // The double-precision answer of `type` into `buf`, made from the single-precision one.
    virtual bool Widen(NarrowAnswers& source, V7P_DataType type, const zqreader::DataTypeRow& row, char* buf,
                       const V7P_Parameter& param) const = 0;

protected:
    ~Widening() = default;
};

// The object of a rule.
const Widening& WideningOf(WidenRule rule);

// Bytes of one single-precision record and of its widened form.
int NarrowRecordBytes(const char* fields);
int WideRecordBytes(const char* fields);

// Widens n records of `fields` from `in` to `out` (which must not overlap).
void WidenRecords(const char* fields, const void* in, void* out, long long n);

// Widens `count` floats from `in` to `out` (which must not overlap) with stores around the cache:
// for a large answer that is not read again soon.
void WidenFloatsStreaming(const char* in, char* out, std::size_t count);

}  // namespace zqreader
