#include "hdf5/hdf5_reader.h"

#include "hdf5/hdf5_guard.h"
#include "hdf5/hdf5_value_kinds.h"
#include "common/answer_output.h"
#include "common/file_kind.h"
#include "common/model_records.h"
#include "common/part_set.h"
#include "common/word_stores.h"
#include "platform/fs.h"
#include "v7plotreader_cxx/core/widen_answer.h"
#include "v7plotreader_cxx/core/widening_table.h"
#include "common/stored_items.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/element_classes.h"
#include "v7plotreader_cxx/core/reader_seams.h"
#include "platform/family_replace.h"
#include "v7plotreader_cxx/plot_base.h"

#include <zqreader/exceptions.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// The type of a read that answers no data type (the file's flags, a state's reference).
constexpr V7P_DataType kNoType = static_cast<V7P_DataType>(-1);

std::string StateGroup(int ist) { return "states/" + std::to_string(ist); }

// Items whose answer is the same for any part; every other item is cut to the part by the plot
// reader, which a whole-model answer would not be.
bool SameForEveryPart(V7P_DataType type) {
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    return row != nullptr && row->cut == zqreader::Cut::Pass;
}

[[noreturn]] void UndefinedType(V7P_DataType type) {
    // The name table has no name for it: the value names it.
    throw V7plotException("Undefined datatype: type " + std::to_string(static_cast<int>(type)), 2);
}

[[noreturn]] void WholeModelOnly(const std::string& name, const std::string& part) {
    throw V7plotException(name + " is stored for the whole model only, not for " + part + "!", 8);
}

// Only element items are stored per part (in part groups); the rest answer for the whole model: a
// part of one of those has neither records nor a count.
void RefusePartOfWholeModelItem(V7P_DataType type, const StorageDescriptor& row, const std::string& name,
                                const V7P_Parameter& param) {
    const bool wholeModel = param.ipart < 0 && param.ipart_user <= 0 && param.ipart_set.empty();
    if (!wholeModel && row.kind != 2 && !SameForEveryPart(type)) WholeModelOnly(name, "a part");
}

// The node vector each node-vector flag announces: the control words stored with the export
// decide whether the source held it.
struct NodeVectorFlag {
    V7P_DataType flag;
    V7P_DataType vector;
};
constexpr NodeVectorFlag kNodeVectorFlags[] = {{V7P_HAS_NODE_COORDINATES, V7P_NODE_COORDINATES},
                                               {V7P_HAS_NODE_VELOCITIES, V7P_NODE_VELOCITIES},
                                               {V7P_HAS_NODE_ACCELERATIONS, V7P_NODE_ACCELERATIONS}};

bool HoldsGroups(H5::Group& group) {
    const hsize_t n = group.getNumObjs();
    for (hsize_t i = 0; i < n; ++i)
        if (group.getObjTypeByIdx(i) == H5G_GROUP) return true;
    return false;
}

// Bytes of one element of a value kind's answer.
std::size_t ElementBytes(int valueType) {
    switch (valueType) {
    case 6:
    case 7: return 4;
    case 8: return 12;
    case 9: return 24;
    case 10:
    case 11: return 44;
    case 12: return 36;
    case 13: return 24;
    default: return 0;
    }
}

// Values a dataset of the row stores per thing its count counts; 0 for rows that are no dataset.
std::size_t StoredPerCount(const StorageDescriptor& row) {
    if (const zqhdf5::ConnectivityLayout* layout = zqhdf5::ConnectivityOf(row.valueType))
        return static_cast<std::size_t>(layout->storedWords);
    switch (row.valueType) {
    case 6: return 1;
    case 7: return row.count > 0 ? static_cast<std::size_t>(row.count) : 1;
    case 8: return 3;
    case 9: return 6;
    default: return 0;
    }
}

}  // namespace

