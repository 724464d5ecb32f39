// Walk over the geometry sections of a mesh: where each lies, and the descriptor blocks among them.

#include "v7plotreader_cxx/raw/checked_int.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/raw/word_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace v7raw;

namespace {

// Names of 8 words whose low bytes carry the characters.
void NamesFromWords(const std::vector<int32_t>& words, std::vector<NamedVar>& vars)
{
    for (size_t i = 0; i < vars.size(); ++i) {
        for (int c = 0; c < 7; ++c)
            vars[i].name[c] = static_cast<char>(words[8 * i + c] & 0xff);
        vars[i].name[7] = ' ';
        vars[i].name[8] = '\0';
    }
}

}  // namespace

// Reads bytes (4-byte layout) at a layout position counted from the start of the mesh member. A
// large mesh continues in the members after it (never into another mesh's member), so a read walks
// them; a descriptor block that runs past the last of them means the file is malformed.
struct GeometryReader {
    V7plotReaderImpRaw& r;
    int meshMember;
    int64_t memberBytes;  // layout bytes the geometry may span, from the mesh member on

    GeometryReader(V7plotReaderImpRaw& reader, int member) : r(reader), meshMember(member), memberBytes(0)
    {
        for (int k = member; k < r.numFamilyFiles; ++k) {
            if (k > member && r.familyFiles[k].isAdaptiveMember)
                break;
            memberBytes += r.familyFiles[k].layoutBytes;
        }
    }

    void Read(int64_t pos, void* buf, int64_t bytes) { Walk(pos, buf, bytes, false); }
    // Stored bytes without conversion: `bytes` file bytes from layout position pos.
    void ReadRaw(int64_t pos, void* buf, int64_t bytes) { Walk(pos, buf, bytes, true); }

    void Walk(int64_t pos, void* buf, int64_t bytes, bool raw)
    {
        const int64_t layoutBytes = raw ? (bytes + r.wordFactor - 1) / r.wordFactor : bytes;
        if (pos < 0 || bytes < 0 || pos > memberBytes || layoutBytes > memberBytes - pos)
            ThrowMalformed();
        auto* out = static_cast<char*>(buf);
        int64_t at = pos * r.wordFactor;  // file bytes into the member reached
        int k = meshMember;
        while (bytes > 0) {
            const int64_t len = r.familyFiles[k].layoutBytes * r.wordFactor;
            if (at >= len) {
                at -= len;
                ++k;
                continue;
            }
            const int64_t fileBytes = std::min(raw ? bytes : bytes * r.wordFactor, len - at);
            const int64_t piece = raw ? fileBytes : fileBytes / r.wordFactor;
            const int fd = r.EnsureMemberOpen(k);
            const int64_t got = raw ? r.ReadBytes(fd, out, static_cast<uint64_t>(piece), at)
                                    : r.ReadWords(fd, out, piece, at);
            if (got != piece)
                ThrowMalformed();
            out += piece;
            bytes -= piece;
            at += fileBytes;
        }
    }
    std::vector<int32_t> Words(int64_t pos, int64_t n)
    {
        if (n < 0 || n > memberBytes / 4)
            ThrowMalformed();
        std::vector<int32_t> v(static_cast<size_t>(n));
        Read(pos, v.data(), 4 * n);
        return v;
    }
    int32_t Word(int64_t pos)
    {
        int32_t v = 0;
        Read(pos, &v, 4);
        return v;
    }
    // Integer words of the rigid-body section, stored as floats in the Tolvex variant.
    void IntWords(int64_t pos, int32_t* out, int64_t n)
    {
        Read(pos, out, 4 * n);
        if (r.isTolvex)
            FloatToIntArray(out, n);
    }
};

