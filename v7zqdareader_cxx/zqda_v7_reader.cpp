#include "v7zqdareader_cxx/zqda_v7_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <zqreader/exceptions.h>
#include <zqreader/zqda.h>

#include "common/answer_output.h"
#include "common/model_records.h"
#include "v7zqdareader_cxx/archive_refusals.h"
#include "platform/wide_path.h"
#include "zqda/zqda_read_internal.h"
#include <zqreader/tool.h>

#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/element_classes.h"

// The archive's classes, with their items from the one class table.
constexpr ZQDAv7ElementTraits TraitsOf(zqreader::ElementKind kind) {
    const zqreader::ElementClassRow& c = zqreader::ElementClass(kind);
    return {kind, c.directory, c.name, c.count, c.maxint, c.historyCount, c.recordWords};
}

const ZQDAv7ElementTraits kSolidTraits = TraitsOf(V7plotReaderTool::kElementSolid);
const ZQDAv7ElementTraits kTshellTraits = TraitsOf(V7plotReaderTool::kElementTshell);
const ZQDAv7ElementTraits kBeamTraits = TraitsOf(V7plotReaderTool::kElementBeam);
const ZQDAv7ElementTraits kShellTraits = TraitsOf(V7plotReaderTool::kElementShell);

const ZQDAv7ElementTraits& ArchiveTraits(zqreader::ElementKind kind) {
    for (const ZQDAv7ElementTraits* traits : {&kSolidTraits, &kTshellTraits, &kBeamTraits, &kShellTraits})
        if (traits->kind == kind) return *traits;
    throw ZQDAWriterException("the archive stores no element class " + IntToString(kind) + ";", 10);
}

void ZqdaFail(const std::string& message) { throw ZQDAWriterException(message, 10); }

void ZqdaDamaged(const std::string& dir, const char* var, const char* what) {
    ZqdaFail(zqarchive::DamagedText(dir, var, what));
}

void ZqdaChanged(const std::string& dir, const char* var) { ZqdaFail(zqarchive::ChangedText(dir, var)); }

void ZqdaNotStored(const std::string& item) {
    throw ZQDAWriterException("\"" + item + "\" is not stored in the archive;", 8);
}

void ZqdaNoState(int ist) { ZqdaFail("do not exist the state, ist = " + IntToString(ist)); }

void ZqdaNoPart(int ipart) { ZqdaFail("do not exist the part, ipart = " + IntToString(ipart)); }

int ZqdaClassGeometry::First(int ipart) const {
    if (ipart < 0 || static_cast<std::size_t>(ipart) >= elemsnum.size()) return 0;
    int first = 0;
    for (int p = 0; p < ipart; ++p) first += elemsnum[p];
    return first;
}

int ZqdaClassGeometry::Count(int ipart) const {
    if (ipart < 0) return nums;
    if (static_cast<std::size_t>(ipart) >= elemsnum.size()) return 0;
    return elemsnum[ipart];
}

ZQDAv7ReaderImp::ZQDAv7ReaderImp(const char* path)
    : m_filename(path != nullptr ? path : ""),
      m_file(m_filename),
      m_mutex(std::make_unique<ReentrantMutex>()),
      m_counts(m_filename) {}

ZQDAv7ReaderImp::ZQDAv7ReaderImp(const std::wstring& path)
    : m_wfilename(path),
      m_file(m_wfilename),
      m_mutex(std::make_unique<ReentrantMutex>()),
      m_counts(zqplatform::WideToUtf8(path).value_or("")) {}

ZQDAv7ReaderImp::~ZQDAv7ReaderImp() = default;

const ZqdaHandlerMap& ZQDAv7ReaderImp::typeGetlist() {
    static const ZqdaHandlerMap map = [] {
        ZqdaHandlerMap m;
        AddModelItemHandlers(m);
        AddElementItemHandlers(m);
        return m;
    }();
    return map;
}

bool ZQDAv7ReaderImp::GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool) {
    if (buf == nullptr) ZqdaFail("value address is zero, please check it;");
    CheckMembersBelong();
    const ZqdaHandlerMap& table = typeGetlist();
    const auto handler = table.find(type);
    const V7P_Parameter tempparam = TransformPartparam(param);
    CheckParameter(type, tempparam);
    if (handler == table.end()) {
        // A part is placed for every item cut per part, whether or not the archive serves it.
        if (tempparam.ipart >= 0 && TakesPart(type)) CheckPartPlaced(type, tempparam);
        ZqdaFail("this item " + IntToString(type) + " have not been supported for v7zqda format;");
    }
    // The length the host sized its buffer from and the answer rest on the same items: a length
    // the archive cannot give refuses the answer too, with its text. Sizing asks the reader
    // itself, into buffers of its own.
    {
        const zqcommon::OutputScope sizing(nullptr);
        GetDataLength(type, param);
    }
    // A part with no element of the item's class answers nothing where the whole model's request
    // is not refused for what does not depend on its records (the item not stored, a folder it
    // needs missing), which the part's empty read never looks at.
    if (HoldsNoneOfClass(type, tempparam)) RequireAsWholeModel(type, tempparam);
    return AsPartOfWholeModel(type, tempparam, [&] { return handler->second.fn(*this, handler->second.row, buf, tempparam); });
}

