// Size of one state and where each kind of result lies inside it.

#include "v7plotreader_cxx/raw/checked_int.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"
#include "v7plotreader_cxx/raw/word_format.h"

#include <cstring>

using namespace v7raw;

namespace {

// Codes from 10 on mean one word more than the same code less 10: code 2 gives 4 words a node and
// code 12 gives 5, while code 10 gives that one word alone. A code outside the list counts as no
// words, so an unknown code adds nothing to a state.
int TemperatureWords(int code) {
    switch (code) {
    case 1: return 1;
    case 2: return 4;
    case 3: return 6;
    case 10: return 1;
    case 11: return 2;
    case 12: return 5;
    case 13: return 7;
    default: return 0;
    }
}

}  // namespace

// Words each state holds for particle data and discrete-element groups.
static CheckedInt ParticleStateWords(const V7plotReaderImpRaw& r) {
    // Without a particle descriptor the block takes no room, whatever particleInfo still holds.
    if (!r.hasParticleInfo) return 0;
    const ParticleInfo& p = r.particleInfo;
    CheckedInt words = CheckedInt(Count(p.numAirbags)) * Count(p.numAirbagVars);
    if (p.kind == 4) {
        // Kind 4 stores two variables fewer per particle than it lists: 10 particles with 8
        // variables take 60 words. With fewer than two listed, the difference would go negative
        // and shrink the state, so it counts as 0.
        int64_t perParticle = p.numParticleVars - 2;
        return words + CheckedInt(Count(p.numParticles)) * (perParticle < 0 ? 0 : perParticle);
    }
    return words + CheckedInt(Count(p.numParticles)) * Count(p.numParticleVars);
}

static CheckedInt DesStateWords(const V7plotReaderImpRaw& r) {
    CheckedInt words = 0;
    // Each group holds two blocks, sized by header words 2 times 6 and 3 times 7. Counts of 100
    // and 20 with 5 and 3 words each make 560 words; no groups make 0.
    for (const DesGroup& g : r.desGroups)
        words +=
            CheckedInt(Count(g.header[2])) * Count(g.header[6]) + CheckedInt(Count(g.header[3])) * Count(g.header[7]);
    return words;
}

