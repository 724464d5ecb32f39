// Model-level items of a converted archive: control blocks, title, state table, global and part
// values, flags, nodes and node vectors. Each item is one row of common/model_records.def; a few
// read kinds serve them all.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zqreader/exceptions.h>

#include "common/answer_output.h"
#include "common/model_records.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

namespace {

using zqstore::Place;

enum class ReadKind {
    Whole,
    Count,  // one int the writer always stores
    SliceByState,
    SliceByPart,
    NewGeomState,
    NodeVector,
    InitialCoord,
    Temperature,
    InternalId,
    ExtraCount,  // the extra control words the archive holds, from the control block's count
    Flag         // one byte the writer always writes
};
// The elements a whole read writes: the count the caller sizes its buffer from. Heat flux: the
// stored floats, some components of every node.
enum class Cap { One, Bytes80, Bytes256, States, Parts, PartNameRecords, UserControl, Nodes, Nodes3, ExtraControl, Stored };
// What a missing variable says: the writer writes it wherever its count is above 0 (damage), or
// its configuration may leave it out (not stored, code 8, unless another state holds it), or it
// writes it where a model flag it stores says the source held it.
enum class Absent { Damaged, NotStored, Flagged };

// The reader's columns of a row of model_records.def.
struct ReadSpec {
    bool read = false;
    ReadKind kind = ReadKind::Whole;
    int elemSize = 0;
    Cap cap = Cap::One;
    int width = 0;  // elements per state or part of a slice
    Absent absent = Absent::Damaged;
    const char* notStored = nullptr;            // the refusal's text when not stored
    V7P_DataType countType = V7P_CODE_RELEASE;  // internal ids: count and id types
    V7P_DataType idsType = V7P_CODE_RELEASE;
    V7P_DataType witness = V7P_CODE_RELEASE;  // Flagged: the model flag that says it was written
};

struct ModelSpec {
    V7P_DataType type;
    Place place;
    zqstore::Folder folder;
    const char* name;
    ReadSpec read;
};

// clang-format off
constexpr ModelSpec kModelSpecs[] = {
#define ZQ_NONE {}
#define ZQ_READ(KIND, SIZE, CAP, WIDTH) {true, ReadKind::KIND, SIZE, Cap::CAP, WIDTH}
#define ZQ_READ_UNSTORED(KIND, SIZE, CAP, WIDTH, ...) {true, ReadKind::KIND, SIZE, Cap::CAP, WIDTH, Absent::NotStored, __VA_ARGS__}
#define ZQ_READ_INTERNAL_ID(COUNT, IDS) {true, ReadKind::InternalId, 4, Cap::One, 0, Absent::Damaged, nullptr, COUNT, IDS}
#define ZQ_READ_FLAGGED(KIND, SIZE, CAP, WIDTH, FLAG, TEXT) \
    {true, ReadKind::KIND, SIZE, Cap::CAP, WIDTH, Absent::Flagged, TEXT, V7P_CODE_RELEASE, V7P_CODE_RELEASE, FLAG}
#define ZQ_MODEL_RECORD(TYPE, PLACE, FOLDER, NAME, WRITE, READ, HDF5) {TYPE, Place::PLACE, zqstore::Folder::FOLDER, NAME, READ},
#include "common/model_records.def"
#undef ZQ_MODEL_RECORD
#undef ZQ_READ_FLAGGED
#undef ZQ_READ_INTERNAL_ID
#undef ZQ_READ_UNSTORED
#undef ZQ_READ
#undef ZQ_NONE
};
// clang-format on

// What the writer writes in a folder, the reader reads back.
constexpr bool EachFolderRecordRead() {
    for (const ModelSpec& s : kModelSpecs)
        if (s.folder != zqstore::Folder::None && !s.read.read) return false;
    return true;
}
static_assert(EachFolderRecordRead(), "a model-level record in a folder has no read kind");

// A row the reader answers, with its folder as the reader enters it.
struct ModelRow : ReadSpec {
    V7P_DataType type;
    Place place;
    std::string dir;  // from the root; from a state's folder for a state's records
    const char* name;

