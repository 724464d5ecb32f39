#include "v7plotreader_cxx/extract/item_support.h"

#include <algorithm>

#include <zqreader/exceptions.h>

#include "v7plotreader_cxx/extract/precision.h"

namespace zqextract {

void Fail(const std::string& message, int code) { throw V7plotException(message, code); }

IstMessages NamedIst(const char* name) {
  return {std::string(name) + " needs ist!", std::string(name) + ": ist exceeds range!"};
}

const IstMessages kPlainIst{"needs ist!", "ist exceeds range!"};

void CheckIstRange(const V7plotReaderImpRaw& r, int ist, const std::string& rangeMessage) {
  if (ist > RawAccess::NumStates(r) - 1 || ist < -1) Fail(rangeMessage, 3);
}

void CheckIst(const V7plotReaderImpRaw& r, int ist, const IstMessages& m) {
  if (ist == -1) Fail(m.missing, 3);
  CheckIstRange(r, ist, m.range);
}

int GeometryState(const V7plotReaderImpRaw& r, int ist, const char* missing) {
  if (!RawAccess::Adaptive(r)) return 0;
  if (ist < 0) Fail(missing, 3);
  // The state record of an ist past the last state does not exist.
  if (ist >= RawAccess::NumStates(r)) Fail("ist exceeds range!", 3);
  return RawAccess::State(r, ist).init_geom;
}

void CheckGeomSpan(const V7plotReaderImpRaw& r, int g, std::int64_t pos, std::int64_t bytes) {
  const StateRecord& mesh = RawAccess::State(r, RawAccess::State(r, g).init_geom);
  std::int64_t available = 0;
  for (int i = mesh.meshFileIndex; i >= 0 && i < r.numFamilyFiles; ++i) available += r.familyFiles[i].layoutBytes;
  if (pos < 0 || bytes < 0 || pos > available || bytes > available - pos) Fail("Unrecognized file format!", 6);
}

std::int64_t GeomReadableEnd(const V7plotReaderImpRaw& r, int g) { return r.MeshFileBytes(g); }

int MeshNodeCount(const V7plotReaderImpRaw& r, int g) {
  return RawAccess::Adaptive(r) ? RawAccess::State(r, g).numNodes : RawAccess::Cw(r, 16);
}

void Nested(V7plotReaderImpRaw& r, int type, void* buffer, const V7P_Parameter& p) {
  RawAccess::GetData(r, type, static_cast<char*>(buffer), p);
}

int NestedInt(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p) {
  std::int32_t v = 0;
  Nested(r, type, &v, p);
  return v;
}

bool NestedFlag(V7plotReaderImpRaw& r, int type, const V7P_Parameter& p) {
  char v = 0;
  Nested(r, type, &v, p);
  return v != 0;
}

void ReadState(V7plotReaderImpRaw& r, int ist, std::int64_t pos, void* buf, std::int64_t bytes, const char* caller,
               const char* array) {
  if (bytes <= 0) return;
  RawAccess::ReadState(r, ist, pos, buf, bytes, caller, array);
}

void ReadGeom(V7plotReaderImpRaw& r, int g, std::int64_t pos, void* buf, std::int64_t bytes, const char* caller,
              const char* array) {
  if (bytes <= 0) return;
  RawAccess::ReadGeom(r, g, pos, buf, bytes, caller, array);
}

ConversionOff::ConversionOff(V7plotReaderImpRaw& r)
    : r_(r), byteSwap_(RawAccess::ByteSwap(r)), wordKind_(RawAccess::WordKind(r)) {
  RawAccess::ByteSwap(r) = 0;
  RawAccess::WordKind(r) = 0;
}

ConversionOff::~ConversionOff() {
  RawAccess::ByteSwap(r_) = byteSwap_;
  RawAccess::WordKind(r_) = wordKind_;
}

namespace {
template <class ReadFn>
void ReadDoubles(V7plotReaderImpRaw& r, void* buf, std::int64_t count, ReadFn read) {
  if (count <= 0) return;
  if (RawAccess::WordFactor(r) == 1) {
    // 4-byte words, converted by the read layer, widened in place.
    read(buf, 4 * count);
    WidenFloatsInPlace(buf, static_cast<std::size_t>(count));
    return;
  }
  const ConversionOff raw(r);
  read(buf, 8 * count);
  NormalizeWords8(buf, static_cast<std::size_t>(count), raw.savedByteSwap(), RawAccess::WordOrder(r),
                  raw.savedWordKind());
}
}  // namespace

void ReadStateDoubles(V7plotReaderImpRaw& r, int ist, std::int64_t pos, void* buf, std::int64_t count,
                      const char* caller, const char* array) {
  ReadDoubles(r, buf, count, [&](void* dst, std::int64_t bytes) { ReadState(r, ist, pos, dst, bytes, caller, array); });
}

void ReadGeomDoubles(V7plotReaderImpRaw& r, int g, std::int64_t pos, void* buf, std::int64_t count,
                     const char* caller, const char* array) {
  ReadDoubles(r, buf, count, [&](void* dst, std::int64_t bytes) { ReadGeom(r, g, pos, dst, bytes, caller, array); });
}

}  // namespace zqextract
