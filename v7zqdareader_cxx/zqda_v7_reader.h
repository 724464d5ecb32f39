#pragma once

// The reader of converted plot archives ("v7zqda"): the archive family written from a plot database,
// one directory per item, read back item by item under one lock per reader.

#include <array>
#include <cstddef>
#include <exception>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <zqreader/datatypes.h>
#include <zqreader/readerimp.h>
#include <zqreader/records.h>

#include "v7plotreader_cxx/core/element_classes.h"
#include "v7zqdareader_cxx/archive_counts.h"
#include "v7zqdareader_cxx/zqda_family_finder.h"
#include "common/archive_helpers.h"
#include "common/stored_items.h"

class ZQDAv7ReaderImp;

// One entry of the dispatch map: a handler, the table row it serves and, where the catalog's count
// item does not size what the handler writes, the handler's own length (records of the catalog's
// width); null: the catalog's count.
struct ZqdaHandler {
    bool (*fn)(ZQDAv7ReaderImp& reader, const void* row, char* buf, const V7P_Parameter& param);
    const void* row;
    long long (*length)(ZQDAv7ReaderImp& reader, const void* row, const V7P_Parameter& param) = nullptr;
    // Where the catalog's record is not what the handler writes (one component asked, a heat flux
    // of fewer components), the bytes of an answer of length n; null, or -1: the catalog's.
    long long (*bytes)(ZQDAv7ReaderImp& reader, const void* row, const V7P_Parameter& param, long long n) = nullptr;
    // The item is a state's: a state before the first is refused by its length as by its answer.
    bool perState = false;
};
using ZqdaHandlerMap = std::map<V7P_DataType, ZqdaHandler>;

// The four element classes as the archive stores them.
struct ZQDAv7ElementTraits {
    zqreader::ElementKind kind;
    const char* directory;  // "/solid/" ...
    const char* deletionVariable;
    V7P_DataType countType;
    V7P_DataType maxintType;
    V7P_DataType historyCountType;
    int connectivityWidth;
};
extern const ZQDAv7ElementTraits kSolidTraits;
extern const ZQDAv7ElementTraits kTshellTraits;
extern const ZQDAv7ElementTraits kBeamTraits;
extern const ZQDAv7ElementTraits kShellTraits;
// The traits of a kind the archive stores (solid, thick shell, beam, shell).
const ZQDAv7ElementTraits& ArchiveTraits(zqreader::ElementKind kind);

// An entry that holds `per` elements for each thing a count counts ("connmat": a record per element).
struct ZqdaCounted {
    const char* var;
    std::size_t per;
};

// The element-list items of a class in the geometry of one state, checked against each other.
struct ZqdaClassGeometry {
    bool directoryFound = false;
    bool elemsnumFound = false;
    int nums = 0;
    std::vector<int> elemsnum;  // empty when not stored, else one count per stored part
    // First element and element count of the whole model (ipart < 0) or of one part.
    int First(int ipart) const;
    int Count(int ipart) const;
};

class ZQDAv7ReaderImp : public V7plotReaderImpDecorator {
public:
    explicit ZQDAv7ReaderImp(const char* path);
    explicit ZQDAv7ReaderImp(const std::wstring& path);
    ~ZQDAv7ReaderImp() override;

