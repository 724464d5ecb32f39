#pragma once
// One word of every record of a state block, handed out as stored (integer words stay integer
// words). The block is read in pieces of about 1 MiB through the reader's reused buffer, each
// piece picked while it is in cache; a block that crosses members is read whole, so that the
// read layer joins the members.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "v7plotreader_cxx/extract/item_support.h"

namespace zqextract {

template <class P>
void PickStoredColumn(V7plotReaderImpRaw& r, int ist, std::int64_t pos, std::int64_t records, std::int64_t width,
                      std::int64_t column, char* out, const char* caller, const char* array) {
    if (records <= 0 || width <= 0) return;
    const std::int64_t words = records * width;
    const bool pieces = RawAccess::BytesInMember(r, ist, pos, false) >= 4 * words;
    const std::int64_t perPiece =
        pieces ? std::max<std::int64_t>(1, (std::int64_t(1) << 20) / (P::kBytes * width)) : records;
    zqcommon::Claim(out, 0, P::kBytes * records);
    std::vector<char> whole;
    std::vector<char>& buf = pieces ? RawAccess::PieceBuffer(r) : whole;
    for (std::int64_t done = 0; done < records;) {
        const std::int64_t n = std::min(perPiece, records - done);
        const std::size_t bytes = static_cast<std::size_t>(P::kBytes * n * width);
        if (buf.size() < bytes) buf.resize(bytes);
        ReadState(r, ist, pos + 4 * done * width, buf.data(), static_cast<std::int64_t>(bytes), caller, array);
        const char* in = buf.data() + P::kBytes * column;
        char* o = out + P::kBytes * done;
        for (std::int64_t i = 0; i < n; ++i, in += P::kBytes * width, o += P::kBytes) std::memcpy(o, in, P::kBytes);
        done += n;
    }
}

}  // namespace zqextract
