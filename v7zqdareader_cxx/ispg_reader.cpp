#include <zqreader/ispg_reader.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/zqda.h>

#include "platform/wide_path.h"
#include "common/answer_output.h"
#include "common/file_kind.h"
#include "common/archive_helpers.h"
#include "common/word_stores.h"
#include "v7plotreader_cxx/core/written_size.h"
#include "v7zqdareader_cxx/archive_counts.h"
#include "v7zqdareader_cxx/archive_refusals.h"
#include "zqda/zqda_read_internal.h"

namespace {

[[noreturn]] void Fail(const std::string& message) { throw V7ISPGReaderException(message, 10); }

[[noreturn]] void Damaged(const std::string& dir, const char* name, const std::string& what) {
    Fail(zqarchive::DamagedText(dir, name, what));
}

// The variable was found: only a member that cannot be opened as it was fails its read.
[[noreturn]] void Changed(const std::string& dir, const char* name) { Fail(zqarchive::ChangedText(dir, name)); }

// The seven result names a node or element directory may hold.
const std::map<std::string, V7P_DataType>& IspgVarTypeMap() {
    static const std::map<std::string, V7P_DataType> map{
        {"nodal curing", V7P_ISPG_NODE_CURING},
        {"nodal pressure", V7P_ISPG_NODE_PRESSURE},
        {"nodal temperature", V7P_ISPG_NODE_TEMPERATURE},
        {"nodal velocity", V7P_ISPG_NODE_VELOCITY},
        {"nodal viscosity", V7P_ISPG_NODE_VISCOSITY},
        {"strain rate", V7P_ISPG_NODE_STRAIN_RATE},
        {"stresses", V7P_ISPG_NODE_STRESSES},
    };
    return map;
}

enum class Where { Control, State, Element, Node, Part, Metadata };

// Where an item lies and how long it may be: `perCount` elements per counted element, node or part
// of the state (`countOf`), or one element for single values.
struct IspgRow {
    V7P_DataType type;
    Where where;
    const char* name;
    Where countOf;  // Element, Node or Part; Control for single values
    int perCount;
};

// clang-format off
const IspgRow kRows[] = {
    {V7P_ISPG_VERSION, Where::Control, "ispg_version", Where::Control, 1},
    {V7P_ISPG_NUM_STATES, Where::Control, "totalstate", Where::Control, 1},
    {V7P_ISPG_NUM_ELEMENTS, Where::Element, "totalele", Where::Control, 1},
    {V7P_ISPG_ELEMENT_CONNECTIVITY, Where::Element, "connectivity", Where::Element, 8},
    {V7P_ISPG_ELEMENT_USER_ID, Where::Element, "element local2user", Where::Element, 1},
    {V7P_ISPG_ELEMENT_PART_ID, Where::Element, "element(local) to part(user)", Where::Element, 1},
    {V7P_ISPG_NUM_NODES, Where::Node, "totalnode", Where::Control, 1},
    // Coordinates and velocities are vectors: three stored values per node.
    {V7P_ISPG_NODE_COORD, Where::Node, "nodal coord", Where::Node, 3},
    {V7P_ISPG_NODE_CURING, Where::Node, "nodal curing", Where::Node, 1},
    {V7P_ISPG_NODE_USER_ID, Where::Node, "nodal local2user", Where::Node, 1},
    {V7P_ISPG_NODE_PRESSURE, Where::Node, "nodal pressure", Where::Node, 1},
    {V7P_ISPG_NODE_TEMPERATURE, Where::Node, "nodal temperature", Where::Node, 1},
    {V7P_ISPG_NODE_VELOCITY, Where::Node, "nodal velocity", Where::Node, 3},
    {V7P_ISPG_NODE_VISCOSITY, Where::Node, "nodal viscosity", Where::Node, 1},
    {V7P_ISPG_NODE_STRAIN_RATE, Where::Node, "strain rate", Where::Node, 7},
    {V7P_ISPG_NODE_STRESSES, Where::Node, "stresses", Where::Node, 7},
    {V7P_ISPG_NUM_PARTS, Where::Part, "totalpart", Where::Control, 1},
    {V7P_ISPG_PART_USER_ID, Where::Part, "part local2user", Where::Part, 1},
    {V7P_ISPG_CYCLE, Where::State, "cycle", Where::Control, 1},
    {V7P_ISPG_TIME, Where::State, "time", Where::Control, 1},
    {V7P_ISPG_RUN_TIME, Where::Metadata, "runtime", Where::Control, 1},
};
// clang-format on

const IspgRow* RowOf(V7P_DataType type) {
    for (const IspgRow& row : kRows)
        if (row.type == type) return &row;
    return nullptr;
}

std::string StateDir(int ist) {
    char text[32];
    std::snprintf(text, sizeof text, "/d%06d", ist);
    return text;
}

std::string DirOf(Where where, int ist) {
    switch (where) {
    case Where::Control: return "/control";
    case Where::Metadata: return "/metadata";
    case Where::State: return StateDir(ist);
    case Where::Element: return StateDir(ist) + "/element";
    case Where::Node: return StateDir(ist) + "/node";
    case Where::Part: return StateDir(ist) + "/part";
    }
    return "/";
}

// Items read from the state directory that `ist` names.
bool PerState(V7P_DataType type) {
    if (type == V7P_ISPG_NODE_DATA || type == V7P_ISPG_ELEMENT_DATA) return true;
    const IspgRow* row = RowOf(type);
    return row != nullptr && row->where != Where::Control && row->where != Where::Metadata;
}

const char* CountName(Where where) {
    switch (where) {
    case Where::Element: return "totalele";
    case Where::Node: return "totalnode";
    case Where::Part: return "totalpart";
    default: return "";
    }
}

// The count item of a node, element or part directory.
V7P_DataType CountTypeOf(Where where) {
    return where == Where::Element ? V7P_ISPG_NUM_ELEMENTS
           : where == Where::Node  ? V7P_ISPG_NUM_NODES
                                   : V7P_ISPG_NUM_PARTS;
}

// The count of a node, element or part directory ("totalele" of an element directory).
bool IsCount(const IspgRow& row) {
    return row.countOf == Where::Control && std::strcmp(row.name, CountName(row.where)) == 0;
}

// Refuses the count n of the directory dir (the current one) when it is negative or more than the
// archive holds: more than the largest variable it counts holds, or, where the archive stores none
// of them, more things of 4 stored bytes than the archive's files. Hosts size their room from it.
void CheckCount(int handle, const std::string& path, const IspgRow& count, const std::string& dir, long long n) {
    if (n < 0) Damaged(dir, count.name, "is negative");
    if (n == 0) return;
    const IspgRow* largest = nullptr;
    unsigned long long most = 0;
    for (const IspgRow& row : kRows) {
        if (row.countOf != count.where) continue;
        int typeId = -1;
        std::size_t length = 0;
        zqda_query(handle, row.name, &typeId, &length);
        if (typeId < 0) continue;
        const unsigned long long holds = length / static_cast<unsigned long long>(row.perCount);
        if (largest == nullptr || holds > most) largest = &row, most = holds;
    }
    if (largest != nullptr && static_cast<unsigned long long>(n) > most)
        Damaged(dir, count.name, "counts more than \"" + std::string(largest->name) + "\" holds");
    if (largest != nullptr) return;
    const std::string past = zqarchive::CountBound(path).PastFiles(n, 4);
    if (!past.empty()) Damaged(dir, count.name, past);
}

// A binout member is named at open, as the "v7zqda" reader names one, rather than answering false
// with no text to every request. A converted plot archive still opens (its ISPG items answer
// false), and so does one that only lacks the state count: its requests say what they find.
int OpenIspg(const std::string& path) {
    const int handle = zqda_open(path.c_str(), ZQDA_READONLY);
    if (handle < 0) return handle;
    const zqarchive::KindRefusal wrong = zqarchive::WrongKind(handle, path, zqarchive::ArchiveKind::kIspg);
    if (wrong.found != zqarchive::KindRefusal::kBinoutMember) return handle;
    zqda_close(handle);
    Fail(wrong.text);
}

}  // namespace

