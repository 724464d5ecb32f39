#pragma once
// The raw plot-database reader: finds a file family, recognises its word layout, reads each mesh's
// control block and geometry layout, the title trailer and the state table, and answers positioned
// reads of 4-byte words anywhere in the family. The extraction of data types lives elsewhere and
// reaches the reader through GetData and RawAccess (extract/raw_access.h).

#include <zqreader/exceptions.h>
#include <zqreader/readerimp.h>

#include "item_source.h"
#include "multisolver_layout.h"
#include "v7plotreader_cxx/core/request.h"
#include "v7plotreader_cxx/core/stored_list.h"
#include "word_mode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Control words of a mesh: 64 decoded words of the file, then 22 in-memory words.
struct ControlBlock {
    int32_t words[86];
    int32_t& operator[](int i) { return words[i]; }
    const int32_t& operator[](int i) const { return words[i]; }
};

// Indices of the control words the reader names.
namespace cw {
enum : int {
    TITLE = 0,
    FILE_TYPE = 11,
    CODE_VERSION = 12,
    RELEASE = 13,
    DIM_CODE = 15,
    NUM_NODES = 16,
    NUM_GLOBALS = 18,
    TEMPERATURE_CODE = 19,
    COORD_FLAG = 20,
    VELOCITY_FLAG = 21,
    ACCELERATION_FLAG = 22,
    NUM_SOLIDS = 23,
    NUM_SOLID_MATS = 24,
    NUM_NODE_RANGES = 25,
    NUM_ELEMENT_RANGES = 26,
    SOLID_WORDS = 27,
    NUM_BEAMS = 28,
    NUM_BEAM_MATS = 29,
    BEAM_WORDS = 30,
    NUM_SHELLS = 31,
    NUM_SHELL_MATS = 32,
    SHELL_WORDS = 33,
    SOLID_HISTORY_WORDS = 34,
    SHELL_HISTORY_WORDS = 35,
    SHELL_IPT_CODE = 36,
    NUM_SPH = 37,
    NUM_SPH_MATS = 38,
    USER_NUMBER_WORDS = 39,
    NUM_TSHELLS = 40,
    NUM_TSHELL_MATS = 41,
    TSHELL_WORDS = 42,
    SHELL_OUTPUT_FLAGS = 43,
    SHELL_RESULTANT_FLAG = 45,
    SHELL_THICKNESS_FLAG = 46,
    NUM_ALE_MATS = 47,
    CFD_FLAGS_1 = 48,
    CFD_FLAGS_2 = 49,
    CPM_GEOMETRY_PAIRS = 50,
    NUM_MATERIALS = 51,
    ALE_FLUID_GROUPS = 52,
    STATE_RECORD_COPY = 53,  // carried into every state record as read
    PARTICLE_CODE = 54,
    NUM_SHELLS8 = 55,
    NODAL_OUTPUT_DIGITS = 56,
    NUM_EXTRA_WORDS = 57,
    NUM_SPH_RANGES = 58,
    RANGE_FORMAT = 59,
    NUM_SOLID_RANGES = 60,
    NUM_BEAM_RANGES = 61,
    NUM_SHELL_RANGES = 62,
    NUM_TSHELL_RANGES = 63,
    TOTAL_DES_ELEMENTS = 81,
    SOLID_STRESS_FLAG = 83,
    SOLID_PLASTIC_STRAIN_FLAG = 84,
    INTERFACE_WORD52 = 85,
    // An interface-force family's own meaning of words 58 and 60 to 63.
    INTERFACE_KIND = 58,
    INTERFACE_OUTPUT_FLAGS = 60
};
// Extra control words by the absolute index GetExtraControlWord takes (not positions of the
// in-memory words of ControlBlock, which share the numbers).
namespace extra {
enum : int {
    NUM_SOLIDS20 = 64,
    SOLID_THERMAL_WORDS = 65,
    NUM_SOLIDS27 = 66,
    BEAM_HISTORY_WORDS = 67,
    HIGHER_ORDER_PARTS = 74,
    HIGHER_ORDER_PARTS_ALT = 75,
    PART_TREE_SIZE = 77,
    NODE_PENETRATION_OUTPUT = 78,
    NODE_CONTACT_ENERGY_OUTPUT = 79,
    BEAM_ENERGY_WORD = 80,
    NODE_KINETIC_ENERGY_OUTPUT = 81
};
}  // namespace extra
constexpr int32_t MULTISOLVER_MARKER = 0x4000000;
}  // namespace cw

