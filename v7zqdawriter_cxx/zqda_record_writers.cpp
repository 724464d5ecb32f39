// typeWritelist: which record writer stores each data type, and the record writers themselves. The
// model-level rows and the passes that write them come from common/model_records.def.
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/writer_config.h>
#include <zqreader/zqda.h>

#include "common/model_records.h"
#include "common/stored_items.h"
#include "v7zqdawriter_cxx/v7zqdawritertool.h"
#include "v7zqdawriter_cxx/var_item_tables.h"
#include "v7zqdawriter_cxx/zqda_writer_imp.h"

namespace {

using W = ZQDAv7WriterImp;
using zqreader::kNoItem;
using zqstore::Folder;
using zqstore::Place;

// Which pass writes a row: none, the pass of its place and folder, or that pass once for each
// temperature.
enum class Pass { None, Once, PerTemperature };

// The writer's columns of a row of model_records.def.
struct WriteSpec {
    // A `ZQ_NONE` row expands to `{}`, so it keeps these defaults and is skipped both by
    // TypeWritelist (null writer) and by WriteModelRecords (no pass).
    Pass pass = Pass::None;
    RecordRow::Writer writer = nullptr;
    // RecordPartValues and RecordGlobal write floats for 0 and V7P_Vector for other values, the
    // default -1 included. RecordNodeField is the other way round: 1 means V7P_Vector, anything
    // else float.
    int cls = -1;
    // Type that RecordNodeField hands to GateFlag; a false answer leaves the record out.
    V7P_DataType aux = kNoItem;
};

// Filled positionally by the ZQ_MODEL_RECORD expansion below, so the member order has to match the
// order inside that macro's braces.
struct ModelWrite {
    V7P_DataType type;
    Place place;
    Folder folder;
    const char* name;
    WriteSpec write;
    bool alwaysRead;  // the reader calls its absence damage
};

// clang-format off
constexpr ModelWrite kModelWrites[] = {
#define ZQ_NONE {}
#define ZQ_WRITE(HANDLER, ...) {Pass::Once, &W::HANDLER, __VA_ARGS__}
#define ZQ_WRITE_PER_TEMPERATURE(HANDLER, ...) {Pass::PerTemperature, &W::HANDLER, __VA_ARGS__}
#define ZQ_READ(...) true
#define ZQ_READ_UNSTORED(...) false
#define ZQ_READ_FLAGGED(...) false
#define ZQ_READ_INTERNAL_ID(...) false
#define ZQ_MODEL_RECORD(TYPE, PLACE, FOLDER, NAME, WRITE, READ, HDF5) {TYPE, Place::PLACE, Folder::FOLDER, NAME, WRITE, READ},
#include "common/model_records.def"
#undef ZQ_MODEL_RECORD
#undef ZQ_READ_INTERNAL_ID
#undef ZQ_READ_FLAGGED
#undef ZQ_READ_UNSTORED
#undef ZQ_READ
#undef ZQ_WRITE_PER_TEMPERATURE
#undef ZQ_WRITE
#undef ZQ_NONE
};
// clang-format on

// A row a pass writes lies in a folder, and a record in a folder whose absence the reader calls
// damage is written by a pass.
constexpr bool EachPassRowPlaced() {
    for (const ModelWrite& row : kModelWrites) {
        // Pass and writer come together or not at all. A pass without a writer would add no row to
        // TypeWritelist, and WriteModelRecords ignores the false that WriteItem returns for an
        // unknown type, so the record would go missing silently.
        if ((row.write.pass != Pass::None) != (row.write.writer != nullptr)) return false;
        if (row.write.pass != Pass::None && row.folder == Folder::None) return false;
        if (row.folder != Folder::None && row.alwaysRead && row.write.pass == Pass::None) return false;
    }
    return true;
}
static_assert(EachPassRowPlaced(), "a model-level record is written by no pass, or by one outside its folder");

// Sets the first five members; kind and item keep their defaults until TypeWritelist fills them in
// for the element rows.
RecordRow Row(V7P_DataType t, RecordRow::Writer w, const char* name = "", int cls = -1, V7P_DataType aux = kNoItem) {
    return RecordRow{t, w, name, cls, aux};
}
RecordRow Byte(V7P_DataType t, const char* name) { return Row(t, &W::RecordByte, name); }
RecordRow Int(V7P_DataType t, const char* name) { return Row(t, &W::RecordInt, name); }

}  // namespace