V7ISPGReaderImp::V7ISPGReaderImp(const std::string& path) : m_path(path) { m_handle = OpenIspg(m_path); }

V7ISPGReaderImp::V7ISPGReaderImp(const std::wstring& path) {
    const auto utf8 = zqplatform::WideToUtf8(path);
    if (utf8) m_path = *utf8;
    m_handle = OpenIspg(m_path);
}

V7ISPGReaderImp::~V7ISPGReaderImp() {
    if (m_handle >= 0) zqda_close(m_handle);
    m_handle = -1;
}

std::string V7ISPGReaderImp::my_to_string(int value) { return IntToString(value); }

const std::map<V7P_DataType, V7ISPGReaderImp::Getter>& V7ISPGReaderImp::typeGetlist() {
    static const std::map<V7P_DataType, Getter> map{
        {V7P_ISPG_VERSION, &V7ISPGReaderImp::getVersion},
        {V7P_ISPG_NUM_STATES, &V7ISPGReaderImp::getNumStates},
        {V7P_ISPG_NUM_ELEMENTS, &V7ISPGReaderImp::getNumElements},
        {V7P_ISPG_ELEMENT_CONNECTIVITY, &V7ISPGReaderImp::getElementConnectivity},
        {V7P_ISPG_ELEMENT_USER_ID, &V7ISPGReaderImp::getElementUserId},
        {V7P_ISPG_ELEMENT_PART_ID, &V7ISPGReaderImp::getElementPartId},
        {V7P_ISPG_NUM_NODES, &V7ISPGReaderImp::getNumNodes},
        {V7P_ISPG_NODE_COORD, &V7ISPGReaderImp::getNodeCoord},
        {V7P_ISPG_NODE_CURING, &V7ISPGReaderImp::getNodeCuring},
        {V7P_ISPG_NODE_USER_ID, &V7ISPGReaderImp::getNodeUserId},
        {V7P_ISPG_NODE_PRESSURE, &V7ISPGReaderImp::getNodePressure},
        {V7P_ISPG_NODE_TEMPERATURE, &V7ISPGReaderImp::getNodeTemperature},
        {V7P_ISPG_NODE_VELOCITY, &V7ISPGReaderImp::getNodeVelocity},
        {V7P_ISPG_NODE_VISCOSITY, &V7ISPGReaderImp::getNodeViscosity},
        {V7P_ISPG_NODE_STRAIN_RATE, &V7ISPGReaderImp::getNodeStrainRate},
        {V7P_ISPG_NODE_STRESSES, &V7ISPGReaderImp::getNodeStresses},
        {V7P_ISPG_NUM_PARTS, &V7ISPGReaderImp::getNumParts},
        {V7P_ISPG_PART_USER_ID, &V7ISPGReaderImp::getPartUserId},
        {V7P_ISPG_CYCLE, &V7ISPGReaderImp::getCycle},
        {V7P_ISPG_TIME, &V7ISPGReaderImp::getTime},
        {V7P_ISPG_RUN_TIME, &V7ISPGReaderImp::getRunTime},
        {V7P_ISPG_NUM_NODE_DATA, &V7ISPGReaderImp::getNumNodeData},
        {V7P_ISPG_NODE_DATA, &V7ISPGReaderImp::getNodeData},
        {V7P_ISPG_NUM_ELEMENT_DATA, &V7ISPGReaderImp::getNumElementData},
        {V7P_ISPG_ELEMENT_DATA, &V7ISPGReaderImp::getElementData},
    };
    return map;
}