// One member of a file family, in family order.
struct FamilyFile {
    int fd;               // open descriptor; 0 or below when closed
    int64_t layoutBytes;  // file length / wordFactor
    char suffix[8];       // name suffix after the base name; empty for the base file
    wchar_t suffixW[8];   // the same for a family opened from a wide path
    uint8_t isWide;
    // The file ends inside a word: a writer writes whole words, so the member was cut.
    uint8_t endsInWord;
    // An empty member was dropped just before this one. A writer leaves no empty member between
    // two others: what it held is not known, so the states from here on cannot be numbered.
    uint8_t afterEmpty;
    int32_t isAdaptiveMember;
};

// One output state.
struct StateRecord {
    int16_t numFiles;
    int16_t currentFile;
    int32_t stateFileIndex;
    int32_t meshFileIndex;
    FamilyFile* stateFiles;
    FamilyFile* meshFiles;
    float time;
    int64_t stateStart;
    int64_t geomDataStart;
    int64_t geomExtraStart;
    int64_t coordOffset;
    int64_t temperatureOffset;
    int64_t solidNodalOffset;
    int64_t velocityOffset;
    int64_t accelerationOffset;
    int64_t cfdOffset;
    int64_t solidOffset;
    int64_t higherOrderOffset;
    int64_t tshellOffset;
    int64_t beamOffset;
    int64_t shellOffset;
    int64_t deletionOffset;
    int64_t roadSurfaceOffset;
    int64_t sphOffset;
    int64_t desOffset;
    int64_t particleOffset;
    int64_t rigidBodyOffset;
    int64_t stateEndOffset;
    int32_t numNodes;
    int32_t numGlobals;
    int32_t numSolids;
    int32_t numTshells;
    int32_t numShells;
    int32_t numBeams;
    int32_t numDeformableNodes;
    int32_t numSph;
    int32_t numParticles;
    int32_t rigidShells;
    int32_t userNumberWords;
    int32_t layoutValid;
    int32_t beamWords;
    int32_t shellWords;
    int32_t solidWords;
    int32_t tshellWords;
    int32_t solidHistoryWords;
    int32_t shellHistoryWords;
    int32_t shellIptCode;
    int32_t shellOutputFlags[4];
    int32_t controlWord53;
    int32_t nodalOutputDigits;
    int32_t init_geom;
    // Members the mesh's geometry spans, from meshFiles on (set with meshFiles): geometry reads
    // walk them all, whatever the state lists hold.
    int32_t meshNumFiles;
};

// Geometry positions and state offsets of one mesh, in the order of the StateRecord fields.
struct StateLayout {
    int64_t geomDataStart = 0, geomExtraStart = 0;
    int64_t coordOffset = 0, temperatureOffset = 0, solidNodalOffset = 0, velocityOffset = 0, accelerationOffset = 0,
            cfdOffset = 0, solidOffset = 0, higherOrderOffset = 0, tshellOffset = 0, beamOffset = 0, shellOffset = 0,
            deletionOffset = 0, roadSurfaceOffset = 0, sphOffset = 0, desOffset = 0, particleOffset = 0,
            rigidBodyOffset = 0, stateEndOffset = 0;
};

// What differs from state to state; the rest of a state's record is its mesh's.
struct StateEntry {
    int64_t stateStart;
    float time;
    int32_t stateFileIndex;
    int32_t firstFile;  // index in familyFiles of the first member of the state's list
    int32_t mesh;       // index of the state's mesh in StateTable::meshes
    int16_t numFiles;
    int16_t currentFile;
    // Its time word is no time (damage): the state keeps its place, its data is refused.
    uint8_t damaged;
};
static_assert(sizeof(StateEntry) <= 32, "a long run holds millions of states");

// The state table: one small entry per state and, per mesh, the record its states share (mesh
// positions, offsets, control-word copies) and the 64 control words as read. A state's whole
// record is built on request, so indexing answers a StateRecord by value.
class StateTable {
public:
    struct Mesh {
        StateRecord record;  // every field that is the same for the mesh's states
        std::vector<int32_t> controlWords;
    };