    bool GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool wantDouble) override;
    // Records of the catalog's width that GetData writes for the request; 0 for a type not answered.
    long long GetDataLength(V7P_DataType type, const V7P_Parameter& param) override;
    // The bytes a true answer of length n writes, where the catalog's record is not the answer's
    // (ZqdaHandler::bytes); -1: the catalog's record times n.
    long long AnswerBytes(V7P_DataType type, const V7P_Parameter& param, long long n);
    bool Is64BitFile() override { return true; }
    void SetUpper(V7plotReaderImp*) override {}
    V7plotReaderTool* GetTool() override { return nullptr; }
    void SetTool(V7plotReaderTool*) override {}

    // The 163 answered data types.
    static const ZqdaHandlerMap& typeGetlist();

    // --- read primitives: one change of directory, query and read under the lock -------------
    struct Found {
        bool directory = false;
        bool variable = false;
        std::size_t count = 0;  // stored elements
    };
    // The whole variable into buf; refused (code 10) when it holds more than maxCount elements or
    // its element width is not elemSize. Absent directory or variable: buf untouched.
    Found ReadVariable(const std::string& dir, const char* var, void* buf, int elemSize, std::size_t maxCount);
    // A count the writer stores in every class directory it writes: refused as damage when that
    // directory lacks it; 0 for a class the archive has no directory of.
    int ClassCount(const std::string& dir, const char* var);
    // count elements from offset, into buf from its byte `at`; refused when they pass the
    // variable's end.
    Found ReadVariableSlice(const std::string& dir, const char* var, void* buf, int elemSize, std::size_t offset,
                            std::size_t count, std::size_t at = 0);
    // `runs` slices of count elements, at each of `offsets`, one after another into buf; refused
    // when one passes the variable's end. One change of directory and query for all of them.
    Found ReadVariableRuns(const std::string& dir, const char* var, void* buf, int elemSize, const std::size_t* offsets,
                           std::size_t runs, std::size_t count);
    // The whole variable into out (left as it was when absent), at most maxCount elements.
    template <class T>
    Found ReadVariableVector(const std::string& dir, const char* var, std::vector<T>& out, std::size_t maxCount);
    Found Query(const std::string& dir, const char* var);
    // A stored flag of one byte into buf; false when the archive lacks it (buf untouched). A flag
    // of another size is refused.
    bool ReadFlag(const std::string& dir, const char* var, char* buf);
    // The flag `var` of state ist's own flags folder (`below` its folder there: "" or a class's
    // "<name>/"), which an adaptive archive keeps for the flags each state's mesh decides; false
    // where the state keeps no flags folder (an archive written before, a family of one mesh, a
    // state outside the archive), and the model's flag answers. Refused (code 10) where the folder
    // was lost: another state keeps one, the state's folder is lost whole, or it may be partial.
    bool ReadStateFlag(int ist, const std::string& below, const char* var, char* buf);
    bool DirectoryExists(const std::string& dir);
    // One int item (0 when absent).
    int ReadInt(const std::string& dir, const char* var);
    // A small int item of the model (counts, element lists per part, geometry states), read once:
    // the archive is open for reading only, so they cannot change under the reader.
    struct SmallItem {
        Found found;
        std::vector<int> values;
    };
    const SmallItem& CachedInts(const std::string& dir, const char* var, std::size_t maxCount);

    // --- geometry state and counts -------------------------------------------------------------
    // The count `var` of dir (0 when absent), refused (code 10) when it is negative or more than the
    // archive holds: more than the largest of the `counted` entries of dir holds, or, where none of
    // them is stored, more things of 4 stored bytes than the family's members hold. Hosts and
    // getters size their room from counts.
    int CheckedCount(const std::string& dir, const char* var, std::initializer_list<ZqdaCounted> counted);
    int NumStates();
    int NumParts();
    // Position of the stored state whose directories hold the geometry of ist (0 for ist <= 0).
    int GetGeomIst(const V7P_Parameter& param);
    std::string GeomDirectory(const V7P_Parameter& param, const char* directory);
    ZqdaClassGeometry ClassGeometry(const V7P_Parameter& param, const ZQDAv7ElementTraits& traits);
    // Node count of the geometry of ist.
    int NodeCount(const V7P_Parameter& param);
    static std::string StateDirectory(int ist);
    // Refuses (code 10) an item of a state the archive counts but whose directory is gone (a cut
    // archive): its answer would otherwise be an untouched buffer or zeros.
    void CheckStateStored(int ist, const std::string& item);
    // Refuses (code 10) an item of state ist that the archive lacks though it holds it for another
    // state of the same mesh (geometry state): the writer writes the same items in every state of a
    // mesh, so the gap is damage; or that no state of the mesh holds when an entry table of the
    // archive broke off (the item may lie past the break). `below` is the directory below the
    // state's ("nodes/velocity/"), var the variable there (null: the directory).
    void CheckLikeOtherStates(int ist, const std::string& below, const char* var, const std::string& item);
    // The first state that holds `below` (var of it, or the directory when var is null), among the
    // states whose geometry state is `mesh` (-1: every state); -1: none.
    int FirstStateHolding(const std::string& below, const char* var, int mesh = -1);
    // Whether state ist's folder may lack what a lost part of the archive held, so that an item it
    // lacks may have been lost with it: a file lost or broken off where the state's entries begin,
    // end or lie (the writer stores the states in order, file after file), the next state lost
    // whole, or, where the states keep flags folders, its own one missing or short of a flag (the
    // writer ends every state with it).
    bool StateMayBePartial(int ist);
    // Refuses (code 10) `what` of state ist, found missing, where that state's folder may be partial.
    void CheckStateWhole(int ist, const std::string& what);
    // Refuses (code 10) `what` of state ist, found missing, where it is written after the state's
    // element classes (the deletion words) and the state's folder lacks a variable another state of
    // its mesh holds before those: members deleted from the end of a family took the state's end,
    // and what it lacks after that point cannot be told from what was never written.
    void CheckStateEndKept(int ist, const std::string& what);
    // Whether the flags of geometry state g (the model's for g 0) announce elements of the class
    // (its ids flag or a flag of one of its results reads 1, which a source answers only for a
    // class its mesh holds) while the archive stored every part of its source, so that a writer
    // wrote the class's folder there.
    bool FlagsAnnounceClass(int g, const ZQDAv7ElementTraits& traits);
    // Refuses (code 10) `what`, found missing, when an entry table of the archive broke off: it may
    // be listed past the break, so its absence says nothing.
    void CheckNothingLost(const std::string& what);
    // Refuses (code 10) every request of an archive one of whose members belongs to another archive:
    // states numbered past the archive's count, states that do not continue from member to member,
    // or a member whose first state's nodes are not the model's. Checked once.
    void CheckMembersBelong();

    // --- parameter checks (code 10) ------------------------------------------------------------
    V7P_Parameter TransformPartparam(const V7P_Parameter& param);
    void CheckParameter(V7P_DataType type, const V7P_Parameter& param);
    // Refuses (code 2) a part named for an item that takes none (its catalog row cuts no record),
    // and (code 10, as a part the archive lacks) a part the mesh of the state asked holds no element
    // of, on every item cut per part, whatever the archive stores of the item; param as transformed
    // (ipart_user made ipart).
    void CheckPartOfItem(V7P_DataType type, const V7P_Parameter& param);
    // Refuses (code 10) param.ipart where no class folder of the request's mesh holds an element
    // of it: "do not exist the part" where every folder the mesh has was read whole, else the
    // refusal of the folder that was lost or damaged (the part may have lain there); either only
    // where the whole model's same request of type is answered, else the whole model's refusal.
    void CheckPartPlaced(V7P_DataType type, const V7P_Parameter& param);
    // Before a part of an item cut per part is refused as absent (past the stored count or held by
    // no class folder): refuses it as the whole model's same request is refused, if it is.
    void RefuseAsWholeModelFirst(V7P_DataType type, const V7P_Parameter& param);
    // Whether the item's records are cut per part (its catalog row cuts node or element records).
    static bool TakesPart(V7P_DataType type);
    // Whether param names a part that holds no element of the class whose records the item cuts,
    // in the mesh of the state asked (a part of another class): its answer is nothing only where
    // the whole model's is not refused.
    bool HoldsNoneOfClass(V7P_DataType type, const V7P_Parameter& param);
    // Refuses the request as the same request of the whole model is refused (its code and text)
    // for what does not depend on element or node records (the parameters, the state, the item not
    // stored, a folder it needs missing, the counts and the listing), reading no record.
    void RequireAsWholeModel(V7P_DataType type, const V7P_Parameter& param);
    // Answers ask(); a part's request that it refuses is refused first as the whole model's is
    // (RequireAsWholeModel): damage the part's own read meets is told only where the whole model
    // is not refused whatever its records hold.
    template <class Ask>
    auto AsPartOfWholeModel(V7P_DataType type, const V7P_Parameter& param, Ask ask) -> decltype(ask()) {
        if (param.ipart < 0 || !TakesPart(type)) return ask();
        try {
            return ask();
        } catch (const std::runtime_error&) {
            RequireAsWholeModel(type, param);
            throw;
        }
    }
    // Whether the request in hand stands for the whole model's checks alone (RequireAsWholeModel),
    // on this thread: it makes every check of the listing and reads no record.
    bool ReadsNoRecords() const;
    // The elements of a class the request in hand reads: the part's, or the whole model's (ipart
    // < 0), none where it reads no records.
    int Selected(const ZqdaClassGeometry& geometry, int ipart) const {
        return ReadsNoRecords() ? 0 : geometry.Count(ipart);
    }
    void CheckIpt(const V7P_Parameter& param, const ZQDAv7ElementTraits& traits, bool surfaces = false);
    void CheckIhv(const V7P_Parameter& param, const ZQDAv7ElementTraits& traits);
    // Position of icomp among the stored components of a variable directory; -1 when not stored.
    int GetComponentIndex(const std::string& directory, int icomp);

    int Handle() const { return m_file.GetHandle(); }
    IMutex* Mutex() { return m_mutex.get(); }
    // Room for `floats` floats, kept for the reader's later requests (the caller holds the lock);
    // its contents are left as they were.
    float* Scratch(std::size_t floats);
    // Whole-model lists a request makes its answer from, kept for the next request so that a large
    // model's are not paged in anew each time (the caller holds the lock). Each use has its own.
    struct KeptLists {
        std::vector<int> records;                   // element centroids: the connectivity,
        std::vector<float> coordinates, centroids;  // the nodes' coordinates and the answer
        std::vector<float> inner, outer;            // a mid-surface mean: the two surfaces
    };
    KeptLists& Kept() { return m_kept; }