long long ZQDAv7ReaderImp::GetDataLength(V7P_DataType type, const V7P_Parameter& param) {
    const ZqdaHandlerMap& table = typeGetlist();
    const auto handler = table.find(type);
    if (handler == table.end()) return 0;
    CheckMembersBelong();
    const V7P_Parameter tempparam = TransformPartparam(param);
    CheckParameter(type, tempparam);
    if (handler->second.perState && tempparam.ist < 0) ZqdaNoState(tempparam.ist);
    return AsPartOfWholeModel(type, tempparam, [&]() -> long long {
        // Before anything of the item is read: GetData asks this length first, so both refuse alike.
        CheckPartOfItem(type, tempparam);
        if (handler->second.length != nullptr) return handler->second.length(*this, handler->second.row, tempparam);
        // 0 where no count sizes the answer (one record, as the catalog says, like the plot
        // family's lengths); else the catalog's count, asked of this reader.
        const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
        if (row == nullptr || row->length == zqreader::LEN_NONE) return 0;
        V7plotReaderTool tool;
        tool.SetReader(this);
        return tool.GetDataLength(type, tempparam);
    });
}

long long ZQDAv7ReaderImp::AnswerBytes(V7P_DataType type, const V7P_Parameter& param, long long n) {
    const ZqdaHandlerMap& table = typeGetlist();
    const auto handler = table.find(type);
    if (handler == table.end() || handler->second.bytes == nullptr) return -1;
    return handler->second.bytes(*this, handler->second.row, TransformPartparam(param), n);
}

// --- primitives --------------------------------------------------------------------------------

ZQDAv7ReaderImp::Found ZQDAv7ReaderImp::Query(const std::string& dir, const char* var) {
    MutexLock lock(m_mutex.get());
    Found found;
    if (zqda_cd(Handle(), dir.c_str()) < 0) return found;
    found.directory = true;
    int typeId = -1;
    std::size_t count = 0;
    zqda_query(Handle(), var, &typeId, &count);
    if (typeId < 0) return found;
    found.variable = true;
    found.count = count;
    return found;
}

bool ZQDAv7ReaderImp::DirectoryExists(const std::string& dir) {
    MutexLock lock(m_mutex.get());
    return zqda_cd(Handle(), dir.c_str()) >= 0;
}

namespace {

// Reads element `index` of a variable found in the current directory, to see that it can be read.
void ProbeElement(int handle, const std::string& dir, const char* var, int typeId, std::size_t index) {
    unsigned char element[16];
    if (zqda_type_size(typeId) > static_cast<int>(sizeof element)) return;
    const long long got = zqda_read(handle, typeId, var, index, 1, element);
    if (got < 0) ZqdaChanged(dir, var);
    if (got != 1) ZqdaDamaged(dir, var, "cannot be read whole");
}

// One change of directory, query and positioned read (the caller holds the reader's lock): count
// elements from offset, or the whole variable when wholeCap is set (at most *wholeCap elements).
// Refused when the variable's element width is not elemSize or the elements lie past its end.
// With runs > 1, that many slices of count elements, one at each of offsets[], back to back in buf
// (slices that lie back to back in the file are read at once).
ZQDAv7ReaderImp::Found CdQueryRead(int handle, const std::string& dir, const char* var, void* buf, int elemSize,
                                   const std::size_t* offsets, std::size_t runs, std::size_t count,
                                   const std::size_t* wholeCap, std::size_t at = 0) {
    ZQDAv7ReaderImp::Found found;
    if (zqda_cd(handle, dir.c_str()) < 0) return found;
    found.directory = true;
    int typeId = -1;
    std::size_t length = 0;
    zqda_query(handle, var, &typeId, &length);
    if (typeId < 0) return found;
    found.variable = true;
    if (zqda_type_size(typeId) != elemSize) ZqdaDamaged(dir, var, "has an unexpected element type");
    if (wholeCap != nullptr) {
        if (length > *wholeCap) ZqdaDamaged(dir, var, "holds more elements than its count");
        count = length;
    } else {
        for (std::size_t j = 0; j < runs; ++j)
            if (offsets[j] > length || count > length - offsets[j])
                ZqdaDamaged(dir, var, "is shorter than the slice asked");
    }
    // The elements of a variable lie in one run of its member: when its last asked element can be
    // read, so can every other, and a refusal never follows a partly written answer.
    std::size_t end = 0;
    for (std::size_t j = 0; j < runs && count > 0; ++j) end = std::max(end, (wholeCap ? 0 : offsets[j]) + count);
    if (end > 1) ProbeElement(handle, dir, var, typeId, end - 1);
    // The runs lie back to back in buf from its byte `at`: claimed at once, before the first byte
    // is read into it.
    char* to = static_cast<char*>(buf) + at;
    if (count > 0)
        zqcommon::Claim(static_cast<char*>(buf), static_cast<long long>(at),
                        static_cast<long long>(runs * count * static_cast<std::size_t>(elemSize)));
    for (std::size_t j = 0; j < runs && count > 0;) {
        std::size_t together = 1;
        while (j + together < runs && offsets[j + together] == offsets[j] + together * count) ++together;
        const std::size_t n = together * count;
        // The variable was found: only a member that cannot be opened as it was fails the read.
        const long long got = zqda_read(handle, typeId, var, offsets[j], n, to);
        if (got < 0) ZqdaChanged(dir, var);
        if (got != static_cast<long long>(n)) ZqdaDamaged(dir, var, "cannot be read whole");
        to += n * static_cast<std::size_t>(elemSize);
        j += together;
    }
    found.count = count;
    return found;
}

}  // namespace

