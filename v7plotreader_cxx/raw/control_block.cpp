// The control block of a mesh: 64 control words, extra words and the short header blocks they
// announce, decoded into counts and flags.

#include "v7plotreader_cxx/raw/control_block.h"

#include "v7plotreader_cxx/core/messages.h"
#include "v7plotreader_cxx/raw/checked_int.h"
#include "v7plotreader_cxx/raw/member_cursor.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/raw/word_format.h"

#include <cstdlib>
#include <cstring>

namespace v7raw {

namespace {

// The text is widened character by character, so it has to be plain ASCII. A match in either form
// of the path is enough.
bool PathContains(const std::string& path, const std::wstring& pathW, const char* text) {
    if (path.find(text) != std::string::npos) return true;
    std::wstring wtext(text, text + std::strlen(text));
    return pathW.find(wtext) != std::wstring::npos;
}

}  // namespace

// Returns the bytes actually read and refuses nothing itself: ReadControlBlock compares the total
// with the announced size.
int64_t ReadControlWords(V7plotReaderImpRaw& r, MemberCursor& c, int32_t* w, StoredTitle& title) {
    const bool viaConversion = r.wordMode.ReadWordKind() != 0;
    // The buffer has to exist before the read, because 40 bytes are copied out of it afterwards
    // for the title.
    if (viaConversion && r.convBuffer.empty()) r.convBuffer.resize(2 * static_cast<size_t>(r.convCapacity));
    const int64_t got = c.ReadUpTo(w, 256);
    // The conversion buffer still holds the stored title words.
    if (viaConversion) std::memcpy(title.stored, r.convBuffer.data(), 40);
    // Taken before FloatToIntArray rewrites the words in place, which would destroy the title's
    // characters.
    std::memcpy(title.read, w, 40);
    if (r.Words().isTolvex) FloatToIntArray(w, 64);
    if (w[cw::FILE_TYPE] == 22 && PathContains(r.pathName, r.pathNameW, "v7max")) w[cw::FILE_TYPE] = 33;
    // This copy keeps the words as they stand here. The later decoding steps change only w; of
    // their results just the title is copied back.
    r.meshControlWords.assign(w, w + 64);
    return got;
}

// A count of zero or less leaves both lists empty, so GetExtraControlWord answers 0 for every
// index.
int64_t ReadExtraControlWords(V7plotReaderImpRaw& r, MemberCursor& c, int32_t numExtra) {
    r.extraControlWords.clear();
    r.extraControlWordsCopy.clear();
    if (numExtra <= 0) return 0;
    c.Require(4 * static_cast<int64_t>(numExtra));
    r.extraControlWords.resize(numExtra);
    const int64_t got = c.Read(r.extraControlWords.data(), 4 * static_cast<int64_t>(numExtra));
    r.extraControlWordsCopy = r.extraControlWords;
    return got;
}

// A file type of 1 or less with coordinate flag 2 is remembered in rawDisplacements, and the flag
// becomes 1 for the steps that follow.
void NoteRawDisplacements(V7plotReaderImpRaw& r, int32_t* w) {
    r.rawDisplacements = 0;
    if (w[cw::FILE_TYPE] <= 1 && w[cw::COORD_FLAG] == 2) {
        r.rawDisplacements = 1;
        w[cw::COORD_FLAG] = 1;
    }
}

// The title's characters as they stand in the file, without leading and trailing blanks.
void DecodeTitle(V7plotReaderImpRaw& r, int32_t* w, const StoredTitle& title) {
    // Number conversion and byte swapping both spoil text. The Tolvex variant decodes the title
    // from the words as read; otherwise the stored words replace converted ones, and a swap is
    // undone so that the characters return to file order.
    if (r.Words().isTolvex) {
        std::string text;
        DecodeTolvexText(text, title.read, 10);
        std::memcpy(w, text.data(), 40);
    } else {
        if (r.wordMode.ReadWordKind() != 0) std::memcpy(w, title.stored, 40);
        if (r.wordMode.ReadByteSwap() != 0) SwapWords(w, 10, r.wordMode.ReadWordKind() != 0);
    }
    char* t = reinterpret_cast<char*>(w);
    // The last of the 40 bytes becomes the terminator, so a title holds at most 39 characters.
    t[39] = '\0';
    size_t len = std::strlen(t);
    size_t lead = 0;
    while (lead < len && t[lead] == ' ') ++lead;
    // For "  AB " len is 5 and lead 2: four bytes move, terminator included, len becomes 3 and the
    // trailing blank goes, leaving "AB". A title of blanks alone is left as it is.
    if (lead < len) {
        std::memmove(t, t + lead, len - lead + 1);
        len -= lead;
        while (len > 0 && t[len - 1] == ' ') t[--len] = '\0';
    }
    std::memcpy(r.meshControlWords.data(), w, 40);
}

void ReadHigherOrderSolids(V7plotReaderImpRaw& r, MemberCursor& c, int32_t* w) {
    r.tenNodeSolids = 0;
    // The sign of the solid count is a flag: -500 means 500 solids with tenNodeSolids set. The
    // later steps need the count without its sign.
    if (w[cw::NUM_SOLIDS] < 0) {
        r.tenNodeSolids = 1;
        w[cw::NUM_SOLIDS] = Abs32(w[cw::NUM_SOLIDS]);
    }
    r.higherOrderGeomWords = r.higherOrderStateWords = 0;
    r.numSolids20 = r.numSolids27 = 0;
    r.numHigherOrderParts = 0;
    r.higherOrderParts.clear();
    if (r.extraControlWords.empty()) return;
    r.numSolids20 = r.GetExtraControlWord(64);
    r.numSolids27 = r.GetExtraControlWord(66);
    // With both words 0 no part block follows, and the cursor must not move, or the material types
    // would be read from the wrong place.
    if (r.GetExtraControlWord(74) == 0 && r.GetExtraControlWord(75) == 0) return;
    int32_t head[2] = {0, 0};
    c.ReadUpTo(head, 8);
    // A part takes 11 words, hence 44 bytes. The size is put to Require before the table is
    // allocated.
    c.Require(44 * static_cast<int64_t>(head[1]));
    r.higherOrderPartVersion = head[0];
    r.numHigherOrderParts = head[1];
    r.higherOrderParts.assign(11 * static_cast<size_t>(head[1]), 0);
    c.Read(r.higherOrderParts.data(), 44 * static_cast<int64_t>(head[1]));
    // Count refuses a negative factor and CheckedInt an overflow. A part with words 5 to 8 equal
    // to 100, 20, 1 and 7 adds (20 + 1) * 100 = 2100 geometry words and 100 * 1 * 7 = 700 state
    // words.
    CheckedInt geom = 0, state = 0;
    for (int i = 0; i < r.numHigherOrderParts; ++i) {
        const int32_t* part = &r.higherOrderParts[11 * i];
        geom += (CheckedInt(Count(part[6])) + 1) * Count(part[5]);
        state += CheckedInt(Count(part[5])) * Count(part[7]) * Count(part[8]);
    }
    r.higherOrderGeomWords = geom.v;
    r.higherOrderStateWords = state.v;
}

// Shell output flags, coded 0/1 or 999/1000; answers whether all four were 0 as read.
bool DecodeShellFlags(V7plotReaderImpRaw& r, int32_t* w) {
    r.numShells8 = 0;
    // A negative shell count says that NUM_SHELLS8 holds the number of 8-node shells; without the
    // sign that word is ignored.
    if (w[cw::NUM_SHELLS] < 0) {
        r.numShells8 = w[cw::NUM_SHELLS8];
        w[cw::NUM_SHELLS] = Abs32(w[cw::NUM_SHELLS]);
    }
    int32_t* f = &w[cw::SHELL_OUTPUT_FLAGS];
    // Has to be taken before the flags are rewritten: four flags of 999 decode to 0 too, but must
    // not count as zero in DetectInterfaceFile.
    const bool allZero = f[0] == 0 && f[1] == 0 && f[2] == 0 && f[3] == 0;
    // The first two flags also accept 998, which becomes -1 and below turns off the solid stress
    // or plastic strain. 999 becomes 0 and 1000 becomes 1.
    for (int i = 0; i < 2; ++i)
        if (f[i] >= 998) f[i] -= 999;
    for (int i = 2; i < 4; ++i)
        if (f[i] >= 999) f[i] -= 999;
    r.solidStressFlag = r.solidPlasticStrainFlag = 1;
    if (f[0] == -1) {
        f[0] = 0;
        r.solidStressFlag = 0;
    }
    if (f[1] == -1) {
        f[1] = 0;
        r.solidPlasticStrainFlag = 0;
    }
    // A sum above 4 cannot come from four 0/1 flags, so all are taken as set: 1, 1, 1 and 998
    // become four ones.
    if (!allZero && static_cast<int64_t>(f[0]) + f[1] + f[2] + f[3] > 4) f[0] = f[1] = f[2] = f[3] = 1;
    return allZero;
}

// The dimension code's extra meanings, and the deletion kind the integration-point code carries.
void DecodeDimensionAndDeletion(V7plotReaderImpRaw& r, int32_t* w) {
    // Only zero or nonzero matters here, so the velocity flag may still carry its sign.
    r.rigidBodyWords = (w[cw::VELOCITY_FLAG] == 0 && w[cw::ACCELERATION_FLAG] == 0) ? 12 : 24;
    int32_t& dim = w[cw::DIM_CODE];
    // The three flags must be taken before the code is cut to 3, which loses the difference. Code
    // 9 sets all three, code 4 none.
    r.hasMaterialTypes = dim == 5 || dim == 7 || dim == 8 || dim == 9 ? 1 : 0;
    r.numRigidBodies = dim == 8 || dim == 9 ? 1 : 0;
    r.hasRoadSurface = dim == 6 || dim == 9 ? 1 : 0;
    if (dim > 3) dim = 3;

    int32_t& ipt = w[cw::SHELL_IPT_CODE];
    // The sign and an offset of 10000 carry the deletion kind: -3 gives kind 1 and 3 points,
    // -10003 gives kind 2 and again 3 points.
    r.deletionKind = ipt < -10000 ? 2 : ipt < 0 ? 1 : 0;
    ipt = Abs32(ipt);
    if (ipt > 10000) ipt -= 10000;
    // A negative node range count is a marker, not a count: the point number is divided by 4, so
    // 12 becomes 3. The count is zeroed because ReserveIdRanges refuses negative ones.
    if (w[cw::NUM_NODE_RANGES] < 0) {
        w[cw::NUM_NODE_RANGES] = 0;
        ipt /= 4;
    }
}

void ReadMaterialTypes(V7plotReaderImpRaw& r, MemberCursor& c) {
    r.numMaterialTypes = r.numRigidShells = 0;
    r.materialTypes.clear();
    if (!r.hasMaterialTypes) return;
    int32_t head[2] = {0, 0};
    c.ReadUpTo(head, 8);
    if (r.Words().isTolvex) FloatToIntArray(head, 2);
    c.Require(4 * static_cast<int64_t>(head[1]));
    r.numRigidShells = head[0];
    r.numMaterialTypes = head[1];
    // The list is framed by its counts: three types and 40 rigid shells are stored as 3, the three
    // types, 40.
    r.materialTypes.assign(static_cast<size_t>(head[1]) + 2, 0);
    r.materialTypes[0] = head[1];
    c.ReadInts(r.materialTypes.data() + 1, head[1]);
    r.materialTypes.back() = r.numRigidShells;
}

// The ids are read at the cursor, so this has to run after ReadMaterialTypes has passed its own
// block.
void ReadAleMaterialIds(V7plotReaderImpRaw& r, MemberCursor& c, const int32_t* w) {
    r.aleMaterialIds.clear();
    const int32_t n = w[cw::NUM_ALE_MATS];
    if (n == 0) return;
    c.Require(4 * static_cast<int64_t>(n));
    r.aleMaterialIds.assign(n, 0);
    c.ReadInts(r.aleMaterialIds.data(), n);
}

// Interface-force files, known by the file type or by the shape of their control words; answers
// whether any time-history range list is announced.
bool DetectInterfaceFile(V7plotReaderImpRaw& r, int32_t* w, bool flagsAllZero) {
    r.interfaceFile = 0;
    int32_t& shellWords = w[cw::SHELL_WORDS];
    // Thousands are ignored, so type 1004 is treated as 4. Negative types keep a negative
    // remainder and match none of the cases below.
    const int typeRest = w[cw::FILE_TYPE] % 1000;
    auto markInterface = [&r] {
        r.interfaceFile = 1;
        // Kind 1 becomes 2 in an interface file; kinds 0 and 2 stay.
        if (r.deletionKind == 1) r.deletionKind = 2;
    };
    if (typeRest == 4 || typeRest == 8 ||
        ((shellWords == 16 || shellWords == 17 || shellWords == 21 || shellWords == 23 || shellWords < 0) &&
         w[cw::NUM_SOLIDS] == 0 && w[cw::NUM_TSHELLS] == 0 && w[cw::ACCELERATION_FLAG] == 0 &&
         w[cw::VELOCITY_FLAG] == 1 && flagsAllZero)) {
        if (typeRest == 4) {
            w[cw::INTERFACE_WORD52] = w[cw::ALE_FLUID_GROUPS];
            w[cw::ALE_FLUID_GROUPS] = 0;
        }
        if (shellWords < 0 || typeRest == 8) {
            // The record width is the count's size: a remainder-8 file may store it positive.
            shellWords = Abs32(shellWords);  // refuses the one value that cannot be negated
            // A negative value serves as a marker here. ReserveIdRanges therefore exempts this
            // word from its check for negative counts.
            w[cw::NUM_SPH_RANGES] = -998;
            w[cw::PARTICLE_CODE] = 0;
            w[cw::ALE_FLUID_GROUPS] = 0;
        }
        markInterface();
    }
    const bool anyRange = w[cw::NUM_SOLID_RANGES] != 0 || w[cw::NUM_BEAM_RANGES] != 0 || w[cw::NUM_SHELL_RANGES] != 0 ||
                          w[cw::NUM_TSHELL_RANGES] != 0;
    // Second form: a width of 1 to 23 with element lists announced although the node, element and
    // format words add up to 0.
    if (Abs32(shellWords) >= 1 && Abs32(shellWords) <= 23 &&
        static_cast<int64_t>(w[cw::NUM_NODE_RANGES]) + w[cw::NUM_ELEMENT_RANGES] + w[cw::RANGE_FORMAT] == 0 &&
        anyRange) {
        shellWords = Abs32(shellWords);
        markInterface();
    } else if (typeRest == 6 || ((shellWords == 16 || shellWords == 7) && w[cw::SOLID_HISTORY_WORDS] == 1 &&
                                 w[cw::SHELL_HISTORY_WORDS] == 0 && w[cw::NUM_SOLIDS] == 0 && w[cw::NUM_BEAMS] == 0 &&
                                 w[cw::NUM_TSHELLS] == 0 && w[cw::NUM_SPH] == 0)) {
        w[cw::SOLID_HISTORY_WORDS] = 0;
        w[cw::NUM_SPH_RANGES] = -999;
        markInterface();
    }
    // With the particle count at 0, ReadSphWords returns at once and reads nothing.
    if (r.interfaceFile) {
        w[cw::NUM_SPH] = 0;
        w[cw::NUM_SPH_MATS] = 0;
    }
    return anyRange;
}

void ReadSphWords(V7plotReaderImpRaw& r, MemberCursor& c, const int32_t* w, bool anyRange) {
    r.sphWordsPerParticle = 0;
    if (w[cw::NUM_SPH] == 0) return;
    const int64_t ranges = static_cast<int64_t>(w[cw::NUM_NODE_RANGES]) + w[cw::NUM_ELEMENT_RANGES];
    // A range is two 4-byte ids, so 8 bytes each are passed over to reach the particle words.
    if (ranges > 0) c.Skip(8 * ranges);
    if (w[cw::NUM_SPH_RANGES] <= 0 && anyRange) return;
    int32_t n = 0;
    c.ReadUpTo(&n, 4);
    // The first word counts itself: n = 4 means three more words. If these are 3, 6 and 1, the sum
    // starting at 1 gives 11 words per particle. It is kept in 64 bits so that it can be tested
    // before narrowing.
    const int64_t listed = static_cast<int64_t>(n) - 1;
    c.Require(4 * listed);
    std::vector<int32_t> list(static_cast<size_t>(listed), 0);
    c.Read(list.data(), 4 * listed);
    int64_t sum = 1;
    for (int32_t v : list) sum += v;
    if (sum < 0 || sum > INT32_MAX) ThrowMalformed();
    r.sphWordsPerParticle = static_cast<int>(sum);
}

void DecodeTimeHistoryWords(V7plotReaderImpRaw& r, int32_t* w) {
    r.stressGroups = r.strainFlag = r.historyWords = 0;
    if (w[cw::FILE_TYPE] == -1 || w[cw::FILE_TYPE] == -11) {
        const int32_t shellWords = w[cw::SHELL_WORDS];
        // These file types override what DetectInterfaceFile concluded from the shape of the
        // words, so this step has to follow it.
        r.interfaceFile = 0;
        // One word packs two values: 21 means 2 history words and strain flag 1.
        r.historyWords = static_cast<uint8_t>(w[cw::SHELL_HISTORY_WORDS] / 10);
        r.strainFlag = static_cast<uint8_t>(w[cw::SHELL_HISTORY_WORDS] % 10);
        // 64-bit: hostile word counts must not overflow.
        if (shellWords != 0 && w[cw::SHELL_IPT_CODE] != 0)
            r.stressGroups = static_cast<uint8_t>(
                ((int64_t{shellWords} - 12 * r.strainFlag) / w[cw::SHELL_IPT_CODE] - r.historyWords) / 7);
        else if (w[cw::SOLID_WORDS] != 0)
            r.stressGroups =
                static_cast<uint8_t>((int64_t{w[cw::SOLID_WORDS]} - 6 * r.strainFlag - r.historyWords) / 7);
        w[cw::SHELL_HISTORY_WORDS] = w[cw::SHELL_RESULTANT_FLAG] = w[cw::SHELL_THICKNESS_FLAG] = 0;
    }
    if (w[cw::COORD_FLAG] == 0 && w[cw::TEMPERATURE_CODE] % 10 > 0) w[cw::TSHELL_WORDS] = 0;
}

// Storage of the time-history id ranges, which the geometry walk fills.
void ReserveIdRanges(V7plotReaderImpRaw& r, MemberCursor& c, const int32_t* w) {
    r.plotRangeLayout = 0;
    r.idRanges.clear();
    r.nodeRanges = r.solidRanges = r.beamRanges = r.shellRanges = r.tshellRanges = r.sphRanges = nullptr;
    const int64_t announced = static_cast<int64_t>(w[cw::NUM_NODE_RANGES]) + w[cw::NUM_ELEMENT_RANGES];
    // Without announced ranges, storage is still needed when the format word is 1000 or more,
    // except in an interface file. This relies on interfaceFile being final.
    if (announced <= 0 && (w[cw::RANGE_FORMAT] < 1000 || r.interfaceFile)) return;
    const int listWords[6] = {cw::NUM_NODE_RANGES,  cw::NUM_SOLID_RANGES,  cw::NUM_BEAM_RANGES,
                              cw::NUM_SHELL_RANGES, cw::NUM_TSHELL_RANGES, cw::NUM_SPH_RANGES};
    int64_t listed = 0;
    for (int k : listWords) {
        if (k != cw::NUM_SPH_RANGES && w[k] < 0) ThrowMalformed();
        listed += w[k] > 0 ? w[k] : 0;
    }
    if (announced < 0) ThrowMalformed();
    // The larger number is taken so that the lists fit even when they add up to more than was
    // announced: 3 announced and 5 listed reserve 5 pairs.
    const int64_t pairs = std::max(announced, listed);
    // The short layout's five fixed lists may stand where the member ends.
    RequireHeld(8 * pairs, c.Remaining() + 8 * 5 * 8);
    r.idRanges.assign(static_cast<size_t>(pairs), IdRange{0, 0});
    IdRange** lists[6] = {&r.nodeRanges, &r.solidRanges, &r.beamRanges, &r.shellRanges, &r.tshellRanges, &r.sphRanges};
    int64_t at = 0;
    for (int i = 0; i < 6; ++i) {
        const int32_t count = w[listWords[i]];
        // The lists lie one after another in idRanges: counts 2, 0 and 3 put nodes at 0, leave
        // solids null and put beams at 2. Resizing idRanges later would leave these pointers
        // dangling.
        if (count > 0) {
            *lists[i] = r.idRanges.data() + at;
            at += count;
        }
    }
    r.plotRangeLayout = 1;
}

void DecodeSolidPoints(V7plotReaderImpRaw& r, const int32_t* w) {
    r.solidIntegrationPoints = 1;
    r.solidThermalStrainWords = GetDecimalDigit(w[cw::NODAL_OUTPUT_DIGITS], 3) != 0 ? 6 : 0;
    r.solidPlasticStrainWords = GetDecimalDigit(w[cw::NODAL_OUTPUT_DIGITS], 2) != 0 ? 6 : 0;
    // Words of one integration point; the two flags come from DecodeShellFlags. With both set and
    // one history word this is 8, so 64 solid words give 8 points. A result of 0 or less keeps one
    // point and avoids the division.
    const int64_t a =
        6 * static_cast<int64_t>(r.solidStressFlag) + r.solidPlasticStrainFlag + w[cw::SOLID_HISTORY_WORDS];
    if (a <= 0) return;
    const int64_t sw = w[cw::SOLID_WORDS];
    // With these flags only half of the solid words count: 64 words at 8 per point give 32 / 8 = 4
    // points.
    if (w[cw::FILE_TYPE] == 21 && w[cw::COORD_FLAG] == 2 && w[cw::VELOCITY_FLAG] == 2 &&
        w[cw::ACCELERATION_FLAG] == 2) {
        if (a < sw / 2) r.solidIntegrationPoints = static_cast<int8_t>((sw / 2) / a);
    } else if (a < sw) {
        r.solidIntegrationPoints = static_cast<int8_t>(sw / a);
    }
}

void DecodeParticleCode(V7plotReaderImpRaw& r, const int32_t* w) {
    r.hasParticleInfo = false;
    r.particleInfo = ParticleInfo();
    if (r.interfaceFile) return;
    const int32_t pc = w[cw::PARTICLE_CODE];
    // 2003 and 1002003 both mean kind 2 with 3 airbags. Above 1000000 the last three digits must
    // not be 0, so 1002000 gives no particle info, while 2000 gives kind 2 with no airbags.
    if ((pc > 0 && pc < 1000000) || (pc > 1000000 && pc % 1000 > 0)) {
        const int32_t v = pc > 1000000 ? pc - 1000000 : pc;
        r.hasParticleInfo = true;
        r.particleInfo.kind = (v / 1000) % 10;
        r.particleInfo.numAirbags = v % 1000;
    }
}

}  // namespace v7raw

