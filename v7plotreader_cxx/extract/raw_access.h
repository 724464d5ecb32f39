// The one place where the extraction items meet the raw reader's members: the names the items
// use, mapped onto the reader core's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "v7plotreader_cxx/extract/core_names.h"
#include "v7plotreader_cxx/extract/precision.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

namespace zqextract {

struct RawAccess {
    using R = V7plotReaderImpRaw;

    // control words (0..85) of the reader's control block; extra control words by absolute index
    static int Cw(const R& r, int i) { return r.controlBlock[i]; }
    static int Extra(const R& r, int index) { return r.GetExtraControlWord(index); }
    // The whole block, for the rules that take all its words (indices from cw::).
    static const std::int32_t* ControlWords(const R& r) { return r.controlBlock.words; }

    // the 64 control words of each mesh as stored, by state
    static const StateControlWords& StateControl(const R& r) { return r.stateControlWords; }
    static const std::vector<std::int32_t>& ExtraWords(const R& r) { return r.extraControlWords; }

    static int NumStates(const R& r) { return r.numStates; }
    static StateRecord State(const R& r, int ist) { return r.stateRecords[static_cast<std::size_t>(ist)]; }
    // A state's time without building its whole record (a time list walks every state).
    static float Time(const R& r, int ist) { return r.stateRecords.entry(static_cast<std::size_t>(ist)).time; }
    static bool Adaptive(const R& r) { return r.isAdaptive == 1; }

    // the family's words and the width the reads hand over
    static bool Tolvex(const R& r) { return r.Words().isTolvex != 0; }
    static int WordFactor(const R& r) { return r.Words().wordFactor; }
    static const FamilyWords& Words(const R& r) { return r.Words(); }
    // The double-precision reader: answers 8-byte integers and reals, asks its own items so.
    static bool AnswersDouble(const R& r) { return r.wordMode.HandsStoredWords(); }
    // The double-precision reader's reads hand over the stored 8-byte words: each read puts them
    // in machine order at once (Cray reals and integers stored as floats are converted later,
    // where the item knows which words are which).
    static void ToMachineOrder(const R& r, void* buf, std::int64_t bytes) {
        const FamilyWords& w = r.Words();
        if (!w.Is64Bit() || !AnswersDouble(r) || bytes < 8) return;
        NormalizeWords8(buf, static_cast<std::size_t>(bytes / 8), w.byteSwap, w.wordOrder, 0);
    }

    // state record fields
    static std::int64_t StateStart(const StateRecord& s) { return s.stateStart; }
    static std::int64_t GeomStart(const StateRecord& s) { return s.geomDataStart; }
    static std::int64_t GeomExtraStart(const StateRecord& s) { return s.geomExtraStart; }
    static std::int64_t CoordOffset(const StateRecord& s) { return s.coordOffset; }
    static std::int64_t TemperatureOffset(const StateRecord& s) { return s.temperatureOffset; }
    static std::int64_t VelocityOffset(const StateRecord& s) { return s.velocityOffset; }
    static std::int64_t AccelerationOffset(const StateRecord& s) { return s.accelerationOffset; }
    static std::int64_t RigidBodyOffset(const StateRecord& s) { return s.rigidBodyOffset; }
    static int ActiveNodes(const StateRecord& s) { return s.numDeformableNodes; }
    static const std::int32_t* ShellOutputFlags(const StateRecord& s) { return s.shellOutputFlags; }
    static int ShellHistoryWords(const StateRecord& s) { return s.shellHistoryWords; }
    static int SolidHistoryWords(const StateRecord& s) { return s.solidHistoryWords; }
    static int ShellWords(const StateRecord& s) { return s.shellWords; }
    static int TshellWords(const StateRecord& s) { return s.tshellWords; }
    static int NodalOutputDigits(const StateRecord& s) { return s.nodalOutputDigits; }