HDF5ReaderImp::HDF5ReaderImp(const char* path) {
    const std::string where = path != nullptr ? path : "";
    if (!zqhdf5::LibraryMatchesHeaders())
        throw V7plotException("HDF5 library " + zqhdf5::RuntimeLibraryVersion() + " differs from the headers " +
                                  zqhdf5::HeaderLibraryVersion() + " this library was built with!",
                              2);
    // The library's own refusal names no reason: what is wrong is said first, keeping its words.
    const std::string failed = "H5Fopen failed: " + where;
    // Opening a FIFO for reading waits for a writer; a device may never end: refused by stat.
    if (zqplatform::ExistsButNotRegular(where))
        throw V7plotException(failed + " " + zqreader::PathStateText(where) + "!", 2);
    zqplatform::RecoverReplacementOf(where);  // the temporary of an export that died
    std::string wrong = zqreader::PathStateText(where);
    if (wrong == "is empty") wrong += ", not an HDF5 file";
    if (!wrong.empty()) throw V7plotException(failed + " " + wrong + "!", 2);
    const zqhdf5::LibraryTurn turn;
    zqhdf5::QuietErrors quiet;
    try {
        zqhdf5::Translated([&] {
            H5open();
            m_file.openFile(where, H5F_ACC_RDONLY);
            m_fileBytes = static_cast<std::uint64_t>(m_file.getFileSize());
        });
    } catch (const V7plotException&) {
        // Another kind of file is named where its bytes show it; an HDF5 file cut short says so.
        wrong = zqreader::ContentText(where, zqreader::WantedKind::kHdf5, zqreader::IsPlotDatabaseBase);
        if (wrong.rfind("is cut short", 0) == 0) throw V7plotException(failed + " " + wrong + "!", 2);
        if (H5Fis_hdf5(where.c_str()) == 0)
            throw V7plotException(failed + " " + (wrong.empty() ? "is" : wrong + ",") + " not an HDF5 file!", 2);
        if (!wrong.empty()) throw V7plotException(failed + " " + wrong + "!", 2);
        throw V7plotException(failed + " is a damaged HDF5 file!", 2);
    }
    m_behind = zqreader::FilesBehind(where, 2, zqreader::kDeflateLimit);
    fillHdf5StorageTable();
    m_tool.SetReader(this);
}

HDF5ReaderImp::~HDF5ReaderImp() {
    const zqhdf5::LibraryTurn turn;
    try {
        zqhdf5::QuietErrors quiet;
        m_datasets.clear();
        m_states.clear();
        m_failed.clear();
        m_file.close();
    } catch (const H5::Exception&) {}
}

int HDF5ReaderImp::IsAdaptive() {
    const zqhdf5::LibraryTurn turn;
    zqhdf5::QuietErrors quiet;
    return zqhdf5::Translated([&] {
        if (m_flags) return m_flags->adaptive != 0 ? 1 : 0;
        H5::Group global = OpenGroup("global");
        return ReadFlags(global).adaptive != 0 ? 1 : 0;
    });
}

// The reader's own 4-byte answers, for widening. The answer being widened is read first, whole,
// and held as the front holds the same request in single precision (answer_output.h): one that is
// false or refused leaves the caller's buffer as it was, since the widening never starts.
class HDF5ReaderImp::NarrowSide : public zqreader::NarrowAnswers {
public:
    explicit NarrowSide(HDF5ReaderImp& reader) : m_reader(reader) {}
    bool ReadFirst(V7P_DataType type, const V7P_Parameter& param) {
        const std::size_t room = zqhdf5::Translated([&] { return m_reader.AnswerRoom(type, param); });
        m_answer.assign(room, 0);
        // 2: the reader's code for a damaged file, where no front hands a rule down.
        const zqcommon::HeldAnswer held(m_reader, type, param, m_answer.data(), static_cast<long long>(room), 2);
        if (!held.Checked(m_reader.ReadNamed(type, m_answer.data(), room, param))) return false;
        m_type = type;
        m_param = &param;
        return true;
    }
    bool Ask(V7P_DataType type, char* buf, std::size_t room, const V7P_Parameter& param) override {
        if (type != m_type || &param != m_param) return m_reader.ReadNamed(type, buf, room, param);
        const std::size_t bytes = std::min(room, m_answer.size());
        zqcommon::Put(buf, 0, m_answer.data(), static_cast<long long>(bytes));
        return true;
    }
    long long Length(V7P_DataType type, const V7P_Parameter& param) override {
        return m_reader.m_tool.GetDataLength(type, param);
    }

private:
    HDF5ReaderImp& m_reader;
    std::vector<char> m_answer;
    V7P_DataType m_type = static_cast<V7P_DataType>(-1);
    const V7P_Parameter* m_param = nullptr;
};

// Each request holds the library turn from its first library call to its last.
bool HDF5ReaderImp::GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool wantDouble) {
    const zqhdf5::LibraryTurn turn;
    zqhdf5::QuietErrors quiet;
    if (!wantDouble) return ReadNamed(type, buf, zqreader::kHostSized, param);
    if (m_tool.GetTypeName(type).empty()) UndefinedType(type);
    NarrowSide narrow(*this);
    // Types the widening refuses are refused whether the file holds them or not.
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    if (row != nullptr && row->widen.rule != zqreader::WidenRule::Error && !narrow.ReadFirst(type, param)) return false;
    return zqreader::WidenAnswer(narrow, type, buf, param);
}

