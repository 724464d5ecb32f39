// Element-class items of a converted archive: presence, counts, element lists, per-element state
// results (one row per data type: class, directory piece, form and value kind) and deletion.

#include <cstring>

#include <zqreader/zqda.h>

#include "v7zqdareader_cxx/zqda_v7_reader.h"

namespace {

// --- geometry items ------------------------------------------------------------------------------

enum class GeomKind { Presence, Count, Maxint, HistoryCount, Connectivity, Ids, InternalId, Centroid };

struct GeomRow {
    V7P_DataType type;
    const ZQDAv7ElementTraits* traits;
    GeomKind kind;
    V7P_DataType idsType = V7P_CODE_RELEASE;
};

// clang-format off
const GeomRow kGeomRows[] = {
    {V7P_IS_SHELL, &kShellTraits, GeomKind::Presence}, {V7P_IS_SOLID, &kSolidTraits, GeomKind::Presence},
    {V7P_IS_TSHELL, &kTshellTraits, GeomKind::Presence}, {V7P_IS_BEAM, &kBeamTraits, GeomKind::Presence},
    {V7P_NUM_SOLID, &kSolidTraits, GeomKind::Count}, {V7P_NUM_TSHELL, &kTshellTraits, GeomKind::Count},
    {V7P_NUM_BEAM, &kBeamTraits, GeomKind::Count}, {V7P_NUM_SHELL, &kShellTraits, GeomKind::Count},
    {V7P_SOLID_CONNECTIVITY_MAT, &kSolidTraits, GeomKind::Connectivity},
    {V7P_TSHELL_CONNECTIVITY_MAT, &kTshellTraits, GeomKind::Connectivity},
    {V7P_BEAM_CONNECTIVITY_THIRD_MAT, &kBeamTraits, GeomKind::Connectivity},
    {V7P_SHELL_CONNECTIVITY_MAT, &kShellTraits, GeomKind::Connectivity},
    {V7P_SOLID_IDS, &kSolidTraits, GeomKind::Ids}, {V7P_TSHELL_IDS, &kTshellTraits, GeomKind::Ids},
    {V7P_BEAM_IDS, &kBeamTraits, GeomKind::Ids}, {V7P_SHELL_IDS, &kShellTraits, GeomKind::Ids},
    {V7P_SOLID_MAXINT, &kSolidTraits, GeomKind::Maxint}, {V7P_TSHELL_MAXINT, &kTshellTraits, GeomKind::Maxint},
    {V7P_BEAM_MAXINT, &kBeamTraits, GeomKind::Maxint}, {V7P_SHELL_MAXINT, &kShellTraits, GeomKind::Maxint},
    {V7P_SOLID_HISTORY_VAR_NUM, &kSolidTraits, GeomKind::HistoryCount},
    {V7P_TSHELL_HISTORY_VAR_NUM, &kTshellTraits, GeomKind::HistoryCount},
    {V7P_BEAM_HISTORY_VAR_NUM, &kBeamTraits, GeomKind::HistoryCount},
    {V7P_SHELL_HISTORY_VAR_NUM, &kShellTraits, GeomKind::HistoryCount},
    {V7P_SOLID_INTERNAL_ID, &kSolidTraits, GeomKind::InternalId, V7P_SOLID_IDS},
    {V7P_TSHELL_INTERNAL_ID, &kTshellTraits, GeomKind::InternalId, V7P_TSHELL_IDS},
    {V7P_BEAM_INTERNAL_ID, &kBeamTraits, GeomKind::InternalId, V7P_BEAM_IDS},
    {V7P_SHELL_INTERNAL_ID, &kShellTraits, GeomKind::InternalId, V7P_SHELL_IDS},
    {V7P_SOLID_ELEMENT_CENTROID, &kSolidTraits, GeomKind::Centroid},
    {V7P_TSHELL_ELEMENT_CENTROID, &kTshellTraits, GeomKind::Centroid},
    {V7P_BEAM_ELEMENT_CENTROID, &kBeamTraits, GeomKind::Centroid},
    {V7P_SHELL_ELEMENT_CENTROID, &kShellTraits, GeomKind::Centroid},
    // Types listed twice: the map keeps the first entry.
    {V7P_SOLID_MAXINT, &kSolidTraits, GeomKind::Maxint}, {V7P_SOLID_ELEMENT_CENTROID, &kSolidTraits, GeomKind::Centroid},
    {V7P_TSHELL_MAXINT, &kTshellTraits, GeomKind::Maxint}, {V7P_BEAM_MAXINT, &kBeamTraits, GeomKind::Maxint},
};
// clang-format on

void WriteInt(char* buf, int value) { std::memcpy(buf, &value, sizeof value); }

// One count of a class's geometry directory; 0 for a class the mesh lacks.
bool ClassCount(ZQDAv7ReaderImp& reader, char* buf, const V7P_Parameter& param, const ZQDAv7ElementTraits& traits,
                const char* var) {
    const std::string dir = reader.GeomDirectory(param, traits.directory);
    int value = 0;
    const ZQDAv7ReaderImp::Found found = reader.ReadVariable(dir, var, &value, sizeof value, 1);
    if (found.directory && found.count != 1) ZqdaDamaged(dir, var, "is missing");
    WriteInt(buf, value);
    return true;
}

bool GeomItem(ZQDAv7ReaderImp& reader, const void* rowPtr, char* buf, const V7P_Parameter& param) {
    const GeomRow& row = *static_cast<const GeomRow*>(rowPtr);
    const ZQDAv7ElementTraits& traits = *row.traits;
    switch (row.kind) {
    case GeomKind::Presence: {
        // Without a part the answer is the whole model's.
        if (!reader.DirectoryExists(traits.directory)) {
            buf[0] = 0;
            return true;
        }
        buf[0] = reader.ClassGeometry(param, traits).Count(param.ipart) > 0 ? 1 : 0;
        return true;
    }
    case GeomKind::Count: {
        // The writer leaves out the directory of a class the mesh lacks: it has no elements. One
        // whose directory lacks its counts is damaged.
        const ZqdaClassGeometry geometry = reader.ClassGeometry(param, traits);
        if (geometry.directoryFound && !(param.ipart < 0 ? geometry.numsFound : geometry.elemsnumFound))
            ZqdaDamaged(reader.GeomDirectory(param, traits.directory), param.ipart < 0 ? "nums" : "elemsnum",
                        "is missing");
        WriteInt(buf, geometry.Count(param.ipart));
        return true;
    }
    case GeomKind::Maxint: return ClassCount(reader, buf, param, traits, "maxint");
    case GeomKind::HistoryCount: return ClassCount(reader, buf, param, traits, "hisvarnums");
    case GeomKind::Connectivity:
        return ReadElementRecordsByPart(reader, buf, param, traits, "connmat", traits.connectivityWidth);
    case GeomKind::Ids: return ReadElementRecordsByPart(reader, buf, param, traits, "ids", 1);
    case GeomKind::InternalId: return GetInternalId(reader, buf, param, traits.countType, row.idsType);
    case GeomKind::Centroid: return GetElementCentroids(reader, buf, param, traits);
    }
    return true;
}

// --- per-element state results ---------------------------------------------------------------------

enum class Form { Plain, PerIpt, PerIptIhv, Surface };

struct ValueRow {
    V7P_DataType type;
    const ZQDAv7ElementTraits* traits;
    const char* piece;
    Form form;
    int width;        // 1 scalar, 6 tensor and stress
    bool maskLayout;  // stress: restricted reads through an element mask
    bool surfaces;    // stored for the surfaces 0 to 2 whatever the integration-point count
};

constexpr bool kMask = true;
constexpr bool kSlices = false;

// clang-format off
const ValueRow kValueRows[] = {
    {V7P_SOLID_STRESS, &kSolidTraits, "/solid/stress", Form::PerIpt, 6, kMask, false},
    {V7P_SOLID_EFFECTIVE_PLASTIC_STRAIN, &kSolidTraits, "/solid/effective plastic strain", Form::PerIpt, 1, kSlices, false},
    {V7P_SOLID_STRAIN, &kSolidTraits, "/solid/strain/", Form::Plain, 6, kSlices, false},
    {V7P_SOLID_PLASTIC_STRAIN, &kSolidTraits, "/solid/plastic strain/", Form::Plain, 6, kSlices, false},
    {V7P_SOLID_THERMAL_STRAIN, &kSolidTraits, "/solid/thermal strain/", Form::Plain, 6, kSlices, false},
    {V7P_SOLID_HISTORY_VAR, &kSolidTraits, "/solid/history varihv", Form::PerIptIhv, 1, kSlices, false},
    {V7P_TSHELL_STRESS, &kTshellTraits, "/tshell/stress", Form::PerIpt, 6, kSlices, false},
    {V7P_TSHELL_EFFECTIVE_PLASTIC_STRAIN, &kTshellTraits, "/tshell/effective plastic strain", Form::PerIpt, 1, kSlices, false},
    {V7P_TSHELL_STRAIN, &kTshellTraits, "/tshell/strain", Form::Surface, 6, kSlices, true},
    {V7P_TSHELL_HISTORY_VAR, &kTshellTraits, "/tshell/history varihv", Form::PerIptIhv, 1, kSlices, false},
    {V7P_BEAM_AXIAL_FORCE, &kBeamTraits, "/beam/axial force/", Form::Plain, 1, kSlices, false},
    {V7P_BEAM_S_SHEAR_RESULTANT, &kBeamTraits, "/beam/s shear resultant/", Form::Plain, 1, kSlices, false},
    {V7P_BEAM_T_SHEAR_RESULTANT, &kBeamTraits, "/beam/t shear resultant/", Form::Plain, 1, kSlices, false},
    {V7P_BEAM_S_BENDING_MOMENT, &kBeamTraits, "/beam/s bending moment/", Form::Plain, 1, kSlices, false},
    {V7P_BEAM_T_BENDING_MOMENT, &kBeamTraits, "/beam/t bending moment/", Form::Plain, 1, kSlices, false},
    {V7P_BEAM_TORSIONAL_RESULTANT, &kBeamTraits, "/beam/torsional resultant/", Form::Plain, 1, kSlices, false},
    {V7P_BEAM_AXIAL_STRESS, &kBeamTraits, "/beam/axial stress", Form::PerIpt, 1, kSlices, false},
    {V7P_BEAM_RS_SHEAR_STRESS, &kBeamTraits, "/beam/rs shear stress", Form::PerIpt, 1, kSlices, false},
    {V7P_BEAM_TR_SHEAR_STRESS, &kBeamTraits, "/beam/tr shear stress", Form::PerIpt, 1, kSlices, false},
    {V7P_BEAM_AXIAL_PLASTIC_STRAIN, &kBeamTraits, "/beam/axial plastic strain", Form::PerIpt, 1, kSlices, false},
    {V7P_BEAM_AXIAL_STRAIN, &kBeamTraits, "/beam/axial strain", Form::PerIpt, 1, kSlices, false},
    {V7P_BEAM_HISTORY_VAR, &kBeamTraits, "/beam/history varihv", Form::PerIptIhv, 1, kSlices, false},
    {V7P_SHELL_STRESS, &kShellTraits, "/shell/stress", Form::PerIpt, 6, kMask, false},
    {V7P_SHELL_EFFECTIVE_PLASTIC_STRAIN, &kShellTraits, "/shell/effective plastic strain", Form::PerIpt, 1, kSlices, false},
    {V7P_SHELL_STRAIN, &kShellTraits, "/shell/strain", Form::Surface, 6, kSlices, true},
    {V7P_SHELL_PLASTIC_STRAIN, &kShellTraits, "/shell/plastic strain", Form::PerIpt, 6, kSlices, true},
    {V7P_SHELL_THERMAL_STRAIN, &kShellTraits, "/shell/thermal strain/", Form::Plain, 6, kSlices, false},
    {V7P_SHELL_THICKNESS, &kShellTraits, "/shell/thickness/", Form::Plain, 1, kSlices, false},
    {V7P_SHELL_ELEMENT_DEPENDENT_VAR_1, &kShellTraits, "/shell/elementdependentvar1/", Form::Plain, 1, kSlices, false},
    {V7P_SHELL_ELEMENT_DEPENDENT_VAR_2, &kShellTraits, "/shell/elementdependentvar2/", Form::Plain, 1, kSlices, false},
    {V7P_SHELL_HISTORY_VAR, &kShellTraits, "/shell/history varihv", Form::PerIptIhv, 1, kSlices, false},
    {V7P_SHELL_MX, &kShellTraits, "/shell/mx/", Form::Plain, 1, kSlices, false},
    {V7P_SHELL_MY, &kShellTraits, "/shell/my/", Form::Plain, 1, kSlices, false},
    {V7P_SHELL_MXY, &kShellTraits, "/shell/mxy/", Form::Plain, 1, kSlices, false},
    {V7P_SHELL_QX, &kShellTraits, "/shell/qx/", Form::Plain, 1, kSlices, false},
    {V7P_SHELL_QY, &kShellTraits, "/shell/qy/", Form::Plain, 1, kSlices, false},
    {V7P_SHELL_NX, &kShellTraits, "/shell/nx/", Form::Plain, 1, kSlices, false},
    {V7P_SHELL_NY, &kShellTraits, "/shell/ny/", Form::Plain, 1, kSlices, false},
    {V7P_SHELL_NXY, &kShellTraits, "/shell/nxy/", Form::Plain, 1, kSlices, false},
    {V7P_SHELL_INTERNAL_ENERGY_DENSITY, &kShellTraits, "/shell/internal energy density/", Form::Plain, 1, kSlices, false},
};
// clang-format on

std::string StatePath(const V7P_Parameter& param) { return "/state_data/" + IntToString(param.ist); }

bool ValueItem(ZQDAv7ReaderImp& reader, const void* rowPtr, char* buf, const V7P_Parameter& param) {
    const ValueRow& row = *static_cast<const ValueRow*>(rowPtr);
    const ZQDAv7ElementTraits& traits = *row.traits;
    reader.CheckStateStored(param.ist, row.piece + 1);
    std::string dir;
    switch (row.form) {
    case Form::Plain: dir = StatePath(param) + row.piece; break;
    case Form::PerIpt:
        reader.CheckIpt(param, traits, row.surfaces);
        dir = StatePath(param) + row.piece + IntToString(param.ipt) + "/";
        break;
    case Form::PerIptIhv:
        reader.CheckIpt(param, traits);
        reader.CheckIhv(param, traits);
        dir = StatePath(param) + row.piece + IntToString(param.ihv) + "ipt" + IntToString(param.ipt) + "/";
        break;
    case Form::Surface:
        reader.CheckIpt(param, traits, row.surfaces);
        if (param.ipt == 0) {
            // The mid surface: the mean of the inner and outer surfaces.
            if (param.ist < 0) ZqdaNoState(param.ist);
            const int perElement = param.icomp >= 0 ? 1 : row.width;
            const std::size_t n = static_cast<std::size_t>(reader.ClassGeometry(param, traits).Count(param.ipart)) *
                                  static_cast<std::size_t>(perElement);
            std::vector<float> inner(n, 0.0f), outer(n, 0.0f);
            V7P_Parameter surface(param);
            surface.ipt = 1;
            ValueItem(reader, rowPtr, reinterpret_cast<char*>(inner.data()), surface);
            surface.ipt = 2;
            ValueItem(reader, rowPtr, reinterpret_cast<char*>(outer.data()), surface);
            for (std::size_t i = 0; i < n; ++i) inner[i] = (inner[i] + outer[i]) / 2.0f;
            if (n > 0) std::memcpy(buf, inner.data(), n * sizeof(float));
            return true;
        }
        dir = StatePath(param) + row.piece + IntToString(param.ipt) + "/";
        break;
    }
    return GetElementVarValues(reader, dir, buf, param, traits, row.width, row.maskLayout);
}

// --- deletion ------------------------------------------------------------------------------------

enum class DeletionKind { Has, All, Class };

struct DeletionRow {
    V7P_DataType type;
    DeletionKind kind;
    const ZQDAv7ElementTraits* traits;
};

const DeletionRow kDeletionRows[] = {
    {V7P_HAS_DELETION, DeletionKind::Has, nullptr},
    {V7P_ALL_DELETION, DeletionKind::All, nullptr},
    {V7P_SOLID_DELETION, DeletionKind::Class, &kSolidTraits},
    {V7P_TSHELL_DELETION, DeletionKind::Class, &kTshellTraits},
    {V7P_SHELL_DELETION, DeletionKind::Class, &kShellTraits},
    {V7P_BEAM_DELETION, DeletionKind::Class, &kBeamTraits},
};

std::string DeletionDirectory(const V7P_Parameter& param) {
    return ZQDAv7ReaderImp::StateDirectory(param.ist > 0 ? param.ist : 0) + "deletion/";
}

// One float per element of the class (or of the part): 1.0 where its deletion bit is set.
std::size_t ClassDeletion(ZQDAv7ReaderImp& reader, float* out, const V7P_Parameter& param,
                          const ZQDAv7ElementTraits& traits) {
    const ZqdaClassGeometry geometry = reader.ClassGeometry(param, traits);
    const int n = geometry.nums;
    const std::size_t count = static_cast<std::size_t>(geometry.Count(param.ipart));
    if (n <= 0 || count == 0) return 0;
    reader.CheckStateStored(param.ist > 0 ? param.ist : 0, std::string("deletion/") + traits.deletionVariable);
    const std::string dir = DeletionDirectory(param);
    const std::size_t bytes = (static_cast<std::size_t>(n) + 7) / 8;
    const ZQDAv7ReaderImp::Found found = reader.Query(dir, traits.deletionVariable);
    if (!found.variable || found.count < bytes) ZqdaDamaged(dir, traits.deletionVariable, "lacks a bit per element");
    std::vector<unsigned char> bits(bytes);
    reader.ReadVariableSlice(dir, traits.deletionVariable, bits.data(), 1, 0, bytes);
    const std::size_t first = static_cast<std::size_t>(geometry.First(param.ipart));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t e = first + i;
        out[i] = (bits[e / 8] >> (e % 8)) & 1u ? 1.0f : 0.0f;
    }
    return count;
}