    // decoded members
    static bool StoresDisplacements(const R& r) { return r.rawDisplacements != 0; }
    static int NumRigidShells(const R& r) { return r.numRigidShells; }
    static bool HasHeaderTitle(const R& r) { return r.hasHeaderTitle != 0; }
    static const char* HeaderTitle(const R& r) { return r.headerTitle; }
    static bool HasPartTitles(const R& r) { return r.hasPartTitles != 0 && !r.partTitles.empty(); }
    static int NumPartTitles(const R& r) { return static_cast<int>(r.partTitles.size()); }
    static const char* PartTitleRecord(const R& r, int i) {
        static_assert(sizeof(PartTitle) == 84, "part title records are 84 bytes");
        return reinterpret_cast<const char*>(&r.partTitles[static_cast<std::size_t>(i)]);
    }
    static bool PartTitleDamaged(const R& r, int i) {
        return static_cast<std::size_t>(i) < r.partTitleDamaged.size() && r.partTitleDamaged[static_cast<std::size_t>(i)] != 0;
    }
    static int NumRigidBodies(const R& r) { return r.numRigidBodies; }
    static int RigidBodyWords(const R& r) { return r.rigidBodyWords; }
    static int IsInfDatabase(const R& r) { return r.interfaceFile; }
    static bool HasPlotRanges(const R& r) { return r.plotRangeLayout == 1; }
    // Whether the states hold node block k (0 coordinates, 1 velocities, 2 accelerations): what
    // the node flags answer, and what decides whether a node item holds anything.
    static bool NodeBlockStored(const R& r, int k) { return Cw(r, cw::COORD_FLAG + k) != 0 && !HasPlotRanges(r); }
    // The same for the states of ist's mesh: each mesh of an adaptive family restates its control
    // words, and its states are laid out by them, so a later mesh may hold a block the first does
    // not, or lack one the first holds. Without a state, the first mesh's.
    static bool NodeBlockStored(const R& r, int k, int ist) {
        return MeshCw(r, cw::COORD_FLAG + k, ist) != 0 && !HasPlotRanges(r);
    }
    // Control word i as the mesh of state ist restates it; the family's own where it has one mesh,
    // ist names no state, or the word lies past the block a mesh restates.
    static int MeshCw(const R& r, int i, int ist) {
        if (!Adaptive(r) || ist < 0 || ist >= NumStates(r) || static_cast<std::size_t>(ist) >= r.stateRecords.size())
            return Cw(r, i);
        const std::size_t mesh = static_cast<std::size_t>(r.stateRecords.entry(static_cast<std::size_t>(ist)).mesh);
        if (mesh == 0 || mesh >= r.stateRecords.meshes.size()) return Cw(r, i);
        const std::vector<std::int32_t>& words = r.stateRecords.meshes[mesh].controlWords;
        return static_cast<std::size_t>(i) < words.size() ? words[static_cast<std::size_t>(i)] : Cw(r, i);
    }
    static int NegTypeStrainFlag(const R& r) { return r.strainFlag; }
    static int SphWordsPerParticle(const R& r) { return r.sphWordsPerParticle; }
    static std::int64_t PartTreeAddress(const R& r) { return r.extraArraysEnd; }
    static bool HasFringeLabels(const R& r) { return r.hasFringeLabels != 0; }
    static int NumFringeLabels(const R& r) {
        const std::size_t width = r.fringeLabelChars > 0 ? static_cast<std::size_t>(r.fringeLabelChars) : 0;
        const std::size_t n = r.numFringeLabels > 0 ? static_cast<std::size_t>(r.numFringeLabels) : 0;
        // Never more labels than the reader holds types and texts for.
        if (n > r.fringeLabelTypes.size() || (width && n * width > r.fringeLabelNames.size())) return 0;
        return static_cast<int>(n);
    }
    static int FringeLabelLength(const R& r) { return r.fringeLabelChars; }
    static const std::int32_t* FringeLabelTypes(const R& r) { return r.fringeLabelTypes.data(); }
    static const char* FringeLabelTexts(const R& r) { return r.fringeLabelNames.data(); }
    // The narrow path when the reader was opened with one (empty for a wide opening).
    static std::string Path(const R& r) { return r.pathNameW.empty() ? r.pathName : std::string(); }
    static const std::wstring& WidePath(const R& r) { return r.pathNameW; }

