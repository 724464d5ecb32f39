#include "v7plotreader_cxx/chain/precision_adapter.h"

#include <zqreader/exceptions.h>

#include "common/word_stores.h"
#include "platform/wide_path.h"
#include "v7plotreader_cxx/chain/facade.h"
#include "v7plotreader_cxx/chain/part_filter_base.h"
#include "v7plotreader_cxx/core/widen_answer.h"
#include "v7plotreader_cxx/extract/item_table.h"
#include "v7plotreader_cxx/raw/v7plotreaderimp_raw.h"

V7plotReaderVersion::V7plotReaderVersion(const char* path) : fileName_(path), facade_(new V7plotReaderFacade(path)) {}

V7plotReaderVersion::V7plotReaderVersion(const wchar_t* path)
    : wideFileName_(path), facade_(new V7plotReaderFacade(path)) {}

V7plotReaderVersion::V7plotReaderVersion(V7plotReaderFacade* facade) : facade_(facade) {}

V7plotReaderVersion::~V7plotReaderVersion() = default;

V7plotReaderFacade* V7plotReaderVersion::Chain() {
    if (!facade_) {
        if (!wideFileName_.empty())
            facade_.reset(new V7plotReaderFacade(wideFileName_.c_str()));
        else
            facade_.reset(new V7plotReaderFacade(fileName_.c_str()));
    }
    return facade_.get();
}

V7plotReaderImpRawDouble* V7plotReaderVersion::DoubleReader() {
    // A closed chain is not kept: the next single-precision request makes a new one.
    if (chainClosed_) {
        facade_.reset();
        chainClosed_ = false;
    }
    if (!doubleReader_) {
        // A wide path is opened in its UTF-8 form, never cut to 8-bit characters.
        std::string path = fileName_;
        if (!wideFileName_.empty()) {
            const auto utf8 = zqplatform::WideToUtf8(wideFileName_);
            if (!utf8) throw V7plotException("The path cannot be converted to UTF-8!", 7);
            path = *utf8;
        }
        doubleReader_.reset(new V7plotReaderImpRawDouble(path, zqextract::PlotItems()));
    }
    return doubleReader_.get();
}

V7plotReaderImp* V7plotReaderVersion::ForwardTarget() { return Chain(); }

bool V7plotReaderVersion::GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool wantDouble) {
    if (!wantDouble) return Chain()->GetData(type, buf, param, false);
    if (Is64BitFile()) {
        // The 8-byte reader answers the whole model; a host sizes its buffer by the part.
        if (zqreader::NamesPart(param) && V7plotReaderPartFilterBase::IsCutPerPart(type))
            throw V7plotException("Type error!", 2);
        // A flag is answered through the same gate as without want-double (an item this reader
        // leaves without a body is still refused).
        if (zqextract::DoubleItems().Get(type) != nullptr && Chain()->GateCloses(type, param)) {
            zqcommon::Store<char>(buf, 0);
            return true;
        }
        // The 8-byte width holds for this request alone.
        zqreader::Request request(param);
        request.wordBytes = 8;
        return DoubleReader()->GetData(type, buf, request);
    }
    return Widen(type, buf, param);
}

bool V7plotReaderVersion::GetData(V7P_DataType type, char* buf, const zqreader::Request& request) {
    return Chain()->GetData(type, buf, request);
}

void V7plotReaderVersion::Close() {
    doubleReader_.reset();
    Chain()->Close();
    chainClosed_ = true;
}

long long V7plotReaderVersion::GetDataLength(V7P_DataType type, const V7P_Parameter& param) {
    return Chain()->GetDataLength(type, param);
}

bool V7plotReaderVersion::Is64BitFile() {
    if (facade_) return facade_->Is64BitFile();
    if (doubleReader_) return doubleReader_->Is64BitFile();
    return false;
}

void V7plotReaderVersion::CacheByPartRawData() { Chain()->CacheByPartRawData(); }

void V7plotReaderVersion::StopCacheByPartRawData() { Chain()->StopCacheByPartRawData(); }