void V7ISPGReaderImp::checkParamter(const V7P_Parameter& param) const {
    const bool nameEmpty = param.var_name == nullptr || param.var_name[0] == '\0';
    if (param.i_rigid_wall != -1 || param.ides != -1 || param.index_multisolver != -1 ||
        param.id_var_multisolver != -1 || param.ifieldpoint != -1 || param.id_fluid_group != -1 ||
        param.ireserved0 != 0 || !nameEmpty || !param.ipart_set.empty())
        Fail("v7dat format reader only support ist, v7dat_opt in parameter now;");
}

// Without this, a missing file, a folder or random bytes answer false or "not supported" to every
// request, which a host cannot tell from an archive without the item. Why it could not be opened
// is looked for only then.
void V7ISPGReaderImp::CheckOpen() const {
    if (m_handle >= 0) return;
    const std::string wrong = zqreader::WhatIsWrong(m_path, zqreader::WantedKind::kArchive);
    const std::string cannot = "cannot be opened ";
    const std::string why = wrong.compare(0, cannot.size(), cannot) == 0 ? " " + wrong.substr(cannot.size())
                            : wrong.empty()                             ? ": it is not an archive"
                                                                        : ": it " + wrong;
    Fail("the ISPG archive \"" + m_path + "\" could not be opened" + why + ";");
}