ZQDAv7ReaderImp::Found ZQDAv7ReaderImp::ReadVariable(const std::string& dir, const char* var, void* buf, int elemSize,
                                                     std::size_t maxCount) {
    MutexLock lock(m_mutex.get());
    const std::size_t whole = 0;
    return CdQueryRead(Handle(), dir, var, buf, elemSize, &whole, 1, 0, &maxCount);
}

ZQDAv7ReaderImp::Found ZQDAv7ReaderImp::ReadVariableSlice(const std::string& dir, const char* var, void* buf,
                                                          int elemSize, std::size_t offset, std::size_t count,
                                                          std::size_t at) {
    MutexLock lock(m_mutex.get());
    return CdQueryRead(Handle(), dir, var, buf, elemSize, &offset, 1, count, nullptr, at);
}

ZQDAv7ReaderImp::Found ZQDAv7ReaderImp::ReadVariableRuns(const std::string& dir, const char* var, void* buf,
                                                         int elemSize, const std::size_t* offsets, std::size_t runs,
                                                         std::size_t count) {
    MutexLock lock(m_mutex.get());
    return CdQueryRead(Handle(), dir, var, buf, elemSize, offsets, runs, count, nullptr);
}

bool ZQDAv7ReaderImp::ReadFlag(const std::string& dir, const char* var, char* buf) {
    MutexLock lock(m_mutex.get());
    const Found found = Query(dir, var);
    if (!found.variable) return false;
    if (found.count != 1) ZqdaDamaged(dir, var, "is not one flag");
    ReadVariable(dir, var, buf, 1, 1);
    return true;
}

bool ZQDAv7ReaderImp::ReadStateFlag(int ist, const std::string& below, const char* var, char* buf) {
    if (ist < 0 || ist >= NumStates()) return false;
    const std::string folder = zqstore::BelowState(zqstore::kFlagsFolder);
    const std::string flags = StateDirectory(ist) + folder;
    if (!DirectoryExists(flags)) {
        // The writer writes the folder in every state of an adaptive archive, or in none (one
        // written before): where another state keeps one, this one was lost.
        char adaptive = 0;
        if (!ReadFlag(zqstore::kFlagsFolder, zqstore::ModelRecordName(V7P_IS_ADAPTIVE), &adaptive) || adaptive == 0)
            return false;
        // A state lost whole took its own flags with it: never the model's in their place.
        CheckStateStored(ist, folder);
        const int holder = FirstStateHolding(folder, nullptr);
        if (holder >= 0) ZqdaFail(zqarchive::MissingInStateText(folder, ist, holder));
        // No state keeps one: an archive written before states kept them, unless this state's
        // folder may have lost it (every state's flags folder lost reads as that otherwise).
        CheckStateWhole(ist, folder);
        return false;
    }
    // The writer writes every such flag of every class in a state that has the folder.
    if (!ReadFlag(flags + below, var, buf)) ZqdaDamaged(flags + below, var, "is missing");
    return true;
}

float* ZQDAv7ReaderImp::Scratch(std::size_t floats) {
    if (floats > m_scratchSize) {
        m_scratch.reset(new float[floats]);  // not value-initialised: every use writes before reading
        m_scratchSize = floats;
    }
    return m_scratch.get();
}

int ZQDAv7ReaderImp::ReadInt(const std::string& dir, const char* var) {
    const SmallItem& item = CachedInts(dir, var, 1);
    return item.values.empty() ? 0 : item.values[0];
}

const ZQDAv7ReaderImp::SmallItem& ZQDAv7ReaderImp::CachedInts(const std::string& dir, const char* var,
                                                              std::size_t maxCount) {
    MutexLock lock(m_mutex.get());
    const std::string key = dir + '|' + var;
    const auto known = m_smallItems.find(key);
    if (known != m_smallItems.end()) return known->second;
    SmallItem item;
    item.found = ReadVariableVector(dir, var, item.values, maxCount);
    return m_smallItems.emplace(key, std::move(item)).first->second;
}

// --- geometry state and counts -----------------------------------------------------------------

std::string ZQDAv7ReaderImp::StateDirectory(int ist) { return zqstore::kStatesFolder + IntToString(ist) + "/"; }

void ZQDAv7ReaderImp::CheckStateStored(int ist, const std::string& item) {
    if (ist < 0 || DirectoryExists(StateDirectory(ist))) return;
    ZqdaFail("damaged archive: \"" + item + "\" of state " + IntToString(ist) +
             " is missing, though the archive counts " + IntToString(NumStates()) + " states;");
}

int ZQDAv7ReaderImp::FirstStateHolding(const std::string& below, const char* var, int mesh) {
    MutexLock lock(m_mutex.get());
    const std::string key = below + '|' + (var != nullptr ? var : "") + '|' + IntToString(mesh);
    const auto known = m_firstHolder.find(key);
    if (known != m_firstHolder.end()) return known->second;
    int first = -1;
    V7P_Parameter at;
    // A mesh's states follow its first, whose position is the mesh's geometry state.
    for (int s = mesh > 0 ? mesh : 0, n = NumStates(); s < n && first < 0; ++s) {
        at.ist = s;
        if (mesh >= 0 && GetGeomIst(at) != mesh) continue;
        const std::string dir = StateDirectory(s) + below;
        if (var != nullptr ? Query(dir, var).variable : DirectoryExists(dir)) first = s;
    }
    return m_firstHolder.emplace(key, first).first->second;
}