long long HDF5ReaderImp::GetDataLength(V7P_DataType type, const V7P_Parameter& param) {
    const zqhdf5::LibraryTurn turn;
    zqhdf5::QuietErrors quiet;
    return zqhdf5::Translated([&]() -> long long {
        const Hdf5StorageMap& table = Hdf5StorageTable();
        const auto found = table.find(type);
        if (found == table.end()) return 0;
        // States the file lacks hold nothing, as Read answers them.
        if (found->second.kind != 0 && (param.ist < 0 || param.ist >= Flags().states)) return 0;
        const bool wholeModel = param.ipart < 0 && param.ipart_user <= 0 && param.ipart_set.empty();
        if (!wholeModel && found->second.kind == 2) return PartsLength(type, found->second, m_tool.GetTypeName(type), param);
        const StorageDescriptor& row = found->second;
        RefusePartOfWholeModelItem(type, row, m_tool.GetTypeName(type), param);
        const long long kept = KeptRecords(type, row, param);
        if (kept >= 0) return kept;
        const long long n = m_tool.GetDataLength(type, WholeModel(param));
        // A counted record of a fixed size is stored, and answered, once where its count is 0
        // (as Capacity sizes it).
        const zqreader::DataTypeRow* counted = zqreader::CatalogRow(type);
        if (n == 0 && row.valueType == 7 && row.count > 0 && counted != nullptr && counted->length != zqreader::LEN_NONE)
            return 1;
        return n;
    });
}

long long HDF5ReaderImp::KeptRecords(V7P_DataType type, const StorageDescriptor& row, const V7P_Parameter& param) {
    const std::size_t per = StoredPerCount(row);
    // Global items are never decoded as reduced; records of a fixed size are never reduced.
    if (row.kind == 0 || row.count > 0 || per == 0 || zqhdf5::ConnectivityOf(row.valueType) || Flags().reduction != 0)
        return -1;
    // Sized once per dataset: each length-sized request asks it, under the library turn.
    const auto key = std::make_tuple(static_cast<int>(type), param.ist, row.kind == 2 && row.perIpt ? param.ipt : -1,
                                     row.kind == 2 && row.perIpt && row.perIhv ? param.ihv : -1);
    const auto known = m_keptRecords.find(key);
    if (known != m_keptRecords.end()) return known->second;
    std::string actName = m_tool.GetTypeName(type);
    if (row.kind == 2 && row.perIpt) actName += "_IPT_" + std::to_string(param.ipt);
    if (row.kind == 2 && row.perIpt && row.perIhv) actName += "_IHV_" + std::to_string(param.ihv);
    H5::Group* group = row.kind == 3 ? &ReferenceGroup(param.ist) : FindState(param.ist);
    if (group == nullptr) return -1;
    const long long kept = KeptValues(type, *group, row.valueType, actName, param, true);
    const long long records = kept < 0 ? -1 : static_cast<long long>((static_cast<std::size_t>(kept) + per - 1) / per);
    m_keptRecords.emplace(key, records);
    return records;
}

long long HDF5ReaderImp::KeptValues(V7P_DataType type, H5::Group& group, int valueType, const std::string& actName,
                                    const V7P_Parameter& param, bool kept) {
    const zqhdf5::DecodeContext c{
        type,  valueType, group, actName, nullptr, 0, false, *this, param, kept ? &m_datasets : nullptr,
        false, Bounds()};
    const auto path = [&] { return group.getObjName() + "/" + actName + ":" + std::to_string(valueType); };
    return Remembered(path, [&] { return zqhdf5::KeptValues(c); });
}

std::size_t HDF5ReaderImp::AnswerRoom(V7P_DataType type, const V7P_Parameter& param) {
    const Hdf5StorageMap& table = Hdf5StorageTable();
    const auto found = table.find(type);
    return found == table.end() ? 0 : Capacity(type, found->second, param);
}

bool HDF5ReaderImp::ReadNamed(V7P_DataType type, char* buf, std::size_t room, const V7P_Parameter& param) {
    const std::string name = m_tool.GetTypeName(type);
    if (name.empty()) UndefinedType(type);
    return zqhdf5::Translated([&] {
        RefuseCountOfAbsentClass(type, name, param);
        return Read(type, name, buf, room, param);
    });
}

