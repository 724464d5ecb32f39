/*
 * Reads the symbol tables of an archive member, which form a linked chain: a pointer field leads
 * to a table, and the table's end record holds the pointer to the next one, with zero ending the
 * chain. ParseMemberHeader yields the field widths and byte order, a FieldReader takes fields from
 * a cached block of the file by that layout, ReadFirstRecord finds the first pointer field, and
 * WalkChain follows it, handing each entry to a ChainSink. ProbeChain makes a shorter, bounded
 * check of the same links without looking at entries. Failures travel up as small nonzero codes,
 * and the reader's position at that moment becomes the failure position, so the position matters
 * even on error paths.
 */
#include "zqda/zqda_chain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "platform/read_at.h"

namespace zqda {
namespace {

bool UsableWidth(int w) { return w == 1 || w == 2 || w == 4 || w == 8; }

// Bytes of the file read at once for the record fields that follow.
constexpr std::size_t kBlockBytes = 64 * 1024;

}  // namespace

// Needs 8 bytes, though the last is not looked at. Every check comes before the first assignment,
// so a refused header leaves `out` as it was. The accepted widths of 1, 2, 4 or 8 are what let the
// field readers use an 8-byte scratch buffer.
bool ParseMemberHeader(const unsigned char* h, std::size_t n, MemberLayout* out) {
    if (n < 8) return false;
    for (int i = 1; i <= 4; ++i)
        if (!UsableWidth(h[i])) return false;
    if (h[5] > 1) return false;
    out->firstRecord = h[0];
    out->L = h[1];
    out->O = h[2];
    out->C = h[3];
    out->T = h[4];
    out->order = h[5];
    out->reserved = h[6];
    return true;
}

// True only where integers can be loaded straight from the file's bytes, hence the test of the
// host's byte order too. The position of the first record is not compared, as it has no bearing on
// how a table is parsed.
bool IsWriterLayout(const MemberLayout& m) {
    return m.L == 8 && m.O == 8 && m.C == 1 && m.T == 1 && m.order == 1 && m.reserved == 0 && kHostByteOrder == 1;
}

// Starts at the stream's current position but reads through its descriptor, so bytes still waiting
// in the stream's write buffer are not seen. The size is taken once, here, and later range checks
// rely on it even if the file grows.
FieldReader::FieldReader(std::FILE* f, const MemberLayout& layout) : fd_(f ? fileno(f) : -1), block_(ownBlock_) {
    struct stat st;
    if (fd_ >= 0 && fstat(fd_, &st) == 0 && st.st_size > 0) size_ = static_cast<std::uint64_t>(st.st_size);
    setLayout(layout);
    if (f) pos_ = static_cast<std::uint64_t>(ftello(f) < 0 ? 0 : ftello(f));
}

// Sets no layout, unlike the other constructor: widths and converters come from a call to
// setLayout.
FieldReader::FieldReader(int fd, std::vector<unsigned char>& buffer) : fd_(fd), block_(buffer) {
    struct stat st;
    // A size the system would not tell is no empty file.
    if (fd_ >= 0 && fstat(fd_, &st) != 0) error_ = errno;
    else if (fd_ >= 0 && st.st_size > 0) size_ = static_cast<std::uint64_t>(st.st_size);
}

// The converters belong to the widths and byte order, so both change together here. Lengths and
// offsets widen to 8 bytes, commands and type ids come out as one byte.
void FieldReader::setLayout(const MemberLayout& layout) {
    layout_ = layout;
    int err = 0;
    lengthConv_ = SelectConverter('I', layout_.L, 'I', 8, layout_.order, &err);
    offsetConv_ = SelectConverter('I', layout_.O, 'I', 8, layout_.order, &err);
    cmdConv_ = SelectConverter('I', layout_.C, 'I', 1, layout_.order, &err);
    tidConv_ = SelectConverter('I', layout_.T, 'I', 1, layout_.order, &err);
}

// Does no reading and keeps the cached block, so moving about inside it is cheap. The end of the
// file itself is a valid position; a read of one byte or more there then fails with 4.
int FieldReader::seek(std::uint64_t pos) {
    if (pos > size_) return 3;
    pos_ = pos;
    return 0;
}

// Replaces the cached block, which makes pointers handed out by span stale. The buffer only grows,
// so blockLength_, not its size, tells how many bytes are valid. A partial read still counts as
// success, and error_ keeps the first errno.
bool FieldReader::load(std::uint64_t pos, std::size_t want) {
    if (block_.size() < want) block_.resize(want);
    blockStart_ = pos;
    int err = 0;
    blockLength_ = zqplatform::ReadAt(fd_, block_.data(), want, static_cast<long long>(pos), &err);
    if (err != 0 && error_ == 0) error_ = err;
    return blockLength_ > 0;
}

// Copies across block borders: 100000 bytes from position 0 with nothing cached take 65536 from
// the first block and 34464 from the next. On failure the position stays after the part already
// copied.
bool FieldReader::copyOut(unsigned char* p, std::size_t n) {
    while (n > 0) {
        if (pos_ < blockStart_ || pos_ >= blockStart_ + blockLength_) {
            // The caller checked that the bytes lie inside the file's size; one that shrank since
            // ends the read short.
            const std::uint64_t left = size_ - pos_;
            if (!load(pos_, left < kBlockBytes ? static_cast<std::size_t>(left) : kBlockBytes)) return false;
        }
        const std::size_t at = static_cast<std::size_t>(pos_ - blockStart_);
        const std::size_t take = n < blockLength_ - at ? n : blockLength_ - at;
        std::memcpy(p, block_.data() + at, take);
        p += take;
        n -= take;
        pos_ += take;
    }
    return true;
}

// Gives a pointer into the cached block without moving the read position; it holds until the next
// load. `ahead` only enlarges a read that is needed anyway, and `available` counts the valid bytes
// from `pos` on, which may be more than `n`.
const unsigned char* FieldReader::span(std::uint64_t pos, std::size_t n, std::size_t ahead, std::size_t* available) {
    // Written as a subtraction after the first test, so that a huge `n` cannot wrap the sum.
    if (pos > size_ || n > size_ - pos) return nullptr;
    if (!(pos >= blockStart_ && pos - blockStart_ <= blockLength_ && n <= blockLength_ - (pos - blockStart_))) {
        const std::uint64_t left = size_ - pos;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, std::max(n, ahead)));
        if (!load(pos, want) || blockLength_ < n) return nullptr;
    }
    const std::size_t at = static_cast<std::size_t>(pos - blockStart_);
    if (available) *available = blockLength_ - at;
    return block_.data() + at;
}

