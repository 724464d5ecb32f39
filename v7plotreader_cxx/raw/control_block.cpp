// The control block of a mesh: 64 control words, extra words and the short header blocks they
// announce, decoded into counts and flags.

#include "v7plotreader_cxx/raw/checked_int.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/raw/word_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

using namespace v7raw;

namespace {

[[noreturn]] void Malformed() { ThrowMalformed(); }

bool PathContains(const std::string& path, const std::wstring& pathW, const char* text)
{
    if (path.find(text) != std::string::npos)
        return true;
    std::wstring wtext(text, text + std::strlen(text));
    return pathW.find(wtext) != std::wstring::npos;
}

}  // namespace

int64_t V7plotReaderImpRaw::MemberRemaining(int fd) const
{
    struct stat st;
    if (fd <= 0 || fstat(fd, &st) != 0)
        return 0;
    int64_t here = SeekFile(fd, 0, 1);
    if (here < 0 || here > st.st_size)
        return 0;
    return (st.st_size - here) / wordFactor;
}

int V7plotReaderImpRaw::ReadIntWord(int fd, int32_t* out)
{
    if (ReadWords(fd, out, 4) != 4)
        return 0;
    if (isTolvex)
        FloatToIntArray(out, 1);
    return 1;
}

int64_t V7plotReaderImpRaw::ReadControlBlock(int fd, ControlBlock* out)
{
    int32_t* w = out->words;
    int64_t total = 0;
    if (wordKind != 0 && convBuffer.empty())
        convBuffer.resize(2 * static_cast<size_t>(convCapacity));

    total += ReadWords(fd, w, 256);
    unsigned char rawTitle[40];
    if (wordKind != 0)
        std::memcpy(rawTitle, convBuffer.data(), 40);
    int32_t savedTitle[10];
    std::memcpy(savedTitle, w, 40);
    if (isTolvex)
        FloatToIntArray(w, 64);

    if (w[cw::FILE_TYPE] == 22 && PathContains(pathName, pathNameW, "v7max"))
        w[cw::FILE_TYPE] = 33;

    meshControlWords.assign(w, w + 64);

    const int32_t numExtra = w[cw::NUM_EXTRA_WORDS];
    extraControlWords.clear();
    extraControlWordsCopy.clear();
    if (numExtra > 0) {
        if (4 * static_cast<int64_t>(numExtra) > MemberRemaining(fd))
            Malformed();
        extraControlWords.resize(numExtra);
        total += ReadWords(fd, extraControlWords.data(), 4 * static_cast<int64_t>(numExtra));
        extraControlWordsCopy = extraControlWords;
    }

    rawDisplacements = 0;
    if (w[cw::FILE_TYPE] <= 1 && w[cw::COORD_FLAG] == 2) {
        rawDisplacements = 1;
        w[cw::COORD_FLAG] = 1;
    }

    if (total != 256 + 4 * static_cast<int64_t>(numExtra)) {
        std::printf(" Error in reading Control block!!\n");
        return -1;
    }

    // Title: the characters as they stand in the file.
    if (isTolvex) {
        std::string text;
        DecodeTolvexText(text, savedTitle, 10);
        std::memcpy(w, text.data(), 40);
    } else {
        if (wordKind != 0)
            std::memcpy(w, rawTitle, 40);
        if (byteSwap != 0)
            SwapWords(w, 10, wordKind != 0);
    }
    {
        char* t = reinterpret_cast<char*>(w);
        t[39] = '\0';
        size_t len = std::strlen(t);
        size_t lead = 0;
        while (lead < len && t[lead] == ' ')
            ++lead;
        if (lead < len) {
            std::memmove(t, t + lead, len - lead + 1);
            len -= lead;
            while (len > 0 && t[len - 1] == ' ')
                t[--len] = '\0';
        }
        std::memcpy(meshControlWords.data(), w, 40);
    }

    tenNodeSolids = 0;
    if (w[cw::NUM_SOLIDS] < 0) {
        tenNodeSolids = 1;
        w[cw::NUM_SOLIDS] = Abs32(w[cw::NUM_SOLIDS]);
    }

    higherOrderGeomWords = higherOrderStateWords = 0;
    numSolids20 = numSolids27 = 0;
    numHigherOrderParts = 0;
    higherOrderParts.clear();
    if (!extraControlWords.empty()) {
        numSolids20 = GetExtraControlWord(64);
        numSolids27 = GetExtraControlWord(66);
        if (GetExtraControlWord(74) != 0 || GetExtraControlWord(75) != 0) {
            int32_t head[2] = {0, 0};
            ReadWords(fd, head, 8);
            if (head[1] < 0 || 44 * static_cast<int64_t>(head[1]) > MemberRemaining(fd))
                Malformed();
            higherOrderPartVersion = head[0];
            numHigherOrderParts = head[1];
            higherOrderParts.assign(11 * static_cast<size_t>(head[1]), 0);
            ReadWords(fd, higherOrderParts.data(), 44 * static_cast<int64_t>(head[1]));
            CheckedInt geom = 0, state = 0;
            for (int i = 0; i < numHigherOrderParts; ++i) {
                const int32_t* r = &higherOrderParts[11 * i];
                geom += (CheckedInt(Count(r[6])) + 1) * Count(r[5]);
                state += CheckedInt(Count(r[5])) * Count(r[7]) * Count(r[8]);
            }
            higherOrderGeomWords = geom.v;
            higherOrderStateWords = state.v;
        }
    }

    numShells8 = 0;
    if (w[cw::NUM_SHELLS] < 0) {
        numShells8 = w[cw::NUM_SHELLS8];
        w[cw::NUM_SHELLS] = Abs32(w[cw::NUM_SHELLS]);
    }

    // Shell output flags: 0/1 or 999/1000 coding.
    int32_t* f = &w[cw::SHELL_OUTPUT_FLAGS];
    bool allZero = f[0] == 0 && f[1] == 0 && f[2] == 0 && f[3] == 0;
    for (int i = 0; i < 2; ++i)
        if (f[i] >= 998)
            f[i] -= 999;
    for (int i = 2; i < 4; ++i)
        if (f[i] >= 999)
            f[i] -= 999;
    solidStressFlag = solidPlasticStrainFlag = 1;
    if (f[0] == -1) {
        f[0] = 0;
        solidStressFlag = 0;
    }
    if (f[1] == -1) {
        f[1] = 0;
        solidPlasticStrainFlag = 0;
    }
    if (!allZero && static_cast<int64_t>(f[0]) + f[1] + f[2] + f[3] > 4)
        f[0] = f[1] = f[2] = f[3] = 1;

    rigidBodyWords = (w[cw::VELOCITY_FLAG] == 0 && w[cw::ACCELERATION_FLAG] == 0) ? 12 : 24;

    int32_t& dim = w[cw::DIM_CODE];
    hasMaterialTypes = 0;
    numRigidBodies = 0;
    hasRoadSurface = 0;
    if (dim == 5 || dim == 7 || dim == 8 || dim == 9)
        hasMaterialTypes = 1;
    if (dim == 8 || dim == 9)
        numRigidBodies = 1;
    if (dim == 6 || dim == 9)
        hasRoadSurface = 1;
    if (dim > 3)
        dim = 3;

    int32_t& ipt = w[cw::SHELL_IPT_CODE];
    deletionKind = ipt < -10000 ? 2 : ipt < 0 ? 1 : 0;
    ipt = Abs32(ipt);
    if (ipt > 10000)
        ipt -= 10000;
    if (w[cw::NUM_NODE_RANGES] < 0) {
        w[cw::NUM_NODE_RANGES] = 0;
        ipt /= 4;
    }

    numMaterialTypes = numRigidShells = 0;
    materialTypes.clear();
    if (hasMaterialTypes) {
        int32_t head[2] = {0, 0};
        ReadWords(fd, head, 8);
        if (isTolvex)
            FloatToIntArray(head, 2);
        if (head[1] < 0 || 4 * static_cast<int64_t>(head[1]) > MemberRemaining(fd))
            Malformed();
        numRigidShells = head[0];
        numMaterialTypes = head[1];
        materialTypes.assign(static_cast<size_t>(head[1]) + 2, 0);
        materialTypes[0] = head[1];
        ReadWords(fd, materialTypes.data() + 1, 4 * static_cast<int64_t>(head[1]));
        if (isTolvex)
            FloatToIntArray(materialTypes.data() + 1, head[1]);
        materialTypes.back() = numRigidShells;
    }

    aleMaterialIds.clear();
    if (w[cw::NUM_ALE_MATS] != 0) {
        int32_t n = w[cw::NUM_ALE_MATS];
        if (n < 0 || 4 * static_cast<int64_t>(n) > MemberRemaining(fd))
            Malformed();
        aleMaterialIds.assign(n, 0);
        ReadWords(fd, aleMaterialIds.data(), 4 * static_cast<int64_t>(n));
        if (isTolvex)
            FloatToIntArray(aleMaterialIds.data(), n);
    }

    w[cw::VELOCITY_FLAG] = Abs32(w[cw::VELOCITY_FLAG]);

    // Interface-force files.
    interfaceFile = 0;
    int32_t& shellWords = w[cw::SHELL_WORDS];
    const int typeRest = w[cw::FILE_TYPE] % 1000;
    if (typeRest == 4 || typeRest == 8 ||
        ((shellWords == 16 || shellWords == 17 || shellWords == 21 || shellWords == 23 || shellWords < 0) &&
         w[cw::NUM_SOLIDS] == 0 && w[cw::NUM_TSHELLS] == 0 && w[cw::ACCELERATION_FLAG] == 0 &&
         w[cw::VELOCITY_FLAG] == 1 && allZero)) {
        interfaceFile = 1;
        if (typeRest == 4) {
            w[cw::INTERFACE_WORD52] = w[cw::ALE_FLUID_GROUPS];
            w[cw::ALE_FLUID_GROUPS] = 0;
        }
        if (shellWords < 0 || typeRest == 8) {
            // The record width is the count's size: a remainder-8 file may store it positive.
            shellWords = Abs32(shellWords);  // refuses the one value that cannot be negated
            w[cw::NUM_SPH_RANGES] = -998;
            w[cw::PARTICLE_CODE] = 0;
            w[cw::ALE_FLUID_GROUPS] = 0;
        }
        if (deletionKind == 1)
            deletionKind = 2;
    }
    bool anyRange = w[60] != 0 || w[61] != 0 || w[62] != 0 || w[63] != 0;
    if (Abs32(shellWords) >= 1 && Abs32(shellWords) <= 23 &&
        static_cast<int64_t>(w[25]) + w[26] + w[59] == 0 && anyRange) {
        interfaceFile = 1;
        shellWords = Abs32(shellWords);
        if (deletionKind == 1)
            deletionKind = 2;
    } else if (typeRest == 6 ||
               ((shellWords == 16 || shellWords == 7) && w[cw::SOLID_HISTORY_WORDS] == 1 && w[35] == 0 &&
                w[23] == 0 && w[28] == 0 && w[40] == 0 && w[37] == 0)) {
        interfaceFile = 1;
        w[cw::SOLID_HISTORY_WORDS] = 0;
        w[cw::NUM_SPH_RANGES] = -999;
        if (deletionKind == 1)
            deletionKind = 2;
    }
    if (interfaceFile) {
        w[cw::NUM_SPH] = 0;
        w[cw::NUM_SPH_MATS] = 0;
    }

    sphWordsPerParticle = 0;
    if (w[cw::NUM_SPH] != 0) {
        int64_t ranges = static_cast<int64_t>(w[cw::NUM_NODE_RANGES]) + w[cw::NUM_ELEMENT_RANGES];
        if (ranges > 0) {
            if (8 * ranges > MemberRemaining(fd))
                Malformed();
            SeekFile(fd, 8 * ranges * wordFactor, 1);
        }
        if (w[cw::NUM_SPH_RANGES] > 0 || !anyRange) {
            int32_t n = 0;
            ReadWords(fd, &n, 4);
            if (n < 1 || 4 * static_cast<int64_t>(n - 1) > MemberRemaining(fd))
                Malformed();
            std::vector<int32_t> list(static_cast<size_t>(n) - 1, 0);
            ReadWords(fd, list.data(), 4 * static_cast<int64_t>(n - 1));
            int64_t sum = 1;
            for (int32_t v : list)
                sum += v;
            if (sum < 0 || sum > INT32_MAX)
                Malformed();
            sphWordsPerParticle = static_cast<int>(sum);
        }
    }

    stressGroups = strainFlag = historyWords = 0;
    if (w[cw::FILE_TYPE] == -1 || w[cw::FILE_TYPE] == -11) {
        interfaceFile = 0;
        historyWords = static_cast<uint8_t>(w[35] / 10);
        strainFlag = static_cast<uint8_t>(w[35] % 10);
        // 64-bit: hostile word counts must not overflow.
        if (shellWords != 0 && w[cw::SHELL_IPT_CODE] != 0)
            stressGroups = static_cast<uint8_t>(
                ((int64_t{shellWords} - 12 * strainFlag) / w[cw::SHELL_IPT_CODE] - historyWords) / 7);
        else if (w[cw::SOLID_WORDS] != 0)
            stressGroups = static_cast<uint8_t>((int64_t{w[cw::SOLID_WORDS]} - 6 * strainFlag - historyWords) / 7);
        w[35] = w[45] = w[46] = 0;
    }

    if (w[cw::COORD_FLAG] == 0 && w[cw::TEMPERATURE_CODE] % 10 > 0)
        w[cw::TSHELL_WORDS] = 0;

    // Storage of the time-history id ranges, which the geometry walk fills.
    plotRangeLayout = 0;
    idRanges.clear();
    nodeRanges = solidRanges = beamRanges = shellRanges = tshellRanges = sphRanges = nullptr;
    int64_t announced = static_cast<int64_t>(w[cw::NUM_NODE_RANGES]) + w[cw::NUM_ELEMENT_RANGES];
    if (announced > 0 || (w[cw::RANGE_FORMAT] >= 1000 && !interfaceFile)) {
        const int listWords[6] = {cw::NUM_NODE_RANGES, cw::NUM_SOLID_RANGES, cw::NUM_BEAM_RANGES,
                                  cw::NUM_SHELL_RANGES, cw::NUM_TSHELL_RANGES, cw::NUM_SPH_RANGES};
        int64_t listed = 0;
        for (int k : listWords) {
            if (k != cw::NUM_SPH_RANGES && w[k] < 0)
                Malformed();
            listed += w[k] > 0 ? w[k] : 0;
        }
        if (announced < 0)
            Malformed();
        int64_t pairs = std::max(announced, listed);
        if (8 * pairs > MemberRemaining(fd) + 8 * 5 * 8)
            Malformed();
        idRanges.assign(static_cast<size_t>(pairs), IdRange{0, 0});
        IdRange** lists[6] = {&nodeRanges, &solidRanges, &beamRanges, &shellRanges, &tshellRanges, &sphRanges};
        int64_t at = 0;
        for (int i = 0; i < 6; ++i) {
            int32_t count = w[listWords[i]];
            if (count > 0) {
                *lists[i] = idRanges.data() + at;
                at += count;
            }
        }
        plotRangeLayout = 1;
    }

    solidIntegrationPoints = 1;
    solidThermalStrainWords = GetDecimalDigit(w[cw::NODAL_OUTPUT_DIGITS], 3) != 0 ? 6 : 0;
    solidPlasticStrainWords = GetDecimalDigit(w[cw::NODAL_OUTPUT_DIGITS], 2) != 0 ? 6 : 0;
    int64_t a = 6 * static_cast<int64_t>(solidStressFlag) + solidPlasticStrainFlag + w[cw::SOLID_HISTORY_WORDS];
    if (a > 0) {
        int64_t sw = w[cw::SOLID_WORDS];
        if (w[cw::FILE_TYPE] == 21 && w[20] == 2 && w[21] == 2 && w[22] == 2) {
            if (a < sw / 2)
                solidIntegrationPoints = static_cast<int8_t>((sw / 2) / a);
        } else if (a < sw) {
            solidIntegrationPoints = static_cast<int8_t>(sw / a);
        }
    }

    hasParticleInfo = false;
    particleInfo = ParticleInfo();
    if (!interfaceFile) {
        int32_t pc = w[cw::PARTICLE_CODE];
        if ((pc > 0 && pc < 1000000) || (pc > 1000000 && pc % 1000 > 0)) {
            int32_t v = pc > 1000000 ? pc - 1000000 : pc;
            hasParticleInfo = true;
            particleInfo.kind = (v / 1000) % 10;
            particleInfo.numAirbags = v % 1000;
        }
    }
    return total;
}

int V7plotReaderImpRaw::GetExtraControlWord(int index) const
{
    int k = index - 64;
    if (k < 0 || static_cast<size_t>(k) >= extraControlWords.size())
        return 0;
    return extraControlWords[k];
}
