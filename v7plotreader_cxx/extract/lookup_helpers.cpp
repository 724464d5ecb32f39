/*
 * Derives counts, presence flags and byte positions from control words and per-state records,
 * mostly by arithmetic on section sizes. The strain test and the solid history count both weigh a
 * record's size against the same shell point words, and both history counts end in one correction
 * for ALE groups. Only the material count and the part lookup take the reader non-const, since
 * they fetch stored data through it. Variable naming and the companion search work on text alone
 * and need no reader.
 */
#include "v7plotreader_cxx/extract/lookup_helpers.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/fs.h"
#include "platform/path_split.h"
#include "v7plotreader_cxx/extract/item_support.h"

namespace zqextract {

using RA = RawAccess;

bool IsComplexV7ssd(const V7plotReaderImpRaw& r) {
    return RA::Cw(r, cw::FILE_TYPE) == 21 && RA::Cw(r, cw::COORD_FLAG) == 2 && RA::Cw(r, cw::VELOCITY_FLAG) == 2 &&
           RA::Cw(r, cw::ACCELERATION_FLAG) == 2;
}

namespace {
// An ist outside the stored states falls back to state 0, so the tests and history counts below
// answer for it instead of refusing.
StateRecord StateOrFirst(const V7plotReaderImpRaw& r, int ist) {
    if (ist < 0 || ist >= RA::NumStates(r)) ist = 0;
    return RA::State(r, ist);
}
// Words of stress, plastic strain and history variables of all shell integration points. Damaged
// control words can ask for more than any record holds: the count then stops at 2^40, so that the
// sums it goes into cannot overflow.
std::int64_t ShellPointWords(const V7plotReaderImpRaw& r, const StateRecord& s) {
    constexpr std::int64_t kFar = std::int64_t(1) << 40;
    const auto* f = RA::ShellOutputFlags(s);
    const std::int64_t points = RA::Cw(r, cw::SHELL_IPT_CODE);
    const std::int64_t perPoint = 6 * std::int64_t(f[0]) + f[1] + RA::ShellHistoryWords(s);
    // The size is compared in double because the 64-bit product could itself overflow; the capped
    // value keeps the product's sign.
    if (std::fabs(double(points) * double(perPoint)) > double(kFar))
        return (points < 0) == (perPoint < 0) ? kFar : -kFar;
    return points * perPoint;
}
}  // namespace

bool HasStrainData(const V7plotReaderImpRaw& r, int ist) {
    const auto& s = StateOrFirst(r, ist);
    // What remains after the known shell words decides. With 3 points, all four flags 1, no
    // history words and both digits 0, the known part is 3 * 7 + 8 + 4 = 33, so 35 words or more
    // mean strain.
    std::int64_t w = RA::ShellWords(s);
    if (IsComplexV7ssd(r)) w /= 2;
    const int digits = RA::NodalOutputDigits(s);
    const int h = GetDecimalDigit(digits, 2), t = GetDecimalDigit(digits, 3);
    const auto* f = RA::ShellOutputFlags(s);
    return w - ShellPointWords(r, s) - 8 * std::int64_t(f[2]) - 4 * std::int64_t(f[3]) - 6 * t - 18 * h >= 2;
}

std::int64_t ReadSortArray(V7plotReaderImpRaw& r, int ist) {
    std::int64_t count = RA::MaterialsOfClasses(r);
    // Only an adaptive model with a valid ist uses that state's geometry; otherwise state 0 is
    // read.
    const int g = (RA::Adaptive(r) && ist >= 0 && ist < RA::NumStates(r)) ? ist : 0;
    if (RA::State(r, g).userNumberWords > 0) {
        std::int32_t header[16] = {};
        const auto& s = RA::State(r, g);
        // Byte offset just past the nodes and element connectivity, where the user numbering
        // starts; the factors are 4-byte words, such as 3 per node and 9 per solid.
        const std::int64_t pos = RA::GeomStart(s) + 12 * std::int64_t(s.numNodes) + 36 * std::int64_t(s.numSolids) +
                                 36 * std::int64_t(s.numTshells) + 24 * std::int64_t(s.numBeams) +
                                 20 * std::int64_t(s.numShells);
        if (RA::AnswersDouble(r))
            ReadGeomInts32(r, g, pos, header, 16, "ReadSortArray", "NSORT-1");
        else
            ReadGeom(r, g, pos, header, 64, "ReadSortArray", "NSORT-1");
        if (header[0] < 0) count += header[14];
    }
    // A positive control word replaces the count worked out above rather than adding to it.
    if (RA::Cw(r, cw::NUM_MATERIALS) > 0) count = RA::Cw(r, cw::NUM_MATERIALS);
    return count;
}

namespace {
// Step 5 of the history counts: ALE fluid groups take words of their own.
std::int64_t AdjustForAleGroups(const V7plotReaderImpRaw& r, std::int64_t h) {
    const std::int64_t groups = RA::Cw(r, cw::ALE_FLUID_GROUPS);
    if (groups == 0) return h;
    // The sign selects the cost: 3 groups take 3 + 2 = 5 words, while -3 takes 3 + 3 + 2 = 8.
    const std::int64_t m = groups < 0 ? -groups : groups;
    h -= m;
    if (groups < 0) h -= m;
    if (m > 0) h -= 2;
    return h;
}
}  // namespace

int GetSolidHistoryVarNum(const V7plotReaderImpRaw& r, int ist) {
    const auto& s = StateOrFirst(r, ist);
    const bool largeParticles = RA::SphWordsPerParticle(r) > 9 && RA::Cw(r, cw::NUM_SPH) > 0;
    if (!((RA::Cw(r, cw::NUM_SOLIDS) > 0 || largeParticles) && RA::SolidHistoryWords(s) > 0)) return 0;
    const int digits = RA::NodalOutputDigits(s);
    const int hd = GetDecimalDigit(digits, 2), td = GetDecimalDigit(digits, 3);
    const auto* f = RA::ShellOutputFlags(s);
    const std::int64_t point = ShellPointWords(r, s);
    bool strain = false;
    if (RA::Cw(r, cw::NUM_SHELLS) == 0 && RA::Cw(r, cw::NUM_TSHELLS) != 0 && RA::TshellWords(s) >= point + 11)
        strain = true;
    // The margin here is 11 words, not the 2 of HasStrainData: a known part of 33 words needs a
    // shell record of at least 44.
    const bool b = RA::Cw(r, cw::NUM_SHELLS) >= 0 &&
                   RA::ShellWords(s) >= point + 8 * std::int64_t(f[2]) + 4 * std::int64_t(f[3]) + 6 * td + 18 * hd + 11;
    if (b)
        strain = true;
    else if (RA::Cw(r, cw::ALE_FLUID_GROUPS) == 1 && RA::SolidHistoryWords(s) == 8)
        strain = true;
    // Both digits cost 6 words each here, though the hundreds digit costs 18 in a shell record.
    // With 14 words, hd 1 and td 0, 8 remain, and strain leaves 2.
    std::int64_t h = std::int64_t(RA::SolidHistoryWords(s)) - (6 * hd + 6 * td);
    if (h > 5 && strain) h -= 6;
    return static_cast<int>(AdjustForAleGroups(r, h));
}

int GetShellHistoryVarNum(const V7plotReaderImpRaw& r, int ist) {
    const auto& s = StateOrFirst(r, ist);
    const int h = RA::ShellHistoryWords(s);
    // The ALE correction applies only to models with shells and no solids; a zero count stays
    // zero.
    if (RA::Cw(r, cw::NUM_SHELLS) > 0 && RA::Cw(r, cw::NUM_SOLIDS) == 0 && h > 0)
        return static_cast<int>(AdjustForAleGroups(r, h));
    return h;
}

std::int64_t GetRigidBodyMotionOffset(const V7plotReaderImpRaw& r, int ist) {
    // The sizes come from the state that init_geom names, not from ist itself; ist is used as
    // given, without the fallback to state 0.
    const auto& s = RA::State(r, RA::State(r, ist).init_geom);
    return RA::GeomStart(s) + 12 * std::int64_t(s.numNodes) + 36 * (std::int64_t(s.numSolids) + s.numTshells) +
           24 * std::int64_t(s.numBeams) + 20 * std::int64_t(s.numShells) + 4 * std::int64_t(s.userNumberWords) +
           8 * std::int64_t(s.numSph);
}

int ParseDesVarName(const DesVarEntry& in, V7P_VAR& out) {
    char name[8] = {};
    std::memcpy(name, in.name, 7);
    const std::string asRead = name;
    std::string text = asRead;
    if (text == "Act DES")
        text = "Active DES";
    else if (text == "Current")
        text = "Radius";
    else if (text == "ForChai")
        text = "ForChain";
    const int tens = GetDecimalDigit(in.code, 1);
    const int hundreds = GetDecimalDigit(in.code, 2);
    // The suffix goes on the name as read, so a replacement made above is dropped: "Current" with
    // code 431 becomes "CurrentY", not "RadiusY".
    if ((tens == 3 || tens == 7) && hundreds >= 4 && hundreds <= 6)
        text = asRead + (hundreds == 4 ? "Y" : hundreds == 5 ? "Z" : "X");
    std::memset(out.name, 0, sizeof out.name);
    std::memcpy(out.name, text.data(), text.size() < sizeof out.name ? text.size() : sizeof out.name - 1);
    // By now out.name is already written but out.type is not, so a caller must not use the entry
    // when 1 is returned.
    if (asRead == "Cosine_") return 1;
    const int units = GetDecimalDigit(in.code, 0);
    // Other units digits leave out.type as the caller set it.
    if (units == 1 || units == 5)
        out.type = 1;
    else if (units == 2 || units == 6)
        out.type = 2;
    return 0;
}

namespace {
// Returns the zero-based position of the first match; an empty list answers `absent` without the
// ids being requested.
int IndexOf(V7plotReaderImpRaw& r, int countType, int listType, const V7P_Parameter& p, int id, int absent) {
    const int n = NestedInt(r, countType, p);
    if (n <= 0) return absent;
    const std::vector<std::int64_t> ids = NestedInts(r, listType, n, p);
    for (int i = 0; i < n; ++i)
        if (ids[i] == id) return i;
    return absent;
}
}  // namespace

int GetPartIndex(V7plotReaderImpRaw& r, int id) {
    return IndexOf(r, V7P_NUM_PARTS, V7P_PART_IDS, V7P_Parameter(), id, -1);
}

bool FindCompanionFamily(const std::string& path, const std::string& word, std::string& out) {
    const zqplatform::PathSplit split = zqplatform::SplitPath(path);
    const std::string dir = split.hasFolder ? split.folder : zqplatform::CurrentDirectory();
    const std::string& file = split.name;
    // Only the file name is searched, so a folder containing "v7plot" does not count.
    const std::size_t at = file.find("v7plot");
    if (at == std::string::npos) return false;
    const std::string name = file.substr(0, at) + word + file.substr(at + 6);
    // A prefix match is enough: "run.v7plot" with word "aux" is found if only "run.aux01" exists.
    // On failure `out` is left unchanged.
    if (zqplatform::ListFilesWithPrefix(dir, name).empty()) return false;
    // The root folder is dropped before joining, which avoids a double slash.
    out = (dir == "/" ? std::string() : dir) + "/" + name;
    return true;
}

}  // namespace zqextract