bool V7ISPGReaderImp::GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool) {
    if (buf == nullptr) Fail("value address is zero, please check it;");
    CheckOpen();
    const auto& table = typeGetlist();
    const auto getter = table.find(type);
    const V7P_Parameter copy = TransformPartparam(param);
    checkParamter(copy);
    if (getter == table.end()) Fail("this item " + my_to_string(type) + " have not been supported for v7ispg format;");
    if (PerState(type)) CheckState(copy.ist);
    return (this->*(getter->second))(buf, copy);
}

// What GetData writes: a stored variable's values (of its stored width) in the units the
// length counts, the records of a listing, nothing for what the archive does not hold; single
// values 0.
long long V7ISPGReaderImp::GetDataLength(V7P_DataType type, const V7P_Parameter& param) {
    if (type == V7P_V7ISPG_FILE_NAME) return static_cast<long long>(zqreader::kCompanionPathChars);
    // Only the listings and the items counted per element, node or part have a length: any other
    // type is 0, whatever the archive and the request.
    const bool listing = type == V7P_ISPG_NODE_DATA || type == V7P_ISPG_ELEMENT_DATA;
    const IspgRow* found = RowOf(type);
    if (!listing && (found == nullptr || found->countOf == Where::Control)) return 0;
    CheckOpen();
    checkParamter(param);
    if (PerState(type)) CheckState(param.ist);
    if (type == V7P_ISPG_NODE_DATA || type == V7P_ISPG_ELEMENT_DATA) {
        int n = 0;
        const bool node = type == V7P_ISPG_NODE_DATA;
        if (!(this->*(node ? &V7ISPGReaderImp::getNumNodeData : &V7ISPGReaderImp::getNumElementData))(
                reinterpret_cast<char*>(&n), param))
            return 0;
        return ResultCount(DirOf(node ? Where::Node : Where::Element, param.ist)) < 0 ? 0 : n;
    }
    const IspgRow& row = *found;
    // The count's units: nodes of three values for coordinates and velocities, values otherwise.
    // The item's own count, so that the length is what it writes; a damaged one is refused.
    const long long n = CheckedCount(CountTypeOf(row.countOf), param.ist);
    const std::string dir = DirOf(row.where, param.ist);
    if (zqda_cd(m_handle, dir.c_str()) < 0) return 0;
    int typeId = -1;
    std::size_t length = 0;
    zqda_query(m_handle, row.name, &typeId, &length);
    if (typeId < 0) return 0;
    return n * row.perCount / (row.perCount == 3 ? 3 : 1);
}

std::optional<long long> V7ISPGReaderImp::StoredValue(const std::string& dir, const char* name) {
    if (zqda_cd(m_handle, dir.c_str()) < 0) return std::nullopt;
    int typeId = -1;
    std::size_t length = 0;
    zqda_query(m_handle, name, &typeId, &length);
    if (typeId < 0 || length != 1 || zqda_type_size(typeId) > 8) return std::nullopt;
    long long n = 0;
    const long long got = zqda_read(m_handle, ZQDA_I8, name, 0, 1, &n);
    if (got < 0) Changed(dir, name);
    if (got != 1) return std::nullopt;
    return n;
}

long long V7ISPGReaderImp::StoredCount(const std::string& dir, const char* name) {
    const std::optional<long long> n = StoredValue(dir, name);
    return n && *n > 0 ? *n : 0;
}

long long V7ISPGReaderImp::CheckedCount(V7P_DataType countType, int ist) {
    const IspgRow& count = *RowOf(countType);
    const std::string dir = DirOf(count.where, ist);
    const std::optional<long long> n = StoredValue(dir, count.name);
    if (!n) return 0;
    CheckCount(m_handle, m_path, count, dir, *n);
    return *n;
}

// A missing directory of a state past the last would read as an empty answer; an archive without a
// readable state count keeps the directory check alone.
void V7ISPGReaderImp::CheckState(int ist) {
    if (ist < 0) Fail("state " + my_to_string(ist) + " is out of range, please check ist;");
    const std::optional<long long> states = StoredValue("/control", "totalstate");
    if (states && ist >= *states)
        Fail("state " + my_to_string(ist) + " is out of range, the archive holds " + std::to_string(*states) +
             " states;");
}

bool V7ISPGReaderImp::SimpleGet(const char* dir, const char* name, char* buf, long long maxCount) {
    return ReadWhole(dir, name, buf, maxCount, -1);
}