    const char* var() const { return name; }
};

std::vector<ModelRow> BuildModelRows() {
    std::vector<ModelRow> rows;
    for (const ModelSpec& s : kModelSpecs) {
        if (!s.read.read) continue;
        std::string dir = zqstore::FolderPath(s.folder);
        if (s.place == Place::State && !dir.empty()) dir = zqstore::BelowState(zqstore::FolderPath(s.folder));
        // A node vector is a folder of its own name.
        if (s.read.kind == ReadKind::NodeVector || s.read.kind == ReadKind::InitialCoord) dir = dir + s.name + "/";
        rows.push_back(ModelRow{{s.read}, s.type, s.place, dir, s.name != nullptr ? s.name : ""});
    }
    return rows;
}

const std::vector<ModelRow>& ModelRows() {
    static const std::vector<ModelRow> rows = BuildModelRows();
    return rows;
}

std::size_t NonNegative(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// The writer keeps 64 extra control words, the first of those the control block's word 57 counts,
// and writes none when it counts none.
constexpr int kExtraControlWords = 64;
constexpr std::size_t kControlWordExtra = 57;

// The 64 control words of the archive's model, as the writer stored them.
void ReadControlWords(ZQDAv7ReaderImp& reader, std::int32_t (&words)[kExtraControlWords]) {
    const char* control = zqstore::ModelRecordName(V7P_CONTROL);
    const char* root = zqstore::FolderPath(zqstore::Folder::Root);
    MutexLock lock(reader.Mutex());
    if (reader.Query(root, control).count != sizeof words) ZqdaDamaged(root, control, "is not 256 bytes");
    reader.ReadVariable(root, control, words, 1, sizeof words);
}

// The extra control words the archive holds: those word 57 of its control block counts, at most
// the 64 kept.
int ExtraWords(ZQDAv7ReaderImp& reader) {
    const char* extra = zqstore::ModelRecordName(V7P_EXTRA_CONTROL);
    const char* root = zqstore::FolderPath(zqstore::Folder::Root);
    MutexLock lock(reader.Mutex());
    std::int32_t words[kExtraControlWords] = {};
    ReadControlWords(reader, words);
    const int n = words[kControlWordExtra];
    if (n <= 0) return 0;
    if (reader.Query(root, extra).count != sizeof words) ZqdaDamaged(root, extra, "is not 256 bytes");
    return std::min(n, kExtraControlWords);
}

std::size_t CapOf(ZQDAv7ReaderImp& reader, const ModelRow& row, const V7P_Parameter& param) {
    switch (row.cap) {
    case Cap::One: return 1;
    case Cap::Bytes80: return 80;
    case Cap::Bytes256: return 256;
    case Cap::States: return NonNegative(reader.NumStates());
    case Cap::Parts: return NonNegative(reader.NumParts());
    case Cap::PartNameRecords:
        return 84 * NonNegative(reader.ReadInt(zqstore::kPartFolder, zqstore::ModelRecordName(V7P_NUM_PART_NAME)));
    case Cap::UserControl:
        return NonNegative(
            reader.ReadInt(zqstore::kUserNumberControlFolder, zqstore::ModelRecordName(V7P_NUM_USER_NUMBER_CONTROL)));
    case Cap::Nodes: return NonNegative(reader.NodeCount(param));
    case Cap::Nodes3: return 3 * NonNegative(reader.NodeCount(param));
    case Cap::ExtraControl: return sizeof(int) * NonNegative(ExtraWords(reader));
    case Cap::Stored: return 0;  // sized by what the state holds
    }
    return 0;
}

// Whether the count that sizes a flagged row is stored and says there is nothing: the writer then
// writes no elements of it, though its flag says the source held it (a family with part ids but no
// parts).
bool CountSaysNone(ZQDAv7ReaderImp& reader, const ModelRow& row, const V7P_Parameter& param) {
    V7P_DataType countType;
    switch (row.cap) {
    case Cap::Parts: countType = V7P_NUM_PARTS; break;
    case Cap::UserControl: countType = V7P_NUM_USER_NUMBER_CONTROL; break;
    default: return false;
    }
    const std::vector<ModelRow>& rows = ModelRows();
    const auto count = std::find_if(rows.begin(), rows.end(), [&](const ModelRow& r) { return r.type == countType; });
    return reader.Query(count->dir, count->var()).variable && CapOf(reader, row, param) == 0;
}

// A model count, refused when the archive cannot hold what it counts; the counts that size the
// reader's own reads check the entries they count.
int CheckedModelCount(ZQDAv7ReaderImp& reader, const ModelRow& row, const V7P_Parameter& param,
                      const std::string& dir) {
    switch (row.type) {
    case V7P_NUM_STATES: return reader.NumStates();
    case V7P_NUM_PARTS: return reader.NumParts();
    case V7P_NUM_NODES: return reader.NodeCount(param);
    default: return reader.CheckedCount(dir, row.var(), {});
    }
}

// "nodes/coord/coord", "part/mass": the item as a refusal names it.
std::string ItemName(const ModelRow& row) {
    std::string name = row.dir;
    if (!name.empty() && name.back() != '/') name += '/';
    return name + row.var();
}

std::string DirectoryOf(ZQDAv7ReaderImp& reader, const ModelRow& row, const V7P_Parameter& param) {
    switch (row.place) {
    case Place::Model: return row.dir;
    case Place::State:
        if (param.ist < 0) ZqdaNoState(param.ist);
        reader.CheckStateStored(param.ist, ItemName(row));
        return ZQDAv7ReaderImp::StateDirectory(param.ist) + row.dir;
    case Place::Geometry: return reader.GeomDirectory(param, row.dir.c_str());
    }
    return row.dir;
}

// Whether the model flag that witnesses a flagged row says the source held it (a missing flag
// witnesses it too: the writer writes every model flag).
bool FlaggedHeld(ZQDAv7ReaderImp& reader, const ModelRow& row) {
    char held = 1;
    return !reader.ReadFlag(zqstore::kFlagsFolder, zqstore::ModelRecordName(row.witness), &held) || held != 0;
}

// A variable the archive lacks: refused as damage where the writer always writes it, or where
// another state holds it; else refused as not stored (code 8), as the plot family refuses an item
// its database does not hold. Never an answer with nothing written.
[[noreturn]] void Missing(ZQDAv7ReaderImp& reader, const ModelRow& row, const V7P_Parameter& param,
                          const std::string& dir, const std::string& var) {
    if (row.place == Place::State) reader.CheckLikeOtherStates(param.ist, row.dir, var.c_str(), ItemName(row));
    if (row.absent == Absent::Damaged) ZqdaDamaged(dir, var.c_str(), "is missing");
    if (row.absent == Absent::Flagged && FlaggedHeld(reader, row)) ZqdaDamaged(dir, var.c_str(), "is missing");
    reader.CheckNothingLost("\"" + ItemName(row) + "\"");
    if (row.notStored != nullptr) throw ZQDAWriterException(row.notStored, 8);
    ZqdaNotStored(ItemName(row));
}

// Whether the archive's control words say its source held the node vector in every state: a plot
// database of one mesh (an adaptive archive keeps its first mesh's words only).
bool NodeVectorWitnessed(ZQDAv7ReaderImp& reader, V7P_DataType type) {
    char adaptive = 1;
    if (!reader.ReadFlag(zqstore::kFlagsFolder, zqstore::ModelRecordName(V7P_IS_ADAPTIVE), &adaptive) || adaptive != 0)
        return false;
    std::int32_t words[kExtraControlWords] = {};
    ReadControlWords(reader, words);
    return zqstore::ControlWordsHoldNodeVector(words, type);
}

// The stored floats of a heat flux: one to three components of every node.
std::size_t StoredFluxFloats(ZQDAv7ReaderImp& reader, const ModelRow& row, const V7P_Parameter& param,
                             const std::string& dir) {
    const std::size_t stored = reader.Query(dir, row.var()).count;
    const std::size_t nodes = NonNegative(reader.NodeCount(param));
    if (nodes == 0 || stored % nodes != 0 || stored / nodes > 3)
        ZqdaDamaged(dir, row.var(), "does not hold the same components of every node");
    return stored;
}

// A whole variable of exactly the elements its count gives.
bool WholeItem(ZQDAv7ReaderImp& reader, const ModelRow& row, char* buf, const V7P_Parameter& param,
               const std::string& dir, const std::string& var) {
    MutexLock lock(reader.Mutex());
    const ZQDAv7ReaderImp::Found found = reader.Query(dir, var.c_str());
    // Written wherever its flag says so, whatever its count (the count may be missing with it),
    // unless its stored count says there is nothing to write.
    if (!found.variable && row.absent == Absent::Flagged) {
        if (FlaggedHeld(reader, row) && CountSaysNone(reader, row, param)) return true;
        Missing(reader, row, param, dir, var);
    }
    const std::size_t expected = row.cap == Cap::Stored ? 0 : CapOf(reader, row, param);
    if (!found.variable) {
        if (expected == 0 && row.cap != Cap::Stored) return true;  // the count says there is nothing
        Missing(reader, row, param, dir, var);
    }
    if (row.cap == Cap::Stored) {
        const std::size_t stored = StoredFluxFloats(reader, row, param, dir);
        reader.ReadVariable(dir, var.c_str(), buf, row.elemSize, stored);
        return true;
    }
    if (row.cap == Cap::ExtraControl) {  // the counted words of the 64 kept
        reader.ReadVariableSlice(dir, var.c_str(), buf, row.elemSize, 0, expected);
        return true;
    }
    if (found.count != expected) ZqdaDamaged(dir, var.c_str(), "holds another number of elements than its count");
    reader.ReadVariable(dir, var.c_str(), buf, row.elemSize, expected);
    return true;
}

// A slice of `width` elements at `position`; the variable's absence is refused like a whole one's.
bool SliceItem(ZQDAv7ReaderImp& reader, const ModelRow& row, char* buf, const V7P_Parameter& param,
               const std::string& dir, int position) {
    const std::size_t width = static_cast<std::size_t>(row.width);
    const ZQDAv7ReaderImp::Found found = reader.ReadVariableSlice(dir, row.var(), buf, row.elemSize,
                                                                  width * static_cast<std::size_t>(position), width);
    if (!found.variable) Missing(reader, row, param, dir, row.var());
    return true;
}

bool ModelItem(ZQDAv7ReaderImp& reader, const void* rowPtr, char* buf, const V7P_Parameter& param) {
    const ModelRow& row = *static_cast<const ModelRow*>(rowPtr);
    switch (row.kind) {
    case ReadKind::Whole: return WholeItem(reader, row, buf, param, DirectoryOf(reader, row, param), row.var());
    case ReadKind::Count: {
        // A count answers a number or refuses: a host sizes its buffers from it.
        const std::string dir = DirectoryOf(reader, row, param);
        const ZQDAv7ReaderImp::Found found = reader.Query(dir, row.var());
        if (!found.variable && row.absent == Absent::Flagged) Missing(reader, row, param, dir, row.var());
        if (found.count != 1) ZqdaDamaged(dir, row.var(), "is missing");
        const int n = CheckedModelCount(reader, row, param, dir);
        zqcommon::Put(buf, 0, &n, sizeof n);
        return true;
    }
    case ReadKind::ExtraCount: {
        const int n = ExtraWords(reader);
        zqcommon::Put(buf, 0, &n, sizeof n);
        return true;
    }
    case ReadKind::NewGeomState:
        if (param.ist <= 0) {
            const int zero = 0;
            zqcommon::Put(buf, 0, &zero, sizeof zero);
            return true;
        }
        [[fallthrough]];
    case ReadKind::SliceByState:
        if (param.ist < 0) ZqdaNoState(param.ist);
        return SliceItem(reader, row, buf, param, DirectoryOf(reader, row, param), param.ist);
    case ReadKind::SliceByPart: {
        const std::string dir = DirectoryOf(reader, row, param);
        if (param.ipart < 0) ZqdaNoPart(param.ipart);
        return SliceItem(reader, row, buf, param, dir, param.ipart);
    }
    case ReadKind::Temperature: {
        const std::string dir = DirectoryOf(reader, row, param);
        if (param.ipt < 0) {
            // An archive without temperatures says so whatever the layer asked, as the plot family
            // does; the first layer is the witness, written whenever any is.
            const std::string first = row.var() + IntToString(0);
            if (!reader.Query(dir, first.c_str()).variable) return WholeItem(reader, row, buf, param, dir, first);
            ZqdaFail("error ipt in parameter, please check it;");
        }
        return WholeItem(reader, row, buf, param, dir, row.var() + IntToString(param.ipt));
    }
    case ReadKind::NodeVector: {
        const std::string dir = DirectoryOf(reader, row, param);
        if (!reader.DirectoryExists(dir)) {
            reader.CheckLikeOtherStates(param.ist, row.dir, nullptr, ItemName(row));
            if (reader.NodeCount(param) <= 0) return true;
            // The writer writes a vector in every state where the source holds it.
            if (NodeVectorWitnessed(reader, row.type))
                ZqdaFail("damaged archive: \"" + ItemName(row) + "\" of state " + IntToString(param.ist) +
                         " is missing, though the archive's control words say the source held it;");
            ZqdaNotStored(ItemName(row));
        }
        return ReadNodeVector(reader, buf, dir, row.var(), reader.NodeCount(param), true);
    }
    case ReadKind::InitialCoord:
        return ReadNodeVector(reader, buf, reader.GeomDirectory(param, row.dir.c_str()), row.var(),
                              reader.NodeCount(param), false);
    case ReadKind::InternalId: return GetInternalId(reader, buf, param, row.countType, row.idsType);
    case ReadKind::Flag:  // the writer writes every model flag
        // One that the state's own mesh decides, where the archive keeps it with the state.
        if (zqreader::FollowsStateMesh(row.type) && reader.ReadStateFlag(param.ist, "", row.var(), buf)) return true;
        if (!reader.ReadFlag(row.dir, row.var(), buf)) ZqdaDamaged(row.dir, row.var(), "is missing");
        return true;
    }
    return true;
}

// Rows whose answer holds records of the catalog's width where the catalog's count does not say
// how many.
bool OwnLength(const ModelRow& row) {
    return row.cap == Cap::ExtraControl || row.cap == Cap::Stored || row.kind == ReadKind::InitialCoord;
}

long long ModelLength(ZQDAv7ReaderImp& reader, const void* rowPtr, const V7P_Parameter& param) {
    const ModelRow& row = *static_cast<const ModelRow*>(rowPtr);
    if (row.cap == Cap::ExtraControl) return ExtraWords(reader);
    // The initial coordinates of the mesh of the request's state, which a new geometry's state
    // directory holds.
    if (row.kind == ReadKind::InitialCoord) return reader.NodeCount(param);
    if (row.cap == Cap::Stored) {
        // Records of three floats; a flux of fewer components writes fewer floats per node.
        if (param.ist < 0) return 0;
        const std::string dir = DirectoryOf(reader, row, param);
        if (!reader.Query(dir, row.var()).variable) return 0;
        return static_cast<long long>((StoredFluxFloats(reader, row, param, dir) + 2) / 3);
    }
    return 0;
}

// A heat flux writes the floats it stores: one to three components of every node.
long long ModelBytes(ZQDAv7ReaderImp& reader, const void* rowPtr, const V7P_Parameter& param, long long n) {
    const ModelRow& row = *static_cast<const ModelRow*>(rowPtr);
    if (row.cap != Cap::Stored || n <= 0) return -1;
    const std::string dir = DirectoryOf(reader, row, param);
    return static_cast<long long>(StoredFluxFloats(reader, row, param, dir) * sizeof(float));
}

}  // namespace

bool ReadNodeVector(ZQDAv7ReaderImp& reader, char* buf, const std::string& dir, const char* var, int numNodesCap,
                    bool countFromDirectory) {
    int numNodes = numNodesCap;
    if (numNodes <= 0) return true;
    // The writer writes every node vector of a geometry with nodes, each with its node count.
    if (!reader.DirectoryExists(dir)) ZqdaDamaged(dir, var, "is missing");
    if (countFromDirectory) {
        numNodes = 0;
        if (reader.ReadVariable(dir, zqstore::kNodeCountRecord, &numNodes, sizeof(int), 1).count != 1)
            ZqdaDamaged(dir, zqstore::kNodeCountRecord, "is missing");
        // The caller sized its buffer from the node count of the state's geometry.
        if (numNodes != numNodesCap) ZqdaDamaged(dir, zqstore::kNodeCountRecord, "differs from the node count");
    }
    const std::size_t n = static_cast<std::size_t>(numNodes);
    float* out = reinterpret_cast<float*>(buf);
    char reduction = 0;
    reader.ReadVariable(dir, zqstore::kReductionRecord, &reduction, 1, 1);
    if (reduction == 0) {
        // Checked before the read: a short or absent vector would otherwise answer zeros for the
        // nodes "num_nodes" counts.
        if (reader.Query(dir, var).count != 3 * n) ZqdaDamaged(dir, var, "does not hold every node");
        if (reader.ReadsNoRecords()) return true;
        reader.ReadVariable(dir, var, out, sizeof(float), 3 * n);
        return true;
    }
    int kept = 0;
    // The writer heads every reduced vector with its length: without it the vector would be zeros.
    if (reader.ReadVariable(dir, zqstore::kReductionLengthRecord, &kept, sizeof(int), 1).count != 1)
        ZqdaDamaged(dir, zqstore::kReductionLengthRecord, "is missing");
    if (kept < 0 || static_cast<std::size_t>(kept) > n)
        ZqdaDamaged(dir, zqstore::kReductionLengthRecord, "exceeds the nodes");
    if (reader.ReadsNoRecords()) return true;
    std::vector<int> index;
    if (kept > 0) reader.ReadVariableVector(dir, zqstore::kReductionIndexRecord, index, static_cast<std::size_t>(kept));
    if (index.size() != static_cast<std::size_t>(kept))
        ZqdaDamaged(dir, zqstore::kReductionIndexRecord, "differs from its length");
    std::vector<float> values;
    if (kept > 0) reader.ReadVariableVector(dir, var, values, 3 * index.size());
    if (values.size() != 3 * index.size()) ZqdaDamaged(dir, var, "does not hold the kept nodes");
    int previous = -1;
    for (const int node : index) {
        if (node <= previous || static_cast<std::size_t>(node) >= n)
            ZqdaDamaged(dir, zqstore::kReductionIndexRecord, "holds a node out of order or out of range");
        previous = node;
    }
    // Every node is written: the zeros claim the whole answer, the kept nodes lie inside it.
    zqcommon::Zero(buf, 0, static_cast<long long>(3 * n * sizeof(float)));
    for (std::size_t k = 0; k < index.size(); ++k)
        std::memcpy(out + 3 * static_cast<std::size_t>(index[k]), values.data() + 3 * k, 3 * sizeof(float));
    return true;
}

void AddModelItemHandlers(ZqdaHandlerMap& map) {
    for (const ModelRow& row : ModelRows())
        map.emplace(row.type, ZqdaHandler{&ModelItem, &row, OwnLength(row) ? &ModelLength : nullptr, &ModelBytes,
                                          row.place == Place::State || row.kind == ReadKind::SliceByState});
}
