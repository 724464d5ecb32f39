// What the extraction items share: the common parameter checks with their messages as data,
// the positioned state and geometry reads, nested queries and the conversion switch of the
// `_DOUBLE` items.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/records.h>

#include "common/word_stores.h"
#include "v7plotreader_cxx/core/counted_range.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/extract/lookup_helpers.h"
#include "v7plotreader_cxx/extract/raw_access.h"
#include "v7plotreader_cxx/raw/checked_int.h"
#include "v7plotreader_cxx/raw/word_format.h"

namespace zqextract {

[[noreturn]] void Fail(const std::string& message, int code);
// "Unrecognized file format!" (code 6).
using v7raw::ThrowMalformed;

// The two state-index messages of an item: missing (`ist` == -1) and out of range.
struct IstMessages {
    std::string missing;
    std::string range;
};

// "<name> needs ist!" / "<name>: ist exceeds range!", the usual pair.
IstMessages NamedIst(const char* name);
extern const IstMessages kPlainIst;  // "needs ist!" / "ist exceeds range!"

// Refuses ist == -1 with m.missing, then ist > numStates-1 or ist < -1 with m.range (code 3).
void CheckIst(const V7plotReaderImpRaw& r, int ist, const IstMessages& m);
// Range test alone (for items that refuse a missing ist in their own words).
void CheckIstRange(const V7plotReaderImpRaw& r, int ist, const std::string& rangeMessage);

// The geometry state of a request: in an adaptive family the init_geom of `ist` (ist < 0
// refused with `missing`, an ist past the last state with "<missing-less> ist exceeds range!"),
// otherwise 0.
int GeometryState(const V7plotReaderImpRaw& r, int ist, const char* missing = "Adaptive model needs ist!");

// Id sub-range (idmin..idmax) of the counting and data items.
enum class RangeRole { Count, Data };
struct IdRange {
    bool given = false;
    std::int64_t first = 0;  // first entity
    std::int64_t count = 0;  // entities answered
};
// Checks the range rules in their order. `total` is asked only when a range is given.
template <class TotalFn>
IdRange CheckIdRange(const V7P_Parameter& p, RangeRole role, TotalFn total);

// Refuses a block larger than the whole family before anything is allocated for it (code 6).
void CheckBlockSize(const V7plotReaderImpRaw& r, std::int64_t words);

// The acoustic field-point kinds (file types 27 and 31) keep their field-point ids in the global
// words of a state, where the model's and the parts' values lie in other families.
bool GlobalWordsHoldFieldPoints(const V7plotReaderImpRaw& r);

// The answer of another item that answers the same records (a view's twin), written under the
// same request and room.
void AnswerAs(const ItemCall& c, int type);

// Nested query through the reader's own GetData (wantDouble false).
void Nested(V7plotReaderImpRaw& r, int type, void* buffer, const V7P_Parameter& p);
// Counts and integer lists are asked into zeroed locals of the asker's width (8 bytes in the
// double-precision reader).
int NestedInt(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p);
std::int64_t NestedCount(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p);
std::vector<std::int64_t> NestedInts(V7plotReaderImpRaw& r, int type, std::int64_t n, const V7P_Parameter& p);
bool NestedFlag(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p);

// Reads `bytes` bytes of the 4-byte-word view at `pos` of state `ist` (MySpecialSeek/Read).
void ReadState(V7plotReaderImpRaw& r, int ist, std::int64_t pos, void* buf, std::int64_t bytes, const char* caller,
               const char* array);
// Same over the geometry files of state `g` (MyInitialSeek/Read).
void ReadGeom(V7plotReaderImpRaw& r, int g, std::int64_t pos, void* buf, std::int64_t bytes, const char* caller,
              const char* array);

// Reads `count` values of 8 bytes as machine doubles from the block of state `ist` that starts
// `wordPos` bytes (4-byte-word view) into the family: widened from 4-byte words, or read raw
// and swapped/converted from 8-byte words. `buf` holds count doubles.
void ReadStateDoubles(V7plotReaderImpRaw& r, int ist, std::int64_t pos, void* buf, std::int64_t count,
                      const char* caller, const char* array);
void ReadGeomDoubles(V7plotReaderImpRaw& r, int g, std::int64_t pos, void* buf, std::int64_t count, const char* caller,
                     const char* array);

using v7raw::GetDecimalDigit;

// Refuses (code 6) a geometry read of `bytes` at `pos` that would pass the end of the family:
// for reads whose size comes from the file.
void CheckGeomSpan(const V7plotReaderImpRaw& r, int g, std::int64_t pos, std::int64_t bytes);

// End of the members a geometry read of state g may use (ReadGeom's position units): the
// mesh's members as the read layer lists them.
std::int64_t GeomReadableEnd(const V7plotReaderImpRaw& r, int g);

// Integer words of a family that stores integers as floats, converted in place (n words of the
// precision's width); nothing for other families.
template <class P>
void ConvertStoredInts(const V7plotReaderImpRaw& r, void* words, std::int64_t n) {
    if (!RawAccess::Tolvex(r) || n <= 0) return;
    if (P::kBytes == 4)
        v7raw::FloatToIntArray(words, n);
    else
        v7raw::DoubleToInt64Array(words, n);
}

// Answers a flag: one byte, 1 or 0.
inline void AnswerFlag(const ItemCall& c, bool v) { zqcommon::Store<char>(c.buffer, v ? 1 : 0); }

// Answers a text field of `room` bytes: the first `size` bytes of `text` (no more than the
// room), then zeros.
inline void PutText(const ItemCall& c, const void* text, std::size_t size, std::size_t room) {
    char* out = c.Out(0, static_cast<long long>(room));
    std::memset(out, 0, room);
    std::memcpy(out, text, size < room ? size : room);
}

// Answers one 4-byte int at the start of the buffer.
inline void PutInt(const ItemCall& c, std::int32_t v) { zqcommon::Store<std::int32_t>(c.buffer, v); }
// Answers one int of the precision's width.
template <class P>
void PutInt(const ItemCall& c, std::int64_t v) {
    zqcommon::Store<typename P::Int>(c.buffer, v);
}

// Int i of an answer, in the precision's width.
template <class P>
void PutIntAt(char* buffer, std::int64_t i, std::int64_t v) {
    zqcommon::StoreAt<typename P::Int>(buffer, static_cast<std::size_t>(i), v);
}

// n 4-byte ints written as ints of the precision's width.
template <class P>
void PutInts(char* buffer, const std::int32_t* values, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) PutIntAt<P>(buffer, static_cast<std::int64_t>(i), values[i]);
}