    StateRecord operator[](size_t i) const;
    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    StateEntry& entry(size_t i) { return entries[i]; }
    const StateEntry& entry(size_t i) const { return entries[i]; }
    // The 64 control words as read where state i starts its mesh; empty for every other state.
    const std::vector<int32_t>& ControlWordsAt(size_t i) const;

    std::vector<StateEntry> entries;
    std::vector<Mesh> meshes;
    FamilyFile* files = nullptr;  // the family table the entries index
};

// The control-word copies of the state table, read per state: filled only where a mesh starts.
class StateControlWords {
public:
    explicit StateControlWords(const StateTable& t) : table_(t) {}
    const std::vector<int32_t>& operator[](size_t i) const { return table_.ControlWordsAt(i); }
    size_t size() const { return table_.size(); }

private:
    const StateTable& table_;
};

// A part title of the trailer: 72 characters of the file plus a NUL, then the id.
struct PartTitle {
    char name[80];
    int32_t id;
};

struct SummaryCounters {
    int32_t solidThermalStrainWords;
    int32_t solidPlasticStrainWords;
    int32_t sphFlags[10];
    int32_t solidIntegrationPoints;
    int32_t numStates;
};
static_assert(sizeof(SummaryCounters) == 56, "fourteen ints");

// A variable of a name list: an id or code and 8 characters (NUL-terminated here).
struct NamedVar {
    int32_t id;
    char name[9];
};

// Particle (airbag) descriptor.
struct ParticleInfo {
    int kind = 0, numAirbags = 0, numGeomVars = 0, numParticleVars = 0, numParticles = 0, numAirbagVars = 0;
    std::vector<NamedVar> airbagVars, geomVars, particleVars;
};

// Discrete-element group.
struct DesGroup {
    int32_t header[16] = {};
    int numVars = 0;
    std::vector<NamedVar> vars;
};

struct RoadSurfaceHeader {
    int32_t nodes = 0, segments = 0, surfaces = 0, motion = 0;
};

struct IdRange {
    int32_t first, last;
};

// Node records of a time-history state: temperature words and whole record length, from the
// control words (the state layout and the history items share the rule).
int TimeHistoryTemperatureWords(const int32_t* controlWords);
int64_t TimeHistoryNodeWords(const int32_t* controlWords);

