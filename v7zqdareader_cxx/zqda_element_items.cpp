// Element-class items of a converted archive: presence, counts, element lists, per-element state
// results (the element variables of the stored-items table) and deletion.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include <zqreader/exceptions.h>
#include <zqreader/zqda.h>

#include "common/stored_items.h"
#include "common/word_stores.h"
#include "common/answer_output.h"
#include "common/model_records.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/element_classes.h"
#include "v7plotreader_cxx/core/written_size.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

namespace {

// --- geometry items ------------------------------------------------------------------------------

enum class GeomKind { Presence, Count, Maxint, HistoryCount, Connectivity, Ids, InternalId, Centroid };

struct GeomRow {
    V7P_DataType type;
    zqreader::ElementKind kind;
    GeomKind geom;
};

// The class items the archive answers, for each class it stores (those with integration points).
const std::vector<GeomRow>& GeomRows() {
    static const std::vector<GeomRow> rows = [] {
        std::vector<GeomRow> out;
        for (const zqreader::ElementClassRow& c : zqreader::kElementClasses) {
            if (c.maxint == zqreader::kNoItem) continue;
            const std::pair<V7P_DataType, GeomKind> items[] = {
                {c.isType, GeomKind::Presence},
                {c.count, GeomKind::Count},
                {c.connectivity, GeomKind::Connectivity},
                {c.ids, GeomKind::Ids},
                {c.maxint, GeomKind::Maxint},
                {c.historyCount, GeomKind::HistoryCount},
                {c.internalId, GeomKind::InternalId},
                {c.centroid, GeomKind::Centroid},
            };
            for (const auto& item : items) out.push_back({item.first, c.kind, item.second});
        }
        return out;
    }();
    return rows;
}

// One count of a class's geometry directory; 0 for a class the mesh lacks.
bool ClassCount(ZQDAv7ReaderImp& reader, char* buf, const V7P_Parameter& param, const ZQDAv7ElementTraits& traits,
                const char* var) {
    zqcommon::Store<int>(buf, reader.ClassCount(reader.GeomDirectory(param, traits.directory), var));
    return true;
}

bool GeomItem(ZQDAv7ReaderImp& reader, const void* rowPtr, char* buf, const V7P_Parameter& param) {
    const GeomRow& row = *static_cast<const GeomRow*>(rowPtr);
    const ZQDAv7ElementTraits& traits = ArchiveTraits(row.kind);
    switch (row.geom) {
    case GeomKind::Presence: {
        // Without a part the answer is the whole model's. The state's own geometry decides: a later
        // mesh of an adaptive family may hold a class the model's directories lack.
        const ZqdaClassGeometry geometry = reader.ClassGeometry(param, traits);
        // A part's membership is its count of the class, which the part counts hold.
        if (geometry.directoryFound && param.ipart >= 0 && !geometry.elemsnumFound)
            ZqdaDamaged(reader.GeomDirectory(param, traits.directory), zqstore::kPartCountsRecord, "is missing");
        const bool present = geometry.directoryFound && geometry.Count(param.ipart) > 0;
        zqcommon::Store<char>(buf, present ? 1 : 0);
        return true;
    }
    case GeomKind::Count: {
        // The writer leaves out the directory of a class the mesh lacks: it has no elements. One
        // whose directory lacks its counts is damaged (ClassGeometry refuses a missing count).
        const ZqdaClassGeometry geometry = reader.ClassGeometry(param, traits);
        if (geometry.directoryFound && param.ipart >= 0 && !geometry.elemsnumFound)
            ZqdaDamaged(reader.GeomDirectory(param, traits.directory), zqstore::kPartCountsRecord, "is missing");
        zqcommon::Store<int>(buf, geometry.Count(param.ipart));
        return true;
    }
    case GeomKind::Maxint:
    case GeomKind::HistoryCount: {
        // As the source: a mesh without elements of the class has no count of their points.
        const zqreader::ElementClassRow& cls = zqreader::ElementClass(row.kind);
        if (reader.ClassGeometry(param, traits).nums <= 0)
            throw ZQDAWriterException(zqreader::ClassAbsentText(cls, zqreader::CatalogRow(row.type)->name), 9);
        return ClassCount(reader, buf, param, traits,
                          row.geom == GeomKind::Maxint ? zqstore::kMaxintRecord : zqstore::kHistoryCountRecord);
    }
    case GeomKind::Connectivity:
        return ReadElementRecordsByPart(reader, buf, param, traits, zqstore::kConnectivityRecord,
                                        traits.connectivityWidth);
    case GeomKind::Ids: return ReadElementRecordsByPart(reader, buf, param, traits, zqstore::kClassIdsRecord, 1);
    case GeomKind::InternalId:
        return GetInternalId(reader, buf, param, traits.countType, zqreader::ElementClass(row.kind).ids);
    case GeomKind::Centroid: return GetElementCentroids(reader, buf, param, traits);
    }
    return true;
}

// --- per-element state results ---------------------------------------------------------------------

using zqstore::ElementItem;
using zqstore::Form;

std::string StatePath(const V7P_Parameter& param) { return zqstore::kStatesFolder + IntToString(param.ist); }

bool ValueItem(ZQDAv7ReaderImp& reader, const void* rowPtr, char* buf, const V7P_Parameter& param) {
    const ElementItem& row = *static_cast<const ElementItem*>(rowPtr);
    const ZQDAv7ElementTraits& traits = ArchiveTraits(row.kind);
    // The item below the state: "/shell/thickness/", "/shell/stress" + point, "/shell/history varihv" + ...
    std::string piece = traits.directory + std::string(row.variable);
    if (row.form == Form::Plain) piece += "/";
    if (row.form == Form::PerPointHistory) piece += "ihv";
    reader.CheckStateStored(param.ist, piece.substr(1));
    std::string dir;
    switch (row.form) {
    case Form::Plain:
        // Of a variable kept for its first point alone, another point is past the class's points
        // or not stored.
        if (zqstore::StoredForFirstPointOnly(row.type) && !zqstore::AtFirstPoint(param.ipt)) {
            reader.CheckIpt(param, traits);
            ZqdaNotStored(std::string(traits.directory + 1) + row.variable + " of ipt " + IntToString(param.ipt));
        }
        dir = StatePath(param) + piece;
        break;
    case Form::PerPoint:
    case Form::Surface:
        reader.CheckIpt(param, traits, row.surfaces());
        dir = StatePath(param) + piece + IntToString(param.ipt) + "/";
        break;
    case Form::PerPointHistory:
        reader.CheckIpt(param, traits);
        reader.CheckIhv(param, traits);
        dir = StatePath(param) + piece + IntToString(param.ihv) + "ipt" + IntToString(param.ipt) + "/";
        break;
    case Form::SurfaceMean:
        reader.CheckIpt(param, traits, true);
        if (param.ipt == 0) {
            // The mid surface: the mean of the inner and outer surfaces.
            if (param.ist < 0) ZqdaNoState(param.ist);
            const int perElement = param.icomp >= 0 ? 1 : row.components;
            const std::size_t n = static_cast<std::size_t>(reader.Selected(reader.ClassGeometry(param, traits),
                                                                           param.ipart)) *
                                  static_cast<std::size_t>(perElement);
            // Zero-filled as fresh lists would be: values a surface's read leaves out read 0.
            ZQDAv7ReaderImp::KeptLists& kept = reader.Kept();
            for (std::vector<float>* list : {&kept.inner, &kept.outer}) {
                if (list->size() < n) list->resize(n);
                std::fill(list->begin(), list->begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
            }
            V7P_Parameter surface(param);
            surface.ipt = 1;
            ValueItem(reader, rowPtr, reinterpret_cast<char*>(kept.inner.data()), surface);
            surface.ipt = 2;
            ValueItem(reader, rowPtr, reinterpret_cast<char*>(kept.outer.data()), surface);
            if (n == 0) return true;
            char* out = zqcommon::Claim(buf, 0, static_cast<long long>(n * sizeof(float)));
            for (std::size_t i = 0; i < n; ++i) {
                const float mean = (kept.inner[i] + kept.outer[i]) / 2.0f;
                std::memcpy(out + i * sizeof(float), &mean, sizeof mean);
            }
            return true;
        }
        dir = StatePath(param) + piece + IntToString(param.ipt) + "/";
        break;
    }
    return GetElementVarValues(reader, dir, buf, param, traits, row);
}

// One component asked writes one float an element, the length's count of them.
long long ValueBytes(ZQDAv7ReaderImp&, const void*, const V7P_Parameter& param, long long n) {
    return param.icomp >= 0 ? zqreader::Times(n, static_cast<long long>(sizeof(float))) : -1;
}

// The availability flags of a class's element variables, in its flags directory.
// The writer writes them all for each class of the model, and none for a class it lacks: those
// answer false.
bool ClassFlagItem(ZQDAv7ReaderImp& reader, const void* rowPtr, char* buf, const V7P_Parameter& param) {
    const zqstore::ClassFlag& row = *static_cast<const zqstore::ClassFlag*>(rowPtr);
    const std::string below = std::string(zqreader::ElementClass(row.kind).name) + "/";
    // The state's own mesh decides it, where the archive keeps it with the state.
    if (zqreader::FollowsStateMesh(row.type) && reader.ReadStateFlag(param.ist, below, row.archiveName, buf))
        return true;
    const std::string dir = std::string(zqstore::kFlagsFolder) + below;
    if (reader.ReadFlag(dir, row.archiveName, buf)) return true;
    if (reader.DirectoryExists(dir)) ZqdaDamaged(dir, row.archiveName, "is missing");
    const ZqdaClassGeometry model = reader.ClassGeometry(V7P_Parameter(), ArchiveTraits(row.kind));
    if (model.nums > 0)
        ZqdaFail("damaged archive: " + dir + " is missing, though the model holds " + IntToString(model.nums) +
                 " elements of the class;");
    zqcommon::Store<char>(buf, 0);
    return true;
}

// --- deletion ------------------------------------------------------------------------------------

enum class DeletionKind { Has, All, Class };

struct DeletionRow {
    V7P_DataType type;
    DeletionKind deletion;
    zqreader::ElementKind kind;
};

const std::vector<DeletionRow>& DeletionRows() {
    static const std::vector<DeletionRow> rows = [] {
        std::vector<DeletionRow> out = {{V7P_HAS_DELETION, DeletionKind::Has, V7plotReaderTool::kElementNone},
                                        {V7P_ALL_DELETION, DeletionKind::All, V7plotReaderTool::kElementNone}};
        for (const zqreader::ElementClassRow& c : zqreader::kElementClasses)
            if (c.deletion != zqreader::kNoItem) out.push_back({c.deletion, DeletionKind::Class, c.kind});
        return out;
    }();
    return rows;
}

std::string DeletionDirectory(const V7P_Parameter& param) {
    return ZQDAv7ReaderImp::StateDirectory(param.ist > 0 ? param.ist : 0) + "deletion/";
}

// One float per element of the class (or of the part), appended to out: 1.0 where its deletion
// bit is set.
void ClassDeletion(ZQDAv7ReaderImp& reader, std::vector<float>& out, const V7P_Parameter& param,
                   const ZQDAv7ElementTraits& traits) {
    const ZqdaClassGeometry geometry = reader.ClassGeometry(param, traits);
    const int n = geometry.nums;
    const std::size_t count = static_cast<std::size_t>(reader.Selected(geometry, param.ipart));
    // A part without elements of the class meets the whole model's checks, then answers nothing.
    if (n <= 0) return;
    reader.CheckStateStored(param.ist > 0 ? param.ist : 0, std::string("deletion/") + traits.deletionVariable);
    const std::string dir = DeletionDirectory(param);
    if (!reader.DirectoryExists(dir)) {
        // The writer writes the bits of a state only when one of its elements is deleted: a state
        // without them has none deleted, where another state shows that the family kept them (and
        // its folder cannot have lost them).
        reader.CheckStateWhole(param.ist > 0 ? param.ist : 0, "deletion/");
        reader.CheckStateEndKept(param.ist > 0 ? param.ist : 0, "deletion/");
        if (reader.FirstStateHolding("deletion/", nullptr) < 0) {
            reader.CheckNothingLost("\"deletion\"");
            throw ZQDAWriterException("No element deletion in v7zqda", 8);
        }
        out.insert(out.end(), count, 1.0f);
        return;
    }
    const std::size_t bytes = (static_cast<std::size_t>(n) + 7) / 8;
    const ZQDAv7ReaderImp::Found found = reader.Query(dir, traits.deletionVariable);
    if (!found.variable || found.count < bytes) ZqdaDamaged(dir, traits.deletionVariable, "lacks a bit per element");
    if (count == 0) return;
    std::vector<unsigned char> bits(bytes);
    reader.ReadVariableSlice(dir, traits.deletionVariable, bits.data(), 1, 0, bytes);
    const std::size_t first = static_cast<std::size_t>(geometry.First(param.ipart));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = first + i;
        out.push_back((bits[e / 8] >> (e % 8)) & 1u ? 1.0f : 0.0f);
    }
}

bool DeletionItem(ZQDAv7ReaderImp& reader, const void* rowPtr, char* buf, const V7P_Parameter& param) {
    const DeletionRow& row = *static_cast<const DeletionRow*>(rowPtr);
    if (row.deletion == DeletionKind::Has) {
        reader.CheckStateStored(param.ist > 0 ? param.ist : 0, "deletion");
        const bool held = reader.DirectoryExists(DeletionDirectory(param));
        if (!held) {
            reader.CheckStateWhole(param.ist > 0 ? param.ist : 0, "deletion/");
            reader.CheckStateEndKept(param.ist > 0 ? param.ist : 0, "deletion/");
        }
        zqcommon::Store<char>(buf, held ? 1 : 0);
        return true;
    }
    // Gathered whole before it reaches the buffer: a class refused leaves nothing written.
    std::vector<float> flags;
    if (row.deletion == DeletionKind::Class) ClassDeletion(reader, flags, param, ArchiveTraits(row.kind));
    // All classes one after another, in the order of the all-classes answer.
    if (row.deletion == DeletionKind::All)
        for (zqreader::ElementKind kind : {zqreader::kinds::Solid, zqreader::kinds::Tshell, zqreader::kinds::Shell,
                                           zqreader::kinds::Beam})
            ClassDeletion(reader, flags, param, ArchiveTraits(kind));
    if (!flags.empty()) zqcommon::Put(buf, 0, flags.data(), static_cast<long long>(flags.size() * sizeof(float)));
    return true;
}

}  // namespace

void AddElementItemHandlers(ZqdaHandlerMap& map) {
    // A centroid is of a state's node coordinates.
    for (const GeomRow& row : GeomRows())
        map.emplace(row.type, ZqdaHandler{&GeomItem, &row, nullptr, nullptr, row.geom == GeomKind::Centroid});
    for (const zqstore::ElementItem& row : zqstore::kElementItems)
        map.emplace(row.type, ZqdaHandler{&ValueItem, &row, nullptr, &ValueBytes, true});
    for (const DeletionRow& row : DeletionRows()) map.emplace(row.type, ZqdaHandler{&DeletionItem, &row});
    for (const zqstore::ClassFlag& row : zqstore::kClassFlags)
        if (row.archiveName != nullptr) map.emplace(row.type, ZqdaHandler{&ClassFlagItem, &row});
}