void ZQDAv7ReaderImp::CheckLikeOtherStates(int ist, const std::string& below, const char* var,
                                           const std::string& item) {
    MutexLock lock(m_mutex.get());
    const std::string dir = StateDirectory(ist) + below;
    if (ist >= 0 && (var != nullptr ? Query(dir, var).variable : DirectoryExists(dir))) return;
    // Each mesh of an adaptive source restates what its states hold: only the states of ist's own
    // mesh witness what this one should hold.
    V7P_Parameter at;
    at.ist = ist;
    const int first = FirstStateHolding(below, var, ist >= 0 ? GetGeomIst(at) : -1);
    if (first < 0) CheckNothingLost("\"" + item + "\" of state " + IntToString(ist));
    if (first == ist) return;
    if (first >= 0) ZqdaFail(zqarchive::MissingInStateText(item, ist, first));
    CheckStateWhole(ist, item);
}

void ZQDAv7ReaderImp::CheckStateWhole(int ist, const std::string& what) {
    if (StateMayBePartial(ist)) ZqdaFail(zqarchive::MissingInPartialStateText(what, ist));
}

void ZQDAv7ReaderImp::CheckStateEndKept(int ist, const std::string& what) {
    MutexLock lock(m_mutex.get());
    const int n = NumStates();
    if (ist < 0 || ist >= n) return;
    m_endsLost.resize(static_cast<std::size_t>(n), kMaybeWhole);
    char& known = m_endsLost[static_cast<std::size_t>(ist)];
    if (known == kMaybeWhole) known = LacksWhatItsMeshHolds(ist) ? kPartial : kWhole;
    if (known == kPartial) ZqdaFail(zqarchive::MissingInPartialStateText(what, ist));
}

bool ZQDAv7ReaderImp::LacksWhatItsMeshHolds(int ist) {
    if (!DirectoryExists(StateDirectory(ist))) return false;
    V7P_Parameter at;
    const auto meshOf = [&](int s) {
        at.ist = s;
        return GetGeomIst(at);
    };
    // The first state of a later mesh holds that mesh's geometry besides what its other states
    // hold: such a state witnesses only another of its kind, which no mesh has.
    const auto startsMesh = [&](int s) { return s > 0 && meshOf(s) == s; };
    const int mesh = meshOf(ist), n = NumStates();
    int witness = -1;
    for (int d = 1; witness < 0 && (ist - d >= 0 || ist + d < n); ++d)
        for (const int s : {ist - d, ist + d})
            if (witness < 0 && s >= 0 && s < n && meshOf(s) == mesh && (startsMesh(ist) || !startsMesh(s)) &&
                DirectoryExists(StateDirectory(s)))
                witness = s;
    if (witness < 0) return false;
    // The witness's variables, folder by folder. Left out: the deletion words and flags (written
    // after the classes, the deletion words only in a state with an element deleted), and the
    // records of a reduction, which a state may keep where another keeps every value.
    const std::string deletion(zqstore::BelowState(zqstore::kDeletionFolder));
    const std::string flags(zqstore::BelowState(zqstore::kFlagsFolder));
    const auto reduction = [](const char* name) {
        for (const char* record : {zqstore::kReductionTypeRecord, zqstore::kReductionRecord,
                                   zqstore::kReductionLengthRecord, zqstore::kReductionIndexRecord})
            if (std::strcmp(name, record) == 0) return true;
        return false;
    };
    std::vector<std::string> folders{""};
    while (!folders.empty()) {
        const std::string below = folders.back();
        folders.pop_back();
        const std::unique_ptr<ZQDADir, void (*)(ZQDADir*)> listing(
            zqda_opendir(Handle(), (StateDirectory(witness) + below).c_str()), &zqda_closedir);
        if (!listing) continue;
        char name[512];
        int typeId = 0;
        std::size_t length = 0;
        int fileNum = 0;
        for (;;) {
            zqda_readdir(listing.get(), name, &typeId, &length, &fileNum);
            if (typeId < 0) break;
            if (typeId == 0) {
                const std::string folder = below + name + "/";
                if (folder != deletion && folder != flags) folders.push_back(folder);
            } else if (!reduction(name) && !Query(StateDirectory(ist) + below, name).variable) {
                return true;
            }
        }
    }
    return false;
}

bool ZQDAv7ReaderImp::StateMayBePartial(int ist) {
    MutexLock lock(m_mutex.get());
    const int n = NumStates();
    if (ist < 0 || ist >= n) return false;
    if (!m_partialKnown) FindPartialStates(n);
    // The flags folder of a state is looked at when the state is asked about, once.
    char& known = m_partialStates[static_cast<std::size_t>(ist)];
    if (known == kMaybeWhole) known = m_flagsKept && !StateFlagsWhole(ist) ? kPartial : kWhole;
    return known == kPartial;
}

namespace {

// The files (reading positions) a state's entries lie in, and where its neighbours' lie.
struct StateFiles {
    int first = -1, last = -1;  // the state's own first and last file; -1: it lies in none read
    int endBefore = -1;         // the last file of what the writer wrote just before the state
    int startAfter = -1;        // the first file of the next state; -1: no next state
};

// Whether losing file `lost` may have taken a part of the state lying in `files`. The sound tables
// of a file that broke off (its head kept) end where its writer flushed them, which it does at the
// end of every state.
bool LossReachesState(const zqda::LostFile& lost, const StateFiles& files) {
    const int file = lost.position;
    // A file between the state's first and last took a part of it; so did one that broke off in
    // or after its first file, before its last.
    const bool inside = lost.keptHead ? file >= files.first && file < files.last
                                      : file > files.first && file < files.last;
    if (inside) return true;
    // The file just before its first may have held its start, unless what was written before the
    // state ends before its first file.
    if (file == files.first - 1 && files.endBefore < files.first) return true;
    // A file lost whole just after its last, its end, unless the next state starts in that file.
    return !lost.keptHead && file == files.last + 1 && (files.startAfter < 0 || files.startAfter > files.last);
}

}  // namespace

