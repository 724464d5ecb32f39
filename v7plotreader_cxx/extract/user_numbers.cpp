#include "v7plotreader_cxx/extract/user_numbers.h"

#include <algorithm>
#include <cstring>

#include "v7plotreader_cxx/extract/item_support.h"

namespace zqextract {

using RA = RawAccess;

std::int64_t UserNumberStart(const V7plotReaderImpRaw& r, int g) {
  const auto& s = RA::State(r, g);
  return RA::GeomStart(s) + 4 * (3 * std::int64_t(s.numNodes) + 9 * std::int64_t(s.numSolids) +
                                 9 * std::int64_t(s.numTshells) + 6 * std::int64_t(s.numBeams) +
                                 5 * std::int64_t(s.numShells));
}

int UserNumberWords(const V7plotReaderImpRaw& r, int g) { return RA::State(r, g).userNumberWords; }

bool ReadUserNumberHeader(V7plotReaderImpRaw& r, int g, UserNumberSection& s) {
  const int words = UserNumberWords(r, g);
  if (words <= 0) return false;
  s = UserNumberSection();
  s.start = UserNumberStart(r, g);
  ReadGeom(r, g, s.start, s.header, 4, "ReadSortArray", "NSORT-1");
  if (RA::Tolvex(r)) v7raw::FloatToIntArray(s.header, 1);
  s.headerLength = s.header[0] > 0 ? 10 : 16;
  ReadGeom(r, g, s.start + 4, s.header + 1, 4 * (s.headerLength - 1), "ReadSortArray", "NSORT-2");
  if (RA::Tolvex(r)) v7raw::FloatToIntArray(s.header + 1, s.headerLength - 1);
  const int ft = RA::Cw(r, 11);
  s.idBytes = (ft >= 1001 && ft <= 9999) ? 8 : 4;
  s.idCount = std::max<std::int64_t>(0, std::int64_t(words) - s.headerLength);
  return true;
}

std::vector<std::int32_t> ReadUserIds(V7plotReaderImpRaw& r, int g, const UserNumberSection& s) {
  std::vector<std::int32_t> ids;
  if (s.idCount == 0) return ids;
  CheckGeomSpan(r, g, s.start + 4 * s.headerLength, s.idCount * s.idBytes);
  ids.resize(static_cast<std::size_t>(s.idCount * (s.idBytes / 4)));
  ReadGeom(r, g, s.start + 4 * s.headerLength, ids.data(), s.idCount * s.idBytes, "ReadSortArray",
           "Arbitrary numbering");
  if (RA::Tolvex(r)) v7raw::FloatToIntArray(ids.data(), ids.size());
  if (s.idBytes == 8) {
    // Keep the first four bytes of each 8-byte id.
    for (std::int64_t i = 0; i < s.idCount; ++i) ids[i] = ids[2 * i];
    ids.resize(static_cast<std::size_t>(s.idCount));
  }
  return ids;
}

int PartCount(const V7plotReaderImpRaw& r) {
  return RA::Cw(r, 24) + RA::Cw(r, 32) + RA::Cw(r, 29) + RA::Cw(r, 41);
}

int PartSlots(V7plotReaderImpRaw& r) {
  int n = PartCount(r);
  UserNumberSection s;
  if (ReadUserNumberHeader(r, 0, s) && s.headerLength == 16 && s.header[14] > 0) n += s.header[14];
  return n;
}

}  // namespace zqextract