// An answer of n ints of the precision's width, claimed whole before the first store: more or
// fewer than the answer's length are refused before a byte is written. Every one of them is then
// stored (PutIntAt), or the item throws.
template <class P>
char* IntsOut(const ItemCall& c, std::int64_t n) {
    return c.Whole(n > 0 ? n * static_cast<std::int64_t>(sizeof(typename P::Int)) : 0);
}

// Answers ids[start .. start+count), clamped to the list: the ids the list holds of those (none
// for a start outside it), refused before a store when they are fewer than the answer's length.
template <class P>
void WriteIds(const ItemCall& c, const std::vector<std::int64_t>& ids, std::int64_t start, std::int64_t count) {
    const std::int64_t n = static_cast<std::int64_t>(ids.size());
    if (start < 0 || start >= n || count <= 0) count = 0;
    count = count < n - start ? count : n - start;
    char* out = IntsOut<P>(c, count);
    for (std::int64_t i = 0; i < count; ++i) PutIntAt<P>(out, i, ids[static_cast<std::size_t>(start + i)]);
}

// n integer words of the family at `pos` (4-byte-word view) as P::Int, converted where the
// family stores integers as floats.
template <class P>
void ReadGeomInts(V7plotReaderImpRaw& r, int g, std::int64_t pos, typename P::Int* out, std::int64_t n,
                  const char* caller, const char* array);
template <class P>
void ReadStateInts(V7plotReaderImpRaw& r, int ist, std::int64_t pos, typename P::Int* out, std::int64_t n,
                   const char* caller, const char* array);
// The same as 8-byte integers whatever the reader's width.
void ReadGeomInts64(V7plotReaderImpRaw& r, int g, std::int64_t pos, std::int64_t* out, std::int64_t n,
                    const char* caller, const char* array);
// n integer words of the geometry as 4-byte ints, in either reader (words of the double-precision
// reader narrowed), converted where the family stores integers as floats.
void ReadGeomInts32(V7plotReaderImpRaw& r, int g, std::int64_t pos, std::int32_t* out, std::int64_t n,
                    const char* caller, const char* array);
// Reals of the precision's width from the geometry or a state, converted to machine values and
// read at once into out (LazyStateReals, element_support.h, reads a state block when it is picked).
template <class P>
void ReadGeomReals(V7plotReaderImpRaw& r, int g, std::int64_t pos, typename P::Real* out, std::int64_t n,
                   const char* caller, const char* array);
template <class P>
void ReadStateReals(V7plotReaderImpRaw& r, int ist, std::int64_t pos, void* out, std::int64_t n, const char* caller,
                    const char* array);

// Nodes of the mesh of geometry state g.
int MeshNodeCount(const V7plotReaderImpRaw& r, int g);

// ---- template definitions ----
template <class TotalFn>
IdRange CheckIdRange(const V7P_Parameter& p, RangeRole role, TotalFn total) {
    IdRange out;
    if (p.idmin < 0 && p.idmax < 0) return out;
    // A count asked for a data item's length follows that item's rule.
    if (zqreader::CountsAsData()) role = RangeRole::Data;
    if (role == RangeRole::Count ? p.idmax < 1 : p.idmax < 0)
        Fail(role == RangeRole::Count ? "idmax must be greater than 0" : "idmax must be greater than or equal to 0", 3);
    if (p.idmin < 0) Fail("idmin must be greater than or equal to 0", 3);
    if (p.idmax < p.idmin) Fail("idmax must be greater than or equal to idmin", 3);
    const std::int64_t n = total();
    if (p.idmax >= n) Fail("idmax exceeds range", 3);
    out.given = true;
    out.first = p.idmin;
    out.count = static_cast<std::int64_t>(p.idmax) - p.idmin + 1;
    return out;
}

}  // namespace zqextract