bool V7ISPGReaderImp::ReadWhole(const char* dir, const char* name, char* buf, long long maxCount,
                                long long wantCount) {
    if (zqda_cd(m_handle, dir) < 0) return false;
    int typeId = -1;
    std::size_t count = 0;
    zqda_query(m_handle, name, &typeId, &count);
    if (typeId < 0) {
        // Not held, unless it may be listed past an entry table that broke off.
        if (zqda::LostEntries(m_handle))
            Damaged(dir, name, zqarchive::kLostEntriesText);
        return true;
    }
    if (static_cast<unsigned long long>(count) > static_cast<unsigned long long>(maxCount))
        Damaged(dir, name, "holds more elements than its count");
    if (wantCount >= 0 && static_cast<unsigned long long>(count) != static_cast<unsigned long long>(wantCount))
        Damaged(dir, name, "holds fewer elements than its count");
    if (count == 0) {
        return true;
    }
    // Everything the entry names must come from the archive as it was opened, whole. Its last
    // element first: when that one can be read, so can the rest, and a refusal leaves buf alone.
    unsigned char last[16];
    if (count > 1 && zqda_type_size(typeId) <= static_cast<int>(sizeof last)) {
        const long long end = zqda_read(m_handle, typeId, name, count - 1, 1, last);
        if (end < 0) Changed(dir, name);
        if (end != 1) Damaged(dir, name, "cannot be read whole");
    }
    // Claimed whole before the read: elements narrower than the room's leave the buffer as it was.
    char* to = zqcommon::ClaimWhole(buf, static_cast<long long>(count) * zqda_type_size(typeId));
    const long long got = zqda_read(m_handle, typeId, name, 0, count, to);
    if (got < 0) Changed(dir, name);
    if (static_cast<unsigned long long>(got) != count) Damaged(dir, name, "cannot be read whole");
    return true;
}

int V7ISPGReaderImp::StoredType(V7P_DataType type, const V7P_Parameter& param) {
    const IspgRow* row = RowOf(type);
    if (row == nullptr || m_handle < 0 || zqda_cd(m_handle, DirOf(row->where, param.ist).c_str()) < 0) return -1;
    int typeId = -1;
    std::size_t length = 0;
    zqda_query(m_handle, row->name, &typeId, &length);
    return typeId;
}

long long V7ISPGReaderImp::SingleValueBytes(V7P_DataType type, const V7P_Parameter& param) {
    if (type == V7P_ISPG_NUM_NODE_DATA || type == V7P_ISPG_NUM_ELEMENT_DATA) return sizeof(int);
    const IspgRow* row = RowOf(type);
    if (row == nullptr || row->countOf != Where::Control) return -1;
    const int stored = StoredType(type, param);
    const int width = stored >= 0 ? zqda_type_size(stored) : -1;
    return width > 0 ? width : -1;
}

long long V7ISPGReaderImp::AnswerBytes(V7P_DataType type, const V7P_Parameter& param, long long n) {
    if (!zqreader::IsIspgType(type)) return -1;
    if (type == V7P_ISPG_NODE_DATA || type == V7P_ISPG_ELEMENT_DATA)
        return zqreader::Times(n, static_cast<long long>(sizeof(V7DAT_DATA)));
    if (n == 0) {
        const long long single = SingleValueBytes(type, param);
        return single > 0 ? single : 0;
    }
    const int stored = StoredType(type, param);
    const int width = stored >= 0 ? zqda_type_size(stored) : -1;
    if (width <= 0) return -1;
    return zqreader::Times(zqreader::Times(n, zqreader::IspgValuesPerUnit(type)), width);
}

// A single value holds one element; a per-node, per-element or per-part variable holds exactly its
// count's elements when the count is stored (a longer one would pass the caller's buffer, a
// shorter one leave part of it unwritten).
bool V7ISPGReaderImp::Item(V7P_DataType type, char* buf, const V7P_Parameter& param) {
    const IspgRow& row = *RowOf(type);
    if (IsCount(row)) CheckedCount(type, param.ist);
    long long cap = 1, want = 1;
    if (row.countOf != Where::Control) {
        const long long n = CheckedCount(CountTypeOf(row.countOf), param.ist);
        cap = n * row.perCount;
        want = n > 0 ? cap : -1;
    }
    const std::string dir = DirOf(row.where, param.ist);
    if (zqda_cd(m_handle, dir.c_str()) >= 0) {
        int typeId = -1;
        std::size_t length = 0;
        zqda_query(m_handle, row.name, &typeId, &length);
        // The control and metadata directories are written with their values: one that lacks its
        // value lost it.
        if (typeId < 0 && !PerState(type))
            Damaged(dir, row.name, "is missing, though the archive holds the directory written with it");
        if (typeId < 0) CheckLikeOtherStates(dir.c_str() + StateDir(param.ist).size(), row.name, param.ist);
    }
    return ReadWhole(dir.c_str(), row.name, buf, cap, want);
}

