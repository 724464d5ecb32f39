/*
 * Answers each item request on one of two paths: a type with a computation in the catalog's
 * derived column is worked out here, and any other goes to the inner reader with its request
 * unchanged. A computation may ask this same layer for another item, so requests can nest.
 * Failures are rewrapped on the way out, and their type and kind tell the part filters whether a
 * read or a computation failed.
 */
#include "v7plotreader_cxx/derived/processed_data.h"

#include <sstream>

#include <zqreader/exceptions.h>
#include <zqreader/tool.h>

#include "v7plotreader_cxx/derived/check_file_type.h"
#include "v7plotreader_cxx/core/datatype_catalog.h"
#include "v7plotreader_cxx/core/datatype_names.h"

namespace {

// The text ends in a newline, so nested failures read as one line per level: "<name> failed: ist
// exceeds range!" and a line end.
std::string Failed(const std::string& name, const char* how, const char* inner) {
    std::ostringstream text;
    text << name << how << inner << std::endl;
    return text.str();
}

// The catalog's derived column: the computation of a type this layer answers itself.
zqreader::Derived DerivedOf(int type) {
    const zqreader::DataTypeRow* row = zqreader::CatalogRow(type);
    // A type without a catalog row counts as not derived, and so is left to the inner reader.
    return row ? row->derived : zqreader::DERIVED_NONE;
}

}  // namespace

bool V7plotReaderProcessedData::IsDerivedType(int type) { return DerivedOf(type) != zqreader::DERIVED_NONE; }

// Takes ownership of `inner`, which must not be null: it is asked for its raw reader at once and
// deleted in the destructor.
V7plotReaderProcessedData::V7plotReaderProcessedData(V7plotReaderCheckFileType* inner)
    : inner_(inner), raw_(inner->Raw()) {
    counts_.SetReader(this);
}

V7plotReaderProcessedData::~V7plotReaderProcessedData() { delete inner_; }

V7plotReaderImp* V7plotReaderProcessedData::ForwardTarget() { return inner_; }

int V7plotReaderProcessedData::IsAdaptive() { return inner_->IsAdaptive(); }

void V7plotReaderProcessedData::Close() {
    // The family may be another when it is opened again.
    storedShells_.clear();
    // Goes back together with storedShells_, or the old value would outlive the records it was set
    // for.
    storedShellsOf_ = -1;
    inner_->Close();
}

void V7plotReaderProcessedData::SetTool(V7plotReaderTool* tool) {
    tool_ = tool;
    inner_->SetTool(tool);
}

long long V7plotReaderProcessedData::GetDataLength(V7P_DataType type, const V7P_Parameter& param) {
    return counts_.GetDataLength(type, param);
}

std::string V7plotReaderProcessedData::GetTypeName(V7P_DataType type) { return GetTool()->GetTypeName(type); }

V7P_DataType V7plotReaderProcessedData::GetBaseType(V7P_DataType type) { return GetTool()->GetBaseType(type); }

bool V7plotReaderProcessedData::GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool) {
    return GetData(type, buf, zqreader::Request(param));
}

bool V7plotReaderProcessedData::GetData(V7P_DataType type, char* buf, const zqreader::Request& request) {
    const V7P_Parameter& param = request.param;
    if (!IsDerivedType(type)) {
        try {
            return inner_->GetData(type, buf, request);
        } catch (const V7plotException& e) {
            // The code is kept. The Raw type lets an enclosing computation tell a failed read from
            // an error of its own.
            throw V7plotExceptionRaw(Failed(zqreader::ItemName(type), " failed: ", e.what()), e.GetCode());
        }
    }
    // The computation works on a copy without the caller's idmin and idmax; the caller's
    // parameters stay as they were.
    V7P_Parameter local(param);
    local.idmin = -1;
    local.idmax = -1;
    try {
        return GetDerivedData(type, buf, local, request.selection, request.sink, request.pass);
    } catch (const V7plotException& e) {
        const std::string text = Failed(zqreader::ItemName(type), " failed: ", e.what());
        // Kind 1: the computation itself failed, so its message doubles as the traceback.
        // RethrowAsPartFailure turns it into kind 6, or 10 for a part set.
        throw V7plotExceptionProcess(text, e.GetCode(), 1, text);
    } catch (const V7plotExceptionRaw& e) {
        // Kind 2: a read made for the computation failed, and that read's text is the traceback.
        // It becomes kind 5, or 9 for a part set.
        throw V7plotExceptionProcess(Failed(zqreader::ItemName(type), " failed, traceback: \n", e.what()), e.GetCode(), 2,
                                     e.what());
    }
}

// Only tensor measures receive the selection, the sink and the pass; element measures receive the
// selection alone, and the other computations none of them.
bool V7plotReaderProcessedData::GetDerivedData(V7P_DataType type, char* buf, const V7P_Parameter& param,
                                               const zqreader::ElementSelection* selection,
                                               zqreader::PieceSink* answer, const zqreader::BlockPass* pass) {
    switch (DerivedOf(type)) {
    case zqreader::DERIVED_ELEMENT_ID: return InternalElementId(type, buf, param);
    case zqreader::DERIVED_SPH_ID: return InternalSphId(buf, param);
    case zqreader::DERIVED_PART_ID: return InternalPartId(buf, param);
    case zqreader::DERIVED_HISTORY_PART_ID: return GetData(V7P_PART_INTERNAL_ID, buf, param, false);
    case zqreader::DERIVED_PART_IS_OF_CLASS: return PartIsOfClass(type, buf, param);
    case zqreader::DERIVED_NUM_PARTS_OF_CLASS: return NumPartsOfClass(type, buf, param);
    case zqreader::DERIVED_PART_RECORD: return PartRecordByUserId(type, buf, param);
    case zqreader::DERIVED_TENSOR_MEASURE: return TensorMeasure(type, buf, param, selection, answer, pass);
    case zqreader::DERIVED_ELEMENT_MEASURE: return ElementMeasure(type, buf, param, selection);
    case zqreader::DERIVED_HISTORY: return History(type, buf, param);
    case zqreader::DERIVED_NONE: break;
    }
    // GetData sends no underived type here, so a direct call with one ends in false and leaves buf
    // untouched.
    return false;
}