void HDF5ReaderImp::RefuseCountOfAbsentClass(V7P_DataType type, const std::string& name, const V7P_Parameter& param) {
    const zqreader::ElementClassRow* cls = zqreader::ClassOfPerClassCount(type);
    if (cls == nullptr) return;
    // Without a state, the first mesh's; a state the file lacks answers nothing anyway.
    V7P_Parameter at;
    at.ist = std::max(param.ist, 0);
    if (at.ist >= Flags().states) return;
    int n = 0;
    // A file that keeps no count of the class says nothing of it.
    if (!Read(cls->count, m_tool.GetTypeName(cls->count), reinterpret_cast<char*>(&n), sizeof n, at) || n > 0) return;
    throw V7plotException(zqreader::ClassAbsentText(*cls, name), 9);
}

const HDF5ReaderImp::FileFlags& HDF5ReaderImp::Flags() {
    // A file without "global" fails every query; once its flags are read it has one.
    if (!m_flags) {
        H5::Group global = OpenGroup("global");
        ReadFlags(global);
    }
    return *m_flags;
}

HDF5ReaderImp::FileFlags HDF5ReaderImp::ReadFlags(H5::Group& global) {
    if (m_flags) return *m_flags;
    FileFlags flags{0, 0, 0};
    const V7P_Parameter defaults;
    ReadItem(kNoType, global, 1, "reduction", reinterpret_cast<char*>(&flags.reduction), sizeof(int), false, defaults);
    ReadItem(V7P_IS_ADAPTIVE, global, 1, "V7P_IS_ADAPTIVE", reinterpret_cast<char*>(&flags.adaptive), sizeof(int), false, defaults);
    if (ReadItem(V7P_NUM_STATES, global, 1, "V7P_NUM_STATES", reinterpret_cast<char*>(&flags.states), sizeof(int), false, defaults) <
        0) {
        flags.states = 0;
        if (m_file.nameExists("states")) {
            const hsize_t groups = OpenGroup("states").getNumObjs();
            flags.states = groups < static_cast<hsize_t>(INT_MAX) ? static_cast<int>(groups) : INT_MAX;
        }
    }
    return m_flags.emplace(flags);
}

V7P_Parameter HDF5ReaderImp::WholeModel(const V7P_Parameter& asked) {
    V7P_Parameter param = asked;
    param.ipart = -1;
    param.ipart_user = -1;
    param.ipart_set.clear();
    return param;
}

std::size_t HDF5ReaderImp::Capacity(V7P_DataType type, const StorageDescriptor& row, const V7P_Parameter& asked) {
    // Parts share the whole model's room: the file keeps counts for the whole model only.
    const V7P_Parameter param = WholeModel(asked);
    switch (row.valueType) {
    case 0: return 1;
    case 1:
    case 2: return 4;
    case 3: return static_cast<std::size_t>(m_tool.GetDataLength(type, param));
    case 4: return 12;
    default: break;
    }
    long long n = m_tool.GetDataLength(type, param);
    if (row.valueType == 7 && row.count > 0) n = n != 0 ? row.count * n : row.count;
    if (n <= 0) return 0;
    const long long bytes = static_cast<long long>(ElementBytes(row.valueType));
    Bounds().CheckCount(type, n, bytes);
    return static_cast<std::size_t>(n) * static_cast<std::size_t>(bytes);
}

void HDF5ReaderImp::RepeatFailure(const std::string& path) const {
    const auto failed = m_failed.find(path);
    if (failed != m_failed.end()) throw failed->second;
}

void HDF5ReaderImp::Remember(const std::string& path, const H5::Exception& e) {
    if (!m_failed.emplace(path, e).second) return;
    m_failedOrder.push_back(path);
    if (m_failedOrder.size() <= kRememberedFailures) return;
    m_failed.erase(m_failedOrder.front());
    m_failedOrder.pop_front();
}

// The path is made only once something has failed: reads of a sound file never pay for it.
template <class P, class F>
auto HDF5ReaderImp::Remembered(P&& path, F&& f) -> decltype(f()) {
    if (!m_failed.empty()) RepeatFailure(path());
    try {
        return f();
    } catch (const H5::Exception& e) {
        Remember(path(), e);
        throw;
    }
}

H5::Group HDF5ReaderImp::OpenGroup(const std::string& path) {
    return Remembered([&] { return path; }, [&] { return m_file.openGroup(path); });
}