class V7plotReaderImpRaw : public V7plotReaderImp,
                           public zqreader::RequestReader,
                           public zqreader::StoredListCheck {
public:
    // `items` answers the data types (not owned; it outlives the reader).
    V7plotReaderImpRaw(const std::string& path, const v7raw::ItemSource& items);
    V7plotReaderImpRaw(const std::wstring& path, const v7raw::ItemSource& items);
    ~V7plotReaderImpRaw() override;
    V7plotReaderImpRaw(const V7plotReaderImpRaw&) = delete;
    V7plotReaderImpRaw& operator=(const V7plotReaderImpRaw&) = delete;

    // --- reader interface ---
    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool wantDouble) override;
    // A request's word width holds for the request alone.
    bool GetData(V7P_DataType type, char* buf, const zqreader::Request& request) override;
    // The length the request's item states itself (0: the file holds nothing for it); -1: the
    // catalog's count.
    long long OwnLength(V7P_DataType type, const V7P_Parameter& param);
    int IsAdaptive() override;
    void Close() override;
    void CheckStoredList(long long values) override;
    int MySpecialSeek(int ist, long long position, const char* callerName) override;
    long long MySpecialRead(int ist, int fd, void* buf, long long bytes, const char* arrayName) override;
    long long GetSolidStateAddress(V7P_Parameter param) override;
    long long GetSolidRecordLength(V7P_Parameter param) override;
    long long GetShellStateAddress(V7P_Parameter param) override;
    long long GetShellRecordLength(V7P_Parameter param) override;
    long long GetTshellStateAddress(V7P_Parameter param) override;
    long long GetTshellRecordLength(V7P_Parameter param) override;
    long long GetBeamStateAddress(V7P_Parameter param) override;
    long long GetBeamRecordLength(V7P_Parameter param) override;
    long long GetSphStateAddress(V7P_Parameter param) override;
    long long GetSphRecordLength(V7P_Parameter param) override;
    ControlBlock* GetControlBlock() override;
    StateRecord* GetStateRecords() override;
    bool GetSummaryCounters(void* out) override;
    bool Is64BitFile() override;
    void EnterDoubleMode() override;
    void LeaveDoubleMode() override;

    // --- geometry reads over the mesh files of a state (ist: the state whose record starts the mesh)
    int MyInitialSeek(int ist, long long position, const char* callerName);
    long long MyInitialRead(int ist, int fd, void* buf, long long bytes, const char* arrayName);
    // Layout bytes of the members the geometry reads of state ist walk.
    int64_t MeshFileBytes(int ist) const;
    // Layout bytes of the family's members from member `first` on (0 for a first outside).
    int64_t FamilyBytesFrom(int first) const;
    // Refuses ("Unrecognized file format!", code 6) a count of words below zero or beyond what the
    // whole family holds: such counts come from damaged control words.
    void CheckWordsInFamily(int64_t words) const;
    void CloseStateFiles(int state, int mesh);
    void ReopenStateFiles(int state, int mesh);
    // One positioned read of `bytes` bytes at `position` of the state (mesh false) or mesh files
    // of ist, with the errors of a seek and a read but without moving any descriptor.
    long long ReadAt(int ist, long long position, void* buf, long long bytes, const char* callerName,
                     const char* arrayName, bool mesh);
    // Bytes of the 4-byte-word view from `position` to the end of the member of the state's (or
    // mesh's) files that holds it; 0 when no member holds it or the reader cannot read.
    int64_t BytesInMember(int ist, int64_t position, bool mesh);

    // Whether the first 256 of `bytes` bytes are a plot database's control block, in any word
    // layout the reader recognises; nothing is said.
    static bool IsPlotHeader(const unsigned char* header, std::size_t bytes);

    // --- word access ---
    int OpenFile(const std::string& path, int flags);
    static void CloseFile(int fd);
    static int64_t SeekFile(int fd, int64_t offset, int origin);
    // A file offset of -1 reads at the descriptor's position (and advances it); any other offset
    // reads there and leaves the position alone.
    int64_t ReadWords(int fd, void* out, int64_t bytes, int64_t fileOffset = -1);
    int64_t ReadBytes(int fd, void* buffer, uint64_t bytes, int64_t fileOffset = -1);

    // --- control block ---
    // The bytes read; a member too short for the control words is refused (code 6).
    int64_t ReadControlBlock(int fd, ControlBlock* out);
    int GetExtraControlWord(int index) const;

    // --- family ---
    void SetKeepFilesOpen(int keep);

    // --- trailer ---
    void ReadTitleSection();
    static char* TrimDeckLine(char* line);

    int getNumStates() const { return numStates; }

    // The family's words and the width the reads hand over (see word_mode.h).
    const FamilyWords& Words() const { return wordMode.Words(); }
    WordMode wordMode;

    // ---------------------------------------------------------------------------------------
    // Members. The extraction reads them through zqextract::RawAccess alone.

    uint8_t isClosed = 0;
    std::string pathName;    // absolute UTF-8 path of the base file
    std::wstring pathNameW;  // filled only by the wide constructor (the caller's text)

    // interface-force variable names
    std::vector<std::string> InterfaceVarNames, BlastVarNames, FsiVarNames;
    int InterfaceVarNameWidth = 24, BlastVarNameWidth = 24, FsiVarNameWidth = 27;

    // file family
    std::vector<FamilyFile> familyFiles;  // sized once to familyCapacity; never moved afterwards
    int numFamilyFiles = 0;
    int familyCapacity = 0;
    int keepFilesOpen = 0;
    int currentFd = 0;
    int isAdaptive = 0;

    // word conversion
    int convCapacity = 262144;  // output bytes per piece: the 8-byte input stays in cache
    std::vector<char> convBuffer;
    std::vector<char> bounceBuffer;  // per reader, allocated at the first retried read

    // read layer
    // The cursor of the seek-then-read pair of the reader interface (MySpecialSeek/Read,
    // MyInitialSeek/Read), whose fixed operations carry no position to the read; every other read
    // names its position.
    int64_t readPosition = 0;
    // Members opened after the scan stay open for later requests, at most kOpenMemberLimit of
    // them (least recently used closed first); Close and the destructor close them all.
    static constexpr int kOpenMemberLimit = 16;
    std::vector<int> openMembers;  // member indices, most recently used last
    // The reused buffer through which element blocks are read piece by piece.
    std::vector<char> pieceBuffer;
    // Element blocks read through it since it was last given back (counted up to 8): its pieces
    // grow with them (connectivity_pieces.h).
    int pieceReads = 0;
    // Initial coordinates of one mesh, kept after first use by the derived node vectors; released
    // on Close and when a request names another mesh.
    int initialCoordsState = -1;
    int initialCoordsWidth = 0;
    std::vector<char> initialCoords;
    // Which shells of one mesh have no state record, kept by the shell items after first use
    // (empty skip: none), and the family's rules it was made by. Released with the read caches.
    struct RigidShells {
        bool rulesKnown = false;
        std::vector<uint8_t> rigidMaterials;  // by material number: 1 for a rigid material type
        std::vector<int64_t> rigidParts;      // parts that are rigid bodies, sorted
        int mesh = -1;                        // geometry state of `skip`; -1 none
        int shells = 0;
        std::vector<uint8_t> skip;
    } rigidShells;
    // Where the node vectors of one mesh of a family with rigid bodies take each node's values, kept
    // by the node vectors of parts after first use (rigid_body_motion.h): the active nodes as runs
    // of consecutive numbers at consecutive stored places, and the nodes bodies move as runs of
    // consecutive numbers that the same body moves last. Made only from a section that passed the
    // whole mesh's checks. Released with the read caches. A node that is a run of its own is kept
    // as a lone node, in 8 bytes, and a list that is mostly such nodes (one stored in no order) as
    // each node's place, in 4 bytes a node of the mesh: kept as runs it took twice the bytes of the
    // whole mesh's coordinates. Nodes, places and bodies are counted in ints, as the mesh's node
    // count and the geometry's body count are.
    struct RigidLayout {
        int mesh = -1;  // geometry state; -1 none
        int64_t nodes = 0, stored = 0, bodies = 0;  // the counts it was made for (stored: active nodes)
        int width = 0;           // bytes of the node numbers as read
        struct Run {
            int32_t node, count, at;  // first node (0-based), nodes; its stored place, or the body
        };
        struct Lone {
            int32_t node, at;
        };
        struct List {
            std::vector<Run> runs;    // runs of two nodes or more, by node, ascending
            std::vector<Lone> lone;   // the other nodes, by node, ascending
            std::vector<int32_t> at;  // or each node's `at`, -1 for none (then no runs, no lone)
        };
        List active;
        List moved;
        bool placesAscend = false;  // the active list ascends: each node's place follows the one before's
    } rigidLayout;
    // The header words of one mesh's user-number section as read, kept by the id items for the
    // next request on the same mesh (a request asks its header to size, to tell whether the family
    // holds ids and to answer). Released with the read caches.
    struct UserHeader {
        int mesh = -1;  // geometry state of `words`; -1 none
        int64_t start = 0;
        bool wide = false;  // read by the double-precision side
        int32_t words[16] = {};
    } userHeader;
    // The ids of each element class of one mesh (solids, thick shells, beams, shells), as a part's
    // answer takes them, kept by the id items from the second request of a part of the class on
    // that mesh: a part is then answered by copies of its runs, never by reads of its span. At
    // most the class's ids, which lie in the section the request checked against the file whole.
    // Released with the read caches.
    struct ClassIds {
        int mesh = -1;                 // geometry state of the key; -1 none
        int64_t section = 0;           // byte position of the user-number section
        int64_t first = 0, count = 0;  // the class's ids in the section's list
        int width = 0;                 // bytes of one id as answered
        bool wide = false;             // asked by the double-precision side
        bool refused = false;          // the copy's read failed: nothing kept, none tried again
        std::vector<char> ids;         // `count` ids of `width` bytes once kept
    };
    ClassIds classIds[4];
    // One state's element deletion block as the deletion items last copied it, for the parts asked
    // of that state after it (empty: none kept), and the state a part asked last: the block is
    // copied when a part asks the same state twice running. Released with the read caches.
    struct DeletionCopy {
        int asked = -1;  // the state a part's deletion words were asked of last; -1 none
        int state = -1;  // the state of `words`; -1 none
        int width = 0;   // bytes a word of `words`
        std::vector<char> words;
    } deletionCopy;
    void ReleaseReadCaches();

    // control block and what the mesh header decodes
    ControlBlock controlBlock{};
    std::vector<int32_t> extraControlWords, extraControlWordsCopy;
    std::vector<int32_t> meshControlWords;  // the 64 words as read of the mesh read last
    uint8_t rawDisplacements = 0;
    int tenNodeSolids = 0;
    int numShells8 = 0;
    int numSolids20 = 0, numSolids27 = 0;
    int64_t higherOrderGeomWords = 0, higherOrderStateWords = 0;
    int higherOrderPartVersion = 0, numHigherOrderParts = 0;
    std::vector<int32_t> higherOrderParts;
    int solidStressFlag = 1, solidPlasticStrainFlag = 1;
    int hasMaterialTypes = 0;
    int numRigidShells = 0, numMaterialTypes = 0;
    std::vector<int32_t> materialTypes;
    std::vector<int32_t> aleMaterialIds;
    int numRigidBodies = 0;
    int rigidBodyWords = 24;
    uint8_t hasRoadSurface = 0;
    int deletionKind = 0;
    int8_t solidIntegrationPoints = 1;
    int solidPlasticStrainWords = 0, solidThermalStrainWords = 0;
    int interfaceFile = 0;
    uint8_t stressGroups = 0, strainFlag = 0, historyWords = 0;
    bool hasParticleInfo = false;
    ParticleInfo particleInfo;
    int sphWordsPerParticle = 0;
    int plotRangeLayout = 0;
    std::vector<IdRange> idRanges;  // node, solid, beam, shell, thick-shell, SPH lists in turn
    IdRange* nodeRanges = nullptr;
    IdRange* solidRanges = nullptr;
    IdRange* beamRanges = nullptr;
    IdRange* shellRanges = nullptr;
    IdRange* tshellRanges = nullptr;
    IdRange* sphRanges = nullptr;

    // state table and geometry
    StateTable stateRecords;
    StateControlWords stateControlWords{stateRecords};
    std::vector<StateRecord> expandedRecords;  // GetStateRecords' array, built on request
    int numStates = 0;
    int64_t stateSize = 0;
    int numRigidBodyNodes = 0;
    int numDeformableNodes = 0;
    int numDesGroups = 0;
    std::vector<DesGroup> desGroups;
    std::vector<int32_t> desHeader, desVarCodes, desVarNames;
    RoadSurfaceHeader roadSurface;
    int64_t roadSurfacePosition = 0;
    int64_t extraArraysEnd = 0;
    int64_t cpmAssociationStart = 0;        // the particle association block of the first mesh
    std::vector<int64_t> desElemGeomStart;  // per DES group: its element words in the first mesh
    std::vector<int32_t> sphFlagList;

    // title trailer
    std::vector<PartTitle> partTitles;
    // Per title: its characters hold a name that the kept form leaves empty (a damaged record).
    std::vector<uint8_t> partTitleDamaged;
    int numPartTitles = 0;
    uint8_t hasPartTitles = 0;
    char headerTitle[73] = {};
    int16_t hasHeaderTitle = 0;
    uint8_t hasFringeLabels = 0;
    int numFringeLabels = 0;
    int fringeLabelChars = 0;
    std::vector<int32_t> fringeLabelTypes;
    std::vector<char> fringeLabelNames;
    uint8_t deckWritten = 0;
    uint8_t trailerIntsAsFloats = 0;  // the trailer's integer words are stored as floats

    // multisolver domains (empty unless control word 48 is the multisolver marker)
    MultisolverLayout multisolver;

    // reader operations
    SummaryCounters summaryCounters{};