private:
    // Which parts the class folders of a mesh hold elements of, and the refusal of the first folder
    // that could not be read (empty: none).
    struct PartsHeld {
        std::vector<char> held;
        std::string lost;
        int code = 10;
    };
    const PartsHeld& MeshParts(int mesh, const V7P_Parameter& param);
    // Files RequireAsWholeModel's outcome of a request.
    void Keep(const std::array<int, 6>& key, std::exception_ptr refusal);
    bool FlagsAnnounce(int g, const ZQDAv7ElementTraits& traits);
    // Whether state ist's flags folder holds every flag the writer keeps there.
    bool StateFlagsWhole(int ist);
    // What the files say of each of the n states' folders (StateMayBePartial), into m_partialStates.
    void FindPartialStates(int n);
    // Whether state ist's folder lacks a variable (below its element classes, nodes and parts) that
    // the nearest other state of its mesh holds; false where no such state witnesses it.
    bool LacksWhatItsMeshHolds(int ist);
    enum : char { kMaybeWhole, kWhole, kPartial };

    std::string m_filename;
    std::wstring m_wfilename;
    ZQDAv7File m_file;
    std::unique_ptr<IMutex> m_mutex;
    std::map<std::string, SmallItem> m_smallItems;  // under m_mutex; entries never change
    std::map<std::string, int> m_firstHolder;       // under m_mutex: first state holding an item, or -1
    std::set<std::string> m_checkedCounts;          // under m_mutex: counts found within the archive
    zqarchive::CountBound m_counts;                 // under m_mutex
    bool m_membersChecked = false;                  // under m_mutex
    std::vector<char> m_partialStates;              // under m_mutex: StateMayBePartial of each state
    bool m_partialKnown = false;                    // under m_mutex
    std::vector<char> m_endsLost;                   // under m_mutex: LacksWhatItsMeshHolds of each state
    bool m_flagsKept = false;                       // under m_mutex: the states keep flags folders
    std::map<std::pair<int, int>, bool> m_announced;  // under m_mutex: FlagsAnnounceClass by state and class
    std::map<int, PartsHeld> m_partsHeld;             // under m_mutex: by mesh
    // under m_mutex: RequireAsWholeModel's requests, with their refusal (null where admitted)
    std::map<std::array<int, 6>, std::exception_ptr> m_wholeChecked;
    std::string m_foreignMember;                    // under m_mutex: the refusal, when a member is foreign
    std::unique_ptr<float[]> m_scratch;             // under m_mutex
    std::size_t m_scratchSize = 0;
    KeptLists m_kept;  // under m_mutex
};