// Adds up every block of one state in 4-byte words and answers bytes. CalculateStateLayout walks
// the same blocks as a chain of offsets, so a change to a block's size belongs in both. The order
// of the sums does not matter here; it does there.
int64_t V7plotReaderImpRaw::CalculateStateSize(ControlBlock* header) {
    const int32_t* w = header->words;
    const int64_t dim = w[cw::DIM_CODE];
    const CheckedInt n = Count(w[cw::NUM_NODES]);
    const int digits = w[cw::NODAL_OUTPUT_DIGITS];
    const int cfd = CountFlagBits(w[cw::CFD_FLAGS_1], w[cw::CFD_FLAGS_2]);
    const int64_t flags = int64_t(w[cw::COORD_FLAG]) + w[cw::VELOCITY_FLAG] + w[cw::ACCELERATION_FLAG];

    // The 1 is the state's time word, which stands before the globals.
    CheckedInt words = CheckedInt(1) + Count(w[cw::NUM_GLOBALS]);
    // Coordinates, velocities and accelerations take dim words a node for each flag set. With 1000
    // nodes, dim 3, all three flags 1, temperature code 1 and no CFD bits, that is 1000 * (1 + 9)
    // = 10000 words.
    words += n * (CheckedInt(TemperatureWords(w[cw::TEMPERATURE_CODE])) + CheckedInt(flags) * dim + cfd);
    if (GetDecimalDigit(digits, 0) == 1) words += n;
    // Output digits of 11 switch on both this block and the one before it, 7 words a node
    // together.
    if (GetDecimalDigit(digits, 1) == 1) words += n * 6;
    if (!extraControlWords.empty()) {
        int x78 = GetExtraControlWord(78);
        if (x78 == 1)
            words += n * 3;
        else if (x78 == 2)
            words += n * 6;
        for (int k : {79, 81, 82})
            if (GetExtraControlWord(k) == 1) words += n;
        // This block is counted per solid, not per node, although it lies among the nodal blocks
        // of the layout.
        words += CheckedInt(GetExtraControlWord(65)) * Count(w[cw::NUM_SOLIDS]);
    }
    // Nodes that are not deformable have no coordinates, velocities or accelerations of their own
    // in the state, but keep their other nodal words. With 1000 nodes, 900 of them deformable,
    // three flags and dim 3, 900 words go.
    if (numRigidBodies > 0) words -= (n - numDeformableNodes) * flags * dim;
    // Rigid shells have no result record, so they leave the shell count before it is multiplied.
    words += CheckedInt(Count(w[cw::NUM_SOLIDS])) * w[cw::SOLID_WORDS] +
             (CheckedInt(Count(w[cw::NUM_SHELLS])) - numRigidShells) * w[cw::SHELL_WORDS] +
             CheckedInt(Count(w[cw::NUM_BEAMS])) * w[cw::BEAM_WORDS] +
             CheckedInt(Count(w[cw::NUM_TSHELLS])) * w[cw::TSHELL_WORDS];
    if (w[cw::NUM_SPH] > 0) words += CheckedInt(w[cw::NUM_SPH]) * sphWordsPerParticle;
    words += ParticleStateWords(*this) + DesStateWords(*this);
    if (!extraControlWords.empty() && (GetExtraControlWord(74) != 0 || GetExtraControlWord(75) != 0))
        words += higherOrderStateWords;
    // Kind 1 keeps one deletion word per node, kind 2 one per element. Kind 2 counts the rigid
    // shells too, although they have no result record.
    if (deletionKind == 1)
        words += n;
    else if (deletionKind == 2)
        words += CheckedInt(w[cw::NUM_SOLIDS]) + w[cw::NUM_SHELLS] + w[cw::NUM_BEAMS] + w[cw::NUM_TSHELLS];

    CheckedInt bytes = words * 4;
    // The road surface's motion is a size in bytes, so it joins only after the words are
    // multiplied by 4.
    if (hasRoadSurface) bytes += roadSurface.motion;
    bytes += CheckedInt(4) * rigidBodyWords * numRigidBodies;
    return bytes.v;
}

// Words per node between the coordinates and the velocities, as the temperature code, the
// output digits and the extra control words announce them.
static int64_t NodalWordsPerNode(const V7plotReaderImpRaw& r, const int32_t* w) {
    const int digits = w[cw::NODAL_OUTPUT_DIGITS];
    const int tempCode = w[cw::TEMPERATURE_CODE];
    int64_t nw = TemperatureWords(tempCode);
    // With temperature code 0 or 10 this digit adds no word to the gap before the velocities.
    if (GetDecimalDigit(digits, 0) == 1 && tempCode % 10 > 0) nw += 1;
    if (GetDecimalDigit(digits, 1) == 1) nw += 6;
    if (!r.extraControlWords.empty()) {
        const int x78 = r.GetExtraControlWord(78);
        nw += x78 == 1 ? 3 : x78 == 2 ? 6 : 0;
        for (int k : {79, 81, 82})
            if (r.GetExtraControlWord(k) == 1) nw += 1;
    }
    return nw;
}