protected:
    const v7raw::ItemSource* items_;  // what answers GetData

    // Scan building blocks (family_scan.cpp, geometry_layout.cpp, state_layout.cpp).
    int ScanFamily();
    int64_t CalculateGeometryLayout(ControlBlock* header, int64_t* geomDataStart, int64_t* geomExtraStart,
                                    int memberIndex);
    int64_t CalculateStateSize(ControlBlock* header);
    void CalculateStateLayout(ControlBlock* header, StateLayout* out, int64_t geomDataStart, int64_t geomExtraStart);
    int64_t CalculatePlotStateLayout(ControlBlock* header, StateLayout* out, int64_t geomDataStart,
                                     int64_t geomExtraStart);
    void FillStateRecord(ControlBlock* header, StateLayout* layout, StateRecord* record, int64_t stateStart);
    int MembersSpanned(int first, int64_t bytes) const;
    void AddMesh(ControlBlock* header, StateLayout* layout, int member, int members);
    void ReserveStates();
    void RestoreMesh(int meshMember, const ControlBlock& saved, ControlBlock* header, StateLayout* layout);

private:
    std::optional<WordWidthScope> enteredDoubleMode;  // held between EnterDoubleMode and LeaveDoubleMode

    void Construct();
    void BuildVarNameTables();
    int DetectFormat(const std::string& path, FamilyWords& out);
    int ProbeHeader(const std::string& path, int flags);
    int OpenFamily(const std::string& path);
    std::string MemberPath(const FamilyFile& f) const;
    int EnsureMemberOpen(int index);
    void CloseAllMembers();
    void CheckUsable() const;
    void ReadTrailerAfterMarker(int fd);
    void ReadPartTitleRecords(int fd, int first, int count);
    // The part-title and header-title records after a code word; answers the part titles read.
    int ReadTitleRecords(int fd, int32_t& code, bool& have);
    void WriteKeywordDeck(int fd);
    int ReadTrailerWord(int fd, int32_t* out, bool isCode);
    long long StateAddress(const V7P_Parameter& param, int countType, const char* absentMessage, bool needIpt,
                           const char* missingMessage, int64_t StateRecord::*offset);
    int SeekInList(int ist, int64_t position, const char* callerName, bool mesh, bool moveDescriptor = true);
    void RememberOpenMember(int index);
    // After a short read: 0 when the member is still there; else its descriptor reopened by
    // name, or "missing" code 4.
    int ReopenIfRemoved(int index);
    long long ReadInList(int ist, int64_t position, void* buf, long long bytes, const char* arrayName, bool mesh);
    // A read of the seek-then-read pair, at its cursor, which it moves past the bytes asked.
    long long ReadAtCursor(int ist, void* buf, long long bytes, const char* arrayName, bool mesh);
    void FillSummaryCounters();

    friend struct MultisolverWalk;
    friend struct FamilyScan;
    friend void CalculateMSStatePointerNewFormat(V7plotReaderImpRaw&, int);
    friend struct GeometryReader;
    friend struct GeometryWalk;
};

