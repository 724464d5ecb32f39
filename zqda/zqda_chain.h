#pragma once
// Reading one archive member's header and symbol-table chain. Every length, offset and count
// taken from the file is checked against the file and the enclosing record before it drives a
// seek, a read or an allocation, so that damaged members end with an error code instead of a
// crash or a hang.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "zqda/zqda_convert.h"

namespace zqda {

// What header bytes 0 to 6 declare.
struct MemberLayout {
    int firstRecord = 8;
    int L = 8, O = 8, C = 1, T = 1;
    int order = 1;
    int reserved = 0;
};

// Checks 8 header bytes: widths 1, 2, 4 or 8 and a byte-order flag of 0 or 1.
bool ParseMemberHeader(const unsigned char* header, std::size_t n, MemberLayout* out);

// The writer's own layout (L = 8, O = 8, C = 1, T = 1, least significant byte first, reserved 0)
// on a host of that byte order: its records are parsed with direct loads.
bool IsWriterLayout(const MemberLayout& layout);

// Record fields of one member, read through the member's converters from a file whose size is
// known. A field that cannot be read whole is a short read (code 4). Fields come from blocks of the
// file read with positioned reads (a symbol table's records are small and many); a stream's own
// position is left alone.
class FieldReader {
public:
    FieldReader(std::FILE* f, const MemberLayout& layout);
    // On a descriptor, with the layout still to be set (from the header that `span` gives); blocks
    // are read into `buffer`, which later readers may reuse.
    FieldReader(int fd, std::vector<unsigned char>& buffer);
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;

    void setLayout(const MemberLayout& layout);
    std::uint64_t fileSize() const { return size_; }
    std::uint64_t tell() const { return pos_; }
    const MemberLayout& layout() const { return layout_; }
    // 0, or 3 when the position lies outside the file.
    int seek(std::uint64_t pos);
    // 0 or 4.
    int readLength(std::int64_t* v) { return readInt(layout_.L, lengthConv_, v); }
    int readOffset(std::int64_t* v) { return readInt(layout_.O, offsetConv_, v); }
    int readCmd(int* v) { return readSmall(layout_.C, cmdConv_, v); }
    int readTid(int* v) { return readSmall(layout_.T, tidConv_, v); }
    int readBytes(void* p, std::size_t n);
    // The file's bytes [pos, pos + n) in one piece, reading `ahead` bytes (at least n, at most
    // what the file holds) when they are not in the block already; null when they are not all in
    // the file. Valid until the next read; `*available` (when given) receives how many bytes from
    // pos are valid (at least n). The position is left alone.
    const unsigned char* span(std::uint64_t pos, std::size_t n, std::size_t ahead = 0,
                              std::size_t* available = nullptr);
    // The errno of the first read the system refused (0 while none was): a read that failed is no
    // end of the file.
    int error() const { return error_; }

private:
    int readInt(int width, ZQDAConvertFunc conv, std::int64_t* v);
    // A field converted to one signed byte.
    int readSmall(int width, ZQDAConvertFunc conv, int* v);

    // Bytes at pos_ of the file into p, through the block buffer; false when the file ends early.
    bool copyOut(unsigned char* p, std::size_t n);
    // Reads the block [pos, pos + want); false when nothing came.
    bool load(std::uint64_t pos, std::size_t want);

    int fd_;
    MemberLayout layout_;
    std::uint64_t size_ = 0;
    std::uint64_t pos_ = 0;
    std::vector<unsigned char> ownBlock_;
    std::vector<unsigned char>& block_;  // file bytes [blockStart_, blockStart_ + blockLength_)
    std::uint64_t blockStart_ = 0;
    std::size_t blockLength_ = 0;
    int error_ = 0;
    ZQDAConvertFunc lengthConv_ = nullptr, offsetConv_ = nullptr, cmdConv_ = nullptr, tidConv_ = nullptr;
};

// Record kinds.
enum : int { kSkip = 1, kCd = 2, kData = 3, kVariable = 4, kBeginTable = 5, kEndTable = 6, kTableOffset = 7 };

// Receives the records of the symbol tables in file order. Each answers 0 or an error code.
class ChainSink {
public:
    virtual ~ChainSink() = default;
    // The views last until the call returns.
    virtual int OnCd(std::string_view path) = 0;
    virtual int OnVariable(std::string_view name, int tid, std::uint64_t dataOffset, std::uint64_t count) = 0;
    // A table ended with a sound ENDSYMBOLTABLE: everything it listed has been taken in.
    virtual void OnTableEnd() {}
};

struct ChainResult {
    int code = 0;               // 0 on success
    std::uint64_t linkPos = 0;  // pointer field that receives the next table's offset
    std::uint64_t failPos = 0;  // where the walk stopped on failure
};

// Reads `rlen` and `cmd` of the member's first record at the header's offset. 0 when it is a
// SYMBOLTABLEOFFSET or an ENDSYMBOLTABLE; `startLink` is then the pointer field behind `cmd`.
int ReadFirstRecord(FieldReader& r, std::uint64_t* startLink);

// Walks the chain from the pointer field at `startLink`. Tables are visited at most once, so a
// circular chain ends with code 15; a chain leading backwards without a circle is read.
// `tableEnds`, when given, receives the offset just past each sound table's end record. With
// `cutAt`, the walk ends after the table that ends there, as if its link were zero (the chain a
// cut at that offset leaves).
ChainResult WalkChain(FieldReader& r, std::uint64_t startLink, ChainSink& sink,
                      std::vector<std::uint64_t>* tableEnds = nullptr, std::uint64_t cutAt = 0);

// A sink that takes nothing in (for walks that only check the chain).
class NullChainSink : public ChainSink {
public:
    int OnCd(std::string_view) override { return 0; }
    int OnVariable(std::string_view, int, std::uint64_t, std::uint64_t) override { return 0; }
};

// Checks at most `maxTables` tables of the chain without reading their records (the archive
// test). True when they are sound or the chain ends earlier.
bool ProbeChain(FieldReader& r, std::uint64_t startLink, int maxTables);

}  // namespace zqda