void ZQDAv7ReaderImp::FindPartialStates(int n) {
    const auto at = [](int s) { return static_cast<std::size_t>(s); };
    std::vector<char> exists(at(n)), partial(at(n), kMaybeWhole);
    for (int s = 0; s < n; ++s) exists[at(s)] = DirectoryExists(StateDirectory(s)) ? 1 : 0;
    // An adaptive archive whose states keep flags folders ends each state with its own.
    const std::string flags = zqstore::BelowState(zqstore::kFlagsFolder);
    char adaptive = 0;
    m_flagsKept = ReadFlag(zqstore::kFlagsFolder, zqstore::ModelRecordName(V7P_IS_ADAPTIVE), &adaptive) &&
                  adaptive != 0 && FirstStateHolding(flags, nullptr) >= 0;
    std::vector<zqda::LostFile> lost = zqda::LostFiles(Handle());
    // The files each state's entries lie in, and those of the model's entries before the states.
    std::vector<int> firstFile(at(n), -1), lastFile(at(n), -1);
    int modelFirstFile = -1, modelLastFile = -1;
    if (!lost.empty()) {
        for (int s = 0; s < n; ++s)
            if (exists[at(s)] != 0)
                zqda::SubtreeFiles(Handle(), StateDirectory(s).c_str(), nullptr, &firstFile[at(s)], &lastFile[at(s)]);
        const std::string states(zqstore::kStatesFolder + 1, std::strlen(zqstore::kStatesFolder) - 2);
        zqda::SubtreeFiles(Handle(), "/", states.c_str(), &modelFirstFile, &modelLastFile);
    }
    // A file that broke off before its first table kept no entry: its sound tables end at its
    // start, which need not be a state's end (a member begun inside a state holds that state's
    // rest first), so it is lost as a file lost whole is. One that lists an entry lies within the
    // files of the model or of a state.
    for (zqda::LostFile& f : lost) {
        if (!f.keptHead) continue;
        bool lists = modelFirstFile >= 0 && f.position >= modelFirstFile && f.position <= modelLastFile;
        for (int s = 0; s < n && !lists; ++s)
            lists = firstFile[at(s)] >= 0 && f.position >= firstFile[at(s)] && f.position <= lastFile[at(s)];
        if (!lists) f.keptHead = false;
    }
    for (int s = 0; s < n; ++s) {
        if (exists[at(s)] == 0) continue;
        bool mayBePartial = false;
        // The next state lost whole (members deleted from a family's end leave no other trace)
        // may have taken this one's end, unless a file broke off right after this state's last
        // entries.
        if (s + 1 < n && exists[at(s + 1)] == 0) {
            bool flushed = false;
            for (const zqda::LostFile& f : lost) flushed = flushed || (f.keptHead && f.position == lastFile[at(s)]);
            if (!flushed) mayBePartial = true;
        }
        if (!lost.empty()) {
            StateFiles files;
            files.first = firstFile[at(s)];
            files.last = lastFile[at(s)];
            files.endBefore = s > 0 ? lastFile[at(s - 1)] : modelLastFile;
            files.startAfter = s + 1 < n ? firstFile[at(s + 1)] : -1;
            if (files.first < 0) mayBePartial = true;
            else
                for (const zqda::LostFile& f : lost) mayBePartial = mayBePartial || LossReachesState(f, files);
        }
        if (mayBePartial) partial[at(s)] = kPartial;
    }
    m_partialStates.swap(partial);
    m_partialKnown = true;
}

bool ZQDAv7ReaderImp::StateFlagsWhole(int ist) {
    // Every flag each state's mesh decides, of the model and of each class, as the writer writes
    // them: a folder it began and a lost file ended (or a directory made ahead of its first flag)
    // lacks some.
    const std::string flags = StateDirectory(ist) + zqstore::BelowState(zqstore::kFlagsFolder);
    for (const zqstore::ModelRecord& row : zqstore::kModelRecords)
        if (row.place == zqstore::Place::Model && row.folder == zqstore::Folder::Flags &&
            zqreader::FollowsStateMesh(row.type) && !Query(flags, row.name).variable)
            return false;
    for (const zqstore::ClassFlag& f : zqstore::kClassFlags)
        if (f.archiveName != nullptr && zqreader::FollowsStateMesh(f.type) &&
            !Query(flags + zqreader::ElementClass(f.kind).name + "/", f.archiveName).variable)
            return false;
    return true;
}

bool ZQDAv7ReaderImp::FlagsAnnounceClass(int g, const ZQDAv7ElementTraits& traits) {
    MutexLock lock(m_mutex.get());
    const std::pair<int, int> key(g, static_cast<int>(traits.kind));
    const auto known = m_announced.find(key);
    if (known != m_announced.end()) return known->second;
    const bool announced = FlagsAnnounce(g, traits);
    m_announced.emplace(key, announced);
    return announced;
}