void V7ISPGReaderImp::CheckLikeOtherStates(const char* below, const char* name, int ist) {
    const std::string key = std::string(below) + '|' + name;
    auto known = m_firstHolder.find(key);
    if (known == m_firstHolder.end()) {
        int first = -1;
        const long long states = StoredCount("/control", "totalstate");
        for (long long s = 0; s < states && first < 0; ++s) {
            if (s == ist || zqda_cd(m_handle, (StateDir(static_cast<int>(s)) + below).c_str()) < 0) continue;
            int typeId = -1;
            std::size_t length = 0;
            zqda_query(m_handle, name, &typeId, &length);
            if (typeId >= 0) first = static_cast<int>(s);
        }
        // A state found missing never holds the item: the first holder serves every later ask.
        known = m_firstHolder.emplace(key, first).first;
    }
    if (known->second < 0 || known->second == ist) return;
    Fail(zqarchive::MissingInStateText(name, ist, known->second));
}

int V7ISPGReaderImp::ResultCount(const std::string& dir) {
    int n = 0;
    return CountResults(dir.c_str(), reinterpret_cast<char*>(&n)) ? n : -1;
}

bool V7ISPGReaderImp::CountResults(const char* dir, char* buf) {
    if (zqda_cd(m_handle, dir) < 0) return false;
    int count = 0;
    ZQDADir* listing = zqda_opendir(m_handle, ".");
    char name[512];
    int typeId = 0;
    std::size_t length = 0;
    int fileNum = 0;
    for (;;) {
        zqda_readdir(listing, name, &typeId, &length, &fileNum);
        if (typeId < 0) break;
        if (typeId > 0 && IspgVarTypeMap().count(name) != 0) ++count;
    }
    zqda_closedir(listing);
    zqcommon::Store<int>(buf, count);
    return true;
}

bool V7ISPGReaderImp::ListResults(const std::string& dir, char* buf, long long limit, const char* countName) {
    if (zqda_cd(m_handle, dir.c_str()) < 0) return false;
    // A node result has its node item's width; an element directory records no widths, and each
    // element result may have its own.
    const bool nodes = std::strcmp(countName, CountName(Where::Node)) == 0;
    const long long counted = nodes ? StoredCount(dir, countName) : 0;
    if (zqda_cd(m_handle, dir.c_str()) < 0) return false;
    // Gathered and checked whole before any record reaches the caller's buffer.
    std::vector<V7DAT_DATA> records;
    {
        const std::unique_ptr<ZQDADir, void (*)(ZQDADir*)> listing(zqda_opendir(m_handle, "."), &zqda_closedir);
        char name[512];
        int typeId = 0;
        std::size_t length = 0;
        int fileNum = 0;
        while (static_cast<long long>(records.size()) < limit) {
            std::memset(name, 0, sizeof name);
            zqda_readdir(listing.get(), name, &typeId, &length, &fileNum);
            if (typeId < 0) break;
            const auto entry = IspgVarTypeMap().find(name);
            if (typeId == 0 || entry == IspgVarTypeMap().end()) continue;
            records.emplace_back();
            V7DAT_DATA& record = records.back();
            std::memset(&record, 0, sizeof record);
            std::memcpy(record.name, name, sizeof record.name - 1);
            record.type = entry->second;
            record.length = static_cast<long long>(length);
        }
    }
    for (const V7DAT_DATA& record : records) {
        const IspgRow* row = RowOf(static_cast<V7P_DataType>(record.type));
        if (row != nullptr && counted > 0 && record.length != counted * row->perCount)
            Damaged(dir, record.name, "holds another number of elements than its count");
    }
    // Every state holds the result variables of the first: a listing of another number is damage.
    if (static_cast<long long>(records.size()) != limit || ResultCount(dir) != limit)
        Fail("damaged archive: " + dir + " lists " + std::to_string(ResultCount(dir)) +
             " result variables, the first state " + std::to_string(limit) + ";");
    char* to = zqcommon::ClaimWhole(buf, static_cast<long long>(records.size() * sizeof(V7DAT_DATA)));
    if (!records.empty()) std::memcpy(to, records.data(), records.size() * sizeof(V7DAT_DATA));
    return true;
}