int FieldReader::readBytes(void* p, std::size_t n) {
    // Not all there: a short read.
    if (n > size_ - (pos_ < size_ ? pos_ : size_)) return 4;
    return n == 0 || copyOut(static_cast<unsigned char*>(p), n) ? 0 : 4;
}

// The result is 0 when the read fails. `width` may not exceed 8, the size of the scratch buffer.
int FieldReader::readInt(int width, ZQDAConvertFunc conv, std::int64_t* v) {
    unsigned char raw[8] = {};
    *v = 0;
    const unsigned char* field = raw;
    const std::size_t n = static_cast<std::size_t>(width);
    // The first test must come first: with the position before the block, the unsigned difference
    // would wrap.
    if (pos_ >= blockStart_ && pos_ - blockStart_ + n <= blockLength_ && n <= size_ - pos_) {
        field = block_.data() + (pos_ - blockStart_);  // the common case: converted where it lies
        pos_ += n;
    } else if (int e = readBytes(raw, n)) {
        return e;
    }
    std::int64_t out = 0;
    if (conv) {
        conv(field, &out, 1);
    } else {
        std::memcpy(&out, field, n);  // an 8-byte field in host order
    }
    *v = out;
    return 0;
}

int FieldReader::readSmall(int width, ZQDAConvertFunc conv, int* v) {
    unsigned char raw[8] = {};
    *v = 0;
    const unsigned char* field = raw;
    const std::size_t n = static_cast<std::size_t>(width);
    if (pos_ >= blockStart_ && pos_ - blockStart_ + n <= blockLength_ && n <= size_ - pos_) {
        field = block_.data() + (pos_ - blockStart_);
        pos_ += n;
    } else if (int e = readBytes(raw, n)) {
        return e;
    }
    // The byte is taken as signed, so 0xFF gives -1. The direct parser of the writer's layout
    // casts the same way, which keeps both paths in agreement on commands and type ids.
    signed char out = static_cast<signed char>(field[0]);
    if (conv) conv(field, &out, 1);
    *v = out;
    return 0;
}