// Failures of the reader (code 10).
[[noreturn]] void ZqdaFail(const std::string& message);
// An item whose size or content does not fit the rest of the archive.
[[noreturn]] void ZqdaDamaged(const std::string& dir, const char* var, const char* what);
// A member that was replaced, changed or removed since the family was opened.
[[noreturn]] void ZqdaChanged(const std::string& dir, const char* var);
// An item the writer did not write (the source or its configuration left it out): code 8, as the
// plot family refuses what it does not hold.
[[noreturn]] void ZqdaNotStored(const std::string& item);
[[noreturn]] void ZqdaNoState(int ist);
[[noreturn]] void ZqdaNoPart(int ipart);

// Handler tables of each unit, added to the dispatch map in this order.
void AddModelItemHandlers(ZqdaHandlerMap& map);
void AddElementItemHandlers(ZqdaHandlerMap& map);

// The model flag of a class's ids ("solidids", ...).
V7P_DataType ClassIdsFlag(zqreader::ElementKind kind);

// Element geometry operations.
bool ReadElementRecordsByPart(ZQDAv7ReaderImp& reader, char* buf, const V7P_Parameter& param,
                              const ZQDAv7ElementTraits& traits, const char* var, int width);
bool GetInternalId(ZQDAv7ReaderImp& reader, char* buf, const V7P_Parameter& param, V7P_DataType countType,
                   V7P_DataType idsType);