// Builds a chain in which each block starts where the one before it ends, so the order of the
// statements is the order of the blocks in the file. Offsets count 4-byte words from the state's
// start; the two geometry positions are passed through unchanged.
void V7plotReaderImpRaw::CalculateStateLayout(ControlBlock* header, StateLayout* out, int64_t geomDataStart,
                                              int64_t geomExtraStart) {
    const int32_t* w = header->words;
    const int64_t dim = w[cw::DIM_CODE];
    const CheckedInt n = Count(w[cw::NUM_NODES]);
    const int digits = w[cw::NODAL_OUTPUT_DIGITS];
    const int tempCode = w[cw::TEMPERATURE_CODE];
    const int cfd = CountFlagBits(w[cw::CFD_FLAGS_1], w[cw::CFD_FLAGS_2]);
    const int64_t coord = w[cw::COORD_FLAG], vel = w[cw::VELOCITY_FLAG], acc = w[cw::ACCELERATION_FLAG];

    const int64_t nw = NodalWordsPerNode(*this, w);

    StateLayout& L = *out;
    L = StateLayout();
    L.geomDataStart = geomDataStart;
    L.geomExtraStart = geomExtraStart;
    // Word 0 is the time, so with 6 globals the coordinates start at word 7.
    CheckedInt coordOffset = CheckedInt(Count(w[cw::NUM_GLOBALS])) + 1;
    CheckedInt temperatureOffset = coordOffset + n * coord * dim;
    CheckedInt velocityOffset = temperatureOffset + n * nw;
    CheckedInt accelerationOffset = velocityOffset + n * vel * dim;
    // In this case the word of digit 0 follows the velocities instead of preceding them. With 100
    // nodes, temperatures at word 7, dim 3, velocity flag 1, temperature code 1, digit 0 set and
    // digit 1 zero, velocities start at 107 rather than 207. The accelerations start at 507 either
    // way, as the extra word is added back behind the velocities.
    if (GetDecimalDigit(digits, 0) != 0 && coord == 0 && vel != 0 && tempCode % 10 == 1) {
        velocityOffset = temperatureOffset + n + n * 6 * GetDecimalDigit(digits, 1);
        accelerationOffset = velocityOffset + n * (vel * dim + 1);
    }
    CheckedInt solidNodalOffset = accelerationOffset;
    // The words per solid stand between velocities and accelerations: 2 words for each of 500
    // solids push the accelerations back by 1000.
    if (!extraControlWords.empty()) accelerationOffset += CheckedInt(GetExtraControlWord(65)) * w[cw::NUM_SOLIDS];
    CheckedInt cfdOffset = accelerationOffset + n * acc * dim;
    CheckedInt solidOffset = cfdOffset + n * cfd;
    // Each offset moves back only by the values missing before it. With 100 nodes not deformable,
    // dim 3 and all flags 1, e is 300: velocities move by 300, accelerations by 600, CFD and
    // solids by 900. This must come before the element offsets, which build on solidOffset and so
    // inherit the shift.
    if (numRigidBodies > 0) {
        CheckedInt e = (n - numDeformableNodes) * dim;
        temperatureOffset -= e * coord;
        velocityOffset -= e * coord;
        accelerationOffset -= e * (coord + vel);
        solidNodalOffset = accelerationOffset;
        cfdOffset -= e * (coord + vel + acc);
        solidOffset -= e * (coord + vel + acc);
    }
    CheckedInt higherOrderOffset = solidOffset + CheckedInt(w[cw::NUM_SOLIDS]) * w[cw::SOLID_WORDS];
    CheckedInt tshellOffset = higherOrderOffset + higherOrderStateWords;
    CheckedInt beamOffset = tshellOffset + CheckedInt(w[cw::NUM_TSHELLS]) * w[cw::TSHELL_WORDS];
    CheckedInt shellOffset = beamOffset + CheckedInt(w[cw::NUM_BEAMS]) * w[cw::BEAM_WORDS];
    // Uses the same reduced shell count as the state size; the full count would push everything
    // behind the shells too far.
    CheckedInt deletionOffset = shellOffset + (CheckedInt(w[cw::NUM_SHELLS]) - numRigidShells) * w[cw::SHELL_WORDS];
    CheckedInt sphOffset = deletionOffset;
    if (deletionKind == 2)
        sphOffset += CheckedInt(w[cw::NUM_SOLIDS]) + w[cw::NUM_SHELLS] + w[cw::NUM_TSHELLS] + w[cw::NUM_BEAMS];
    // A count of zero or below takes no room, so it cannot pull the later blocks forward.
    CheckedInt desOffset = sphOffset + CheckedInt(w[cw::NUM_SPH] > 0 ? w[cw::NUM_SPH] : 0) * sphWordsPerParticle;
    CheckedInt particleOffset = desOffset;
    // Integer division makes this a test for a code of at least 1000000: 999999 gives 0 and leaves
    // particleOffset equal to desOffset.
    if (w[cw::PARTICLE_CODE] / 1000000 > 0) particleOffset += DesStateWords(*this);
    CheckedInt roadSurfaceOffset = particleOffset + ParticleStateWords(*this);
    CheckedInt rigidBodyOffset = roadSurfaceOffset;
    // Motion is in bytes while offsets are in words: 48 bytes move the rigid bodies by 12.
    if (hasRoadSurface) rigidBodyOffset += roadSurface.motion / 4;
    CheckedInt stateEndOffset = rigidBodyOffset + CheckedInt(numRigidBodies) * rigidBodyWords;

    L.coordOffset = coordOffset.v;
    L.temperatureOffset = temperatureOffset.v;
    L.solidNodalOffset = solidNodalOffset.v;
    L.velocityOffset = velocityOffset.v;
    L.accelerationOffset = accelerationOffset.v;
    L.cfdOffset = cfdOffset.v;
    L.solidOffset = solidOffset.v;
    L.higherOrderOffset = higherOrderOffset.v;
    L.tshellOffset = tshellOffset.v;
    L.beamOffset = beamOffset.v;
    L.shellOffset = shellOffset.v;
    L.deletionOffset = deletionOffset.v;
    L.roadSurfaceOffset = roadSurfaceOffset.v;
    L.sphOffset = sphOffset.v;
    L.desOffset = desOffset.v;
    L.particleOffset = particleOffset.v;
    L.rigidBodyOffset = rigidBodyOffset.v;
    L.stateEndOffset = stateEndOffset.v;
}