using namespace v7raw;

// The order of the calls is the order of the blocks in the file: each reading step moves the
// shared cursor past its own block. The returned total covers only the control words and the extra
// words.
int64_t V7plotReaderImpRaw::ReadControlBlock(int fd, ControlBlock* out) {
    int32_t* w = out->words;
    MemberCursor c(*this, fd);
    StoredTitle title;
    int64_t total = ReadControlWords(*this, c, w, title);
    const int32_t numExtra = w[cw::NUM_EXTRA_WORDS];
    total += ReadExtraControlWords(*this, c, numExtra);
    NoteRawDisplacements(*this, w);
    // A short read ends here, before the header blocks are read with counts that may be
    // incomplete.
    if (total != 256 + 4 * static_cast<int64_t>(numExtra)) {
        zqreader::Say(" Error in reading Control block!!\n");
        ThrowMalformed();
    }
    DecodeTitle(*this, w, title);
    ReadHigherOrderSolids(*this, c, w);
    const bool flagsAllZero = DecodeShellFlags(*this, w);
    DecodeDimensionAndDeletion(*this, w);
    ReadMaterialTypes(*this, c);
    ReadAleMaterialIds(*this, c, w);
    // The sign must go before DetectInterfaceFile, which compares the flag with 1.
    w[cw::VELOCITY_FLAG] = Abs32(w[cw::VELOCITY_FLAG]);
    const bool anyRange = DetectInterfaceFile(*this, w, flagsAllZero);
    ReadSphWords(*this, c, w, anyRange);
    DecodeTimeHistoryWords(*this, w);
    ReserveIdRanges(*this, c, w);
    DecodeSolidPoints(*this, w);
    DecodeParticleCode(*this, w);
    return total;
}

// Indexes continue those of the 64 control words, so 66 is element 2 of the list. An index outside
// the list gives 0, so a shorter list reads as unset words.
int V7plotReaderImpRaw::GetExtraControlWord(int index) const {
    int k = index - 64;
    if (k < 0 || static_cast<size_t>(k) >= extraControlWords.size()) return 0;
    return extraControlWords[k];
}