// The double-precision reader: the raw reader whose reads hand over the stored 8-byte words and
// whose requests its items answer with 8-byte values.
class V7plotReaderImpRawDouble : public V7plotReaderImpRaw {
public:
    V7plotReaderImpRawDouble(const std::string& path, const v7raw::ItemSource& items);
    ~V7plotReaderImpRawDouble() override;
    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool wantDouble) override;
    bool GetData(V7P_DataType type, char* buf, const zqreader::Request& request) override;
};

// Holds a raw reader at the 8-byte width (toDouble) or the 4-byte one for one scope.
class RawModeScope : public WordWidthScope {
public:
    RawModeScope(V7plotReaderImpRaw& r, bool toDouble) : WordWidthScope(r.wordMode, toDouble ? 8 : 4) {}
};

// Holds a reader in double mode for one scope; leaving the scope by any path restores the mode.
class DoubleModeScope {
public:
    explicit DoubleModeScope(V7plotReaderImp* reader) : reader_(reader) { reader_->EnterDoubleMode(); }
    ~DoubleModeScope() { reader_->LeaveDoubleMode(); }
    DoubleModeScope(const DoubleModeScope&) = delete;
    DoubleModeScope& operator=(const DoubleModeScope&) = delete;

private:
    V7plotReaderImp* reader_;
};