bool ZQDAv7ReaderImp::FlagsAnnounce(int g, const ZQDAv7ElementTraits& traits) {
    // The model's flags are the source's first state's: of the geometry of state 0 only where the
    // archive has one mesh; an adaptive archive keeps its states' own.
    char adaptive = 0;
    ReadFlag(zqstore::kFlagsFolder, zqstore::ModelRecordName(V7P_IS_ADAPTIVE), &adaptive);
    const std::string flags = adaptive != 0 ? StateDirectory(g) + zqstore::BelowState(zqstore::kFlagsFolder)
                                            : std::string(zqstore::kFlagsFolder);
    if (!DirectoryExists(flags)) return false;
    char held = 0;
    bool announced = ReadFlag(flags, zqstore::ModelRecordName(ClassIdsFlag(traits.kind)), &held) && held != 0;
    const std::string classFlags = flags + zqreader::ElementClass(traits.kind).name + "/";
    for (const zqstore::ClassFlag& f : zqstore::kClassFlags)
        if (!announced && f.kind == traits.kind && f.archiveName != nullptr)
            announced = ReadFlag(classFlags, f.archiveName, &held) && held != 0;
    if (!announced) return false;
    // A selection of parts may leave a class its source holds without an element: the flags
    // witness the class only where the archive stored every part its source counts (and the
    // states are not the time-history output of a few elements).
    const char* root = zqstore::FolderPath(zqstore::Folder::Root);
    const char* control = zqstore::ModelRecordName(V7P_CONTROL);
    std::int32_t words[64] = {};
    if (Query(root, control).count != sizeof words) return false;
    ReadVariable(root, control, words, 1, sizeof words);
    return !zqstore::AnnouncesTimeHistoryRanges(words) && zqstore::ControlWordsParts(words) == NumParts();
}

void ZQDAv7ReaderImp::CheckNothingLost(const std::string& what) {
    if (zqda::LostEntries(Handle()))
        ZqdaFail("damaged archive: " + what + " " + zqarchive::kLostEntriesText + ";");
}

namespace {

// What the member check found: kept apart from the refusals its reads may meet on their way.
struct ForeignMember {
    std::string message;
};

[[noreturn]] void Foreign(const std::string& what) {
    throw ForeignMember{"damaged archive: " + what + "; a member belongs to another archive;"};
}

}  // namespace

void ZQDAv7ReaderImp::CheckMembersBelong() {
    MutexLock lock(m_mutex.get());
    if (m_membersChecked) {
        if (!m_foreignMember.empty()) ZqdaFail(m_foreignMember);
        return;
    }
    m_membersChecked = true;
    // A count the check cannot read leaves the requests to their own refusals.
    int states = 0;
    try {
        states = NumStates();
    } catch (const ZQDAWriterException&) {
        return;
    }
    try {
        // Every state directory the members list is one the archive counts.
        const std::unique_ptr<ZQDADir, void (*)(ZQDADir*)> listing(zqda_opendir(Handle(), zqstore::kStatesFolder),
                                                                   &zqda_closedir);
        char name[512];
        int typeId = 0;
        std::size_t length = 0;
        int fileNum = 0;
        for (; listing;) {
            zqda_readdir(listing.get(), name, &typeId, &length, &fileNum);
            if (typeId < 0) break;
            char* end = nullptr;
            const long number = std::strtol(name, &end, 10);
            if (typeId != 0 || end == name || *end != '\0' || number < 0 || number >= states)
                Foreign("/state_data/ holds \"" + std::string(name) + "\", though the archive counts " +
                        IntToString(states) + " states");
        }
        // The writer stores the states in order, member after member; each member that begins with a
        // state holds the nodes of the model's geometry of that state.
        int previous = 0, previousState = -1;
        for (int s = 0; s < states; ++s) {
            const std::string dir = StateDirectory(s) + zqstore::BelowState(zqstore::kNodesFolder) +
                                    zqstore::ModelRecordName(V7P_NODE_COORDINATES) + "/";
            const int member = zqda::VariableMember(Handle(), (dir + zqstore::kNodeCountRecord).c_str());
            if (member < 0) continue;
            if (member < previous)
                Foreign("state " + IntToString(s) + " lies in member " + IntToString(member) + ", state " +
                        IntToString(previousState) + " in member " + IntToString(previous));
            if (member > previous || previousState < 0) {
                int numNodes = -1;
                ReadVariable(dir, zqstore::kNodeCountRecord, &numNodes, sizeof numNodes, 1);
                V7P_Parameter at;
                at.ist = s;
                // A geometry whose node count was lost with a file witnesses nothing.
                const bool counted =
                    Query(GeomDirectory(at, zqstore::kNodesFolder), zqstore::ModelRecordName(V7P_NUM_NODES)).variable;
                const int model = counted ? NodeCount(at) : numNodes;
                if (numNodes != model)
                    Foreign("state " + IntToString(s) + " holds " + IntToString(numNodes) + " nodes, the model " +
                            IntToString(model));
            }
            previous = member;
            previousState = s;
        }
    } catch (const ForeignMember& found) {
        m_foreignMember = found.message;
        ZqdaFail(m_foreignMember);
    } catch (const ZQDAWriterException&) {
        // A damaged item the check met is left to the requests that read it.
    }
}

