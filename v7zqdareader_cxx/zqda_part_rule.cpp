// Which items a part may be named for, on the archive alike for every item: asked before the item is
// read, so that whether the archive stores the item does not decide it. The plot family refuses the
// same requests in the same words.

#include <zqreader/exceptions.h>

#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/datatype_names.h"
#include "v7plotreader_cxx/core/element_classes.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

bool ZQDAv7ReaderImp::MeshLacksPart(const V7P_Parameter& param) {
    // Known only where every stored class's folder of the mesh says so: a folder the archive lost
    // or damaged decides nothing here, the item's own read refuses it where it needs it.
    try {
        for (zqreader::ElementKind kind :
             {zqreader::kinds::Solid, zqreader::kinds::Tshell, zqreader::kinds::Beam, zqreader::kinds::Shell}) {
            const ZqdaClassGeometry geometry = ClassGeometry(param, ArchiveTraits(kind));
            if (!geometry.directoryFound) continue;
            if (!geometry.elemsnumFound || geometry.Count(param.ipart) > 0) return false;
        }
    } catch (const ZQDAWriterException&) {
        return false;
    }
    return true;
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