bool GetElementCentroids(ZQDAv7ReaderImp& reader, char* buf, const V7P_Parameter& param,
                         const ZQDAv7ElementTraits& traits);
// Node vectors in node order, the nodes a reduced field left out as zeros.
bool ReadNodeVector(ZQDAv7ReaderImp& reader, char* buf, const std::string& dir, const char* var, int numNodesCap,
                    bool countFromDirectory);

// Elements of each stored component that an element-variable read takes in one piece: 512 KiB
// reads, long enough that a system call's own cost stays small beside its copy, while the pieces
// of six components (3 MiB, kept in the reader's scratch) stay in the shared cache from the read
// that writes them to the interleave that reads them back.
constexpr std::size_t kZqdaPieceFloats = 128 * 1024;

// Element-variable values: the element-variable directory dir of one class, records of the row's
// component count of floats (1 scalar, 6 tensor and stress; tensors are stored component-major like
// stresses).
bool GetElementVarValues(ZQDAv7ReaderImp& reader, const std::string& dir, char* buf, const V7P_Parameter& param,
                         const ZQDAv7ElementTraits& traits, const zqstore::ElementItem& row);
// The restricted reads of variables that carry a "flags" item.
// The component positions a variable directory of `width` components stores, from its component
// record (refused as damage when missing, or when values lie beside no component); a directory that
// stores none, or not component `comp` (>= 0), is refused as not stored.
std::vector<std::size_t> StoredComponents(ZQDAv7ReaderImp& reader, const std::string& dir, int width, int comp);
bool GetElementVarByFlags(ZQDAv7ReaderImp& reader, const std::string& dir, float* buf, const V7P_Parameter& param,
                          const ZqdaClassGeometry& geometry, int width, bool maskLayout);

template <class T>
ZQDAv7ReaderImp::Found ZQDAv7ReaderImp::ReadVariableVector(const std::string& dir, const char* var, std::vector<T>& out,
                                                           std::size_t maxCount) {
    MutexLock lock(Mutex());
    const Found found = Query(dir, var);
    if (!found.variable || found.count == 0) return found;
    if (found.count > maxCount) ZqdaDamaged(dir, var, "holds more elements than its count");
    std::vector<T> values(found.count);
    const Found read = ReadVariable(dir, var, values.data(), sizeof(T), found.count);
    values.resize(read.count);
    out.swap(values);
    return read;
}