H5::Group* HDF5ReaderImp::FindState(int ist) {
    auto found = m_states.find(ist);
    if (found != m_states.end()) return &found->second;
    // Only groups found are kept: what is remembered is bounded by the file, not by the requests.
    const std::string path = StateGroup(ist);
    std::optional<H5::Group> group = Remembered(
        [&] { return path; },
        [&] { return m_file.nameExists(path) ? std::optional<H5::Group>(m_file.openGroup(path)) : std::nullopt; });
    if (!group) return nullptr;
    return &m_states.emplace(ist, std::move(*group)).first->second;
}

H5::Group& HDF5ReaderImp::State(int ist) {
    H5::Group* group = FindState(ist);
    if (group == nullptr) {
        const int held = m_flags ? m_flags->states : 0;
        throw V7plotException("State " + std::to_string(ist) + " is not in the file, which holds " +
                                  std::to_string(held) + " states (" + StateGroup(ist) + " is missing)!",
                              2);
    }
    return *group;
}

int HDF5ReaderImp::ReferenceOf(int ist) {
    H5::Group& state = State(ist);
    int reference = 0;
    const V7P_Parameter defaults;
    if (ReadItem(kNoType, state, 1, "reference_frame", reinterpret_cast<char*>(&reference), sizeof reference, false,
                 defaults) < 0)
        state.openAttribute("reference_frame");  // the library's own failure
    return reference;
}

H5::Group& HDF5ReaderImp::ReferenceGroup(int ist) { return State(ReferenceOf(ist)); }

bool HDF5ReaderImp::Read(V7P_DataType type, const std::string& name, char* buf, std::size_t room,
                         const V7P_Parameter& param) {
    const FileFlags flags = Flags();
    const Hdf5StorageMap& table = Hdf5StorageTable();
    const auto found = table.find(type);
    if (found == table.end()) return false;
    const StorageDescriptor& row = found->second;
    const bool outside = param.ist < 0 || param.ist >= flags.states;
    // A flag its state's mesh decides answers a state outside the file as the family does: as the
    // first mesh.
    if (row.kind != 0 && outside && flags.states > 0 && zqreader::DecidedByStateMesh(type)) {
        V7P_Parameter first(param);
        first.ist = 0;
        return Read(type, name, buf, room, first);
    }
    // A state past the last (or before the first) holds nothing, like any other absent item.
    if (row.kind != 0 && outside) return false;
    const bool wholeModel = param.ipart < 0 && param.ipart_user <= 0 && param.ipart_set.empty();
    RefusePartOfWholeModelItem(type, row, name, param);
    if ((row.kind == 3 || row.kind == 0) && row.valueType == 1) {
        // Counts size nearly every query: each is read and checked once per state.
        const bool perState = row.kind != 0 || GlobalCopiesOf(type, flags.adaptive != 0) != GlobalCopies::Whole;
        const auto key = std::make_pair(static_cast<int>(type), perState ? param.ist : -1);
        auto cached = m_counts.find(key);
        if (cached == m_counts.end()) {
            std::optional<H5::Group> global;
            if (row.kind == 0) global = OpenGroup("global");
            H5::Group& group = row.kind == 0 ? *global : ReferenceGroup(param.ist);
            const std::string actName = row.kind == 0 ? GlobalName(*global, type, row, name, param.ist) : name;
            int value = 0;
            const long long got =
                ReadItem(type, group, 1, actName, reinterpret_cast<char*>(&value), sizeof value, false, param);
            if (got >= 0) CheckCount(group, row.kind, type, value);
            cached = m_counts.emplace(key, got >= 0 ? std::optional<int>(value) : std::nullopt).first;
        }
        if (cached->second && room < sizeof(int)) throw V7plotException(name + " does not fit the buffer!", 2);
        if (cached->second) zqcommon::Store<int>(buf, *cached->second);
        return cached->second.has_value();
    }
    // A widening buffer holds what the type's count asks for; a stored item never runs past it,
    // and one the count sizes exactly answers exactly that or is refused.
    const std::size_t counted = Capacity(type, row, param);
    const std::size_t capacity = std::min(counted, room);
    const bool exact = capacity == counted && counted > 0;
    const bool reduction = flags.reduction != 0;

    switch (row.kind) {
    case 0: {
        H5::Group global = OpenGroup("global");
        const std::string actName = GlobalName(global, type, row, name, param.ist);
        return ReadItem(type, global, row.valueType, actName, buf, capacity, false, V7P_Parameter(), false, exact) >= 0 ||
               RefuseIfHeld(type, row, actName, counted, param);
    }
    case 1:
    case 3: {
        H5::Group& group = row.kind == 1 ? State(param.ist) : ReferenceGroup(param.ist);
        const long long got = ReadItem(type, group, row.valueType, name, buf, capacity, reduction, param, true, exact);
        return got >= 0 || RefuseIfHeld(type, row, name, counted, param);
    }
    case 2: break;
    default: return false;
    }
    if (!wholeModel) return ReadParts(type, row, name, buf, capacity, reduction, param);
    // Kept for its first point alone: nothing of another point.
    if (zqstore::StoredForFirstPointOnly(type) && !zqstore::AtFirstPoint(param.ipt)) return false;
    std::string actName = name;
    if (row.perIpt) actName += "_IPT_" + std::to_string(param.ipt);
    if (row.perIpt && row.perIhv) actName += "_IHV_" + std::to_string(param.ihv);
    long long got = -1;
    if (H5::Group* state = FindState(param.ist)) {
        try {
            got = ReadItem(type, *state, row.valueType, actName, buf, capacity, reduction, param, true, exact);
        } catch (const H5::Exception&) {
            // Not found where the damage hit its name, or found but unreadable: a lost dataset.
        }
    }
    return got >= 0 || RefuseIfHeld(type, row, actName, counted, param);
}