// The width for codes 2 and 3 depends on the release as well as the code, unlike TemperatureWords,
// and codes 12 and 13 give 0 here.
int TimeHistoryTemperatureWords(const int32_t* w) {
    const int cfd = CountFlagBits(w[cw::CFD_FLAGS_1], w[cw::CFD_FLAGS_2]);
    int release = 0;
    {
        char rel[4];
        std::memcpy(rel, &w[cw::RELEASE], 4);
        // Skips the first character and reads the next three as a decimal number, a non-digit
        // counting as 0: "R712" gives 712 and "R7.1" gives 701. A word with no digits gives 0 and
        // so falls under the rule for 700 and below.
        for (int i = 1; i < 4; ++i) release = release * 10 + (rel[i] >= '0' && rel[i] <= '9' ? rel[i] - '0' : 0);
    }
    switch (w[cw::TEMPERATURE_CODE]) {
    case 1:
    case 10: return 1;
    // CFD words alone are enough to widen code 2 to 4 words, even at an early release; code 3
    // looks at the release only.
    case 2: return (release <= 700 && cfd == 0) ? 1 : 4;
    case 3: return release <= 700 ? 1 : 6;
    case 11: return 2;
    default: return 0;
    }
}

// Counts three components per flag whatever the dimension code says. Three flags, temperature code
// 1 and no CFD bits give 10 words. CalculatePlotStateLayout works out the same sum for itself, so
// the two must change together.
int64_t TimeHistoryNodeWords(const int32_t* w) {
    return 3 * (int64_t(w[cw::COORD_FLAG]) + w[cw::VELOCITY_FLAG] + w[cw::ACCELERATION_FLAG]) +
           TimeHistoryTemperatureWords(w) + CountFlagBits(w[cw::CFD_FLAGS_1], w[cw::CFD_FLAGS_2]);
}