int ReadFirstRecord(FieldReader& r, std::uint64_t* startLink) {
    // A first record placed past the end of the file is reported as a short read (4), not as a bad
    // position (3).
    if (int e = r.seek(static_cast<std::uint64_t>(r.layout().firstRecord))) return e == 3 ? 4 : e;
    std::int64_t rlen = 0;
    int cmd = 0;
    if (int e = r.readLength(&rlen)) return e;
    if (int e = r.readCmd(&cmd)) return e;
    // Either command is followed by an offset field, and the position right after the command is
    // where WalkChain starts.
    if (cmd != kTableOffset && cmd != kEndTable) return 6;
    *startLink = r.tell();
    return 0;
}

namespace {

// Bytes of a table parsed from one piece at most; a longer table is taken in pieces.
constexpr std::size_t kTablePiece = 4 * 1024 * 1024;

// Copies because a record may start at any address, aligned or not. There is no byte swapping, so
// it fits only members that pass IsWriterLayout.
std::int64_t LoadI64(const unsigned char* p) {
    std::int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// ReadTableRecords for the writer's own layout: records are parsed where they lie in pieces of
// the table (usually one piece, one positioned read), with the same checks, results and sink
// calls as field by field.
int ReadWriterTableRecords(FieldReader& r, std::uint64_t tableEnd, std::uint64_t loopEnd, ChainSink& sink) {
    constexpr std::uint64_t kHead = 9;  // rlen and cmd
    std::uint64_t pos = r.tell();
    const unsigned char* piece = nullptr;
    std::uint64_t pieceStart = 0, pieceEnd = 0;
    // The bytes [at, at + n) of the table (which lies inside the file), in one piece.
    auto bytes = [&](std::uint64_t at, std::uint64_t n) -> const unsigned char* {
        // Reuses the current piece while the wanted bytes lie inside it. Otherwise a new piece
        // starts at `at`, and a record longer than kTablePiece still comes whole, as span reads
        // the larger of the two sizes.
        if (piece && at >= pieceStart && at <= pieceEnd && n <= pieceEnd - at) return piece + (at - pieceStart);
        const std::size_t ahead = static_cast<std::size_t>(std::min<std::uint64_t>(tableEnd - at, kTablePiece));
        std::size_t available = 0;
        piece = r.span(at, static_cast<std::size_t>(n), ahead, &available);
        if (!piece) return nullptr;
        pieceStart = at;
        pieceEnd = at + available;
        return piece;
    };
    // A failure leaves the position where reading field by field would have stopped.
    auto failAt = [&](std::uint64_t at, int code) {
        // WalkChain takes the failure position from the reader, while this function tracks its own
        // `pos`, so the two must be brought together before returning.
        r.seek(at);
        return code;
    };
    while (pos < loopEnd) {
        // pos < loopEnd leaves room for the end record: the head lies inside the table.
        const unsigned char* p = bytes(pos, kHead);
        if (!p) return failAt(pos, 4);
        const std::int64_t rlen = LoadI64(p);
        const int cmd = static_cast<signed char>(p[8]);
        if (cmd != kCd && cmd != kVariable && cmd != kSkip) return r.seek(pos);
        // The lower bound also guarantees progress: a length of 0 on a skipped record would
        // otherwise loop forever.
        if (rlen < static_cast<std::int64_t>(kHead) || static_cast<std::uint64_t>(rlen) > tableEnd - pos)
            return failAt(pos + kHead, 4);
        const std::uint64_t length = static_cast<std::uint64_t>(rlen);
        const std::uint64_t end = pos + length;
        if (cmd == kSkip) {
            pos = end;
            continue;
        }
        p = bytes(pos, length);
        if (!p) return failAt(pos + kHead, 4);
        if (cmd == kCd) {
            // The text points into the reader's block and holds for this call only; a sink that
            // keeps it must copy it.
            if (int e = sink.OnCd(std::string_view(reinterpret_cast<const char*>(p + kHead), length - kHead)))
                return failAt(end, e);
            pos = end;
            continue;
        }
        // Name, type id (1 byte), offset and count (8 bytes each).
        if (length < kHead + 17) return failAt(pos + kHead, 4);
        // With a length of 31, 31 - 9 - 17 leaves a name of 5 bytes; the type id is then at byte
        // 14 of the record, the offset at 15 and the count at 23.
        const std::size_t n = static_cast<std::size_t>(length - kHead - 17);
        const unsigned char* tail = p + kHead + n;
        const std::int64_t offset = LoadI64(tail + 1);
        const std::int64_t count = LoadI64(tail + 9);
        if (offset < 0 || count < 0) return failAt(end, 4);
        if (int e = sink.OnVariable(std::string_view(reinterpret_cast<const char*>(p + kHead), n),
                                    static_cast<signed char>(tail[0]), static_cast<std::uint64_t>(offset),
                                    static_cast<std::uint64_t>(count)))
            return failAt(end, e);
        pos = end;
    }
    // Leaves the reader at the end record, which WalkChain reads next.
    return r.seek(pos);
}

// One table's records between its BEGINSYMBOLTABLE and the start of its ENDSYMBOLTABLE.
int ReadTableRecords(FieldReader& r, std::uint64_t tableEnd, std::uint64_t loopEnd, ChainSink& sink) {
    if (IsWriterLayout(r.layout())) return ReadWriterTableRecords(r, tableEnd, loopEnd, sink);
    const MemberLayout& m = r.layout();
    std::string text;  // kept across records, so that a name costs no allocation
    while (r.tell() < loopEnd) {
        const std::uint64_t start = r.tell();
        std::int64_t rlen = 0;
        int cmd = 0;
        if (int e = r.readLength(&rlen)) return e;
        if (int e = r.readCmd(&cmd)) return e;
        if (cmd != kCd && cmd != kVariable && cmd != kSkip) {
            // Not a table entry: the table's end record is looked for here.
            return r.seek(start);
        }
        // The record must hold its own fields and stay inside its table.
        if (rlen < m.L + m.C || static_cast<std::uint64_t>(rlen) > tableEnd - start) return 4;
        // Needed only for skipped records. The other kinds read fields that add up to exactly the
        // record's length, so they end here by themselves.
        const std::uint64_t recordEnd = start + static_cast<std::uint64_t>(rlen);
        if (cmd == kSkip) {
            if (int e = r.seek(recordEnd)) return e;
            continue;
        }
        if (cmd == kCd) {
            // Any length the record holds: it lies inside its table, which lies inside the file.
            const std::int64_t n = rlen - m.L - m.C;
            text.resize(static_cast<std::size_t>(n));
            if (int e = r.readBytes(&text[0], text.size())) return e;
            if (int e = sink.OnCd(text)) return e;
            continue;
        }
        // The name gets what the fixed fields leave. With 4-byte lengths and offsets and 1-byte
        // command and type id, a record of 20 bytes has 20 - 1 - 8 - 1 - 4 = 6 bytes of name.
        const std::int64_t n = rlen - m.C - 2 * m.L - m.T - m.O;
        if (n < 0) return 4;
        text.resize(static_cast<std::size_t>(n));
        if (int e = r.readBytes(&text[0], text.size())) return e;
        int tid = 0;
        std::int64_t offset = 0, count = 0;
        if (int e = r.readTid(&tid)) return e;
        if (int e = r.readOffset(&offset)) return e;
        if (int e = r.readLength(&count)) return e;
        // Offsets and counts are checked when a variable is read; here only their sign.
        if (offset < 0 || count < 0) return 4;
        if (int e = sink.OnVariable(text, tid, static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(count)))
            return e;
    }
    return 0;
}

}  // namespace

ChainResult WalkChain(FieldReader& r, std::uint64_t startLink, ChainSink& sink, std::vector<std::uint64_t>* tableEnds,
                      std::uint64_t cutAt) {
    const MemberLayout& m = r.layout();
    // The end record is a length, a command and the next pointer. In the writer's layout that is
    // 17 bytes, so a table at 1000 with length 100 ends at 1100 and its end record starts at 1083.
    const std::uint64_t endLen = static_cast<std::uint64_t>(m.L + m.C + m.O);
    ChainResult res;
    res.linkPos = startLink;
    std::unordered_set<std::uint64_t> seen;
    std::uint64_t field = startLink;
    auto fail = [&](int code) {
        res.code = code;
        res.failPos = r.tell();
        return res;
    };
    for (;;) {
        if (int e = r.seek(field)) return fail(e);
        std::int64_t next = 0;
        if (int e = r.readOffset(&next)) return fail(e);
        if (next == 0) return res;
        if (next < 0 || static_cast<std::uint64_t>(next) >= r.fileSize()) return fail(3);
        const std::uint64_t table = static_cast<std::uint64_t>(next);
        // A table reached twice means the chain loops; without this the walk would never end.
        if (!seen.insert(table).second) return fail(15);
        if (int e = r.seek(table)) return fail(e);
        std::int64_t rlen = 0;
        int cmd = 0;
        if (int e = r.readLength(&rlen)) return fail(e);
        if (int e = r.readCmd(&cmd)) return fail(e);
        if (cmd != kBeginTable) return fail(15);
        const std::uint64_t headLen = static_cast<std::uint64_t>(m.L + m.C);
        if (rlen < 0 || static_cast<std::uint64_t>(rlen) < headLen + endLen ||
            static_cast<std::uint64_t>(rlen) > r.fileSize() - table)
            return fail(4);
        const std::uint64_t tableEnd = table + static_cast<std::uint64_t>(rlen);
        // Entries reach the sink before the table's end record is checked, so after a failure the
        // sink may hold part of a table for which OnTableEnd was never called.
        if (int e = ReadTableRecords(r, tableEnd, tableEnd - endLen, sink)) return fail(e);
        std::int64_t endRlen = 0;
        if (int e = r.readLength(&endRlen)) return fail(e);
        if (int e = r.readCmd(&cmd)) return fail(e);
        if (cmd != kEndTable) return fail(6);
        sink.OnTableEnd();
        field = r.tell();
        // Moves on only once a table is complete, so after a failure linkPos still names the
        // pointer field that led to the broken table.
        res.linkPos = field;
        if (tableEnds) tableEnds->push_back(field + static_cast<std::uint64_t>(m.O));
        // Stops after the table that ends at `cutAt`, without following its pointer. A value of 0
        // means no cut, and one that matches no table's end has no effect.
        if (cutAt != 0 && field + static_cast<std::uint64_t>(m.O) == cutAt) return res;
    }
}

// Jumps from each table's head to its end record by the length alone. `maxTables` bounds the work
// and also stands in for the loop check of WalkChain: a chain still sound after that many tables
// passes.
bool ProbeChain(FieldReader& r, std::uint64_t startLink, int maxTables) {
    const MemberLayout& m = r.layout();
    std::uint64_t field = startLink;
    for (int i = 0; i < maxTables; ++i) {
        if (r.seek(field)) return false;
        std::int64_t next = 0;
        if (r.readOffset(&next)) return true;  // an unreadable pointer counts as the end
        if (next == 0) return true;
        if (next < 0 || static_cast<std::uint64_t>(next) >= r.fileSize()) return false;
        if (r.seek(static_cast<std::uint64_t>(next))) return false;
        std::int64_t rlen = 0;
        int cmd = 0;
        if (r.readLength(&rlen) || r.readCmd(&cmd) || cmd != kBeginTable) return false;
        const std::int64_t endLen = m.L + m.C + m.O;
        if (rlen < endLen || static_cast<std::uint64_t>(rlen) > r.fileSize() - static_cast<std::uint64_t>(next))
            return false;
        // Unlike WalkChain, which takes an end record wherever the entries stop, this expects it
        // exactly at the table's tail.
        if (r.seek(static_cast<std::uint64_t>(next + rlen - endLen))) return false;
        if (r.readLength(&rlen) || r.readCmd(&cmd) || cmd != kEndTable) return false;
        field = r.tell();
    }
    return true;
}

}  // namespace zqda