std::string HDF5ReaderImp::GlobalName(H5::Group& global, V7P_DataType type, const StorageDescriptor& row,
                                      const std::string& name, int ist) {
    const std::string perState = name + "_" + std::to_string(ist);
    switch (GlobalCopiesOf(type, m_flags && m_flags->adaptive != 0)) {
    case GlobalCopies::Whole: return name;
    case GlobalCopies::PerStateOnly: return perState;
    case GlobalCopies::WholeAndPerState: break;
    }
    // A flag its state's mesh decides answers a state outside the file as the family does: as the
    // first mesh, whose answer the whole copy holds.
    if ((ist < 0 || ist >= Flags().states) && zqreader::DecidedByStateMesh(type)) return name;
    // An export of an earlier version holds the first state's answer only; one that keeps the
    // copies of the states has none for a state whose mesh gave no answer, nor for a state past
    // its own, whatever copy beside it is lost. The whole copy is the first state's answer in both.
    if (!KeepsStateCopies(global, type, row, name)) return name;
    return ist != 0 || HoldsGlobal(global, row, perState) ? perState : name;
}

bool HDF5ReaderImp::KeepsStateCopies(H5::Group& global, V7P_DataType type, const StorageDescriptor& row,
                                     const std::string& name) {
    const auto known = m_stateCopies.find(type);
    if (known != m_stateCopies.end()) return known->second;
    bool keeps = false;
    for (int ist = 0; ist < Flags().states && !keeps; ++ist)
        keeps = HoldsGlobal(global, row, name + "_" + std::to_string(ist));
    return m_stateCopies.emplace(type, keeps).first->second;
}

bool HDF5ReaderImp::HoldsGlobal(H5::Group& global, const StorageDescriptor& row, const std::string& actName) {
    return Remembered([&] { return "global/" + actName; },
                      [&] { return row.valueType <= 4 ? global.attrExists(actName) : global.nameExists(actName); });
}

bool HDF5ReaderImp::RefuseIfHeld(V7P_DataType type, const StorageDescriptor& row, const std::string& actName,
                                 std::size_t counted, const V7P_Parameter& param) {
    // The writer stores every array whose count is non-zero and whose witness (its flag, or for
    // the times and connectivity the count itself) says it is held, or fails: at every point and
    // history variable its class declares at that state. Records of a fixed size, and items the
    // file keeps no witness of (the part ids), it may leave out.
    if (row.valueType < 6 || row.count > 0 || counted == 0) return false;
    switch (HeldWitnessOf(type, row)) {
    case HeldWitness::None: return false;
    case HeldWitness::Count: break;
    case HeldWitness::Gate:
        if (!StoredAtRequest(type, row, param) || !HeldByExport(row, param)) return false;
        break;
    }
    throw V7plotException(actName + ": the file holds the item but its dataset cannot be found: the file is damaged!",
                          2);
}

bool HDF5ReaderImp::StoredAtRequest(V7P_DataType type, const StorageDescriptor& row, const V7P_Parameter& param) {
    if (!row.perIpt) return true;
    const zqstore::ElementItem* item = zqstore::ElementItemOf(type);
    if (item == nullptr) return false;
    const zqreader::ElementClassRow& cls = zqreader::ElementClass(item->kind);
    // The counts of the state's own mesh: in an adaptive file, only its own copy witnesses them.
    V7P_Parameter at;
    at.ist = param.ist;
    const auto stored = [&](V7P_DataType countType) {
        const std::string name = m_tool.GetTypeName(countType);
        if (m_flags && m_flags->adaptive != 0) {
            H5::Group global = OpenGroup("global");
            if (!HoldsGlobal(global, Hdf5StorageTable().at(countType), name + "_" + std::to_string(param.ist)))
                return 0;
        }
        int n = 0;
        return Read(countType, name, reinterpret_cast<char*>(&n), sizeof n, at) ? n : 0;
    };
    if (!zqhdf5::StoredAtPoint(type, param.ipt, stored(cls.maxint))) return false;
    return !row.perIhv || (param.ihv >= 0 && param.ihv < stored(cls.historyCount));
}