// Built on the first call by joining the model rows, the per-class rows, the element variables and
// the class flags into one lookup by data type, which WriteItem uses to find the writer. If the
// build throws, the static stays uninitialised and the next call tries again.
const std::map<V7P_DataType, RecordRow>& TypeWritelist() {
    static const std::map<V7P_DataType, RecordRow> table = [] {
        std::vector<RecordRow> rows;
        for (const ModelWrite& m : kModelWrites)
            if (m.write.writer != nullptr)
                rows.push_back(Row(m.type, m.write.writer, m.name, m.write.cls, m.write.aux));
        for (const zqreader::ElementClassRow& c : zqreader::kElementClasses) {
            if (c.maxint == zqreader::kNoItem) continue;  // no class of the archive
            for (RecordRow row : {Row(c.count, &W::RecordElementCount, "nums"),
                                  Row(c.connectivity, &W::RecordConnectivity, "connmat"),
                                  Row(c.ids, &W::RecordElementIds, "ids"), Int(c.maxint, "maxint"),
                                  Row(c.historyCount, &W::RecordHistoryCount, "hisvarnums"),
                                  Row(c.deletion, &W::RecordDeletion, c.name)}) {
                // The class travels in the row, which lets one writer function serve several
                // element classes.
                row.kind = c.kind;
                rows.push_back(row);
            }
        }
        for (const zqstore::ElementItem& item : zqstore::kElementItems) {
            RecordRow row = Row(item.type, &W::RecordElementVariable, item.variable);
            row.kind = item.kind;
            // The pointer goes into kElementItems itself, because the loop variable is a
            // reference; looping by value would leave it dangling.
            row.item = &item;
            rows.push_back(row);
        }
        for (const zqstore::ClassFlag& flag : zqstore::kClassFlags)
            if (flag.archiveName != nullptr) rows.push_back(Byte(flag.type, flag.archiveName));
        std::map<V7P_DataType, RecordRow> t;
        // emplace keeps the first row of a repeated type and reports false. Throwing here stops a
        // type from being written under whichever name happened to come first.
        for (const RecordRow& row : rows)
            if (!t.emplace(row.type, row).second)
                throw std::logic_error("data type " + std::to_string(row.type) + " has two archive rows");
        return t;
    }();
    return table;
}

// Writes the matching rows in table order into the archive's current directory, so the caller must
// have changed to the folder beforehand, as WriteFolder and WriteStateNodes do. The place
// separates rows that share a folder: WriteStateNodes asks for the Geometry rows of the nodes
// folder on a new mesh, then for its State rows.
void WriteModelRecords(ZQDAv7WriterImp& w, zqstore::Place place, zqstore::Folder folder, const V7P_Parameter& param) {
    for (const ModelWrite& row : kModelWrites) {
        if (row.place != place || row.folder != folder || row.write.pass == Pass::None) continue;
        if (row.write.pass == Pass::Once) {
            w.WriteItem(row.type, param);
            continue;
        }
        // A count of 3 writes the row with ipt 0, 1 and 2; a count of zero or less writes nothing.
        // RecordNodeField puts ipt in the name of a float record, which keeps the temperatures
        // apart.
        const int temperatures = w.NeedInt(V7P_NUM_TEMPERATURE, param);
        V7P_Parameter each = param;
        for (int k = 0; k < temperatures; ++k) {
            each.ipt = k;
            w.WriteItem(row.type, each);
        }
    }
}

// --- model words, state block, flags and counts ---------------------------------------------