int64_t V7plotReaderImpRaw::CalculateGeometryLayout(ControlBlock* header, int64_t* geomDataStart,
                                                    int64_t* geomExtraStart, int memberIndex)
{
    const int32_t* w = header->words;
    GeometryReader g(*this, memberIndex);
    const bool extras = !extraControlWords.empty();
    CheckedInt pos = 256 + 4 * static_cast<int64_t>(extraControlWords.size());

    if (extras && (GetExtraControlWord(74) != 0 || GetExtraControlWord(75) != 0))
        pos += 8 + 44 * static_cast<int64_t>(numHigherOrderParts);

    if (plotRangeLayout) {
        if (w[cw::RANGE_FORMAT] >= 1000) {
            int64_t pairs = 0;
            for (int k : {25, 60, 61, 62, 63, 58})
                pairs += std::max<int32_t>(w[k], 0);
            if (static_cast<size_t>(pairs) > idRanges.size())
                ThrowMalformed();
            g.Read(pos.v, idRanges.data(), 8 * pairs);
            pos += 8 * pairs;
        } else {
            std::vector<int32_t> lists = g.Words(pos.v, 5 * 16);
            IdRange* targets[5] = {nodeRanges, solidRanges, beamRanges, shellRanges, sphRanges};
            const int counts[5] = {w[25], w[60], w[61], w[62], w[58]};
            for (int i = 0; i < 5; ++i)
                for (int j = 0; targets[i] && j < std::min(counts[i], 8); ++j)
                    targets[i][j] = IdRange{lists[16 * i + 2 * j], lists[16 * i + 2 * j + 1]};
            pos += 5 * 64;
        }
    }

    if (hasMaterialTypes)
        pos += 4 * (static_cast<int64_t>(numMaterialTypes) + 2);
    if (w[cw::NUM_ALE_MATS] != 0)
        pos += 4 * Count(w[cw::NUM_ALE_MATS]);

    if (sphWordsPerParticle != 0) {
        int32_t n = g.Word(pos.v);
        if (n < 1)
            ThrowMalformed();
        if (n <= 11) {
            std::vector<int32_t> rest = g.Words(pos.v + 4, n - 1);
            sphFlagList.assign(1, n);
            sphFlagList.insert(sphFlagList.end(), rest.begin(), rest.end());
            sphFlagList.push_back(0);
            pos += 4 * static_cast<int64_t>(n);
        } else {
            pos += 4;
        }
    }

    const int desKind = w[cw::PARTICLE_CODE] / 1000000;
    if (desKind == 1 || desKind == 2) {
        int32_t groups = g.Word(pos.v);
        if (groups < 0 || groups > g.memberBytes / 32)
            ThrowMalformed();
        pos += 4;
        desGroups.assign(static_cast<size_t>(groups), DesGroup());
        numDesGroups = groups;
        const int headerWords = desKind == 1 ? 8 : 16;
        for (DesGroup& grp : desGroups) {
            g.Read(pos.v, grp.header, 4 * headerWords);
            pos += 4 * headerWords;
            int64_t n = Count(grp.header[4]) + Count(grp.header[5]) + Count(grp.header[6]) + Count(grp.header[7]);
            if (n > g.memberBytes / 36)
                ThrowMalformed();
            grp.numVars = static_cast<int>(n);
            grp.vars.assign(static_cast<size_t>(n), NamedVar{});
            std::vector<int32_t> codes = g.Words(pos.v, n);
            pos += 4 * n;
            std::vector<int32_t> names = g.Words(pos.v, 8 * n);
            pos += 32 * n;
            for (int64_t i = 0; i < n; ++i)
                grp.vars[i].id = codes[i];
            NamesFromWords(names, grp.vars);
            const CheckedInt total = CheckedInt(controlBlock[cw::TOTAL_DES_ELEMENTS]) + grp.header[1];
            if (total.v < INT32_MIN || total.v > INT32_MAX)
                ThrowMalformed();
            controlBlock[cw::TOTAL_DES_ELEMENTS] = static_cast<int32_t>(total.v);
            desHeader.assign(grp.header, grp.header + 16);
            desVarCodes = codes;
            desVarNames = names;
        }
    }

    if (hasParticleInfo) {
        ParticleInfo& p = particleInfo;
        const int headWords = p.kind == 4 ? 5 : 4;
        int32_t head[5] = {0, 0, 0, 0, 0};
        g.Read(pos.v, head, 4 * headWords);
        pos += 4 * headWords;
        for (int i = 0; i < headWords; ++i)
            Count(head[i]);
        p.numGeomVars = head[0];
        p.numParticleVars = head[1];
        p.numParticles = head[2];
        p.numAirbagVars = head[3];
        int64_t total = int64_t(head[0]) + head[1] + head[3];
        if (total > g.memberBytes / 12)
            ThrowMalformed();
        std::vector<NamedVar>* lists[3] = {&p.geomVars, &p.particleVars, &p.airbagVars};
        const int32_t sizes[3] = {head[0], head[1], head[3]};
        for (int i = 0; i < 3; ++i) {
            std::vector<int32_t> ids = g.Words(pos.v, sizes[i]);
            pos += 4 * static_cast<int64_t>(sizes[i]);
            lists[i]->assign(static_cast<size_t>(sizes[i]), NamedVar{});
            for (int32_t j = 0; j < sizes[i]; ++j)
                (*lists[i])[j].id = ids[j];
        }
        if (p.kind == 4)
            pos += 4 * static_cast<int64_t>(head[4]);
        for (int i = 0; i < 3; ++i) {
            if (p.kind == 3 || p.kind == 4) {
                std::vector<int32_t> names = g.Words(pos.v, 8 * static_cast<int64_t>(sizes[i]));
                NamesFromWords(names, *lists[i]);
                pos += 32 * static_cast<int64_t>(sizes[i]);
            } else {
                // Raw characters, not converted. In 8-byte families the names of a list lie side
                // by side, followed by as many skipped 8-byte entries: 8 layout bytes per name.
                std::vector<char> raw(8 * static_cast<size_t>(sizes[i]));
                g.ReadRaw(pos.v, raw.data(), static_cast<int64_t>(raw.size()));
                for (int32_t j = 0; j < sizes[i]; ++j) {
                    std::memcpy((*lists[i])[j].name, raw.data() + 8 * static_cast<size_t>(j), 8);
                    (*lists[i])[j].name[8] = '\0';
                }
                pos += 8 * static_cast<int64_t>(sizes[i]);
            }
        }
    }

    if (w[cw::CPM_GEOMETRY_PAIRS] != 0)
        pos += 8 * Count(w[cw::CPM_GEOMETRY_PAIRS]);

    *geomDataStart = pos.v;
    pos += CheckedInt(12) * Count(w[cw::NUM_NODES]) + CheckedInt(36) * Count(w[cw::NUM_SOLIDS]) +
           CheckedInt(36) * Count(w[cw::NUM_TSHELLS]) + CheckedInt(24) * Count(w[cw::NUM_BEAMS]) +
           CheckedInt(20) * Count(w[cw::NUM_SHELLS]);
    if (w[cw::USER_NUMBER_WORDS] != 0)
        pos += 4 * Count(w[cw::USER_NUMBER_WORDS]);
    if (w[cw::NUM_SPH] > 0)
        pos += 8 * static_cast<int64_t>(w[cw::NUM_SPH]);

    if (numRigidBodies > 0) {
        int32_t bodies = 0;
        g.IntWords(pos.v, &bodies, 1);
        if (bodies < 0 || bodies > g.memberBytes / 8)
            ThrowMalformed();
        pos += 4;
        CheckedInt nodes = 0;
        for (int32_t b = 0; b < bodies; ++b) {
            int32_t head[2];
            g.IntWords(pos.v, head, 2);
            pos += 8 + 4 * Count(head[1]);
            nodes += head[1];
        }
        int32_t m = 0;
        g.IntWords(pos.v, &m, 1);
        pos += 4 + 4 * Count(m);
        if (nodes.v > INT32_MAX)
            ThrowMalformed();
        numRigidBodies = bodies;
        numRigidBodyNodes = static_cast<int>(nodes.v);
        numDeformableNodes = m;
    }

    if (memberIndex == 0) {
        desElemGeomStart.clear();
        if (desKind == 1 || desKind == 2) {
            for (const DesGroup& grp : desGroups) {
                const int32_t reps = static_cast<int32_t>(Count(grp.header[0]));
                const int32_t vars = std::min<int32_t>(static_cast<int32_t>(Count(grp.header[4])), grp.numVars);
                int64_t plain = 0;
                std::vector<int32_t> counted;
                for (int32_t v = 0; v < vars; ++v) {
                    int32_t c = grp.vars[v].id;
                    if (c % 10 >= 0 && c % 10 <= 3)
                        ++plain;
                    else if ((c / 10) % 10 == 8)
                        counted.push_back(v);
                }
                if (counted.empty()) {
                    pos += CheckedInt(reps) * plain * 4;
                } else {
                    for (int32_t r = 0; r < reps; ++r) {
                        for (int32_t v = 0; v < vars; ++v) {
                            int32_t c = grp.vars[v].id;
                            if (c % 10 >= 0 && c % 10 <= 3) {
                                pos += 4;
                            } else if ((c / 10) % 10 == 8) {
                                int32_t gw = g.Word(pos.v);
                                if (gw > 256) {
                                    std::printf("ERROR in DES control data: NGPVI=%d", gw);
                                    gw = 256;
                                }
                                pos += 4 + 4 * Count(gw);
                            }
                            if (pos.v > g.memberBytes)
                                ThrowMalformed();
                        }
                    }
                }
                desElemGeomStart.push_back(pos.v);
                pos += CheckedInt(4) * Count(grp.header[1]) * Count(grp.header[5]);
            }
        }
        if (hasParticleInfo) {
            cpmAssociationStart = pos.v;
            pos += CheckedInt(4) * Count(particleInfo.numAirbags) * Count(particleInfo.numGeomVars);
        }
        roadSurfacePosition = pos.v;
        if (hasRoadSurface) {
            int32_t head[4];
            g.Read(pos.v, head, 16);
            roadSurface = RoadSurfaceHeader{head[0], head[1], head[2], head[3]};
            pos += CheckedInt(16) + CheckedInt(16) * Count(head[0]) + CheckedInt(16) * Count(head[1]) +
                   CheckedInt(8) * Count(head[2]);
            if (roadSurface.motion != 0)
                roadSurface.motion = static_cast<int32_t>((CheckedInt(24) * head[2]).v);
        }
    } else {
        roadSurfacePosition = pos.v;
    }

    *geomExtraStart = pos.v;
    if (tenNodeSolids)
        pos += CheckedInt(8) * w[cw::NUM_SOLIDS];
    if (numShells8 != 0)
        pos += CheckedInt(20) * Count(numShells8);
    if (numSolids20 != 0)
        pos += CheckedInt(52) * Count(numSolids20);
    if (numSolids27 != 0 && extras && GetExtraControlWord(74) == 0 && GetExtraControlWord(75) == 0)
        pos += CheckedInt(80) * Count(numSolids27);
    else
        pos += CheckedInt(4) * Count(higherOrderGeomWords);
    extraArraysEnd = pos.v;
    if (extras && GetExtraControlWord(77) != 0) {
        int32_t block[3];
        g.Read(pos.v, block, 12);
        pos += CheckedInt(12) + CheckedInt(4) * (CheckedInt(86) * Count(GetExtraControlWord(77)) +
                                                Count(block[0]) + Count(block[2]));
    }
    return pos.v;
}