bool DeletionItem(ZQDAv7ReaderImp& reader, const void* rowPtr, char* buf, const V7P_Parameter& param) {
    const DeletionRow& row = *static_cast<const DeletionRow*>(rowPtr);
    float* out = reinterpret_cast<float*>(buf);
    switch (row.kind) {
    case DeletionKind::Has:
        reader.CheckStateStored(param.ist > 0 ? param.ist : 0, "deletion");
        buf[0] = reader.DirectoryExists(DeletionDirectory(param)) ? 1 : 0;
        return true;
    case DeletionKind::Class: ClassDeletion(reader, out, param, *row.traits); return true;
    case DeletionKind::All: {
        std::size_t position = 0;
        for (const ZQDAv7ElementTraits* traits : {&kSolidTraits, &kTshellTraits, &kShellTraits, &kBeamTraits})
            position += ClassDeletion(reader, out + position, param, *traits);
        return true;
    }
    }
    return true;
}

}  // namespace

void AddElementItemHandlers(ZqdaHandlerMap& map) {
    for (const GeomRow& row : kGeomRows) map.emplace(row.type, ZqdaHandler{&GeomItem, &row});
    for (const ValueRow& row : kValueRows) map.emplace(row.type, ZqdaHandler{&ValueItem, &row});
    for (const DeletionRow& row : kDeletionRows) map.emplace(row.type, ZqdaHandler{&DeletionItem, &row});
}