bool HDF5ReaderImp::HeldByExport(const StorageDescriptor& row, const V7P_Parameter& param) {
    if (row.hasFlagId == -1) return true;
    const auto gate = static_cast<V7P_DataType>(row.hasFlagId);
    if (Hdf5StorageTable().count(gate) != 0) {
        if (!GateWitnesses(row, Flags().adaptive != 0, param.ist == 0 ? 0 : ReferenceOf(param.ist))) return false;
        char held = 0;
        return Read(gate, m_tool.GetTypeName(gate), &held, sizeof held, param) && held != 0;
    }
    // A flag the file does not store is the source's answer at that state, which another state's
    // item does not give; the node vectors' flags follow from the control words it does store.
    return ControlWordsHold(gate, param.ist);
}

bool HDF5ReaderImp::ControlWordsHold(V7P_DataType gate, int ist) {
    const auto flag = std::find_if(std::begin(kNodeVectorFlags), std::end(kNodeVectorFlags),
                                   [&](const NodeVectorFlag& f) { return f.flag == gate; });
    if (flag == std::end(kNodeVectorFlags)) return false;
    // Only a plot database answers them: the frequency-domain, acoustic, eigenvector and
    // interface-force kinds answer them false whatever their words.
    char plot = 0;
    if (!Read(V7P_HAS_V7PLOT, m_tool.GetTypeName(V7P_HAS_V7PLOT), &plot, sizeof plot, V7P_Parameter()) || plot == 0)
        return false;
    // The source answers them for each state by the words of its mesh (an adaptive export keeps
    // every state's copy), and lays its states out by time-history id ranges by its last mesh's;
    // a file without the words (an older export) says nothing.
    const std::optional<ControlWords> own = StoredControlWords(Flags().adaptive != 0 ? ist : 0);
    const std::optional<ControlWords> last = StoredControlWords(m_flags ? m_flags->states - 1 : 0);
    if (!own || !last || zqstore::AnnouncesTimeHistoryRanges(last->data())) return false;
    return zqstore::ControlWordsHoldNodeVector(own->data(), flag->vector);
}

std::optional<HDF5ReaderImp::ControlWords> HDF5ReaderImp::StoredControlWords(int ist) {
    ControlWords words{};
    V7P_Parameter at;
    at.ist = ist;
    if (!Read(V7P_CONTROL, m_tool.GetTypeName(V7P_CONTROL), reinterpret_cast<char*>(words.data()),
              words.size() * sizeof words[0], at))
        return std::nullopt;
    return words;
}

long long HDF5ReaderImp::PartsLength(V7P_DataType type, const StorageDescriptor& row, const std::string& name, const V7P_Parameter& param) {
    const std::size_t per = StoredPerCount(row);
    if (per == 0 || row.count > 0) return 0;
    const std::string actName = row.perIpt ? name + "_IPT_" + std::to_string(param.ipt) : name;
    unsigned long long values = 0;
    bool kept = false;
    for (int id : PartIds(name, param)) {
        H5::Group group = OpenGroup(StateGroup(param.ist) + "/" + std::to_string(id));
        if (!group.nameExists(actName)) continue;
        H5::DataSet dataset = group.openDataSet(actName);
        const unsigned long long stored =
            zqhdf5::StoredValues(dataset, row.valueType == 6 ? H5T_INTEGER : H5T_FLOAT, type, actName, Bounds());
        // A reduced dataset read with the reduction flag off answers its kept values.
        const long long held = row.valueType != 6 && Flags().reduction == 0
                                   ? KeptValues(type, group, row.valueType, actName, param, false)
                                   : -1;
        kept = kept || held >= 0;
        values += held >= 0 ? static_cast<unsigned long long>(held) : stored;
    }
    // Kept values may end inside a record: the last one counts whole.
    return static_cast<long long>(kept ? (values + per - 1) / per : values / per);
}

