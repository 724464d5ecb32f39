// Walk over the geometry sections of a mesh: where each lies, and the descriptor blocks among them.

#include "v7plotreader_cxx/core/messages.h"
#include "v7plotreader_cxx/raw/checked_int.h"
#include "v7plotreader_cxx/raw/member_cursor.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/raw/word_format.h"

#include <algorithm>
#include <cstring>

using namespace v7raw;

namespace {

// Names of 8 words whose low bytes carry the characters.
void NamesFromWords(const std::vector<int32_t>& words, std::vector<NamedVar>& vars) {
    // Each variable owns eight consecutive words, so variable 2 starts at word 16. Only seven
    // characters are taken: the eighth word is passed over and its place filled with a blank, then
    // the terminator follows.
    for (size_t i = 0; i < vars.size(); ++i) {
        for (int c = 0; c < 7; ++c) vars[i].name[c] = static_cast<char>(words[8 * i + c] & 0xff);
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

    // Adds up the layout sizes already recorded in `familyFiles`, so these must be filled in
    // before a reader is built. The sum is the limit for the range checks in `Walk` and for the
    // count checks made before allocations.
    GeometryReader(V7plotReaderImpRaw& reader, int member) : r(reader), meshMember(member), memberBytes(0) {
        for (int k = member; k < r.numFamilyFiles; ++k) {
            // The test skips the mesh's own member, which may itself be marked adaptive; the next
            // one so marked begins another mesh and ends the span.
            if (k > member && r.familyFiles[k].isAdaptiveMember) break;
            memberBytes += r.familyFiles[k].layoutBytes;
        }
    }

    void Read(int64_t pos, void* buf, int64_t bytes) { Walk(pos, buf, bytes, false); }
    // Stored bytes without conversion: `bytes` file bytes from layout position pos.
    void ReadRaw(int64_t pos, void* buf, int64_t bytes) { Walk(pos, buf, bytes, true); }

    // Positions count 4-byte layout bytes, whereas members are addressed in file bytes,
    // `wordFactor` times as many. `bytes` and `piece` are in the caller's unit: file bytes when
    // raw, layout bytes otherwise.
    void Walk(int64_t pos, void* buf, int64_t bytes, bool raw) {
        // Raw lengths round up to whole layout bytes: 9 file bytes at factor 2 count as 5. A
        // negative length is passed on as -1, because the rounding would turn -1 into 0 and hide
        // it from the check below.
        const int64_t layoutBytes = bytes < 0 ? -1
                                    : raw     ? (bytes + r.Words().wordFactor - 1) / r.Words().wordFactor
                                              : bytes;
        // The loop below puts no bound of its own on `k`; it relies on these two checks to stay
        // within the members counted in `memberBytes`.
        RequireHeld(pos, memberBytes);
        RequireHeld(layoutBytes, memberBytes - pos);
        auto* out = static_cast<char*>(buf);
        int64_t at = pos * r.Words().wordFactor;  // file bytes into the member reached
        int k = meshMember;
        while (bytes > 0) {
            const int64_t len = r.familyFiles[k].layoutBytes * r.Words().wordFactor;
            // Moves to the member that holds the position: with `at` 200 and a first member of 160
            // file bytes, reading starts at byte 40 of the next. A piece that ends exactly at a
            // member's end also brings the walk here.
            if (at >= len) {
                at -= len;
                ++k;
                continue;
            }
            const int64_t fileBytes = std::min(raw ? bytes : bytes * r.Words().wordFactor, len - at);
            const int64_t piece = raw ? fileBytes : fileBytes / r.Words().wordFactor;
            const int fd = r.EnsureMemberOpen(k);
            // The offset is passed explicitly, so the read does not depend on where the shared
            // descriptor was left.
            const int64_t got =
                raw ? r.ReadBytes(fd, out, static_cast<uint64_t>(piece), at) : r.ReadWords(fd, out, piece, at);
            if (got != piece) ThrowMalformed();
            out += piece;
            bytes -= piece;
            at += fileBytes;
        }
    }
    std::vector<int32_t> Words(int64_t pos, int64_t n) {
        // Checked before the vector is sized, so that a corrupt count does not turn into a huge
        // allocation.
        RequireHeld(n, memberBytes / 4);
        std::vector<int32_t> v(static_cast<size_t>(n));
        Read(pos, v.data(), 4 * n);
        return v;
    }
    int32_t Word(int64_t pos) {
        int32_t v = 0;
        Read(pos, &v, 4);
        return v;
    }
    // Integer words of the rigid-body section, stored as floats in the Tolvex variant.
    void IntWords(int64_t pos, int32_t* out, int64_t n) {
        // The floats are read into the integer buffer and converted there in place, so `out` needs
        // no room beyond `n` words.
        Read(pos, out, 4 * n);
        if (r.Words().isTolvex) FloatToIntArray(out, n);
    }
};

// The walk over one mesh's geometry sections, from the end of its control block on. Each step
// moves pos past its section, reading the descriptor blocks it decodes.
struct GeometryWalk {
    V7plotReaderImpRaw& r;
    GeometryReader g;
    const int32_t* w;
    const bool extras;
    // The digits above the sixth select the DES header size: a code of 2000000 gives 2, and 999999
    // gives 0, meaning no DES section.
    const int desKind;
    // Current layout position from the start of the mesh member. The sections carry no offsets, so
    // a step that moves it by a wrong amount misplaces what follows.
    CheckedInt pos;

    // Starts after the 64 control words (256 bytes) and the extra control words; with 64 extra
    // ones the walk begins at 512.
    GeometryWalk(V7plotReaderImpRaw& reader, const int32_t* words, int member)
        : r(reader),
          g(reader, member),
          w(words),
          extras(!reader.extraControlWords.empty()),
          desKind(words[cw::PARTICLE_CODE] / 1000000),
          pos(256 + 4 * static_cast<int64_t>(reader.extraControlWords.size())) {}

    bool HigherOrderParts() const {
        return extras && (r.GetExtraControlWord(74) != 0 || r.GetExtraControlWord(75) != 0);
    }
    bool HasDes() const { return desKind == 1 || desKind == 2; }

    void ReadIdRanges() {
        if (!r.plotRangeLayout) return;
        // The compact form stores just the pairs in use, list after list in the order of the
        // indices below. A negative count adds no pairs.
        if (w[cw::RANGE_FORMAT] >= 1000) {
            int64_t pairs = 0;
            for (int k : {25, 60, 61, 62, 63, 58}) pairs += std::max<int32_t>(w[k], 0);
            // `idRanges` is filled but not resized here, so it must already have room for the
            // pairs.
            RequireHeld(pairs, static_cast<int64_t>(r.idRanges.size()));
            g.Read(pos.v, r.idRanges.data(), 8 * pairs);
            pos += 8 * pairs;
            return;
        }
        // The older form has five fixed lists of 16 words, eight pairs each. A count of 3 copies
        // three pairs, yet the position still moves by the full 320 bytes. A list without a target
        // array is skipped.
        std::vector<int32_t> lists = g.Words(pos.v, 5 * 16);
        IdRange* targets[5] = {r.nodeRanges, r.solidRanges, r.beamRanges, r.shellRanges, r.sphRanges};
        const int counts[5] = {w[cw::NUM_NODE_RANGES], w[cw::NUM_SOLID_RANGES], w[cw::NUM_BEAM_RANGES],
                               w[cw::NUM_SHELL_RANGES], w[cw::NUM_SPH_RANGES]};
        for (int i = 0; i < 5; ++i)
            for (int j = 0; targets[i] && j < std::min(counts[i], 8); ++j)
                targets[i][j] = IdRange{lists[16 * i + 2 * j], lists[16 * i + 2 * j + 1]};
        pos += 5 * 64;
    }

    void ReadSphFlags() {
        if (r.sphWordsPerParticle == 0) return;
        // The count includes its own word: 11 means ten more words follow and the section takes 44
        // bytes.
        const int32_t n = g.Word(pos.v);
        if (n < 1) ThrowMalformed();
        // Above 11 only the count word is stepped over, and `sphFlagList` keeps its earlier
        // content.
        if (n > 11) {
            pos += 4;
            return;
        }
        std::vector<int32_t> rest = g.Words(pos.v + 4, n - 1);
        // The list keeps the file's layout, count first, and gains a closing 0 that is not in the
        // file and not counted in `pos`.
        r.sphFlagList.assign(1, n);
        r.sphFlagList.insert(r.sphFlagList.end(), rest.begin(), rest.end());
        r.sphFlagList.push_back(0);
        pos += 4 * static_cast<int64_t>(n);
    }

    void ReadDesGroup(DesGroup& grp, int headerWords) {
        g.Read(pos.v, grp.header, 4 * headerWords);
        pos += 4 * headerWords;
        // Header words 4 to 7 count the variables of four classes, whose codes and names are
        // stored as one run each. A variable takes 36 bytes, one code word and eight name words,
        // hence the divisor of the limit below.
        const int64_t n = Count(grp.header[4]) + Count(grp.header[5]) + Count(grp.header[6]) + Count(grp.header[7]);
        RequireHeld(n, g.memberBytes / 36);
        grp.numVars = static_cast<int>(n);
        grp.vars.assign(static_cast<size_t>(n), NamedVar{});
        std::vector<int32_t> codes = g.Words(pos.v, n);
        pos += 4 * n;
        std::vector<int32_t> names = g.Words(pos.v, 8 * n);
        pos += 32 * n;
        for (int64_t i = 0; i < n; ++i) grp.vars[i].id = codes[i];
        NamesFromWords(names, grp.vars);
        // Adds this group's elements to the total the control block already holds; nothing here
        // resets that total first.
        const CheckedInt total = CheckedInt(r.controlBlock[cw::TOTAL_DES_ELEMENTS]) + grp.header[1];
        if (total.v < INT32_MIN || total.v > INT32_MAX) ThrowMalformed();
        r.controlBlock[cw::TOTAL_DES_ELEMENTS] = static_cast<int32_t>(total.v);
        // These three fields are overwritten by each group, so after the loop they describe the
        // last one. The groups themselves stay in `desGroups`.
        r.desHeader.assign(grp.header, grp.header + 16);
        r.desVarCodes = codes;
        r.desVarNames = names;
    }

    void ReadDesGroups() {
        if (!HasDes()) return;
        const int32_t groups = g.Word(pos.v);
        // A group needs at least its 8 header words, 32 bytes, which bounds a believable group
        // count before the vector is allocated.
        RequireHeld(groups, g.memberBytes / 32);
        pos += 4;
        r.desGroups.assign(static_cast<size_t>(groups), DesGroup());
        r.numDesGroups = groups;
        for (DesGroup& grp : r.desGroups) ReadDesGroup(grp, desKind == 1 ? 8 : 16);
    }

    // The names of the particle lists: converted words for the kinds that store them so, else
    // raw characters. In 8-byte families the raw names of a list lie side by side, followed by as
    // many skipped 8-byte entries: 8 layout bytes per name.
    void ReadParticleNames(std::vector<NamedVar>* const lists[3], const int32_t sizes[3]) {
        const ParticleInfo& p = r.particleInfo;
        for (int i = 0; i < 3; ++i) {
            if (p.kind == 3 || p.kind == 4) {
                std::vector<int32_t> names = g.Words(pos.v, 8 * static_cast<int64_t>(sizes[i]));
                NamesFromWords(names, *lists[i]);
                pos += 32 * static_cast<int64_t>(sizes[i]);
                continue;
            }
            std::vector<char> raw(8 * static_cast<size_t>(sizes[i]));
            // Read without conversion, since narrowing 8-byte words as numbers would destroy the
            // characters. Three names are 24 file bytes, while the position moves by 24 layout
            // bytes, which is 48 file bytes at factor 2.
            g.ReadRaw(pos.v, raw.data(), static_cast<int64_t>(raw.size()));
            for (int32_t j = 0; j < sizes[i]; ++j) {
                std::memcpy((*lists[i])[j].name, raw.data() + 8 * static_cast<size_t>(j), 8);
                (*lists[i])[j].name[8] = '\0';
            }
            pos += 8 * static_cast<int64_t>(sizes[i]);
        }
    }

    // The three id lists come first, then for kind 4 a run of skipped words, then the three name
    // lists. The names therefore need a second pass, after the lists have been sized by the first.
    void ReadParticleInfo() {
        if (!r.hasParticleInfo) return;
        ParticleInfo& p = r.particleInfo;
        const int headWords = p.kind == 4 ? 5 : 4;
        int32_t head[5] = {0, 0, 0, 0, 0};
        g.Read(pos.v, head, 4 * headWords);
        pos += 4 * headWords;
        // The result is dropped: the call is made for its check alone, before the counts are used
        // as sizes.
        for (int i = 0; i < headWords; ++i) Count(head[i]);
        p.numGeomVars = head[0];
        p.numParticleVars = head[1];
        p.numParticles = head[2];
        p.numAirbagVars = head[3];
        // Each variable takes at least 12 bytes, a 4-byte id and an 8-byte raw name. The particle
        // count `head[2]` is left out because no list here has that length.
        RequireHeld(int64_t(head[0]) + head[1] + head[3], g.memberBytes / 12);
        std::vector<NamedVar>* const lists[3] = {&p.geomVars, &p.particleVars, &p.airbagVars};
        const int32_t sizes[3] = {head[0], head[1], head[3]};
        for (int i = 0; i < 3; ++i) {
            std::vector<int32_t> ids = g.Words(pos.v, sizes[i]);
            pos += 4 * static_cast<int64_t>(sizes[i]);
            lists[i]->assign(static_cast<size_t>(sizes[i]), NamedVar{});
            for (int32_t j = 0; j < sizes[i]; ++j) (*lists[i])[j].id = ids[j];
        }
        if (p.kind == 4) pos += 4 * static_cast<int64_t>(head[4]);
        ReadParticleNames(lists, sizes);
    }

    // Nodes, element connectivities, user numbers and SPH nodes.
    void SkipMeshArrays() {
        // Three words per node, nine per solid and thick shell, six per beam, five per shell: 1000
        // nodes and 10 shells move the position by 12200 bytes.
        pos += CheckedInt(12) * Count(w[cw::NUM_NODES]) + CheckedInt(36) * Count(w[cw::NUM_SOLIDS]) +
               CheckedInt(36) * Count(w[cw::NUM_TSHELLS]) + CheckedInt(24) * Count(w[cw::NUM_BEAMS]) +
               CheckedInt(20) * Count(w[cw::NUM_SHELLS]);
        if (w[cw::USER_NUMBER_WORDS] != 0) pos += 4 * Count(w[cw::USER_NUMBER_WORDS]);
        if (w[cw::NUM_SPH] > 0) pos += 8 * static_cast<int64_t>(w[cw::NUM_SPH]);
    }

    // The section's own counts replace the reader's fields, but only once the whole section has
    // been walked, so a malformed one leaves them as they were.
    void ReadRigidBodies() {
        if (r.numRigidBodies <= 0) return;
        int32_t bodies = 0;
        g.IntWords(pos.v, &bodies, 1);
        // A body takes at least its two head words, 8 bytes, which bounds the loop below.
        RequireHeld(bodies, g.memberBytes / 8);
        pos += 4;
        CheckedInt nodes = 0;
        for (int32_t b = 0; b < bodies; ++b) {
            int32_t head[2];
            g.IntWords(pos.v, head, 2);
            // The second head word counts the body's nodes, whose list is skipped: three nodes
            // make 20 bytes in all.
            pos += 8 + 4 * Count(head[1]);
            nodes += head[1];
        }
        int32_t m = 0;
        g.IntWords(pos.v, &m, 1);
        pos += 4 + 4 * Count(m);
        if (nodes.v > INT32_MAX) ThrowMalformed();
        r.numRigidBodies = bodies;
        r.numRigidBodyNodes = static_cast<int>(nodes.v);
        r.numDeformableNodes = m;
    }

    // Variables with a counted number of words make each element's geometry record as long as
    // its counts say; the others take one word each.
    void SkipDesElements(const DesGroup& grp) {
        const int32_t reps = static_cast<int32_t>(Count(grp.header[0]));
        // Only the first `header[4]` variables belong to the geometry records; the later classes
        // are not stored here.
        const int32_t vars = std::min<int32_t>(static_cast<int32_t>(Count(grp.header[4])), grp.numVars);
        // The last digit decides first: 81 is a plain word although its tens digit is 8, while 185
        // is a counted one. A code that matches neither test adds no bytes.
        auto plainWord = [](int32_t c) { return c % 10 >= 0 && c % 10 <= 3; };
        auto countedWords = [](int32_t c) { return (c / 10) % 10 == 8; };
        int64_t plain = 0;
        bool counted = false;
        for (int32_t v = 0; v < vars; ++v) {
            const int32_t c = grp.vars[v].id;
            if (plainWord(c))
                ++plain;
            else if (countedWords(c))
                counted = true;
        }
        // Without counted variables the records have equal length, so 1000 elements with three
        // plain words are passed as 12000 bytes without reading the file.
        if (!counted) {
            pos += CheckedInt(reps) * plain * 4;
            return;
        }
        for (int32_t e = 0; e < reps; ++e) {
            for (int32_t v = 0; v < vars; ++v) {
                const int32_t c = grp.vars[v].id;
                if (plainWord(c)) {
                    pos += 4;
                } else if (countedWords(c)) {
                    int32_t gw = g.Word(pos.v);
                    // A larger count is reported and cut to 256, so the position moves by at most
                    // 1028 bytes for one variable.
                    if (gw > 256) {
                        zqreader::Say("ERROR in DES control data: NGPVI=%d", gw);
                        gw = 256;
                    }
                    pos += 4 + 4 * Count(gw);
                }
                // Checked after each variable, so that a corrupt element count ends at the limit
                // of the mesh instead of running through all its repetitions.
                RequireHeld(pos.v, g.memberBytes);
            }
        }
    }

    // The blocks only the first mesh carries: DES element records, the particle association and
    // the road surface.
    void ReadFirstMeshBlocks() {
        r.desElemGeomStart.clear();
        if (HasDes()) {
            for (const DesGroup& grp : r.desGroups) {
                SkipDesElements(grp);
                // Recorded after the variable-length records, where the block of `header[1]` times
                // `header[5]` words begins.
                r.desElemGeomStart.push_back(pos.v);
                pos += CheckedInt(4) * Count(grp.header[1]) * Count(grp.header[5]);
            }
        }
        if (r.hasParticleInfo) {
            r.cpmAssociationStart = pos.v;
            pos += CheckedInt(4) * Count(r.particleInfo.numAirbags) * Count(r.particleInfo.numGeomVars);
        }
        // Set even when there is no road surface; it then marks the end of the blocks before it.
        r.roadSurfacePosition = pos.v;
        if (r.hasRoadSurface) {
            int32_t head[4];
            g.Read(pos.v, head, 16);
            r.roadSurface = RoadSurfaceHeader{head[0], head[1], head[2], head[3]};
            pos += CheckedInt(16) + CheckedInt(16) * Count(head[0]) + CheckedInt(16) * Count(head[1]) +
                   CheckedInt(8) * Count(head[2]);
            // A nonzero motion word is replaced by a size, 24 bytes for each unit of `head[2]`: 5
            // gives 120. Zero stays zero.
            if (r.roadSurface.motion != 0) r.roadSurface.motion = static_cast<int32_t>((CheckedInt(24) * head[2]).v);
        }
    }

    // Ten-node solids, eight-node shells, higher-order solids and the block the extra control
    // word 77 announces.
    void SkipExtraArrays() {
        // `NUM_SOLIDS` has already passed through `Count` in `SkipMeshArrays`, which must run
        // before this step.
        if (r.tenNodeSolids) pos += CheckedInt(8) * w[cw::NUM_SOLIDS];
        if (r.numShells8 != 0) pos += CheckedInt(20) * Count(r.numShells8);
        if (r.numSolids20 != 0) pos += CheckedInt(52) * Count(r.numSolids20);
        // The fixed 20 words per solid apply only when extra control words exist and 74 and 75 are
        // both zero. In the other cases `higherOrderGeomWords` gives the size, also when there are
        // no such solids.
        if (r.numSolids27 != 0 && extras && r.GetExtraControlWord(74) == 0 && r.GetExtraControlWord(75) == 0)
            pos += CheckedInt(80) * Count(r.numSolids27);
        else
            pos += CheckedInt(4) * Count(r.higherOrderGeomWords);
        // Taken before the block of extra control word 77, so it can lie below the end position
        // the walk returns.
        r.extraArraysEnd = pos.v;
        if (extras && r.GetExtraControlWord(77) != 0) {
            int32_t block[3];
            g.Read(pos.v, block, 12);
            // With word 77 equal to 1, `block[0]` 10 and `block[2]` 5, this is 12 + 4 * (86 + 15)
            // = 416 bytes. `block[1]` does not affect the size.
            pos += CheckedInt(12) + CheckedInt(4) * (CheckedInt(86) * Count(r.GetExtraControlWord(77)) +
                                                     Count(block[0]) + Count(block[2]));
        }
    }
};

// Returns the end of the geometry; this and the two output positions are layout bytes from the
// start of member `memberIndex`. The steps follow the order of the sections in the file and cannot
// be swapped, as each starts where the one before left `pos`. They also fill the reader's
// descriptor fields on the way.
int64_t V7plotReaderImpRaw::CalculateGeometryLayout(ControlBlock* header, int64_t* geomDataStart,
                                                    int64_t* geomExtraStart, int memberIndex) {
    const int32_t* w = header->words;
    GeometryWalk walk(*this, w, memberIndex);
    CheckedInt& pos = walk.pos;
    // Two words, then eleven for each part: three parts take 140 bytes.
    if (walk.HigherOrderParts()) pos += 8 + 44 * static_cast<int64_t>(numHigherOrderParts);
    walk.ReadIdRanges();
    if (hasMaterialTypes) pos += 4 * (static_cast<int64_t>(numMaterialTypes) + 2);
    if (w[cw::NUM_ALE_MATS] != 0) pos += 4 * Count(w[cw::NUM_ALE_MATS]);
    walk.ReadSphFlags();
    walk.ReadDesGroups();
    walk.ReadParticleInfo();
    if (w[cw::CPM_GEOMETRY_PAIRS] != 0) pos += 8 * Count(w[cw::CPM_GEOMETRY_PAIRS]);

    *geomDataStart = pos.v;
    walk.SkipMeshArrays();
    walk.ReadRigidBodies();
    if (memberIndex == 0)
        walk.ReadFirstMeshBlocks();
    else
        roadSurfacePosition = pos.v;
    *geomExtraStart = pos.v;
    walk.SkipExtraArrays();
    return pos.v;
}
