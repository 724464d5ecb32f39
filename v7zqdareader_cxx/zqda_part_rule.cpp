// Which items a part may be named for, on the archive alike for every item: asked before the item is
// read, so that whether the archive stores the item does not decide it. The plot family refuses the
// same requests in the same words.

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

#include <zqreader/exceptions.h>

#include "common/answer_output.h"
#include "common/model_records.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/datatype_names.h"
#include "v7plotreader_cxx/core/element_classes.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

const ZQDAv7ReaderImp::PartsHeld& ZQDAv7ReaderImp::MeshParts(int mesh, const V7P_Parameter& param) {
    // Kept by mesh: the class folders' damage checks, asked for every part request, cost more than
    // the request itself where the mesh lacks a class. The archive is open for reading only, so
    // what its folders say (or the refusal of one that cannot be read) stays as it was.
    MutexLock lock(m_mutex.get());
    const auto kept = m_partsHeld.find(mesh);
    if (kept != m_partsHeld.end()) return kept->second;
    PartsHeld parts;
    parts.held.assign(static_cast<std::size_t>(std::max(0, NumParts())), 0);
    // The classes that hold parts are those the model numbers parts in (a class without a
    // materials word has no part counts in its folder).
    for (zqreader::ElementKind kind : zqreader::kPartNumberingOrder) {
        // One folder lost or damaged leaves the others to tell which parts they hold.
        try {
            const ZqdaClassGeometry geometry = ClassGeometry(param, ArchiveTraits(kind));
            if (!geometry.directoryFound) continue;
            // The part counts say which parts the class holds; a folder that lost them says nothing
            // of any part.
            if (!geometry.elemsnumFound)
                ZqdaDamaged(GeomDirectory(param, ArchiveTraits(kind).directory), zqstore::kPartCountsRecord,
                            "is missing");
            for (std::size_t p = 0; p < parts.held.size(); ++p)
                if (geometry.Count(static_cast<int>(p)) > 0) parts.held[p] = 1;
        } catch (const ZQDAWriterException& lost) {
            if (parts.lost.empty()) {
                parts.lost = lost.what();
                parts.code = lost.code;
            }
        }
    }
    return m_partsHeld.emplace(mesh, std::move(parts)).first->second;
}

void ZQDAv7ReaderImp::CheckPartPlaced(V7P_DataType type, const V7P_Parameter& param) {
    const int mesh = GetGeomIst(param);
    const PartsHeld& parts = MeshParts(mesh, param);
    // A part past the stored count is the parameter check's to refuse, not this rule's.
    const std::size_t p = static_cast<std::size_t>(param.ipart);
    if (param.ipart < 0 || p >= parts.held.size() || parts.held[p] != 0) return;
    RefuseAsWholeModelFirst(type, param);
    // Held by no class folder the mesh still has whole: where one was lost, the part may have lain
    // there, and no answer (the whole mesh's nodes, a count of 0) is the part's.
    if (!parts.lost.empty())
        throw ZQDAWriterException(parts.lost + " whether the mesh of state " + IntToString(mesh) +
                                      " holds the part, ipart = " + IntToString(param.ipart) + ", cannot be told;",
                                  parts.code);
    ZqdaNoPart(param.ipart);
}

void ZQDAv7ReaderImp::RefuseAsWholeModelFirst(V7P_DataType type, const V7P_Parameter& param) {
    // Where the whole model's same request is refused (a damaged folder met by its read, the part
    // counts lost with a member), the part is refused so, in its code and text: that a part is not
    // there is told only of requests the whole model answers. Only a part refused as absent pays
    // for this.
    if (TakesPart(type)) RequireAsWholeModel(type, param);
}

bool ZQDAv7ReaderImp::TakesPart(V7P_DataType type) {
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    return row != nullptr && (row->cut == zqreader::Cut::Node || row->cut == zqreader::Cut::Element);
}

void ZQDAv7ReaderImp::CheckPartOfItem(V7P_DataType type, const V7P_Parameter& param) {
    if (param.ipart < 0) return;
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    if (row == nullptr) return;
    // An item that keeps no record a part could be cut from: refused with any part.
    if (row->cut == zqreader::Cut::Refuse)
        throw ZQDAWriterException(zqreader::ItemName(type) + " by part failed: Type error!", 2);
    // A part the mesh of the state asked holds no element of is refused on every item cut per part,
    // counts and ids alike, as a part the archive lacks is: no item may answer it as a part of no
    // class while another answers the whole model's nodes for it. A part of another class than the
    // item's keeps its stored answer (a count of 0, no records).
    if (TakesPart(type)) CheckPartPlaced(type, param);
}

namespace {

// What the first store of a whole-model request asked into no room meets: every check it makes
// comes before it writes (a refusal never follows a partly written answer), so it has passed them.
struct Admitted {};

}  // namespace

bool ZQDAv7ReaderImp::HoldsNoneOfClass(V7P_DataType type, const V7P_Parameter& param) {
    if (param.ipart < 0) return false;
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    if (row == nullptr || row->cut != zqreader::Cut::Element) return false;
    const ZQDAv7ElementTraits* traits = nullptr;
    for (zqreader::ElementKind kind : zqreader::kPartNumberingOrder)
        if (kind == row->elementClass) traits = &ArchiveTraits(kind);
    if (traits == nullptr) return false;
    // A folder that cannot be read is the item's own read to refuse, in its own words.
    try {
        return ClassGeometry(param, *traits).Count(param.ipart) <= 0;
    } catch (const ZQDAWriterException&) {
        return false;
    }
}

namespace {

// The reader whose request in hand, on this thread, stands for the whole model's checks alone.
thread_local const ZQDAv7ReaderImp* tChecking = nullptr;

}  // namespace

bool ZQDAv7ReaderImp::ReadsNoRecords() const { return tChecking == this; }

void ZQDAv7ReaderImp::RequireAsWholeModel(V7P_DataType type, const V7P_Parameter& param) {
    // The fields a request of this reader may hold besides its part (CheckParameter refuses the
    // others). The archive is open for reading only and the checks read no record: a whole-model
    // request admitted once is admitted again, one refused is refused again in the same words.
    const std::array<int, 6> key{static_cast<int>(type), param.ist, param.ipt, param.ihv, param.iuser, param.icomp};
    {
        MutexLock lock(m_mutex.get());
        const auto known = m_wholeChecked.find(key);
        if (known != m_wholeChecked.end()) {
            if (known->second) std::rethrow_exception(known->second);
            return;
        }
    }
    V7P_Parameter whole(param);
    whole.ipart = -1;
    whole.ipart_user = -1;
    alignas(16) char room[64] = {};
    zqcommon::AnswerOutput output(room, 0, 10, 0, std::make_exception_ptr(Admitted{}));
    {
        // The whole model's records are not the part's read: damage in them is not looked for.
        struct Checking {
            const ZQDAv7ReaderImp* before = tChecking;
            explicit Checking(const ZQDAv7ReaderImp* reader) { tChecking = reader; }
            ~Checking() { tChecking = before; }
        } const checking(this);
        const zqcommon::OutputScope scope(&output);
        try {
            GetData(type, room, whole, false);
        } catch (const Admitted&) {
        } catch (const ZQDAWriterException&) {
            Keep(key, std::current_exception());
            throw;
        } catch (const V7plotException&) {
            Keep(key, std::current_exception());
            throw;
        }
    }
    Keep(key, nullptr);
}

void ZQDAv7ReaderImp::Keep(const std::array<int, 6>& key, std::exception_ptr refusal) {
    MutexLock lock(m_mutex.get());
    m_wholeChecked.emplace(key, std::move(refusal));
}