bool W::RecordControl(const RecordRow& row, const V7P_Parameter& param) {
    // Starts from the source's control words, then replaces five of them with counts taken from
    // the writer's own node and element lists, so that they describe what is stored. The
    // replacements must come after Need, which would overwrite them.
    int words[64] = {};
    Need(V7P_CONTROL, words, param);
    auto firstSize = [](const auto& map) { return map.empty() ? 0 : static_cast<int>(map.begin()->second.size()); };
    // Counts the nonzero entries of the first geometry's node list: 1, 0, 2, 3 gives 3.
    // RecordNodeCount counts the same way.
    words[16] = 0;
    if (!m_nodeNumbers.empty())
        for (int e : m_nodeNumbers.begin()->second) words[16] += e != 0 ? 1 : 0;
    words[23] = firstSize(m_elemLists[zqreader::kinds::Solid]);
    words[28] = firstSize(m_elemLists[zqreader::kinds::Beam]);
    words[31] = firstSize(m_elemLists[zqreader::kinds::Shell]);
    words[40] = firstSize(m_elemLists[zqreader::kinds::Tshell]);
    // The integers are stored as raw bytes, so the length is the array's size in bytes, not 64.
    Put(row.name, ZQDA_I1, sizeof words, words);
    return true;
}

// Stores 64 integers whatever the source's count: 10 words are followed by 54 zeros, and of 80
// words the first 64 are kept. With a count of zero or less no record is written.
bool W::RecordExtraControl(const RecordRow& row, const V7P_Parameter& param) {
    const int n = NeedInt(V7P_NUM_EXTRA_CONTROL, param);
    if (n <= 0) return true;
    std::vector<int> words(static_cast<std::size_t>(n));
    Need(V7P_EXTRA_CONTROL, words.data(), param);
    int stored[64] = {};
    std::copy_n(words.begin(), std::min<std::size_t>(words.size(), 64), stored);
    Put(row.name, ZQDA_I1, sizeof stored, stored);
    return true;
}

bool W::RecordTitle(const RecordRow& row, const V7P_Parameter& param) {
    char title[80] = {};
    Need(V7P_TITLE, title, param);
    Put(row.name, ZQDA_I1, sizeof title, title);
    return true;
}

// Counts the selected states, not those of the source.
bool W::RecordStateCount(const RecordRow& row, const V7P_Parameter&) {
    const int s = static_cast<int>(m_states.size());
    Put(row.name, ZQDA_INTEGER, 1, &s);
    return true;
}

// Reads the times of the whole source, then picks those of the selected states in selection order:
// times 0, 0.5, 1 with states 0 and 2 give 0 and 1.
bool W::RecordTimes(const RecordRow& row, const V7P_Parameter& param) {
    if (m_states.empty()) return true;
    const int all = NeedInt(V7P_NUM_STATES, param);
    std::vector<float> times(static_cast<std::size_t>(std::max(all, 0)));
    if (!times.empty()) Need(V7P_TIMES, times.data(), param);
    std::vector<float> out;
    for (int s : m_states) {
        // Guards the index below. Positions are zero-based and the message is one-based: with 5
        // states, position 5 is reported as state 6.
        if (s >= all) throw ZQDAWriterException("state " + std::to_string(s + 1) + " has no time;", 10);
        out.push_back(times[static_cast<std::size_t>(s)]);
    }
    Put(row.name, ZQDA_FLOAT, out.size(), out.data());
    return true;
}

// Marks the stored states that start a new mesh, by the same comparison WriteState uses to decide
// whether to write geometry. Geometry keys 0, 0, 4, 4, 7 give 0, 0, 1, 0, 1. The first entry stays
// 0 because its mesh is in the model directories.
bool W::RecordNewGeoms(const RecordRow& row, const V7P_Parameter&) {
    if (m_geomStates.empty()) return true;
    std::vector<int> out(m_geomStates.size(), 0);
    for (std::size_t s = 1; s < out.size(); ++s) out[s] = m_geomStates[s] != m_geomStates[s - 1] ? 1 : 0;
    Put(row.name, ZQDA_I4, out.size(), out.data());
    return true;
}

// Gives for each stored state the index, within the selection, of the state whose directory holds
// its mesh: keys 0, 0, 4, 4, 7 give 0, 0, 2, 2, 4. Here 0 means the mesh of the model directories.
bool W::RecordNewGeomState(const RecordRow& row, const V7P_Parameter&) {
    if (m_geomStates.empty()) return true;
    std::vector<int> out(m_geomStates.size(), 0);
    for (std::size_t s = 1; s < out.size(); ++s)
        out[s] = m_geomStates[s] != m_geomStates[s - 1] ? static_cast<int>(s) : out[s - 1];
    Put(row.name, ZQDA_I4, out.size(), out.data());
    return true;
}

