/*
 * Gives the extraction items their shared groundwork: state-index checks that throw before a read
 * starts, nested queries sent back through the reader's own GetData, and positioned reads that
 * leave machine values in the caller's buffer. The reads are layered: ReadState and ReadGeom
 * deliver bytes, ReadDoubles and ReadInts wrap either of them through a lambda and pick the
 * conversion, and the typed templates choose the path for a precision. That pick depends on two
 * things together, the reader's answer width and the family's word factor. Narrow words are
 * widened inside the destination, so room for the wide result is reserved before the first read.
 */
#include "v7plotreader_cxx/extract/item_support.h"

#include <algorithm>

#include <zqreader/exceptions.h>

#include "v7plotreader_cxx/extract/precision.h"

namespace zqextract {

void Fail(const std::string& message, int code) { throw V7plotException(message, code); }

IstMessages NamedIst(const char* name) {
    return {std::string(name) + " needs ist!", std::string(name) + ": ist exceeds range!"};
}

// Holds strings and may be built during program start-up, so the initialiser of a static in
// another file must not rely on it.
const IstMessages kPlainIst{"needs ist!", "ist exceeds range!"};

// Lets -1 through, so a caller that cannot work without a state must refuse it first. With 10
// states, -1 and 0..9 pass while -2 and 10 throw.
void CheckIstRange(const V7plotReaderImpRaw& r, int ist, const std::string& rangeMessage) {
    if (ist > RawAccess::NumStates(r) - 1 || ist < -1) Fail(rangeMessage, 3);
}

void CheckIst(const V7plotReaderImpRaw& r, int ist, const IstMessages& m) {
    // Comes before the range test, which would accept -1.
    if (ist == -1) Fail(m.missing, 3);
    CheckIstRange(r, ist, m.range);
}

// In a family that is not adaptive ist is never looked at, not even when it is out of range, so an
// item that also reads state data still needs CheckIst.
int GeometryState(const V7plotReaderImpRaw& r, int ist, const char* missing) {
    if (!RawAccess::Adaptive(r)) return 0;
    // Any negative ist counts as missing here, whereas CheckIst reports -2 as out of range.
    if (ist < 0) Fail(missing, 3);
    // The state record of an ist past the last state does not exist.
    if (ist >= RawAccess::NumStates(r)) Fail("ist exceeds range!", 3);
    return RawAccess::State(r, ist).init_geom;
}

void CheckGeomSpan(const V7plotReaderImpRaw& r, int g, std::int64_t pos, std::int64_t bytes) {
    // The mesh may have been written for an earlier state than g, so the files are found through
    // the state that g's init_geom names.
    const StateRecord& mesh = RawAccess::State(r, RawAccess::State(r, g).init_geom);
    const std::int64_t available = RawAccess::FamilyBytesFrom(r, mesh.meshFileIndex);
    // Subtracting from available instead of adding pos and bytes keeps a huge size from
    // overflowing. With 1000 bytes available and pos 900, a read of 100 passes and one of 200
    // throws.
    if (pos < 0 || bytes < 0 || pos > available || bytes > available - pos) ThrowMalformed();
}

std::int64_t GeomReadableEnd(const V7plotReaderImpRaw& r, int g) { return RawAccess::MeshFileBytes(r, g); }

int MeshNodeCount(const V7plotReaderImpRaw& r, int g) {
    return RawAccess::Adaptive(r) ? RawAccess::State(r, g).numNodes : RawAccess::Cw(r, cw::NUM_NODES);
}

// Hands on the whole request, not just its parameters as Nested does, so what the caller asked of
// the answer still holds for the item that writes it.
void AnswerAs(const ItemCall& c, int type) { RawAccess::GetData(c.reader, type, c.buffer, c.request); }

void Nested(V7plotReaderImpRaw& r, int type, void* buffer, const V7P_Parameter& p) {
    RawAccess::GetData(r, type, static_cast<char*>(buffer), p);
}

// Clamps instead of wrapping: a count of 3000000000 comes back as 2147483647, so a large positive
// count cannot turn negative.
int NestedInt(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p) {
    const std::int64_t v = NestedCount(r, type, p);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

std::int64_t NestedCount(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p) {
    // The local has to be as wide as the reader's answer, since an 8-byte store into a 4-byte
    // variable would overrun it. Starting from zero makes an item that writes nothing count as 0.
    if (RawAccess::AnswersDouble(r)) {
        std::int64_t v = 0;
        Nested(r, type, &v, p);
        return v;
    }
    std::int32_t v = 0;
    Nested(r, type, &v, p);
    return v;
}

void CheckBlockSize(const V7plotReaderImpRaw& r, std::int64_t words) { RawAccess::CheckWordsInFamily(r, words); }

bool GlobalWordsHoldFieldPoints(const V7plotReaderImpRaw& r) {
    const int fileType = RawAccess::Cw(r, cw::FILE_TYPE);
    return fileType == 27 || fileType == 31;
}

std::vector<std::int64_t> NestedInts(V7plotReaderImpRaw& r, int type, std::int64_t n, const V7P_Parameter& p) {
    // The lists asked here are read from the family, no record answering more than twice the
    // words it is stored in: a longer count comes from damaged control words.
    CheckBlockSize(r, n / 2);
    // A zero or negative n gives an empty list, and the item is then not asked at all.
    std::vector<std::int64_t> out(static_cast<std::size_t>(n > 0 ? n : 0), 0);
    if (out.empty()) return out;
    if (RawAccess::AnswersDouble(r)) {
        Nested(r, type, out.data(), p);
        return out;
    }
    // 4-byte answers written straight into out would pack two values into each element, so they
    // land here first and are sign-extended by the copy.
    std::vector<std::int32_t> narrow(out.size(), 0);
    Nested(r, type, narrow.data(), p);
    std::copy(narrow.begin(), narrow.end(), out.begin());
    return out;
}

// Only for items that answer a single byte, because v has no room for more.
bool NestedFlag(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p) {
    char v = 0;
    Nested(r, type, &v, p);
    return v != 0;
}

void ReadState(V7plotReaderImpRaw& r, int ist, std::int64_t pos, void* buf, std::int64_t bytes, const char* caller,
               const char* array) {
    // An empty read leaves buf as it was and never reaches the file layer, so pos is not checked
    // either.
    if (bytes <= 0) return;
    zqcommon::Read(static_cast<char*>(buf), 0, bytes,
                   [&](char* at) { return RawAccess::ReadState(r, ist, pos, at, bytes, caller, array); });
}

void ReadGeom(V7plotReaderImpRaw& r, int g, std::int64_t pos, void* buf, std::int64_t bytes, const char* caller,
              const char* array) {
    if (bytes <= 0) return;
    zqcommon::Read(static_cast<char*>(buf), 0, bytes,
                   [&](char* at) { return RawAccess::ReadGeom(r, g, pos, at, bytes, caller, array); });
}

namespace {
// Three routes lead to machine doubles: 8-byte words through a reader that answers doubles, 4-byte
// words widened afterwards, and 8-byte words fetched raw for a reader that answers singles. The
// `read` callback takes a destination and a byte count, which lets states and geometry share the
// code.
template <class ReadFn>
void ReadDoubles(V7plotReaderImpRaw& r, void* buf, std::int64_t count, ReadFn read) {
    if (count <= 0) return;
    // Words read narrow are widened in place: the answer's room must take the wide ones.
    zqcommon::Reserve(static_cast<char*>(buf), 0, 8 * count);
    if (RawAccess::AnswersDouble(r) && RawAccess::WordFactor(r) == 2) {
        // The double-precision reader's reads come in machine order already.
        read(buf, 8 * count);
        // Byte order is settled by now, but Cray words lay out sign, exponent and fraction
        // differently and still need converting.
        if (RawAccess::Words(r).wordKind == 1) CrayWordsToDoubles(buf, static_cast<std::size_t>(count));
        return;
    }
    if (RawAccess::WordFactor(r) == 1) {
        // 4-byte words, converted by the read layer, widened in place.
        read(buf, 4 * count);
        // Three values arrive as 12 bytes and end as 24, which is why the full room was reserved
        // above.
        WidenFloatsInPlace(buf, static_cast<std::size_t>(count));
        return;
    }
    {
        // The stored 8-byte words, put in machine form here.
        const RawModeScope stored(r, true);
        // The inner block limits raw mode to this one read; later reads go back to the reader's
        // usual mode, also when this one throws.
        read(buf, 8 * count);
    }
    const FamilyWords& w = RawAccess::Words(r);
    // Raw mode skipped the read layer's conversion, so swap, word order and word kind all have to
    // be applied here.
    NormalizeWords8(buf, static_cast<std::size_t>(count), w.byteSwap, w.wordOrder, w.wordKind);
}
}  // namespace

void ReadStateDoubles(V7plotReaderImpRaw& r, int ist, std::int64_t pos, void* buf, std::int64_t count,
                      const char* caller, const char* array) {
    // ReadDoubles decides the byte count: 10 values ask for 40 bytes in a family of 4-byte words
    // and 80 in one of 8-byte words.
    ReadDoubles(r, buf, count,
                [&](void* dst, std::int64_t bytes) { ReadState(r, ist, pos, dst, bytes, caller, array); });
}

void ReadGeomDoubles(V7plotReaderImpRaw& r, int g, std::int64_t pos, void* buf, std::int64_t count, const char* caller,
                     const char* array) {
    ReadDoubles(r, buf, count, [&](void* dst, std::int64_t bytes) { ReadGeom(r, g, pos, dst, bytes, caller, array); });
}

}  // namespace zqextract

namespace zqextract {

namespace {
// Integer words read by `read` (bytes) into `out` as P::Int, converted in place.
template <class P, class ReadFn>
void ReadInts(V7plotReaderImpRaw& r, typename P::Int* out, std::int64_t n, ReadFn read) {
    if (n <= 0) return;
    zqcommon::Reserve(reinterpret_cast<char*>(out), 0, std::int64_t(P::kBytes) * n);
    // In both cases the words arrive in P's own width, so converting them in place is enough.
    if (P::kBytes == 4 || (RawAccess::AnswersDouble(r) && RawAccess::WordFactor(r) == 2)) {
        read(out, std::int64_t(P::kBytes) * n);
        ConvertStoredInts<P>(r, out, n);
        return;
    }
    // 8-byte answers from words the read layer delivers as 4 bytes: widen from the last.
    read(out, 4 * n);
    // Must run before the widening, while the words are still 4 bytes wide and the
    // single-precision conversion fits them.
    ConvertStoredInts<SinglePrecision>(r, out, n);
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    // Going backwards keeps unread words intact: value i moves from byte 4i to byte 8i, so with n
    // = 3 the last goes from 8 to 16. Going forwards, the first store would cover bytes 0..7 and
    // destroy value 1.
    for (std::int64_t i = n; i-- > 0;) {
        std::int32_t v;
        std::memcpy(&v, bytes + 4 * i, 4);
        // Widening through a signed type keeps negative values, so -1 stays -1.
        const std::int64_t w = v;
        std::memcpy(bytes + 8 * i, &w, 8);
    }
    // The widened span, whole now.
    zqcommon::Claim(reinterpret_cast<char*>(out), 0, 8 * n);
}
}  // namespace

template <class P>
void ReadGeomInts(V7plotReaderImpRaw& r, int g, std::int64_t pos, typename P::Int* out, std::int64_t n,
                  const char* caller, const char* array) {
    ReadInts<P>(r, out, n, [&](void* dst, std::int64_t bytes) { ReadGeom(r, g, pos, dst, bytes, caller, array); });
}

template <class P>
void ReadStateInts(V7plotReaderImpRaw& r, int ist, std::int64_t pos, typename P::Int* out, std::int64_t n,
                   const char* caller, const char* array) {
    ReadInts<P>(r, out, n, [&](void* dst, std::int64_t bytes) { ReadState(r, ist, pos, dst, bytes, caller, array); });
}

void ReadGeomInts64(V7plotReaderImpRaw& r, int g, std::int64_t pos, std::int64_t* out, std::int64_t n,
                    const char* caller, const char* array) {
    ReadGeomInts<DoublePrecision>(r, g, pos, out, n, caller, array);
}

void ReadGeomInts32(V7plotReaderImpRaw& r, int g, std::int64_t pos, std::int32_t* out, std::int64_t n,
                    const char* caller, const char* array) {
    if (!RawAccess::AnswersDouble(r)) return ReadGeomInts<SinglePrecision>(r, g, pos, out, n, caller, array);
    // The read below fills a temporary, so the caller's 4-byte span has to be claimed here before
    // the plain assignments write to it.
    if (n > 0) zqcommon::Claim(reinterpret_cast<char*>(out), 0, 4 * n);
    std::vector<std::int64_t> wide(static_cast<std::size_t>(n > 0 ? n : 0));
    ReadGeomInts<DoublePrecision>(r, g, pos, wide.data(), n, caller, array);
    for (std::size_t i = 0; i < wide.size(); ++i) out[i] = static_cast<std::int32_t>(wide[i]);
}

template <class P>
void ReadGeomReals(V7plotReaderImpRaw& r, int g, std::int64_t pos, typename P::Real* out, std::int64_t n,
                   const char* caller, const char* array) {
    // Both branches are compiled for either precision, which works because the functions they call
    // take an untyped buffer.
    if (P::kBytes == 4)
        ReadGeom(r, g, pos, out, 4 * n, caller, array);
    else
        ReadGeomDoubles(r, g, pos, out, n, caller, array);
}

// The untyped out lets an item pass its answer buffer directly; it must have room for n reals of
// P's width, 80 bytes for 10 doubles.
template <class P>
void ReadStateReals(V7plotReaderImpRaw& r, int ist, std::int64_t pos, void* out, std::int64_t n, const char* caller,
                    const char* array) {
    if (P::kBytes == 4)
        ReadState(r, ist, pos, out, 4 * n, caller, array);
    else
        ReadStateDoubles(r, ist, pos, out, n, caller, array);
}

// The template bodies live in this source file, so other files can link only to the precisions
// instantiated here.
template void ReadGeomInts<SinglePrecision>(V7plotReaderImpRaw&, int, std::int64_t, std::int32_t*, std::int64_t,
                                            const char*, const char*);
template void ReadGeomInts<DoublePrecision>(V7plotReaderImpRaw&, int, std::int64_t, std::int64_t*, std::int64_t,
                                            const char*, const char*);
template void ReadStateInts<SinglePrecision>(V7plotReaderImpRaw&, int, std::int64_t, std::int32_t*, std::int64_t,
                                             const char*, const char*);
template void ReadStateInts<DoublePrecision>(V7plotReaderImpRaw&, int, std::int64_t, std::int64_t*, std::int64_t,
                                             const char*, const char*);
template void ReadGeomReals<SinglePrecision>(V7plotReaderImpRaw&, int, std::int64_t, float*, std::int64_t, const char*,
                                             const char*);
template void ReadGeomReals<DoublePrecision>(V7plotReaderImpRaw&, int, std::int64_t, double*, std::int64_t, const char*,
                                             const char*);
template void ReadStateReals<SinglePrecision>(V7plotReaderImpRaw&, int, std::int64_t, void*, std::int64_t, const char*,
                                              const char*);
template void ReadStateReals<DoublePrecision>(V7plotReaderImpRaw&, int, std::int64_t, void*, std::int64_t, const char*,
                                              const char*);

}  // namespace zqextract