// A time-history state holds only the nodes and elements named by the id ranges, so block sizes
// come from the ranges and not from the mesh's counts. Offsets are in words, the answer in bytes.
int64_t V7plotReaderImpRaw::CalculatePlotStateLayout(ControlBlock* header, StateLayout* out, int64_t geomDataStart,
                                                     int64_t geomExtraStart) {
    const int32_t* w = header->words;
    // Adds the ids of a list, both ends included, and answers the one extra word a present block
    // takes. Ranges 1 to 10 and 21 to 25 give 15 ids and 1. A null or empty list gives 0 for both,
    // so its block vanishes; overlapping ranges count twice.
    auto covered = [](const IdRange* list, int32_t count, CheckedInt& ids) -> int64_t {
        if (!list || count <= 0) return 0;
        for (int32_t i = 0; i < count; ++i) ids += CheckedInt(list[i].last) - list[i].first + 1;
        return 1;
    };
    CheckedInt nodes = 0, solids = 0, tshells = 0, beams = 0, shells = 0, sph = 0;
    int64_t pNodes = covered(nodeRanges, w[cw::NUM_NODE_RANGES], nodes);
    int64_t pSolids = 0, pTshells = 0, pBeams = 0, pShells = 0, pSph = 0;
    // When this count is not positive the element lists are not looked at, and every element block
    // has size 0.
    if (w[cw::NUM_ELEMENT_RANGES] > 0) {
        pSolids = covered(solidRanges, w[cw::NUM_SOLID_RANGES], solids);
        pTshells = covered(tshellRanges, w[cw::NUM_TSHELL_RANGES], tshells);
        pBeams = covered(beamRanges, w[cw::NUM_BEAM_RANGES], beams);
        pShells = covered(shellRanges, w[cw::NUM_SHELL_RANGES], shells);
        pSph = covered(sphRanges, w[cw::NUM_SPH_RANGES], sph);
    }
    const int cfd = CountFlagBits(w[cw::CFD_FLAGS_1], w[cw::CFD_FLAGS_2]);
    const int tw = TimeHistoryTemperatureWords(w);
    // Up to 6 globals take no room in this state; 20 of them take 21 words.
    const int64_t g = w[cw::NUM_GLOBALS] > 6 ? int64_t(w[cw::NUM_GLOBALS]) + 1 : 0;
    const CheckedInt N =
        CheckedInt(3) * (CheckedInt(w[cw::COORD_FLAG]) + w[cw::VELOCITY_FLAG] + w[cw::ACCELERATION_FLAG]) + tw + cfd;

    StateLayout& L = *out;
    // The reset matters here: the CFD, higher-order, discrete-element, particle, rigid-body and
    // end offsets are not set below and stay 0.
    L = StateLayout();
    L.geomDataStart = geomDataStart;
    L.geomExtraStart = geomExtraStart;
    // A node's values stand together in one record of N words, so these offsets all name the start
    // of the node block.
    L.coordOffset = L.temperatureOffset = L.solidNodalOffset = L.velocityOffset = L.accelerationOffset = g;
    CheckedInt solidOffset = CheckedInt(g) + nodes * N + pNodes;
    // tshellEnd is where the solids stop and the thick shells begin; afterTshells is where those
    // stop.
    CheckedInt tshellEnd = solidOffset + solids * (CheckedInt(w[cw::SOLID_WORDS]) + 56) + pSolids;
    CheckedInt afterTshells = tshellEnd + tshells * (CheckedInt(w[cw::TSHELL_WORDS]) + 56) + pTshells;
    CheckedInt beamOffset = afterTshells + shells * 28 + pShells;
    CheckedInt shellOffset = afterTshells + beams * w[cw::BEAM_WORDS] + pBeams;
    CheckedInt sphOffset = shellOffset + shells * (CheckedInt(w[cw::SHELL_WORDS]) + 28) + pShells;
    CheckedInt roadOffset = sphOffset + sph * sphWordsPerParticle + pSph;
    L.solidOffset = solidOffset.v;
    L.tshellOffset = tshellEnd.v;
    L.beamOffset = beamOffset.v;
    L.shellOffset = shellOffset.v;
    L.deletionOffset = L.sphOffset = sphOffset.v;
    L.roadSurfaceOffset = roadOffset.v;
    // These are the terms already summed into roadOffset, so the answer is four times
    // L.roadSurfaceOffset. A term added to one must be added to the other.
    CheckedInt words = CheckedInt(g) + nodes * N + solids * (CheckedInt(w[cw::SOLID_WORDS]) + 56) +
                       tshells * (CheckedInt(w[cw::TSHELL_WORDS]) + 56) + beams * w[cw::BEAM_WORDS] +
                       shells * (CheckedInt(w[cw::SHELL_WORDS]) + 28) + sph * sphWordsPerParticle +
                       (pNodes + pSolids + pTshells + pBeams + pShells + pSph);
    return (words * 4).v;
}