std::vector<int> HDF5ReaderImp::PartIds(const std::string& name, const V7P_Parameter& param) {
    std::vector<int> ids = zqcommon::DistinctParts(param.ipart_set);
    if (ids.empty()) {
        if (param.ipart_user > 0) {
            ids.push_back(param.ipart_user);
        } else {
            int n = 0;
            GetData(V7P_NUM_PARTS, reinterpret_cast<char*>(&n), param, false);
            if (param.ipart >= n) throw V7plotException("ipart exceeds range!", 3);
            std::vector<int> partIds(static_cast<std::size_t>(n));
            GetData(V7P_PART_IDS, reinterpret_cast<char*>(partIds.data()), param, false);
            ids.push_back(partIds[static_cast<std::size_t>(param.ipart)]);
        }
    }
    H5::Group& state = State(param.ist);
    for (int id : ids) {
        if (state.nameExists(std::to_string(id))) continue;
        // A state that holds part groups, but not this one: the part is what is missing.
        if (HoldsGroups(state))
            throw V7plotException(
                "Part " + std::to_string(id) + " is not in the file (" + name + " of " + StateGroup(param.ist) + ")!",
                8);
        WholeModelOnly(name, "part " + std::to_string(id));
    }
    return ids;
}

bool HDF5ReaderImp::ReadParts(V7P_DataType type, const StorageDescriptor& row, const std::string& name, char* buf, std::size_t capacity,
                              bool reduction, const V7P_Parameter& param) {
    const std::vector<int> ids = PartIds(name, param);
    const std::string actName = row.perIpt ? name + "_IPT_" + std::to_string(param.ipt) : name;
    bool delivered = false;
    std::size_t used = 0;
    for (int id : ids) {
        H5::Group group = OpenGroup(StateGroup(param.ist) + "/" + std::to_string(id));
        const long long got =
            ReadItem(type, group, row.valueType, actName, buf, capacity - used, reduction, param, false, false, used);
        if (got < 0) continue;
        delivered = true;
        used += static_cast<std::size_t>(got) * sizeof(float);
    }
    return delivered;
}

long long HDF5ReaderImp::ReadItem(V7P_DataType type, H5::Group& group, int valueType, const std::string& actName, char* buf,
                                  std::size_t capacity, bool reduction, const V7P_Parameter& param, bool kept,
                                  bool exact, std::size_t at) {
    const zqhdf5::DecodeContext c{
        type,  valueType, group, actName, buf, capacity, reduction, *this, param, kept ? &m_datasets : nullptr,
        exact, Bounds(), at, &m_staging};
    const auto path = [&] { return group.getObjName() + "/" + actName + ":" + std::to_string(valueType); };
    return Remembered(path, [&] { return zqhdf5::ValueKindOf(valueType).decode(c); });
}

void HDF5ReaderImp::CheckCount(H5::Group& group, int groupKind, V7P_DataType countType, int value) {
    const std::string countName = m_tool.GetTypeName(countType);
    bool witnessed = false;
    for (const auto& [type, row] : Hdf5StorageTable()) {
        const std::size_t per = StoredPerCount(row);
        const zqreader::DataTypeRow* counted = zqreader::CatalogRow(type);
        if (row.kind != groupKind || per == 0 || counted == nullptr || counted->length != countType) continue;
        const std::string name = m_tool.GetTypeName(type);
        if (name.empty() || !group.nameExists(name)) continue;
        H5::DataSet dataset = group.openDataSet(name);
        const hsize_t held =
            zqhdf5::StoredValues(dataset, row.valueType == 6 ? H5T_INTEGER : H5T_FLOAT, type, name, Bounds());
        // A fixed-size record is stored once where its count is 0 (as Capacity sizes it).
        const hsize_t records = value == 0 && row.count > 0 ? 1 : static_cast<hsize_t>(value);
        if (value < 0 || held != records * per)
            throw V7plotException(countName + ": the count " + std::to_string(value) + " disagrees with the " +
                                      std::to_string(held) + " values of " + name + ": the file is damaged!",
                                  2);
        witnessed = true;
    }
    // Whatever it counts, each takes at least 4 bytes that the file holds or can unpack.
    if (!witnessed) Bounds().CheckCount(countType, value, 4);
}

zqhdf5::FileBounds HDF5ReaderImp::Bounds() const { return zqhdf5::FileBounds{m_fileBytes, &m_behind}; }

std::unique_ptr<V7plotReaderImp> CreateHdf5Reader(const char* path) { return std::make_unique<HDF5ReaderImp>(path); }

void TakeHdf5Library() { zqhdf5::TakeLibrary(); }

void ReleaseHdf5Library() { zqhdf5::ReleaseLibrary(); }