int ZQDAv7ReaderImp::CheckedCount(const std::string& dir, const char* var, std::initializer_list<ZqdaCounted> counted) {
    MutexLock lock(m_mutex.get());
    if (!CachedInts(dir, var, 1).found.variable) CheckNothingLost("\"" + std::string(var) + "\" in " + dir);
    const int n = ReadInt(dir, var);
    if (n < 0) ZqdaDamaged(dir, var, "is negative");
    const std::string key = dir + '|' + var;
    if (m_checkedCounts.count(key) != 0) return n;
    // The writer stores each counted entry with exactly `per` elements for each thing counted.
    const ZqdaCounted* largest = nullptr;
    for (const ZqdaCounted& entry : counted) {
        const Found found = Query(dir, entry.var);
        if (!found.variable) continue;
        largest = &entry;
        const std::size_t expected = static_cast<std::size_t>(n) * entry.per;
        if (found.count != expected)
            ZqdaDamaged(dir, var,
                        ("counts " + std::string(expected > found.count ? "more" : "fewer") + " than \"" +
                         entry.var + "\" holds")
                            .c_str());
    }
    // The entries the writer stores with a count may be left out by its configuration: the bytes
    // of the members then bound it.
    if (largest == nullptr) {
        const std::string past = m_counts.PastFiles(n, 4);
        if (!past.empty()) ZqdaDamaged(dir, var, past.c_str());
    }
    m_checkedCounts.insert(key);
    return n;
}

int ZQDAv7ReaderImp::NumStates() {
    using zqstore::ModelRecordName;
    return CheckedCount(zqstore::kStateBlockFolder, ModelRecordName(V7P_NUM_STATES),
                        {{ModelRecordName(V7P_TIMES), 1},
                         {ModelRecordName(V7P_NEW_GEOM), 1},
                         {ModelRecordName(V7P_NEW_GEOM_STATE), 1}});
}

int ZQDAv7ReaderImp::NumParts() {
    return CheckedCount(zqstore::kPartFolder, zqstore::ModelRecordName(V7P_NUM_PARTS),
                        {{zqstore::ModelRecordName(V7P_PART_IDS), 1}});
}

int ZQDAv7ReaderImp::GetGeomIst(const V7P_Parameter& param) {
    if (param.ist <= 0) return 0;
    const int states = NumStates();
    const char* var = zqstore::ModelRecordName(V7P_NEW_GEOM_STATE);
    const SmallItem& item =
        CachedInts(zqstore::kStateBlockFolder, var, states > 0 ? static_cast<std::size_t>(states) : 0);
    if (!item.found.variable) return 0;
    if (static_cast<std::size_t>(param.ist) >= item.values.size())
        ZqdaDamaged(zqstore::kStateBlockFolder, var, "is shorter than the slice asked");
    const int g = item.values[static_cast<std::size_t>(param.ist)];
    // A geometry lies in a state at or before the one that uses it.
    if (g < 0 || g > param.ist) ZqdaDamaged(zqstore::kStateBlockFolder, var, "names a later state");
    return g;
}

std::string ZQDAv7ReaderImp::GeomDirectory(const V7P_Parameter& param, const char* directory) {
    const int g = GetGeomIst(param);
    if (g == 0) return directory;
    const char* below = directory + (directory[0] == '/' ? 1 : 0);
    CheckStateStored(g, below);
    return StateDirectory(g) + below;
}

ZqdaClassGeometry ZQDAv7ReaderImp::ClassGeometry(const V7P_Parameter& param, const ZQDAv7ElementTraits& traits) {
    MutexLock lock(m_mutex.get());
    ZqdaClassGeometry geometry;
    const std::string dir = GeomDirectory(param, traits.directory);
    const SmallItem& nums = CachedInts(dir, zqstore::kClassCountRecord, 1);
    geometry.directoryFound = nums.found.directory;
    if (!nums.found.directory) {
        // A class the model lacks, unless its directory may lie past a broken table, or a state of
        // the same mesh holds the class's results: the writer writes those only with the class's
        // geometry, so the directory is lost, not absent.
        CheckNothingLost("\"" + dir + "\"");
        const char* below = traits.directory + (traits.directory[0] == '/' ? 1 : 0);
        const int g = GetGeomIst(param);
        const int holder = FirstStateHolding(below, nullptr, g);
        if (holder >= 0)
            ZqdaFail("damaged archive: \"" + dir + "\" is missing, though the archive holds \"" + below +
                     "\" for state " + IntToString(holder) + ";");
        // The folder of the mesh's first state may have lost it with a file; or that state's own
        // flags say its mesh holds the class.
        if (g > 0) CheckStateWhole(g, below);
        if (FlagsAnnounceClass(g, traits))
            ZqdaFail("damaged archive: \"" + dir + "\" is missing, though the flags of state " + IntToString(g) +
                     " announce elements of the class;");
        return geometry;
    }
    // The writer writes a class's directory only with its count: one without it lost the class's
    // geometry, whatever results it still holds.
    if (!nums.found.variable) ZqdaDamaged(dir, zqstore::kClassCountRecord, "is missing");
    if (nums.found.count != 1) ZqdaDamaged(dir, zqstore::kClassCountRecord, "is not one count");
    geometry.nums =
        CheckedCount(dir, zqstore::kClassCountRecord,
                     {{zqstore::kConnectivityRecord, static_cast<std::size_t>(traits.connectivityWidth)},
                      {zqstore::kClassIdsRecord, 1}});
    // ... and only for a geometry holding elements of the class.
    if (geometry.nums == 0)
        ZqdaDamaged(dir, zqstore::kClassCountRecord,
                    "counts no element, though a class's folder is written only for its elements");
    const int parts = NumParts();
    const SmallItem& elemsnum = CachedInts(dir, zqstore::kPartCountsRecord, static_cast<std::size_t>(parts));
    geometry.elemsnumFound = elemsnum.found.variable;
    geometry.elemsnum = elemsnum.values;
    if (geometry.elemsnumFound) {
        if (geometry.elemsnum.size() != static_cast<std::size_t>(parts))
            ZqdaDamaged(dir, zqstore::kPartCountsRecord, "does not hold one count per part");
        long long sum = 0;
        for (int n : geometry.elemsnum) {
            if (n < 0) ZqdaDamaged(dir, zqstore::kPartCountsRecord, "holds a negative count");
            sum += n;
        }
        if (sum > geometry.nums) ZqdaDamaged(dir, zqstore::kPartCountsRecord, "counts more elements than \"nums\"");
    }
    return geometry;
}

