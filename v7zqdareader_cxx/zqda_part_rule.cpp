// Which items a part may be named for, on the archive alike for every item: asked before the item is
// read, so that whether the archive stores the item does not decide it. The plot family refuses the
// same requests in the same words.

#include <algorithm>
#include <vector>

#include <zqreader/exceptions.h>

#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/datatype_names.h"
#include "v7plotreader_cxx/core/element_classes.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

namespace {

// A part past the stored count is the parameter check's to refuse, not this rule's.
bool Holds(const std::vector<char>& held, int ipart) {
    return ipart < 0 || static_cast<std::size_t>(ipart) >= held.size() || held[static_cast<std::size_t>(ipart)] != 0;
}

}  // namespace

bool ZQDAv7ReaderImp::MeshLacksPart(const V7P_Parameter& param) {
    // Kept by mesh: the class folders' damage checks, asked for every part request, cost more than
    // the request itself where the mesh lacks a class.
    std::vector<char> held;
    try {
        const int mesh = GetGeomIst(param);
        {
            MutexLock lock(m_mutex.get());
            const auto kept = m_partsHeld.find(mesh);
            if (kept != m_partsHeld.end()) return !Holds(kept->second, param.ipart);
        }
        // Known only where every stored class's folder of the mesh says so: a folder lacking its
        // part counts holds every part as far as this rule goes (the item's own read refuses it
        // where it needs them).
        held.assign(static_cast<std::size_t>(std::max(0, NumParts())), 0);
        for (zqreader::ElementKind kind :
             {zqreader::kinds::Solid, zqreader::kinds::Tshell, zqreader::kinds::Beam, zqreader::kinds::Shell}) {
            const ZqdaClassGeometry geometry = ClassGeometry(param, ArchiveTraits(kind));
            if (!geometry.directoryFound) continue;
            for (std::size_t p = 0; p < held.size(); ++p)
                if (!geometry.elemsnumFound || geometry.Count(static_cast<int>(p)) > 0) held[p] = 1;
        }
        MutexLock lock(m_mutex.get());
        m_partsHeld.emplace(mesh, held);
    } catch (const ZQDAWriterException&) {
        // A folder the archive lost or damaged decides nothing here; not kept, so that the item's
        // own read meets it.
        return false;
    }
    return !Holds(held, param.ipart);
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
    if ((row->cut == zqreader::Cut::Node || row->cut == zqreader::Cut::Element) && MeshLacksPart(param))
        ZqdaNoPart(param.ipart);
}