// The stored byte can be 0 where the source's flag is set: when the configuration switches the
// variable off, or when an id list is not written.
bool W::RecordByte(const RecordRow& row, const V7P_Parameter& param) {
    return WriteByteValue(row.name, row.type, param);
}
bool W::RecordInt(const RecordRow& row, const V7P_Parameter& param) { return WriteIntValue(row.name, row.type, param); }

// A source without user numbers holds neither the count nor the words (code 8): neither is written.
bool W::RecordUserNumberCount(const RecordRow& row, const V7P_Parameter& param) {
    int n = 0;
    if (NeedIfHeld(V7P_NUM_USER_NUMBER_CONTROL, &n, param)) Put(row.name, ZQDA_I4, 1, &n);
    return true;
}

bool W::RecordUserNumbers(const RecordRow& row, const V7P_Parameter& param) {
    int n = 0;
    if (!NeedIfHeld(V7P_NUM_USER_NUMBER_CONTROL, &n, param)) return true;
    // A count that is held but zero or negative still leads to a Put, with length 0, unlike a
    // count that is not held.
    std::vector<int> words(static_cast<std::size_t>(std::max(n, 0)));
    if (n > 0) Need(V7P_USER_NUMBER_CONTROL, words.data(), param);
    Put(row.name, ZQDA_I4, words.size(), words.data());
    return true;
}

// --- parts and series --------------------------------------------------------------------------

bool W::RecordPartCount(const RecordRow& row, const V7P_Parameter&) {
    return WriteSingleValue(row.name, static_cast<int>(m_parts.size()));
}

// No ids where the source holds none: the archive's part flag says so, as the source's does.
bool W::RecordPartIds(const RecordRow& row, const V7P_Parameter&) {
    if (m_parts.empty()) return true;
    std::vector<int> ids;
    if (!SourcePartIds(ids)) return true;
    // m_parts holds positions in the source's id list, not ids: positions 0 and 2 of ids 10, 20,
    // 30 give 10 and 30.
    std::vector<int> out;
    for (int p : m_parts) {
        // The cast turns a negative position into a huge one, so this test catches it too.
        if (static_cast<std::size_t>(p) >= ids.size()) throw ZQDAWriterException("part position past the part ids;", 10);
        out.push_back(ids[static_cast<std::size_t>(p)]);
    }
    Put(row.name, ZQDA_I4, out.size(), out.data());
    return true;
}

// Packs the names into slots of 80 bytes in m_parts order, so the third selected part's name
// starts at byte 160.
bool W::RecordPartNames(const RecordRow& row, const V7P_Parameter& param) {
    if (m_parts.empty()) return true;
    std::vector<char> out(80 * m_parts.size(), 0);
    V7P_Parameter r = param;
    // Titles are kept for the first parts of a family; a part past them has an empty name.
    const int titles = AskInt(V7P_NUM_PART_NAME, param);
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        char name[80] = {};
        r.ipart = m_parts[i];
        if (r.ipart < titles) Need(V7P_PART_NAME, name, r);
        // Copies up to the first null, leaving the rest of the slot zero. A name that fills all 80
        // bytes is stored without a terminator.
        std::memcpy(&out[80 * i], name, strnlen(name, sizeof name));
    }
    Put(row.name, ZQDA_I1, out.size(), out.data());
    return true;
}

// Stores the source's title records whole, 84 bytes apiece, without narrowing them to the selected
// parts as RecordPartNames does.
bool W::RecordPartNameStruct(const RecordRow& row, const V7P_Parameter& param) {
    const int q = NeedInt(V7P_NUM_PART_NAME, param);
    if (q <= 0) return true;
    std::vector<char> records(84 * static_cast<std::size_t>(q));
    Need(V7P_PART_NAME_STRUCT, records.data(), param);
    Put(row.name, ZQDA_I1, records.size(), records.data());
    return true;
}