int ZQDAv7ReaderImp::NodeCount(const V7P_Parameter& param) {
    const std::string dir = GeomDirectory(param, zqstore::kNodesFolder);
    const char* var = zqstore::ModelRecordName(V7P_NUM_NODES);
    // The writer writes every geometry's node count: a mesh without it was lost, never one of no
    // node (its node vectors would answer nothing).
    const SmallItem& nums = CachedInts(dir, var, 1);
    if (!nums.found.variable) CheckNothingLost("\"" + std::string(var) + "\" in " + dir);
    if (nums.found.count != 1) ZqdaDamaged(dir, var, "is missing");
    return CheckedCount(dir, var, {{zqstore::ModelRecordName(V7P_NODE_IDS), 1}});
}

// --- checks ------------------------------------------------------------------------------------

V7P_Parameter ZQDAv7ReaderImp::TransformPartparam(const V7P_Parameter& param) {
    V7P_Parameter copy(param);
    if (param.ipart_user <= 0 || param.ipart >= 0) return copy;
    copy.ipart = -1;
    copy.ipart_user = -1;
    const int parts = NumParts();
    // As the part ids item reads them: an archive of a source without part ids refuses a part by
    // id as the source does (code 8).
    std::vector<int> ids(static_cast<std::size_t>(parts > 0 ? parts : 0));
    if (parts > 0) GetData(V7P_PART_IDS, reinterpret_cast<char*>(ids.data()), V7P_Parameter(), false);
    int position = parts > 0 ? parts : 0;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == param.ipart_user) {
            position = static_cast<int>(i);
            break;
        }
    copy.ipart = position;
    return copy;
}

void ZQDAv7ReaderImp::CheckParameter(V7P_DataType type, const V7P_Parameter& param) {
    const bool nameEmpty = param.var_name == nullptr || param.var_name[0] == '\0';
    if (param.ides != -1 || param.id_fluid_group != -1 || param.id_var_multisolver != -1 || param.ifieldpoint != -1 ||
        param.index_multisolver != -1 || param.i_rigid_wall != -1 || !param.ipart_set.empty() ||
        param.ireserved0 != 0 || !nameEmpty)
        ZqdaFail(
            "v7zqda format reader only support ipart, ist, ipt, ihv, ipart_user, iuser and icomp in parameter now;");
    // Asked only for a state or part: a damaged count refuses what depends on it alone.
    if (param.ist >= 0 && param.ist >= NumStates()) ZqdaNoState(param.ist);
    if (param.ipart >= 0 && param.ipart >= NumParts()) {
        RefuseAsWholeModelFirst(type, param);
        ZqdaNoPart(param.ipart);
    }
}

void ZQDAv7ReaderImp::CheckIpt(const V7P_Parameter& param, const ZQDAv7ElementTraits& traits, bool surfaces) {
    int maxint = ReadInt(GeomDirectory(param, traits.directory), zqstore::kMaxintRecord);
    // Surface results are stored for the three surfaces whatever the integration-point count.
    if (surfaces && maxint < 3 && ClassGeometry(param, traits).nums > 0) maxint = 3;
    if (param.ipt < 0 || param.ipt >= maxint) ZqdaFail("error ipt in parameter, please check it;");
}

int ZQDAv7ReaderImp::ClassCount(const std::string& dir, const char* var) {
    int value = 0;
    const Found found = ReadVariable(dir, var, &value, sizeof value, 1);
    if (found.directory && found.count != 1) ZqdaDamaged(dir, var, "is missing");
    return value;
}

void ZQDAv7ReaderImp::CheckIhv(const V7P_Parameter& param, const ZQDAv7ElementTraits& traits) {
    const int count = ClassCount(GeomDirectory(param, traits.directory), zqstore::kHistoryCountRecord);
    // None stored: the source has none, or the configuration left them out.
    if (count == 0) ZqdaNotStored(std::string(traits.directory + 1) + "history var");
    if (param.ihv < 0 || param.ihv >= count) ZqdaFail("error ihv in parameter, please check it;");
}

int ZQDAv7ReaderImp::GetComponentIndex(const std::string& directory, int icomp) {
    if (icomp < 0) return -1;
    std::vector<char> comps;
    ReadVariableVector(directory, zqstore::kComponentRecord, comps, 6);
    if (static_cast<std::size_t>(icomp) >= comps.size() || comps[icomp] == 0) return -1;
    int position = 0;
    for (int k = 0; k < icomp; ++k)
        if (comps[k] != 0) ++position;
    return position;
}
