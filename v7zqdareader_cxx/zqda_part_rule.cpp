// Which parts a request may name, for every item of the archive alike: asked before the item is read,
// so that whether the archive stores the item, or anything of the part, does not decide it. The
// plot family refuses the same requests in the same words.

#include <string>

#include <zqreader/exceptions.h>

#include "common/model_records.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/element_classes.h"
#include "v7zqdareader_cxx/zqda_v7_reader.h"

namespace {

[[noreturn]] void RefusePart(V7P_DataType type, const std::string& why) {
    throw ZQDAWriterException(zqreader::ItemName(type) + " by part failed: " + why, 2);
}

// The four classes whose element lists the archive stores; other classes' items it does not answer.
bool StoredClass(zqreader::ElementKind kind) {
    for (zqreader::ElementKind stored :
         {zqreader::kinds::Solid, zqreader::kinds::Tshell, zqreader::kinds::Beam, zqreader::kinds::Shell})
        if (kind == stored) return true;
    return false;
}

}  // namespace

void ZQDAv7ReaderImp::CheckPartOfItem(V7P_DataType type, const V7P_Parameter& asked, const V7P_Parameter& param) {
    if (param.ipart < 0) return;
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    if (row == nullptr) return;
    // An item that keeps no record a part could be cut from: refused with any part.
    if (row->cut == zqreader::Cut::Refuse) RefusePart(type, "Type error!");
    if (row->cut != zqreader::Cut::Element || !StoredClass(row->elementClass)) return;
    // An element item of one part: the part must hold elements of the item's class in the mesh of
    // the state asked, as that mesh's per-part counts say.
    const ZQDAv7ElementTraits& traits = ArchiveTraits(row->elementClass);
    const zqreader::ElementClassRow& cls = zqreader::ElementClass(row->elementClass);
    const ZqdaClassGeometry geometry = ClassGeometry(param, traits);
    if (!geometry.directoryFound) RefusePart(type, std::string("No ") + cls.name + " element!");
    if (!geometry.elemsnumFound)
        ZqdaDamaged(GeomDirectory(param, traits.directory), zqstore::kPartCountsRecord, "is missing");
    if (geometry.Count(param.ipart) > 0) return;
    // Named as the host named it: by its id, or by its index.
    const bool byId = asked.ipart < 0 && asked.ipart_user > 0;
    RefusePart(type, std::string("The part whose ") + (byId ? "ID" : "index") + " is " +
                         IntToString(byId ? asked.ipart_user : asked.ipart) + " is not " + cls.name + " part!");
}
