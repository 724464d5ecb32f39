#include "v7plotreader_cxx/chain/precision_adapter.h"

#include <zqreader/exceptions.h>

#include "v7plotreader_cxx/chain/facade.h"

V7plotReaderVersion::V7plotReaderVersion(const char* path)
    : fileName_(path), facade_(new V7plotReaderFacade(path)) {}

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

V7plotReaderImp* V7plotReaderVersion::ForwardTarget() { return Chain(); }

bool V7plotReaderVersion::GetData(V7P_DataType type, char* buf, const V7P_Parameter& param, bool wantDouble) {
    if (wantDouble) throw V7plotException("Double precision data is not supported yet!", 2);
    return Chain()->GetData(type, buf, param, false);
}

void V7plotReaderVersion::Close() { Chain()->Close(); }

long long V7plotReaderVersion::GetDataLength(V7P_DataType type, const V7P_Parameter& param) {
    return Chain()->GetDataLength(type, param);
}

bool V7plotReaderVersion::Is64BitFile() { return facade_ ? facade_->Is64BitFile() : false; }

void V7plotReaderVersion::CacheByPartRawData() { Chain()->CacheByPartRawData(); }

void V7plotReaderVersion::StopCacheByPartRawData() { Chain()->StopCacheByPartRawData(); }
