#pragma once

// Constants and small pure helpers of the archive file format: record kinds, the writer's header,
// family member names, and the compression of directory paths in CD records.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zqda {

// Record kinds (`cmd`).
enum class Rec : std::uint8_t {
    Skip = 1,
    Cd = 2,
    Data = 3,
    Variable = 4,
    BeginSymbolTable = 5,
    EndSymbolTable = 6,
    SymbolTableOffset = 7,
};

// The writer's own member header: L = 8, O = 8, C = 1, T = 1, least significant byte first.
constexpr std::uint8_t kWriterHeader[8] = {8, 8, 8, 1, 1, 1, 0, 0};
constexpr std::uint64_t kHeaderSize = 8;
constexpr std::uint64_t kFirstLinkPosition = 17;  // pointer field of SYMBOLTABLEOFFSET
constexpr std::uint64_t kEndSymbolTableSize = 17;
constexpr std::uint64_t kNewMemberSize = 35;  // header, SYMBOLTABLEOFFSET, CD "/"
constexpr std::uint64_t kDefaultMaxSize = 0xC0000000ULL;
constexpr std::size_t kMaxNameLength = 63;  // longer name components are cut
// Deepest directory (the root is 0) that the reader takes in; the writer makes none deeper, so that
// every archive it writes opens again.
constexpr int kMaxDirectoryDepth = 4096;

// Record lengths as the writer writes them (L = 8, C = 1, T = 1, O = 8).
inline std::uint64_t CdRecordLength(std::size_t pathLength) { return 9 + pathLength; }
inline std::uint64_t VariableRecordLength(std::size_t nameLength) { return 26 + nameLength; }
inline std::uint64_t DataRecordLength(std::size_t nameLength, std::uint64_t dataBytes) {
    return 11 + nameLength + dataBytes;
}

// Little-endian 8-byte field.
inline void PutU64(std::uint8_t* out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// True when `name` is `base`, or `base` followed by "%" and a run of decimal digits (possibly empty).
bool IsFamilyMemberName(const std::string& name, const std::string& base);

// The number after the last "%" of a member's file name; 0 when there is no "%" or anything but
// digits follows it (saturates instead of overflowing on absurd digit runs).
long long MemberNumber(const std::string& fileName);

// "%" followed by `number` in at least three digits.
std::string MemberSuffix(long long number);

// Splits the path given to open a family: a trailing separator is ignored; the part before the last
// separator at an index above 0 is the directory ("." without one; "/" for a leading "/"), the rest
// the base name. Both "/" and "\" separate.
void SplitFamilyPath(const std::string& path, std::string& directory, std::string& baseName);
// The same, where a link at the base leads (zqplatform::PlaceOfFamily): how every open, write mode
// and lock of the archive library finds a family's files.
void PlaceFamilyPath(const std::string& path, std::string& directory, std::string& baseName);

// Directory and file name joined into the path of a member file.
std::string JoinMemberPath(const std::string& directory, const std::string& fileName);

// The CD path that moves from `previous` to `next` (both absolute), compressed when a relative form
// is shorter. False when the two are equal and nothing needs writing.
bool CompressPath(const std::string& previous, const std::string& next, std::string& result);

}  // namespace zqda