// Without a configuration the values are written. When it turns part variables off, the record is
// left out and the result is still true.
bool W::RecordPartValues(const RecordRow& row, const V7P_Parameter& param) {
    if (m_config != nullptr && !m_config->GetPartVarMode()) return true;
    return row.cls == 0 ? WritePartValues<float>(row.name, row.type, param)
                        : WritePartValues<V7P_Vector>(row.name, row.type, param);
}

bool W::RecordGlobal(const RecordRow& row, const V7P_Parameter& param) {
    if (m_config != nullptr && !m_config->GetGlobalVarMode()) return true;
    return row.cls == 0 ? WriteStateValues<float>(row.name, row.type, param)
                        : WriteStateValues<V7P_Vector>(row.name, row.type, param);
}

// --- nodes -------------------------------------------------------------------------------------

bool W::RecordNodeCount(const RecordRow& row, const V7P_Parameter& param) {
    int n = 0;
    // find leaves the map unchanged for a geometry it does not hold, and the count is then 0.
    const auto found = m_nodeNumbers.find(GetGeomKey(param));
    if (found != m_nodeNumbers.end())
        for (int e : found->second) n += e != 0 ? 1 : 0;
    return WriteSingleValue(row.name, n);
}

bool W::RecordNodeIds(const RecordRow& row, const V7P_Parameter& param) {
    return WriteNodeIds(row.name, row.type, param);
}

bool W::RecordNodalVector(const RecordRow& row, const V7P_Parameter& param) {
    return WriteNodalVector(row.name, row.type, param);
}

bool W::RecordNodeField(const RecordRow& row, const V7P_Parameter& param) {
    // The gate comes first, so a closed one skips the vector and float forms alike.
    if (!GateFlag(row.aux, param)) return true;
    if (row.cls == 1) return WriteNodeComponents<V7P_Vector>(row.name, row.type, param);
    // The number makes a float record's name unique per temperature: a row named x at ipt 2
    // becomes x2. Vector records keep the plain name.
    const std::string name = std::string(row.name) + IntToString(param.ipt);
    return WriteNodeComponents<float>(name.c_str(), row.type, param);
}

// --- element classes ---------------------------------------------------------------------------

bool W::RecordElementCount(const RecordRow& row, const V7P_Parameter& param) {
    return WriteElementCount(row.kind, param);
}
bool W::RecordConnectivity(const RecordRow& row, const V7P_Parameter& param) {
    return WriteConnectivity(row.kind, param);
}
bool W::RecordElementIds(const RecordRow& row, const V7P_Parameter& param) { return WriteElementIds(row.kind, param); }

// A class whose history variables are switched off gets a stored count of 0 rather than no record.
bool W::RecordHistoryCount(const RecordRow& row, const V7P_Parameter& param) {
    if (m_config == nullptr ||
        m_config->GetVarConfig("histroy var", zqreader::ElementClass(row.kind).historyVar, ConfigGroupOf(row.kind), -1))
        return WriteIntValue(row.name, row.type, param);
    return WriteSingleValue(row.name, 0);
}

bool W::RecordElementVariable(const RecordRow& row, const V7P_Parameter& param) {
    // Set for every row that has this writer, since TypeWritelist fills item in where it assigns
    // RecordElementVariable.
    const zqstore::ElementItem& item = *row.item;
    if (item.archiveGate != kNoItem && !GateFlag(item.archiveGate, param)) return true;
    // Builds the variable's directory: for a variable v, "./v/" once, "./v2/" at point 2, or
    // "./vihv1ipt0/" for history 1 at point 0. perHistory is tested first, so an item that is both
    // per history and per point gets the longer form.
    std::string dir = std::string("./") + item.variable;
    if (item.perHistory())
        dir += "ihv" + IntToString(param.ihv) + "ipt" + IntToString(param.ipt);
    else if (item.perPoint())
        dir += IntToString(param.ipt);
    dir += "/";
    // WriteItem does not flush the element batch before this writer, as it does before others, so
    // consecutive variables can gather in one batch.
    return AddElementVariable(dir, item.type, row.kind, item.components, item.picked, param);
}

bool W::RecordDeletion(const RecordRow& row, const V7P_Parameter& param) {
    return WriteDeletionBits(row.name, row.kind, row.type, param);
}