    // solids
    static int SolidPoints(const R& r) { return r.solidIntegrationPoints; }
    static int SolidStressFlag(const R& r) { return r.solidStressFlag; }
    static int SolidPlasticStrainFlag(const R& r) { return r.solidPlasticStrainFlag; }
    static int SolidPlasticStrainWords(const R& r) { return r.solidPlasticStrainWords; }
    static int SolidThermalStrainWords(const R& r) { return r.solidThermalStrainWords; }
    static bool TenNodeSolids(const R& r) { return r.tenNodeSolids != 0; }
    static int NumSolids20(const R& r) { return r.numSolids20; }
    static int NumSolids27(const R& r) { return r.numSolids27; }
    static int NumShells8(const R& r) { return r.numShells8; }
    static const std::vector<std::int32_t>& HigherOrderParts(const R& r) { return r.higherOrderParts; }
    // Either of two extra words announces the higher-order element part block.
    static bool HasHigherOrderPartBlock(const R& r) {
        return r.GetExtraControlWord(cw::extra::HIGHER_ORDER_PARTS) != 0 ||
               r.GetExtraControlWord(cw::extra::HIGHER_ORDER_PARTS_ALT) != 0;
    }
    static int NumHigherOrderParts(const R& r) { return r.numHigherOrderParts; }
    static int HigherOrderPartVersion(const R& r) { return r.higherOrderPartVersion; }
    // History words per beam group: none unless the family stores the fourth extra word.
    static long long BeamHistoryPerGroup(const R& r) {
        return Cw(r, cw::NUM_EXTRA_WORDS) >= 4 ? Extra(r, cw::extra::BEAM_HISTORY_WORDS) : 0;
    }
    // time-history families: stress groups per record (0 unless the family is one)
    static int StressGroups(const R& r) { return r.stressGroups; }
    static int DeletionKind(const R& r) { return r.deletionKind; }
    // plot ranges of a time-history family: node, solid, beam, shell lists
    static const IdRange* NodeRanges(const R& r) { return r.nodeRanges; }
    static const IdRange* SolidRanges(const R& r) { return r.solidRanges; }
    static const IdRange* BeamRanges(const R& r) { return r.beamRanges; }
    static const IdRange* ShellRanges(const R& r) { return r.shellRanges; }

    // material types: entry 0 holds the count the block announced
    static bool HasMaterialTypes(const R& r) { return r.hasMaterialTypes != 0; }
    static int NumMaterialTypes(const R& r) { return r.numMaterialTypes; }
    static const std::vector<std::int32_t>& MaterialTypes(const R& r) { return r.materialTypes; }
    // Materials the four element classes' control words count (solid, shell, beam, thick shell).
    static std::int64_t MaterialsOfClasses(const R& r) {
        return std::int64_t(Cw(r, cw::NUM_SOLID_MATS)) + Cw(r, cw::NUM_SHELL_MATS) + Cw(r, cw::NUM_BEAM_MATS) +
               Cw(r, cw::NUM_TSHELL_MATS);
    }
    static const std::vector<std::int32_t>& AleMaterialIds(const R& r) { return r.aleMaterialIds; }
    static const std::vector<std::int32_t>& SphFlags(const R& r) { return r.sphFlagList; }

    // particles and discrete elements
    static bool HasParticleInfo(const R& r) { return r.hasParticleInfo; }
    static const ParticleInfo& Particles(const R& r) { return r.particleInfo; }
    static std::int64_t CpmAssociationStart(const R& r) { return r.cpmAssociationStart; }
    static const std::vector<DesGroup>& DesGroups(const R& r) { return r.desGroups; }
    static const std::vector<std::int32_t>& DesHeader(const R& r) { return r.desHeader; }
    static const std::vector<std::int32_t>& DesVarCodes(const R& r) { return r.desVarCodes; }
    static const std::vector<std::int32_t>& DesVarNames(const R& r) { return r.desVarNames; }
    static const std::vector<std::int64_t>& DesElemGeomStart(const R& r) { return r.desElemGeomStart; }