// Gives a record what the states of a mesh share. File lists, time and init_geom are not touched;
// StateTable puts in each state's own files, time and start when a record is asked for.
void V7plotReaderImpRaw::FillStateRecord(ControlBlock* header, StateLayout* layout, StateRecord* rec,
                                         int64_t stateStart) {
    const int32_t* w = header->words;
    rec->stateStart = stateStart;
    rec->geomDataStart = layout->geomDataStart;
    rec->geomExtraStart = layout->geomExtraStart;
    rec->coordOffset = layout->coordOffset;
    rec->temperatureOffset = layout->temperatureOffset;
    rec->solidNodalOffset = layout->solidNodalOffset;
    rec->velocityOffset = layout->velocityOffset;
    rec->accelerationOffset = layout->accelerationOffset;
    rec->cfdOffset = layout->cfdOffset;
    rec->solidOffset = layout->solidOffset;
    rec->higherOrderOffset = layout->higherOrderOffset;
    rec->tshellOffset = layout->tshellOffset;
    rec->beamOffset = layout->beamOffset;
    rec->shellOffset = layout->shellOffset;
    rec->deletionOffset = layout->deletionOffset;
    rec->roadSurfaceOffset = layout->roadSurfaceOffset;
    rec->sphOffset = layout->sphOffset;
    rec->desOffset = layout->desOffset;
    rec->particleOffset = layout->particleOffset;
    rec->rigidBodyOffset = layout->rigidBodyOffset;
    rec->stateEndOffset = layout->stateEndOffset;
    rec->numNodes = w[cw::NUM_NODES];
    rec->numGlobals = w[cw::NUM_GLOBALS];
    rec->numSolids = w[cw::NUM_SOLIDS];
    rec->numTshells = w[cw::NUM_TSHELLS];
    rec->numShells = w[cw::NUM_SHELLS];
    rec->numBeams = w[cw::NUM_BEAMS];
    // This count and the rigid-shell and particle counts come from the reader, not from the header
    // passed in, so the call must come while the reader still describes the same mesh.
    rec->numDeformableNodes = numDeformableNodes;
    rec->numSph = w[cw::NUM_SPH];
    rec->numParticles = hasParticleInfo ? particleInfo.numParticles : 0;
    rec->rigidShells = numRigidShells;
    rec->userNumberWords = w[cw::USER_NUMBER_WORDS];
    rec->layoutValid = 1;
    rec->beamWords = w[cw::BEAM_WORDS];
    rec->shellWords = w[cw::SHELL_WORDS];
    rec->solidWords = w[cw::SOLID_WORDS];
    rec->tshellWords = w[cw::TSHELL_WORDS];
    rec->solidHistoryWords = w[cw::SOLID_HISTORY_WORDS];
    rec->shellHistoryWords = w[cw::SHELL_HISTORY_WORDS];
    rec->shellIptCode = w[cw::SHELL_IPT_CODE];
    // Copies control words 43 to 46, so the resultant and thickness flags are the last two
    // entries.
    for (int i = 0; i < 4; ++i) rec->shellOutputFlags[i] = w[cw::SHELL_OUTPUT_FLAGS + i];
    rec->controlWord53 = w[cw::STATE_RECORD_COPY];
    rec->nodalOutputDigits = w[cw::NODAL_OUTPUT_DIGITS];
}
