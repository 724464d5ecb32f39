// BinoutReader::GetData and the text-list view of a typed query's destination.

#include "binout/binout_reader_imp.h"
#include "binout/typed_query.h"

namespace zqbinout {

std::vector<std::string>* TypedTarget::Strings() const {
    if (kind_ != BinoutTarget::STRINGS) return nullptr;
    return &BinoutReaderImp::TextsOf(*reinterpret_cast<BinoutStringArray*>(dst_));
}

}  // namespace zqbinout

bool BinoutReader::GetData(BINOUT_DataType type, char* dst, const BINOUT_Parameter& param) {
    if (!imp_) return false;
    const auto turn = imp_->TakeTurn();
    if (imp_->IsClosed()) return false;
    return zqbinout::GetTypedData(*imp_, static_cast<int>(type), dst, param);
}