    static bool HasRoadSurface(const R& r) { return r.hasRoadSurface != 0; }
    static const RoadSurfaceHeader& RoadSurface(const R& r) { return r.roadSurface; }
    static std::int64_t RoadSurfacePosition(const R& r) { return r.roadSurfacePosition; }
    static bool DeckWritten(const R& r) { return r.deckWritten != 0; }
    static const MultisolverLayout& Multisolver(const R& r) { return r.multisolver; }
    // The absolute UTF-8 path of the base file, whichever way the reader was opened.
    static const std::string& BasePath(const R& r) { return r.pathName; }

    // family members
    // Layout bytes of the family's members from member `first` on (0 for a first outside).
    static std::int64_t FamilyBytesFrom(const R& r, int first) { return r.FamilyBytesFrom(first); }
    // Refuses a count of words that no block of the family can hold (code 6).
    static void CheckWordsInFamily(const R& r, std::int64_t words) { r.CheckWordsInFamily(words); }
    static std::int64_t MeshFileBytes(const R& r, int g) { return r.MeshFileBytes(g); }
    static std::int64_t BytesInMember(R& r, int ist, std::int64_t pos, bool mesh) {
        return r.BytesInMember(ist, pos, mesh);
    }
    // The reader's reused buffer for piecewise element reads.
    static std::vector<char>& PieceBuffer(R& r) { return r.pieceBuffer; }
    // Element blocks read through it so far (up to 8).
    static int& PieceReads(R& r) { return r.pieceReads; }
    // The initial coordinates of mesh g at `width` bytes a value, `bytes` long, kept by the reader
    // for the next request on the same mesh; `fill` reads them when the kept ones do not fit.
    template <class Fill>
    static const char* KeptInitialCoords(R& r, int g, int width, std::size_t bytes, Fill fill) {
        if (r.initialCoordsState != g || r.initialCoordsWidth != width || r.initialCoords.size() != bytes) {
            r.initialCoordsState = -1;
            std::vector<char> fresh(bytes);
            fill(fresh.data());
            r.initialCoords.swap(fresh);
            r.initialCoordsState = g;
            r.initialCoordsWidth = width;
        }
        return r.initialCoords.data();
    }

    // The shells without a state record, as the shell items last worked them out.
    static R::RigidShells& KeptRigidShells(R& r) { return r.rigidShells; }
    // Where one mesh's node vectors take each node's values in a family with rigid bodies.
    static R::RigidLayout& KeptRigidLayout(R& r) { return r.rigidLayout; }
    // The user-number header words as the id items last read them.
    static R::UserHeader& KeptUserHeader(R& r) { return r.userHeader; }
    // The ids of element class `cls` (0 solids, 1 thick shells, 2 beams, 3 shells) of one mesh as
    // the id items keep them for parts.
    static R::ClassIds& KeptClassIds(R& r, int cls) { return r.classIds[cls]; }
    // A state's deletion block as the deletion items last copied it for parts.
    static R::DeletionCopy& KeptDeletion(R& r) { return r.deletionCopy; }

    // reads
    // The bytes delivered.
    static std::int64_t ReadState(R& r, int ist, std::int64_t pos, void* buf, std::int64_t bytes, const char* caller,
                                  const char* array) {
        const std::int64_t got = r.ReadAt(ist, pos, buf, bytes, caller, array, false);
        ToMachineOrder(r, buf, bytes);
        return got;
    }
    static std::int64_t ReadGeom(R& r, int g, std::int64_t pos, void* buf, std::int64_t bytes, const char* caller,
                                 const char* array) {
        const std::int64_t got = r.ReadAt(g, pos, buf, bytes, caller, array, true);
        ToMachineOrder(r, buf, bytes);
        return got;
    }
    static void GetData(R& r, int type, char* buf, const V7P_Parameter& p) {
        r.GetData(static_cast<V7P_DataType>(type), buf, p, false);
    }
    static void GetData(R& r, int type, char* buf, const Request& request) {
        r.GetData(static_cast<V7P_DataType>(type), buf, request);
    }
};

}  // namespace zqextract