#define ISPG_ITEM(getter, type) \
    bool V7ISPGReaderImp::getter(char* buf, const V7P_Parameter& param) { return Item(type, buf, param); }
ISPG_ITEM(getVersion, V7P_ISPG_VERSION)
ISPG_ITEM(getNumStates, V7P_ISPG_NUM_STATES)
ISPG_ITEM(getNumElements, V7P_ISPG_NUM_ELEMENTS)
ISPG_ITEM(getElementConnectivity, V7P_ISPG_ELEMENT_CONNECTIVITY)
ISPG_ITEM(getElementUserId, V7P_ISPG_ELEMENT_USER_ID)
ISPG_ITEM(getElementPartId, V7P_ISPG_ELEMENT_PART_ID)
ISPG_ITEM(getNumNodes, V7P_ISPG_NUM_NODES)
ISPG_ITEM(getNodeCoord, V7P_ISPG_NODE_COORD)
ISPG_ITEM(getNodeCuring, V7P_ISPG_NODE_CURING)
ISPG_ITEM(getNodeUserId, V7P_ISPG_NODE_USER_ID)
ISPG_ITEM(getNodePressure, V7P_ISPG_NODE_PRESSURE)
ISPG_ITEM(getNodeTemperature, V7P_ISPG_NODE_TEMPERATURE)
ISPG_ITEM(getNodeVelocity, V7P_ISPG_NODE_VELOCITY)
ISPG_ITEM(getNodeViscosity, V7P_ISPG_NODE_VISCOSITY)
ISPG_ITEM(getNodeStrainRate, V7P_ISPG_NODE_STRAIN_RATE)
ISPG_ITEM(getNodeStresses, V7P_ISPG_NODE_STRESSES)
ISPG_ITEM(getNumParts, V7P_ISPG_NUM_PARTS)
ISPG_ITEM(getPartUserId, V7P_ISPG_PART_USER_ID)
ISPG_ITEM(getCycle, V7P_ISPG_CYCLE)
ISPG_ITEM(getTime, V7P_ISPG_TIME)
ISPG_ITEM(getRunTime, V7P_ISPG_RUN_TIME)
#undef ISPG_ITEM

// The first state's count, which hosts size the listings by; every state holds the same result
// variables, so one the last state does not share is damage.
bool V7ISPGReaderImp::getNumNodeData(char* buf, const V7P_Parameter&) { return FirstResults("/node", buf); }

bool V7ISPGReaderImp::getNumElementData(char* buf, const V7P_Parameter&) { return FirstResults("/element", buf); }

bool V7ISPGReaderImp::FirstResults(const char* below, char* buf) {
    const int first = ResultCount(StateDir(0) + below);
    if (first < 0) return false;
    const long long states = StoredCount("/control", "totalstate");
    if (states > 1) {
        const std::string last = StateDir(static_cast<int>(states - 1)) + below;
        const int n = ResultCount(last);
        if (n >= 0 && n != first)
            Fail("damaged archive: " + last + " lists " + std::to_string(n) + " result variables, the first state " +
                 std::to_string(first) + ";");
    }
    zqcommon::Store<int>(buf, first);
    return true;
}

// Listings stop at the count of the first state, which the caller sized its buffer from.
bool V7ISPGReaderImp::getNodeData(char* buf, const V7P_Parameter& param) {
    int limit = 0;
    if (!getNumNodeData(reinterpret_cast<char*>(&limit), param)) limit = 0;
    return ListResults(DirOf(Where::Node, param.ist), buf, limit, CountName(Where::Node));
}

bool V7ISPGReaderImp::getElementData(char* buf, const V7P_Parameter& param) {
    int limit = 0;
    if (!getNumElementData(reinterpret_cast<char*>(&limit), param)) limit = 0;
    return ListResults(DirOf(Where::Element, param.ist), buf, limit, CountName(Where::Element));
}
